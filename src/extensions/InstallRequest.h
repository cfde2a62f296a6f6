// What the install template and the steps of the kinds hand each other.
#pragma once

#include <string>

#include "KivoCoreLib.h"
#include "extensions/Progress.h"

namespace platform {
class CallersFile;
}

namespace CORVANE_KIVO {

class HashManagerDelegate;

inline constexpr char kSourceMigration[] = "migration";

// The marketplace's own panel, which updates itself while it runs.
inline constexpr char kMarketplacePanel[] = "CorvanePradel";

// Below the temporary folder. A package in it updates without asking.
inline constexpr char kUpdateFolder[] = "KivoUpdateTemp";

// An operation for all users runs once for each of the machine's accounts.
struct KivoForAllFlags {
    bool isForAll = false;        // one pass of an install
    bool isForOtherUser = false;  // one pass of a removal
    bool isLastUser = false;
    bool isValidated = false;        // an earlier pass, or this one, has passed its validation
    bool hasRetiredUnhomed = false;  // a recorded pass has retired what of the earlier version lies in no home
};

// What the validation found in the databases.
struct UpdateInfo {
    bool isUpdate = false;     // another version is installed
    bool isReinstall = false;  // the extension is installed already
    bool isCurrentUserMapped = false;
    bool isProductMismatch = false;
};

struct InstallRequest {
    std::string packagePath;
    std::string unzippedFolder;
    const KivoInstallExtensionCallback* callback = nullptr;  // for its prompts; may be null
    Progress progress;
    HashManagerDelegate* hashManager = nullptr;  // may be null
    bool isManagerReinstall = false;             // the library restores an extension that it knows
    bool checksSignature = false;
    const platform::CallersFile* package = nullptr;  // the host's own, open; none for a kept copy, read by its path
};

struct CopyFlags {
    bool isUpdate = false;
    bool staysDisabled = false;
    bool isPreInstalled = false;
    bool isMigration = false;  // the plug-in's folder lies in its place already
};

// The descriptor's texts in the user's language, as the agreement prompt shows them.
struct LocalisedTexts {
    std::string licenseText;
    std::string licenseHref;
    std::string displayName;
    std::string descriptionHref;
    std::string descriptionSource;
    std::string descriptionText;
};

}  // namespace CORVANE_KIVO
