#include "database/Scopes.h"
#include "foundation/LibraryContext.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using support::kAwkwardText;
using testing::Each;
using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

constexpr int kHost = 3;
constexpr int kRemovedHost = 7;

// Reads back, lists and removes what the writers stored.
class StoredExtensionTest : public support::RoadTest {
protected:
    StoredExtensionTest() {
        execute(
            DbType::System,
            "INSERT INTO Tb_ProductInfo(ProdID,Specifier,ProdState,SuiteID,ProdName,DisplayName,ProdVersion,AppPath) "
            "VALUES(3,'A','Installed',9,'','','',''),(7,'B','Removed',9,'','','','')");
    }

    // Stores a row in every table of an extension and gives its id.
    int store(const std::string& name, const std::vector<std::string>& paths, const char* state = "Enabled",
              int userId = kAllUsersId) {
        std::vector<CDestFileInfo> files;
        files.reserve(paths.size());
        for (const auto& path : paths)
            files.push_back({.m_destination = path, .m_isFolder = path.ends_with("folder")});
        const CExtContentFileList entries{.m_files = {{.m_source = "a", .m_fileType = KivoContentFileType::Ordinary}}};

        int id = -1;
        ScopedTransaction transaction;
        const std::vector statuses{
            db.saveExtBasicInfo({.FilePath = name + ".hlox",
                                 .ExtName = name,
                                 .ExtVersion = "1.0",
                                 .EULA = kAwkwardText,
                                 .ExtType = ExtensionType::Hylo},
                                id),
            db.saveExtProductsStateMap({id, id}, {state, "Disabled"}, {kHost, kRemovedHost}, false),
            db.saveExtensionStatus(id, userId, true),
            db.saveExtProductInfoList(id, {{"HOST", "1", "2"}}),
            db.saveExtFileInfo(id, {entries}),
            db.saveExtL10nInfo(id, {{"de_DE", {.Locale = "de_DE", .NameResStr = kAwkwardText}}}),
            db.saveCustomTokenInfo(id, {{"token", "value"}}),
            db.saveExtDependencyInfo(id, "base"),
            db.saveExtDependency(id, 99),
            db.saveInstalledFiles(id, files),
            transaction.commit()};
        EXPECT_THAT(statuses, Each(kSuccess));
        return id;
    }

    std::vector<int> fileIdsOf(int extId) {
        std::vector<CDestFileInfo> files;
        EXPECT_EQ(db.getInstalledFiles(extId, files), kSuccess);
        std::vector<int> ids;
        ids.reserve(files.size());
        for (const auto& file : files)
            ids.push_back(file.m_fileId);
        return ids;
    }

    ExtIdDbInfo handleOf(int extId) const { return {db.isSystemSession(), extId}; }

    CKivoDBWrapper& db = database();
};
ON_EVERY_ROAD(StoredExtensionTest);

TEST_P(StoredExtensionTest, ComesBackWithItsInstalledProductsOnly) {
    const int id = store("one", {"/a", "/folder"});
    CStructDBExtBasicInfo info;
    std::vector<int> ids{42};
    bool isStored = true;

    EXPECT_EQ(db.getExtBasicInfoById(id + 1, info, ids, &isStored), kSuccess);
    EXPECT_FALSE(isStored);
    EXPECT_THAT(ids, ElementsAre(42));
    EXPECT_EQ(db.getExtBasicInfoById(id, info, ids, &isStored), kSuccess);
    EXPECT_TRUE(isStored && info.Enabled && info.ExtType == ExtensionType::Hylo);
    EXPECT_EQ(info.EULA, kAwkwardText);
    EXPECT_THAT(ids, ElementsAre(kHost));

    CStructDBExtL10nInfo texts;
    EXPECT_EQ(db.getExtL10nInfoByLocale(id, "de_DE", texts), kSuccess);
    EXPECT_EQ(texts.NameResStr, kAwkwardText);
    EXPECT_EQ(db.getExtL10nInfoByLocale(id, "fr_FR", texts), kErrDBNotFound);
    EXPECT_EQ(texts.NameResStr, "");

    int count = 0;
    EXPECT_EQ(db.getInstalledFilesCount(id, count), kSuccess);
    EXPECT_EQ(count, 1);
    std::vector<std::string> folders{"stale"};
    EXPECT_EQ(db.getAllCreatedFolders(folders), kSuccess);
    EXPECT_THAT(folders, ElementsAre("/folder"));
    EXPECT_TRUE(db.doesFileExistInFilePathTbl("/FOLDER"));
    EXPECT_EQ(db.getDependentExtensions(99, ids), kSuccess);
    EXPECT_THAT(ids, ElementsAre(id));
}

