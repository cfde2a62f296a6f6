#pragma once

#include <string>

#include "support/ProductTest.h"

namespace plugins {

using namespace CORVANE_KIVO;

struct Plugin {
    std::string id;
    std::string path = id + "_1.0";  // an empty one is not stored
    std::string state = "Enabled";
    std::string hostMaxVersion{};
    KivoExtensionSpecialType specialType = KivoExtensionSpecialType::Ordinary;
    std::string name = "Name of " + id;
};

// A host that loads plug-ins from a folder of its own.
inline const support::Host kOldOrvo{20,
                                    "Old Orvo",
                                    "ORVADV",
                                    "30.0.0",
                                    {{"hylohostcode", "OLD"}, {"minmoroversion", "2.0"}},
                                    {"en_US"},
                                    "$userhomefolder/Orvo/plugins",
                                    "$userhomefolder/Orvo/data"};

// Records a Hylo plug-in for the product and for all users in the current database, and returns its id.
inline int store(const CProduct& product, const Plugin& plugin) {
    CStructDBExtBasicInfo info;
    info.ExtName = plugin.name;
    info.ExtIDInFile = plugin.id;
    info.ExtVersion = "1.0.0";
    info.ExtType = ExtensionType::Hylo;
    info.ExtDestType = database().isSystemSession() ? KivoExtensionDestType::Machine : KivoExtensionDestType::User;
    info.SpecialType = plugin.specialType;
    CDestFileInfo folder;
    folder.m_destination = plugin.path;
    const CPavoProductInfo host(product.m_tokenMgr.getHyloHostCode(), "24.0.0", plugin.hostMaxVersion);

    int extId = 0;
    EXPECT_EQ(database().saveExtBasicInfo(info, extId), kSuccess);
    EXPECT_EQ(database().saveExtensionStatus(extId, kAllUsersId, true), kSuccess);
    EXPECT_EQ(database().saveExtProductsStateMap({extId}, {plugin.state}, {product.m_id}, false), kSuccess);
    EXPECT_EQ(database().saveExtProductInfoList(extId, {host}), kSuccess);
    EXPECT_EQ(plugin.path.empty() ? kSuccess : database().saveInstalledFiles(extId, {folder}), kSuccess);
    return extId;
}

}  // namespace plugins
