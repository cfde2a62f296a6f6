#pragma once

#include <map>
#include <string>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

class CProduct;
struct ProductCfgInfo;
struct ProductPcdInfo;

// Builds the catalogue from the installed applications and the local remote configuration, and keeps the databases in
// step with it. What needs a privileged helper that cannot be had stays pending until the next refresh.
class ProductSync {
public:
    // ---- Building the list (ProductListing.cpp) ----

    // Adds each installed application that the configuration supports to the catalogue. One that cannot be set up is
    // left out, and a failed enumeration is no failure.
    KivoStatus initProductList();

    // Asks the host to migrate the product's plug-ins, but only the first time in the life of the process.
    static void triggerPhase1MigrationWrapper(const CProduct& product, MigrationTrigger trigger);

    // ---- Storing it (ProductSync.cpp) ----

    // Builds the list anew and stores what has changed.
    KivoStatus refreshProductList();

    // Marks the stored products that are no longer installed as removed; after a failed enumeration, none.
    KivoStatus removeUninstalledProduct() const;

    // The installed versions by SAP code, after a refresh whose failure is only logged.
    std::map<std::string, std::vector<std::string>> getInstalledProductsMap();

    // Stores the virtual product's row and notes in the context that it is there.
    static KivoStatus saveVirtualProduct();

    // The catalogue's file types, to and from the system database.
    static KivoStatus saveNonTarnFileTypeToDB();
    static KivoStatus initNonTarnFileTypeFromDB();

    // Stores the version of the configuration that the list was built from; an empty one is kErrFailed. After a
    // failed enumeration the old version stays, since the products that were missed still have their old entries.
    KivoStatus storeLumoConfigVersion() const;

    // Lets the extensions follow the products, and logs a failure.
    static KivoStatus migrateExtensions();

    // Notes in the user's database that it has followed the system's products. A failure is sent as an event.
    static KivoStatus copyProdStateCounter();

    // A product was built from its entry, and the extensions have not followed yet.
    bool m_isProductListChanged = false;

private:
    std::vector<ProductPcdInfo> enumerateProducts();
    bool compareWithStoredVersion() const;
    void addFromLumoConfig(CProduct product);

    std::string m_localLumoConfigVersion;
    bool m_isEnumerationComplete = false;
};

}  // namespace CORVANE_KIVO