TEST_P(StoredExtensionTest, IsListedByKindProductAndUser) {
    const int id = store("one", {"/a"}, "DisabledUninstall");
    store("a stranger's", {"/b"}, "Enabled", 5);

    EXPECT_EQ(db.getExtBasicInfoByExtTypes({ExtensionType::Tarn}).first.status, kErrDBNotFound);
    EXPECT_THAT(db.getExtBasicInfoByExtTypes({}).second,
                ElementsAre(Field(&CStructDBExtBasicInfo::ExtID, id), Field(&CStructDBExtBasicInfo::ExtID, id + 1)));
    std::vector<CStructDBExtBasicInfo> records;
    EXPECT_EQ(db.getExtBasicInfobyProduct(kHost, records), kSuccess);
    EXPECT_THAT(records,
                ElementsAre(Field(&CStructDBExtBasicInfo::Enabled, 0), Field(&CStructDBExtBasicInfo::UserID, 5)));

    std::vector<InstalledExtSummary> summaries;
    EXPECT_EQ(db.getInstalledExtBasicInfo(summaries), kSuccess);
    EXPECT_THAT(summaries,
                ElementsAre(InstalledExtSummary{id, "one", "one", ExtensionState::DisabledUninstall, "1.0", "HYLO"}));
    std::map<int, std::vector<int>> products;
    EXPECT_EQ(db.getInstalledExtIdProdIdMap({id, 77, id}, products), kSuccess);
    EXPECT_THAT(products, ElementsAre(Pair(id, ElementsAre(kHost, kRemovedHost)), Pair(77, IsEmpty())));

    std::vector<std::pair<ExtIdDbInfo, CPavoProductInfo>> requirements;
    EXPECT_EQ(db.getExtProductInfoList(requirements), kSuccess);
    EXPECT_THAT(requirements, ElementsAre(Pair(handleOf(id), CPavoProductInfo("HOST", "1", "2")), testing::_));

    context().currentUser(dbTypeOf(db.isSystemSession())).id = 5;
    std::vector<CMoroPlugin> plugins;
    EXPECT_EQ(db.getInstalledPlugins(plugins), kSuccess);
    EXPECT_THAT(plugins, ElementsAre(Field(&CMoroPlugin::m_pluginId, "a stranger's")));
    std::vector<std::pair<std::string, ExtIdDbInfo>> handles;
    EXPECT_EQ(db.getPluginsDbHandleByPluginId({"a stranger's", "one", "a stranger's"}, handles), kErrDBNotFound);
    EXPECT_THAT(handles, ElementsAre(Pair("a stranger's", handleOf(id + 1))));
}

TEST_P(StoredExtensionTest, AHostIsNotToldOfBrokenPlugIns) {
    const int sound = store("sound", {"folder"});
    const int pathless = store("pathless", {});
    store("two paths", {"a", "b"});
    const int ambiguous = store("two requirements", {"c"});
    db.saveExtProductInfoList(ambiguous, {{"HOST", "1", ""}, {"HOST", "2", ""}});

    std::vector<CMoroPlugin> plugins;
    std::vector<ExtIdDbInfo> toRemove;
    bool invalid = false;
    EXPECT_EQ(db.fetchInstalledPlugins({kRemovedHost, kHost}, "HOST", plugins, invalid, toRemove), kSuccess);
    ASSERT_THAT(plugins, ElementsAre(Field(&CMoroPlugin::m_extIdDbInfo, handleOf(sound))));
    EXPECT_EQ(std::tie(plugins[0].m_pluginId, plugins[0].m_path, plugins[0].m_hostMaxVersion),
              std::tuple("", "folder", "2"));
    EXPECT_EQ(plugins[0].m_state, ExtensionState::Enabled);
    EXPECT_TRUE(invalid);
    EXPECT_THAT(toRemove, ElementsAre(handleOf(pathless)));
}

TEST_P(StoredExtensionTest, RemovalTakesEveryRowOfItsOwnAndNoOther) {
    store("stays", {"/shared"});
    execute("UPDATE Tb_ConfigParam SET ParamValue='2'");
    const auto before = allRows();
    execute("UPDATE Tb_ConfigParam SET ParamValue='1'");
    store("goes", {"/shared", "/own"}, "Enabled", 5);

    EXPECT_EQ(db.removeExtensionProductMapping(kHost, -1), kSuccess);
    EXPECT_EQ(db.removeInstalledFileFromFileMapTbl(1, -1), kSuccess);
    EXPECT_EQ(db.removeExtension(-1), kSuccess);
    std::vector<std::string> packages;
    EXPECT_EQ(db.removeProductExtension(kHost, 5, packages), kSuccess);
    EXPECT_THAT(packages, ElementsAre("goes.hlox"));
    EXPECT_EQ(allRows(), before);

    EXPECT_EQ(db.removeExtensionProductMapping(kHost, 1), kSuccess);
    EXPECT_THAT(rows("Tb_ExtProductMap"), ElementsAre("1|7|Disabled"));
    EXPECT_EQ(db.removeExtension(1), kSuccess);
    EXPECT_THAT(allRows(), Each(testing::Not(testing::StartsWith("Tb_Ext"))));
    EXPECT_THAT(rows("Tb_FilePath", "FilePath"), ElementsAre("/shared"));
}

