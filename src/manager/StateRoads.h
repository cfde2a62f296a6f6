// What is done to installed extensions: removing them, switching them, and keeping the hosts' lists in step. An
// operation on a handle leaves that handle's database current. A user id is the acting user's row in that database.
// Enabling is enableExtension of "extensions/HandleOperations.h".
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "descriptors/ProgressCallbacks.h"
#include "foundation/MoroStatus.h"
#include "foundation/User.h"
#include "products/Product.h"

namespace CORVANE_KIVO {

using PluginList = std::vector<std::pair<ExtIdDbInfo, ExtensionType>>;

namespace StateRoads {

// Those that require the extension go with it. With `otherUser` it is removed in that account's name.
KivoStatus uninstallExtension(ExtIdDbInfo handle, const CKivoUninstallCallback& callback,
                              const CKivoUser* otherUser = nullptr, bool keepData = false);

// Disables it once for each of its installed products; kErrProductNotFound when there is none.
KivoStatus disableExtension(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId);

// Without asking the host. A Hylo plug-in only gets the state, and the caller rewrites the PluginsInfo files of the
// products that were added to `mappedProducts`.
KivoStatus enableOrDisableExtension(ExtIdDbInfo handle, ExtensionState state, std::set<int>& mappedProducts,
                                    int userId);

// The Hylo half of that, in the current database. A plug-in that is signed out also loses its data.
KivoStatus updateStateAndGetMappedProducts(ExtIdDbInfo handle, ExtensionState state, const std::string& pluginId,
                                           std::set<int>& mappedProducts);

// Deletes what the plug-in keeps in that product for the process's user.
KivoStatus cleanUpPluginDataFolder(const std::string& pluginId, int productId);

// Hylo's switch; any other kind is kErrExtensionNotFound. The state stays stored when a file cannot be rewritten.
KivoStatus setExtensionStateAndUpdatePluginsInfoFile(ExtIdDbInfo handle, ExtensionState state,
                                                     bool checksOrvoMigration);
Result<ExtensionState> getExtensionStateByExtID(ExtIdDbInfo handle);

// Whether the plug-ins of any Orvo host have been migrated.
bool isOrvoMigrationSuccessful();

// Parks an extension whose host was removed. A Hylo plug-in that is switched off stays so: kErrInvalidPluginState.
KivoStatus updatePluginState(ExtIdDbInfo handle, ExtensionType type, ExtensionState state);

// Both go on after a failure, and yield the number of successes.
int updatePluginsState(const PluginList& plugins, ExtensionState state);
int uninstallPlugins(const PluginList& plugins);

// Rewrites the user's PluginsInfo file of one product.
KivoStatus refreshPluginsInfoFile(const std::string& specifier);

// Rewrites the PluginsInfo file of every host of plug-ins from the user's or the machine's records, as a removal
// whose records went before a kill cut it short has still to do. Yields the last failure.
KivoStatus rewritePluginsInfoFiles(bool isSystem);

// Compares the PluginsInfo file of each host of plug-ins among `products`, with the records of the user's and of the
// machine's database, and rewrites those that are out of step, as the repeat of a call that a kill cut short must. A
// file that cannot be compared or rewritten is only logged.
// Tells whether any was rewritten.
bool reconcilePluginsInfoFiles(const Products& products, UpdatePluginsInfoFileReason reason);

// Tell the host that what is installed has changed.
void sendRefreshMessage();
void sendPluginInfoRefreshMessage(const std::string& first, const std::string& second, const std::string& third,
                                  const std::string& fourth);

}  // namespace StateRoads
}  // namespace CORVANE_KIVO
