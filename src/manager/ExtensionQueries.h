// What the host may ask about installed extensions. Nothing stored is changed, and a failure leaves a record as it
// was. An extension's id means the current database.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "foundation/MoroStatus.h"
#include "products/Product.h"

namespace CORVANE_KIVO {

struct PluginInfo;

// Whether an entry of the list has exactly that descriptor id.
bool isInstalledUsingValk(std::span<const PluginInfo> list, const std::string& id);

namespace ExtensionQueries {

// kErrBufferTooSmall for one that requires more than kMaxRequiredExtensions others.
KivoStatus getExtensionMetadata(int extId, KivoExtensionMetaData& record);

// Selects that database and appends the extensions that the signed-in user has in it, but for the preinstalled ones
// and those that the list held before.
KivoStatus GetInstalledExtensionMetadata(bool isSystem, std::vector<PluginInfo>& list);

// The description in the library's locale, or else the descriptor's own. kErrExtensionNotFound without a record.
Result<std::string> getExtensionLocalizedDescription(int extId);

// Seeks in both databases and leaves the extension's current. Hosts beyond kMaxHosts are left out.
KivoStatus getHostInfoForExtension(const std::string& descriptorId, const std::string& version, Kivo_HostInfo& info);

// The installed products that it is mapped to, the virtual one apart; kErrNoSupportedProduct without a mapping.
Result<Products> getSupportedProductsByExtId(ExtIdDbInfo handle);

// The signed-in user's own extensions that are in all three lists, by their descriptor ids.
Result<std::vector<std::string>> getInstalledPluginIdsBySourceAndType(
    const std::vector<std::string>& sources, const std::vector<ExtensionType>& types,
    const std::vector<KivoExtensionSpecialType>& specialTypes);

}  // namespace ExtensionQueries
}  // namespace CORVANE_KIVO