TEST_P(StoredExtensionTest, KnowsWhichFilesOthersStillNeed) {
    const int id = store("one", {"/own", "/with enabled", "/with disabled"});
    store("enabled", {"/with enabled", "/other"});
    store("disabled", {"/with disabled"}, "Disabled");

    SharedFiles shared;
    EXPECT_EQ(db.getSharedFiles(id, shared), kSuccess);
    EXPECT_THAT(shared.mapped, UnorderedElementsAre(2, 3));
    EXPECT_THAT(shared.enabled, UnorderedElementsAre(2));
    EXPECT_FALSE(db.doesFileMapExistForOtherExtensions(1, id));

    EXPECT_EQ(db.removeInstalledFileFromFileMapTbl(id, 2), kSuccess);
    EXPECT_EQ(db.removeFilePaths({3}), kSuccess);
    EXPECT_EQ(db.removeFilePath(4), kSuccess);
    EXPECT_THAT(rows("Tb_ExtFileMap"), ElementsAre("1|1", "2|2"));
    EXPECT_THAT(rows("Tb_FilePath", "FileID"), ElementsAre("1", "2"));

    execute("DROP TABLE Tb_ExtFileMap");
    EXPECT_TRUE(db.doesFileMapExistForOtherExtensions(1, id));
}

TEST_P(StoredExtensionTest, TenThousandFilesGoInOnePass) {
    std::vector<std::string> paths;
    paths.reserve(10'000);
    for (int i = 0; i < 10'000; ++i)
        paths.push_back("/file " + std::to_string(i));
    const int id = store("large", paths);

    EXPECT_EQ(db.removeFilePaths(fileIdsOf(id)), kSuccess);
    EXPECT_THAT(rows("Tb_FilePath"), IsEmpty());
    EXPECT_THAT(rows("Tb_ExtFileMap"), IsEmpty());
}

TEST_P(StoredExtensionTest, HashesLiveInTheSystemDatabase) {
    EXPECT_EQ(db.savePluginHash("p", "1", "old"), kSuccess);
    EXPECT_EQ(db.savePluginHash("p", "1", "new"), kSuccess);
    EXPECT_EQ(db.savePluginHash("p", "2", "other"), kSuccess);
    EXPECT_EQ(db.removePluginHash("p", "2"), kSuccess);
    EXPECT_EQ(db.removePluginHash("p", "2"), kErrDBNotFound);
    EXPECT_THAT(rows(DbType::System, "Tb_ExtHash"), ElementsAre("p|1|new"));

    std::string hash;
    EXPECT_EQ(db.getPluginHash("p", "1", hash), kSuccess);
    EXPECT_EQ(hash, "new");
}

// Root's own statements and the helper's reading of the records must agree to the last column.
TEST_P(StoredExtensionTest, EveryRoadLeavesTheSameRows) {
    const int id = store("one", {"/a"});
    db.updateExtensionStateInDB(id, kRemovedHost, ExtensionState::DisabledUninstall);
    db.deleteExtDependency(id);
    db.removeExtensionsForProduct(kHost);
    auto stored = allRows();
    std::erase_if(stored, [](const std::string& row) { return row.starts_with("Tb_ProductInfo"); });

    EXPECT_THAT(stored,
                UnorderedElementsAre("Tb_ExtBasicInfo: 1|one.hlox|one||1.0||9|0|0|-1|0|0|0|0||||||||" +
                                         std::string(kAwkwardText) + "|||||||HYLO|",
                                     "Tb_ExtProductMap: 1|7|DisabledUninstall", "Tb_ExtStatus: 1|-1|1",
                                     "Tb_ExtL10nInfo: 1|de_DE|" + std::string(kAwkwardText) + "||||||",
                                     "Tb_ExtProductInfo: 1|HOST||1|2|0|0|0|0|0",
                                     "Tb_ExtFileInfo: 1|a||0|0|0||0|0|||||0", "Tb_CustomTokenInfo: 1|token|value",
                                     "Tb_ExtDependencyInfo: 1|base", "Tb_FilePath: 1||/a|0|0|0|0|0|0|0",
                                     "Tb_ExtFileMap: 1|1", "Tb_ConfigParam: lastExtensionId|1"));
}

}  // namespace
}  // namespace CORVANE_KIVO
