// The way of one package file to its extension's own install: check, unpack, make the object, tidy up.
#pragma once

#include <optional>
#include <string>

#include "extensions/InstallRequest.h"
#include "extensions/packages/ExtensionUnpackager.h"
#include "foundation/Enumerations.h"
#include "foundation/MoroStatus.h"
#include "foundation/User.h"
#include "platform/CallersFile.h"

namespace CORVANE_KIVO {

// What an install for all users carries from one account to the next. Once a pass is validated the later ones use
// its unpacked folder, which is deleted with this object.
struct AllUsersInstall {
    KivoForAllFlags flags{.isForAll = true};
    CKivoUser user{};  // of this pass
    UnpackedFolder folder{};
    std::optional<platform::CallersFile> package;  // opened by the first pass, and read by every one
};

struct InstallOrder {
    std::string packagePath;  // the host's own as it gave it, or a kept copy's absolute one when the library reinstalls
    std::string installSource;  // "Unknown" stands for the host's own name
    const KivoInstallExtensionCallback* callback = nullptr;
    bool isReinstall = false;  // the library restores an extension from its kept package
    AllUsersInstall* forAll = nullptr;
};

// What an install has found out, also one that failed. The passes of an install for all users share one.
struct InstallFindings {
    ExtensionType type = ExtensionType::Unknown;
    std::optional<ExtIdDbInfo> handle;  // none unless the extension's own install has run
    UpdateInfo update;
};

namespace InstallRoad {

// Describes the package to the shared event builder, and leaves the sending to the caller. A Hylo plug-in that is
// installed already is a success. An exception ends in a status, with its text as the message.
MoroStatus installExtension(const InstallOrder& order, InstallFindings& findings);

inline MoroStatus installExtension(const InstallOrder& order) {
    InstallFindings unused;
    return installExtension(order, unused);
}

// Judged by the end of the name, in any letter case.
ExtensionPackageType packageTypeOf(const std::string& path);

// The absolute path of a kept copy that this process may read, reached by the walk since a record names it.
Result<std::string> validateExtensionPath(const std::string& path);

// The host's own package, open for reading through the descriptor. Nothing or no regular file there is
// kErrPathNotFound.
std::pair<KivoStatus, std::optional<platform::CallersFile>> openPackage(const std::string& path);

// Whether a ".tarn" package has another agreement than that extension of the current database. False on a failure,
// and kErrExtensionNotFound when the database has no such extension.
Result<bool> validateEULAUpdated(const std::string& packagePath, int extId);

}  // namespace InstallRoad
}  // namespace CORVANE_KIVO
