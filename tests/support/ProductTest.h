#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "products/ProductCatalogue.h"
#include "support/DatabaseTest.h"
#include "support/Events.h"

namespace support {

// An application with its entry in the remote configuration.
struct Host {
    int id;
    std::string name;  // it lies in "/Applications/<name> <major version>"
    std::string sapCode;
    std::string version;
    CORVANE_KIVO::ProductTokens tokens{};  // under lower-case keys
    std::vector<std::string> locales{"en_US"};
    std::string hyloPluginInstallFolder{};
    std::string hyloPluginDataFolder{};
};

// The library as a start-up and ann's sign-in leave it, with the virtual product and a host for each kind of
// extension in the catalogue and the system database. The user's road is taken. ProductTest.cpp lists the tokens.
class ProductTest : public DatabaseTest {
protected:
    using Product = std::shared_ptr<CORVANE_KIVO::CProduct>;

    // Ann's ids differ, so that an id used in the wrong database shows.
    static constexpr int kAnnInSystemDB = 1;
    static constexpr int kAnnInUserDB = 2;

    ProductTest();
    ~ProductTest() override;

    // The product as the manager makes it: not yet initialised, and known nowhere.
    static Product makeProduct(const Host& host);

    // Installs one more, on whatever road is taken. Ids from 20 upwards are free.
    Product addProduct(const Host& host);

    // The events of that "event.type" that this process has sent.
    std::vector<Event> events(const std::string& type) const;

    // The user's and the machine's "Corvane" folder.
    const std::string userCorvane = at("/Users/ann/Library/Application Support/Corvane");
    const std::string systemCorvane = at("/Library/Application Support/Corvane");

    Product pelloro;  // PLRO-21.0.0, in two locales; takes configuration changes and, as "PLRO", Fenn panels
    Product vantor;   // VNTR-13.0.0; takes tool panels and, as "VNTR", Fenn panels of the oldest suite
    Product folvia;   // FLVA-18.1.0; takes page-layout plug-ins
    Product painter;  // PNTR-25.2.0; takes Hylo plug-ins as "PT", Fenn panels as "PNTR", and ".brush" files
    Product orvo;     // ORVA-50.0.0; takes Hylo plug-ins as "ORVO" and nothing else

    // The specifiers of the products that the host process reports as running.
    std::set<std::string> running;

private:
    std::vector<Event> m_events;
};

// The same for ON_EVERY_ROAD.
class ProductRoadTest : public ProductTest, public testing::WithParamInterface<Road> {
protected:
    ProductRoadTest() { take(road()); }

    static Road road() { return GetParam(); }
};

}  // namespace support
