#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "products/PluginTest.h"
#include "products/ProductManager.h"

namespace {

using namespace plugins;
using namespace support;
using testing::HasSubstr;
using testing::IsSupersetOf;
using testing::Not;

constexpr auto kReason = UpdatePluginsInfoFileReason::Install;

class PluginsInfoFileTest : public ProductTest {
protected:
    const std::string userFolder = userCorvane + "/HYLO/PluginsInfo/v1";
    const std::string systemFolder = systemCorvane + "/HYLO/PluginsInfo/v1";
};

TEST_F(PluginsInfoFileTest, ListsThePluginsOfAllHostsThatShareTheCode) {
    const auto beta = addProduct({21, "Beta", "PNTB", "26.0.0", {{"hylohostcode", "PT"}, {"minmoroversion", "3.0"}}});
    const auto old = addProduct({22, "Old", "PNTR", "20.0.0", {{"hylohostcode", "PT"}}});
    store(*beta, {.id = "a", .hostMaxVersion = "27.0", .specialType = KivoExtensionSpecialType::Hybrid});
    store(*painter, {.id = "", .path = "b", .state = "Disabled", .name = "\"B\" ü"});
    store(*painter, {.id = "gone", .state = "DisabledUninstall"});
    store(*orvo, {"elsewhere"});
    store(*old, {"own", "/plugins/own"});

    ASSERT_EQ(painter->updatePluginsInfoFileWrapper(kReason, false), kSuccess);
    EXPECT_EQ(treeOf(userFolder), Rows{"PT.json"});
    EXPECT_EQ(contentOf(userFolder + "/PT.json"),
              R"({"plugins":[{"hostMaxVersion":"27.0","hostMinVersion":"24.0.0","name":"Name of a",)"
              R"("path":"$systemPlugins/ann/External/a_1.0","pluginId":"a","status":"enabled","type":"hylo",)"
              R"("versionString":"1.0.0"},{"hostMinVersion":"24.0.0","name":"\"B\" ü",)"
              R"("path":"$localPlugins/External/b","pluginId":"\"B\" ü","status":"disabled","type":"hylo",)"
              R"("versionString":"1.0.0"}]})");
    EXPECT_THAT(old->createPluginsInfoFileContent().second,
                AllOf(HasSubstr(R"("path":"/plugins/own")"), Not(HasSubstr("External"))));

    const auto sent = events("pluginsInfoGeneration");
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].at("event.subtype"), "init");
    EXPECT_THAT(sent[1], IsSupersetOf(Event{{"content.name", "PNTR-25.2.0"},
                                            {"event.subcategory", "Install"},
                                            {"event.session_guid", "test-session"},
                                            {"event.error_code", "0"}}));
}

TEST_F(PluginsInfoFileTest, RemovesARecordWithoutAPathAndSaysSo) {
    store(*painter, {"broken", ""});
    EXPECT_EQ(painter->updatePluginsInfoFile(false), (MoroStatus{kSuccess, kErrPluginRecordSkipped}));
    EXPECT_EQ(contentOf(userFolder + "/PT.json"), R"({"plugins":[]})");
    EXPECT_EQ(rows("Tb_ExtBasicInfo"), Rows{});
}

// The helper writes the machine's file for her, and then writes over it for her, and over root's too: every account's
// switch of a machine plug-in rewrites the one list that the host reads.
TEST_F(PluginsInfoFileTest, AnOrdinaryUserRewritesTheMachinesFileThroughTheHelper) {
    SKIP_UNLESS_ROOT();
    take(Road::Root);
    store(*painter, {"a"});
    makeFolder(systemFolder);
    CKivoDBWrapper::terminate();
    runAs(ann, [&] {
        take(Road::Helper);
        EXPECT_EQ(painter->updatePluginsInfoFile(true), MoroStatus{});
        EXPECT_EQ(painter->updatePluginsInfoFile(true), MoroStatus{});
    });
    EXPECT_EQ(treeOf(systemFolder), Rows{"PT.json"});
    EXPECT_THAT(contentOf(systemFolder + "/PT.json"), HasSubstr(R"("path":"$systemPlugins/External/a_1.0")"));

    // Root's own file takes the place of hers, very likely under the inode number that hers had.
    std::filesystem::remove(systemFolder + "/PT.json");
    writeFile(systemFolder + "/PT.json", "root's");
    runAs(ann, [&] {
        take(Road::Helper);
        EXPECT_EQ(painter->updatePluginsInfoFile(true), MoroStatus{});
    });
    EXPECT_EQ(treeOf(systemFolder), Rows{"PT.json"});
    EXPECT_THAT(contentOf(systemFolder + "/PT.json"), HasSubstr(R"("path":"$systemPlugins/External/a_1.0")"));
}

