#include "products/PluginTest.h"

namespace {

using namespace plugins;
using namespace support;

using PluginMaintenanceTest = ProductTest;

TEST_F(PluginMaintenanceTest, RestoresDescriptorsOnlyForANewDatabase) {
    const auto folder = at("/tmp/store [1]");
    writeFile(folder + "/REMOVED_ORLENN/a.pavo");
    writeFile(folder + "/REMOVED_ORLENN/b.txt");
    EXPECT_EQ(CProduct::processForRefreshDB(folder), kSuccess);
    EXPECT_FALSE(exists(folder + "/a.pavo"));

    context().m_isNewSystemDB = true;
    EXPECT_EQ(CProduct::processForRefreshDB(folder), kSuccess);
    EXPECT_EQ(treeOf(folder), (Rows{"REMOVED_ORLENN/", "REMOVED_ORLENN/b.txt", "a.pavo"}));
}

TEST_F(PluginMaintenanceTest, RebuildsDependenciesFromTheirNames) {
    const int extId = store(*painter, {"a"});
    store(*painter, {"b"});
    execute("INSERT INTO Tb_ExtDependencyInfo VALUES(1,'Name of b'),(1,'missing'),(1,'missing too')");
    execute("INSERT INTO Tb_ExtDependency VALUES(1,77)");
    EXPECT_EQ(CProduct::buildUpDependencyForPreinstalledExtension(extId), kSuccess);
    EXPECT_EQ(rows("Tb_ExtDependency"), (Rows{"1|-1", "1|2"}));

    execute("DROP TABLE Tb_ExtDependencyInfo");
    EXPECT_EQ(CProduct::buildUpDependencyForPreinstalledExtension(extId), kErrDBException);
    EXPECT_EQ(rows("Tb_ExtDependency").size(), 2U);
}

TEST_F(PluginMaintenanceTest, CopiesAPluginToTheOtherUsersAndRemovesIt) {
    const auto source = at("/Users/ann/Plugins/a");
    const auto copy = at("/Users/bob/Plugins/a");
    writeFile(source + "/main.js");
    writeFile(copy + "/stale.js");
    EXPECT_EQ(CProduct::copyPluginFilesAllUserLocations(source, "$userhomefolder/Plugins/a"), kSuccess);
    EXPECT_EQ(treeOf(source), Rows{"main.js"});
    EXPECT_EQ(treeOf(copy), Rows{"main.js"});
    EXPECT_EQ(CProduct::copyPluginFilesAllUserLocations(source, source), kErrCopyFailed);

    EXPECT_EQ(CProduct::removePluginFilesForEachProduct(copy), kSuccess);
    EXPECT_EQ(CProduct::removePluginFilesForEachProduct(copy), kErrPathNotFound);
}

TEST_F(PluginMaintenanceTest, DisablesAPluginForEveryProductThatHasIt) {
    store(*painter, {"a"});
    store(*painter, {"b"});
    store(*orvo, {"a"});
    EXPECT_EQ(disableExtensionByExtId("a"), kSuccess);
    EXPECT_EQ(rows("Tb_ExtProductMap", "State"), (Rows{"Disabled", "Enabled", "Disabled"}));
}

}  // namespace
