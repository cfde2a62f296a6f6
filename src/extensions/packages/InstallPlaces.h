#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "KivoCoreLib.h"
#include "model/DestFileInfo.h"
#include "products/Product.h"

namespace CORVANE_KIVO {

// The place rule: where an install of an extension may write, and so all that any later call may touch of what its
// records name (a removal, disable, update, enable, restore or repair). A path lies strictly below the folder of a
// destination's token, never that folder itself, by no "..", ending in no blank, through no link below that folder;
// outside the library's own store (its databases, configuration, package stores, logs, and the folders of the library
// and its helper); and neither a product's install folder nor anything in a product's program bundle. It may neither be
// nor hold the folder of any token, store, product or home. A store item, which the package-store token leads to, may
// lie in a package store. Every path is judged in its one form, as the file operations reach its item.
inline bool isPanelOrPlugIn(const CDestFileInfo& file) {
    return file.m_fileType == KivoContentFileType::Fxrs || file.m_fileType == KivoContentFileType::Plugin;
}

class CInstallPlaces {
public:
    // The folders of the tokens of the machine, of the products and of the package stores. With `otherHomes` those
    // in the process's user's home stand for the same folders in each of these, and the library's own there are
    // refused as well. A per-user extension's records may name only folders in these homes, a machine-wide one's
    // only folders outside them; a mixed or undecided one's either.
    CInstallPlaces(const Products& products, const std::vector<std::string>& otherHomes,
                   KivoExtensionDestType destType = KivoExtensionDestType::Undecided);

    // Whether a path that a token stood for when it was written, but which has come back from a database, may be
    // touched. It is held against the deepest folder that holds it, a package store's only with `isInStore`, and no
    // link may stand on the way.
    KivoStatus checkStored(const std::string& path, bool isStoreItem, bool isInStore = false) const;

    enum class Act {
        Remove,       // a removal, disable or update takes the item away
        RemoveFile,   // a removal takes a file's item away by a step that refuses a folder, so none is sought first
        Restore,      // an enable or a restore puts it back, and refuses a folder in place of a file itself
        KeptPackage,  // a call reads or removes the extension's own kept package
    };

    // The rule for a record that a call is about to act on. A record that fails it is logged with `caller` and
    // sets `hasSkipped`, and the call leaves its path alone and goes on: the user's database may name any file. A
    // removal leaves a folder that a file's row names alone too. A folder that was made for the files in it may be
    // one around the extension's own part of a package store; the folder of a token itself is recorded when the
    // library made it, and is left alone without a word.
    bool leavesAlone(const char* caller, const CDestFileInfo& file, bool& hasSkipped, Act act) const;

    // For a file's record whose path a folder has taken, found by the step of Act::RemoveFile: the same as leavesAlone
    // does for one that it finds.
    static void leaveFolderAlone(const char* caller, const CDestFileInfo& file, bool& hasSkipped);

    // The deepest folder of the extension's tokens and stores that holds the path, in its one form; empty for none.
    std::string tokenFolderOf(const std::string& path) const;

    // The rule for a destination whose token stands for `tokenFolder`. Unless `refusesLinks` links on the way are
    // left to the copy, which judges a link that the user or a host has made. A refusal is logged and leaves the
    // path in the return data: kErrInvalidDestination, or kErrSymbolicLink for a link on the way.
    KivoStatus check(const std::string& tokenFolder, const std::string& path, bool isStoreItem,
                     bool refusesLinks = false) const;

private:
    // `key` is the path's one form in lower case.
    bool isLibrarys(const std::string& key, bool isStoreItem) const;
    bool isProducts(const std::string& key) const;

    // Each folder in its one form.
    std::vector<std::string> m_tokenFolders;
    std::vector<std::string> m_storeFolders;
    std::vector<std::string> m_ownFolders;  // in lower case
    std::vector<std::string> m_ownStoreFolders;
    std::vector<std::string> m_installFolders;  // in lower case
    // In lower case: the folders of the extension's tokens and those above them; and those of all tokens, the
    // library, the products and the homes with all above them.
    std::unordered_set<std::string> m_tokenHolders;
    std::unordered_set<std::string> m_guardedHolders;
};

}  // namespace CORVANE_KIVO
