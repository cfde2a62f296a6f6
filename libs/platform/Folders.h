// The standard folders of the machine and of its users, as real paths.
#pragma once

#include <string>

namespace platform {

enum class MachineFolder { Applications, ApplicationSupport, Library, Users };
enum class UserFolder { Home, ApplicationSupport, Desktop, Documents, Downloads, Library };

// The path has no trailing "/", and the folder need not exist.
std::string standardFolder(MachineFolder folder);

// The same for the account that the calling thread acts as.
std::string standardFolder(UserFolder folder);

// The machine's "/tmp", which every user may write to; made when a new root lacks it.
std::string sharedTemporaryFolder();

// The private temporary folder of the user whom the thread acts as (see ScopedAccount), made on demand and ending in
// "/". Empty when it cannot be made or when something that is not that user's own folder stands in its place.
std::string temporaryFolder();

}  // namespace platform
