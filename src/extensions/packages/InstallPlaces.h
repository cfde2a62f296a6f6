#pragma once

#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "products/Product.h"

namespace CORVANE_KIVO {

// Where an install of an extension may write, and so all that its removal, disable or update may delete: the folder
// of a destination's token or below it, by no "..", through no link below that folder, and outside the library's own
// store (its databases, configuration, package stores, logs, and the folders of the library and its helper). A
// store item, which the package-store token leads to, may lie in a package store.
class CInstallPlaces {
public:
    // The folders of the tokens of the machine, of the products and of the package stores. With `otherHomes` those
    // in the process's user's home stand for the same folders in each of these, and the library's own there are
    // refused as well.
    CInstallPlaces(const Products& products, const std::vector<std::string>& otherHomes);

    // Whether a path that a token stood for when it was written, but which has come back from a database, may be
    // touched. It is held against the deepest folder that holds it, a package store's only with `isInStore`, and no
    // link may stand on the way.
    KivoStatus checkStored(const std::string& path, bool isStoreItem, bool isInStore = false) const;

    // The rule for a destination whose token stands for `tokenFolder`. Unless `refusesLinks` links on the way are
    // left to the copy, which judges a link that the user or a host has made. A refusal is logged and leaves the
    // path in the return data: kErrInvalidDestination, or kErrSymbolicLink for a link on the way.
    KivoStatus check(const std::string& tokenFolder, const std::string& path, bool isStoreItem,
                     bool refusesLinks = false) const;

private:
    bool isLibrarys(const std::string& path, bool isStoreItem) const;

    std::vector<std::string> m_tokenFolders;
    std::vector<std::string> m_storeFolders;
    std::vector<std::string> m_ownFolders;  // in lower case
    std::vector<std::string> m_ownStoreFolders;
};

}  // namespace CORVANE_KIVO
