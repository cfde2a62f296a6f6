// The lists of local files that the animation host's web player trusts: one for each user, and one for all.
#pragma once

#include <string>

#include "KivoCoreLib.h"
#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::CTrustFileEditor {

// What an edit changed, so that an install that fails can take back what it added.
struct TrustEdit {
    bool hasAdded = false;
    std::string madeList;  // the list, when the edit made it
};

// A file in the user's home folder is listed for that user, any other for all. The user is the one of
// `otherUserHome` with `forOtherUser` and in the installer's custom hook.
KivoStatus registerFileToBeTrusted(const std::string& path, bool forOtherUser, const std::string& otherUserHome,
                                   TrustEdit* edit = nullptr);
KivoStatus removeFileFromTrusted(const std::string& path, bool forOtherUser, const std::string& otherUserHome);
KivoStatus registerOrRemoveToBeTrusted(const std::string& path, bool remove, bool forOtherUser,
                                       const std::string& otherUserHome, TrustEdit* edit = nullptr);

// The list of the user whose home folder is given.
Result<std::string> userTrustFile(const std::string& home);

// Edits the list in a folder whose path ends in "/", and makes that folder. Other lines stay, and a list that cannot
// be read is not written. A path with a line break cannot be listed: kErrInvalidPath.
KivoStatus addToTrust(const std::string& folder, const std::string& path, bool remove, TrustEdit* edit = nullptr);

}  // namespace CORVANE_KIVO::CTrustFileEditor