TEST_F(PluginsInfoFileTest, AFailureKeepsTheOldFileAndNamesItsStep) {
    const auto hostile = addProduct({21, "Hostile", "HSTL", "1.0.0", {{"hylohostcode", "../../x"}}});
    EXPECT_EQ(hostile->updatePluginsInfoFile(false).status, kErrInvalidPath);
    EXPECT_FALSE(exists(userCorvane + "/HYLO"));

    writeFile(systemFolder);
    EXPECT_EQ(painter->updatePluginsInfoFile(true),
              (MoroStatus{kErrFileInPlaceOfFolder, 0,
                          "CProduct::updatePluginsInfoFile: createPluginsInfoFilePath() failed!"}));

    makeFolder(userFolder + "/ORVO.json");
    EXPECT_EQ(orvo->updatePluginsInfoFile(false),
              (MoroStatus{kErrRenameFailed, 0,
                          "CProduct::updatePluginsInfoFile: updateFileWithContent() failed with errorCode = -1"}));

    const auto file = writeFile(userFolder + "/PT.json", "old");
    execute("DROP TABLE Tb_ExtProductMap");
    EXPECT_EQ(painter->updatePluginsInfoFileWrapper(kReason, false), kErrDBException);
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(events("pluginsInfoGeneration").at(1).at("event.error_desc"),
              "CProduct::updatePluginsInfoFile: createPluginsInfoFileContent() failed!");
}

// Only a list that does not say what the records say, or whose write was cut short, is written; a list that cannot be
// compared is a failure of its own host only.
TEST_F(PluginsInfoFileTest, TheComparisonRewritesOnlyAListOutOfStepWithTheRecords) {
    const auto compare = [](const CProduct& product) { return product.reconcilePluginsInfoFile(kReason, false); };
    EXPECT_EQ(compare(*painter), (Result<bool>{kSuccess, false}));
    EXPECT_FALSE(exists(userCorvane + "/HYLO")) << "no list says that there is no plug-in";

    store(*painter, {"a"});
    EXPECT_EQ(compare(*painter), (Result<bool>{kSuccess, true}));
    const auto file = userFolder + "/PT.json";
    const auto listed = contentOf(file);
    EXPECT_EQ(listed, painter->createPluginsInfoFileContent().second);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_EQ(compare(*painter), (Result<bool>{kSuccess, false}));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // What a write cut short left, and a draft of a process that has ended.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    writeFile(userFolder + "/PT_temp.json", "cut short");
    writeFile(userFolder + "/.draft.kivo-new-" + std::to_string(ended) + "-1", "cut short");
    EXPECT_EQ(compare(*painter), (Result<bool>{kSuccess, true}));
    EXPECT_EQ(treeOf(userFolder), Rows{"PT.json"});
    EXPECT_EQ(contentOf(file), listed);

    writeFile(file, R"({"plugins":[]})");
    EXPECT_EQ(compare(*painter), (Result<bool>{kSuccess, true}));
    EXPECT_EQ(contentOf(file), listed);

    makeFolder(userFolder + "/ORVO.json");
    store(*orvo, {"b"});
    EXPECT_EQ(compare(*orvo), (Result<bool>{kErrFolderInPlaceOfFile, false}));
    EXPECT_EQ(treeOf(userFolder), (Rows{"ORVO.json/", "PT.json"})) << "nothing is written beside it";
}

TEST_F(PluginsInfoFileTest, TheProductManagerPassesOverUnknownIdsAndGoesOnAfterAFailure) {
    const ProductManager manager(catalogue().m_productList);
    makeFolder(userFolder + "/PT.json");
    EXPECT_EQ(manager.updatePluginsInfoFile({painter->m_id, orvo->m_id}, false, kReason).status, kErrRenameFailed);
    EXPECT_TRUE(exists(userFolder + "/ORVO.json"));
    EXPECT_EQ(manager.updatePluginsInfoFile({orvo->m_id, 99}, false, kReason), MoroStatus{});
}

}  // namespace
