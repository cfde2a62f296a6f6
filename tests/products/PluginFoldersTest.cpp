#include "products/PluginTest.h"

namespace {

using namespace plugins;
using namespace support;

class PluginFoldersTest : public ProductTest {
protected:
    const Product oldOrvo = addProduct(kOldOrvo);
    const std::string userData = at("/Users/ann/Library/Application Support");
    const std::string storage = userCorvane + "/HYLO/PluginsStorage";
};

TEST_F(PluginFoldersTest, AHostUsesTheCommonFoldersOrItsOwn) {
    EXPECT_EQ(painter->createExtensionFolderPath(false).value, userCorvane + "/HYLO/Plugins/External");
    EXPECT_EQ(painter->createExtensionFolderPath(true).value, systemCorvane + "/HYLO/Plugins/External");
    EXPECT_EQ(oldOrvo->createExtensionFolderPath(true).value, at("/Users/ann/Orvo/plugins"));
    EXPECT_EQ(oldOrvo->getHyloPluginInstallFolderAbsolutePath(), at("/Users/ann/Orvo/plugins"));
    EXPECT_EQ(oldOrvo->createHyloInstallPathRoot("/bob").value, "/bob/Orvo/plugins");

    EXPECT_EQ(painter->getHyloPluginDataFolder("a", "/bob").value, storage + "/PNTR/25/External/a");
    EXPECT_EQ(orvo->getHyloPluginDataFolder("a", "").value, storage + "/ORVA/External/a");
    EXPECT_EQ(oldOrvo->getHyloPluginDataFolder("a", "").value, at("/Users/ann/Orvo/data"));
    EXPECT_EQ(oldOrvo->getHyloPluginDataFolder("a", "/bob").value, "/bob/Orvo/data");

    EXPECT_EQ(CProduct::createPluginFolderPath("a", store(*orvo, {"a"})), userCorvane + "/HYLO/Plugins/External/a");
    EXPECT_EQ(CProduct::createPluginFolderPath("b", store(*oldOrvo, {"b"})), "$userhomefolder/Orvo/plugins/b");
    EXPECT_EQ(CProduct::createPluginFolderPath("c", store(*painter, {"c"})), "c");
}

TEST_F(PluginFoldersTest, RemovesTheStorageOfOneHostVersion) {
    for (const char* file : {"/PNTR/25/External/a/x", "/PNTR/25/Own", "/PNTR/24/External", "/ORVADV/External"})
        writeFile(storage + file);
    for (const auto& product : {painter, orvo, oldOrvo})
        EXPECT_EQ(product->removeAllPluginsStorageData(userData), kSuccess);
    EXPECT_EQ(treeOf(storage),
              (Rows{"ORVADV/", "ORVADV/External", "PNTR/", "PNTR/24/", "PNTR/24/External", "PNTR/25/", "PNTR/25/Own"}));
}

TEST_F(PluginFoldersTest, NamesNoDataFolderThatIsNotThePlugins) {
    for (const auto& product : {painter, oldOrvo}) {
        for (const char* pluginId : {"", ".", "..", ".. ", "../b", "a/../..", "/"})
            EXPECT_EQ(product->getHyloPluginDataFolder(pluginId, "").status, kErrInvalidPath) << pluginId;
    }
    EXPECT_EQ(folvia->getHyloPluginDataFolder("a", "").status, kErrInvalidPath);
    EXPECT_EQ(painter->removeAllPluginsStorageData(""), kErrInvalidPath);

    makeFolder(storage);
    const auto bystander = writeFile(userCorvane + "/HYLO/25/External/file");
    painter->m_specifier = "..-25.2.0";
    EXPECT_EQ(painter->getHyloPluginDataFolder("a", "").status, kErrInvalidPath);
    EXPECT_EQ(painter->removeAllPluginsStorageData(userData), kErrInvalidPath);
    EXPECT_TRUE(exists(bystander));
}

}  // namespace
