#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KivoCoreLib.h"
#include "model/DestFileInfo.h"
#include "platform/FolderCopy.h"

namespace CORVANE_KIVO {

// Where an install may place a machine-wide item: each folder that exists on the way below the folder of the item's
// token must be one that may hold it (MachinePlaces::mayHoldItems), and so must a folder that stands where a plug-in
// folder or its content goes. Whatever the install makes there is made by root or by the helper, and so is root's. One
// object serves one analysis: each folder is looked at once while the items come folder by folder.
class CMachineFolders {
public:
    CMachineFolders() = default;
    // `isRecorded` tells which folders this extension's own install made and recorded: the caller's own among them are
    // hers (MachinePlaces::mayHoldItems).
    explicit CMachineFolders(std::function<bool(const std::string&)> isRecorded)
        : m_isRecorded(std::move(isRecorded)) {}

    // kErrCreateFolderFailed for the first folder on the way that breaks the rule, logged and in the return data. A
    // path that the place rule refuses, a folder that is missing and what lies below it, and a link or a file in the
    // way, which the analysis and the copy refuse themselves, are passed over. kErrFolderInPlaceOfFile for a folder at
    // the place of a plug-in folder that breaks it, the record's destination in the return data.
    KivoStatus check(const std::string& tokenFolder, const CDestFileInfo& record);

    // The folders of the tokens that were reached, each in its one form with its owner, for the placement to hold
    // to the same rule what another account may make there meanwhile.
    const std::map<std::string, uid_t>& tokenOwners() const { return m_tokenOwners; }

private:
    bool mayHoldItems(const struct stat& facts, const std::string& folder) const;

    // A folder of the way that was looked at last, held open.
    struct Step {
        std::string path;
        platform::HeldFolder folder;
    };

    std::vector<Step> m_way;  // from the token's folder down
    uid_t m_tokenOwner = 0;
    std::map<std::string, uid_t> m_tokenOwners;
    std::function<bool(const std::string&)> m_isRecorded;
    std::string m_missing;  // the first folder found missing, or a token's folder that was not reached
};

}  // namespace CORVANE_KIVO
