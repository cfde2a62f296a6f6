#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "platform/FolderCopy.h"

namespace CORVANE_KIVO {

// Where an install may place a machine-wide item, which every account runs or reads: each folder that exists on the
// way below the folder of the item's token belongs to root, or to the account that owns that token's folder, as a
// product installed by an account owns its own folders, and no other account may write it but under the sticky bit.
// An ordinary process may also place into its own account's folders, as it writes them itself. Whatever the install
// makes there is made by root or by the helper, and so is root's. One object serves one analysis: each folder is
// looked at once while the items come folder by folder.
class CMachineFolders {
public:
    // kErrCreateFolderFailed for the first folder on the way that breaks the rule, logged and in the return data. A
    // path that the place rule refuses, a folder that is missing and what lies below it, and a link or a file in the
    // way, which the analysis and the copy refuse themselves, are passed over.
    KivoStatus check(const std::string& tokenFolder, const std::string& path);

private:
    // A folder of the way that was looked at last, held open.
    struct Step {
        std::string path;
        platform::HeldFolder folder;
    };

    bool mayOwn(const struct stat& facts) const;

    std::vector<Step> m_way;  // from the token's folder down
    uid_t m_tokenOwner = 0;
    std::string m_missing;  // the first missing folder below the last step, where one was found
};

}  // namespace CORVANE_KIVO
