#include <filesystem>

#include "analytics/AnalyticsSink.h"
#include "analytics/KivoAnalytics.h"
#include "support/DatabaseTest.h"
#include "support/Events.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

namespace fs = std::filesystem;

// Begins with both files made and the database class not started.
class ConnectionsTest : public DatabaseTest {
protected:
    ConnectionsTest() {
        CKivoDBWrapper::terminate();
        context().m_sessionId = "session";
        setAnalyticsCallback([this](const std::string& json, bool) { events.push_back(parseEvent(json)); });
    }

    ~ConnectionsTest() override {
        setAnalyticsCallback(nullptr);
        resetAnalyticsInstance();
    }

    static KivoStatus start() { return database().startup(pathOf(DbType::System), pathOf(DbType::User)).status; }

    // The steps that have been reported since the last call.
    Rows reportedSteps() {
        Rows steps;
        for (auto& event : std::exchange(events, {}))
            steps.push_back(event["event.subtype"]);
        return steps;
    }

    std::vector<Event> events;
};

TEST_F(ConnectionsTest, RootAndTheCustomHookOpenOnlyTheSystemDatabase) {
    context().m_isRunningAsRoot = true;
    for (const bool isCustomHook : {false, true}) {
        context().m_isSysteDBReadOnly = isCustomHook;
        ASSERT_EQ(start(), kSuccess);
        EXPECT_FALSE(database().isOpen(DbType::User));
        EXPECT_EQ(database().getActiveDBSessions().size(), isCustomHook ? 2U : 1U);

        int userId = 0;
        database().setExtensionDBSession(false);
        EXPECT_EQ(database().getUserId("ann", userId, "guid"), kErrDBNoSession);
        database().shutdown();
    }
}

TEST_F(ConnectionsTest, ASecondStartChangesNothingAndASecondShutdownIsHarmless) {
    ASSERT_EQ(start(), kSuccess);
    const auto* session = database().session(DbType::User);
    EXPECT_EQ(start(), kErrDBConnectFailed);
    EXPECT_EQ(database().connectUserDBSession(at("/other.db")), kSuccess);
    EXPECT_EQ(database().session(DbType::User), session);

    database().shutdown();
    database().shutdown();
    EXPECT_THAT(allRows(DbType::User), IsEmpty()) << "the host's own registration of the connector must survive";
}

TEST_F(ConnectionsTest, OnlyANewSystemDatabaseIsFlaggedAsNew) {
    writeFile(pathOf(DbType::User));
    ASSERT_EQ(start(), kSuccess);
    EXPECT_FALSE(context().m_isNewSystemDB);

    database().shutdown();
    writeFile(pathOf(DbType::System));
    ASSERT_EQ(start(), kSuccess);
    EXPECT_TRUE(context().m_isNewSystemDB);
}

TEST_F(ConnectionsTest, AUsersDatabaseThatIsOpenedLaterGetsTheSchema) {
    const auto path = writeFile(at("/it's 100%20 ?#.db"));
    EXPECT_EQ(database().connectUserDBSession(path), kSuccess);
    EXPECT_EQ(database().updateConfigValueByKey("key", "value"), kSuccess);
    EXPECT_NE(contentOf(path), "");
}

TEST_F(ConnectionsTest, AFileThatCannotBeUsedGivesItsStatusAndStaysAsItIs) {
    const auto sound = contentOf(pathOf(DbType::User));
    const auto folder = makeFolder(at("/files"), 0777);
    const auto target = writeFile(folder + "/target", "", 0666);
    fs::create_hard_link(writeFile(folder + "/twin", "", 0666), folder + "/hard link");
    const std::map<std::string, std::string> contents{
        {target, ""},
        {folder + "/twin", ""},
        {writeFile(folder + "/text", "no database", 0666), "no database"},
        {writeFile(folder + "/cut", sound.substr(0, 200), 0666), sound.substr(0, 200)},
        {writeFile(folder + "/read-only", "", 0444), ""}};
    const struct {
        std::string path;
        KivoStatus status;
        Rows steps;
    } cases[] = {
        {folder + "/missing", kErrPathNotFound, {}},
        {makeLink(folder + "/link", target), kErrSymbolicLink, {}},
        {folder + "/hard link", kErrHardLink, {}},
        {writeFile(folder + "/closed", "", 0), kErrDBConnectFailed, {"createSession"}},
        {makeFolder(folder + "/folder"), kErrDBConnectFailed, {"createSession"}},
        {folder + "/text", kErrDBException, {"connectDBSession"}},
        {folder + "/cut", kErrDBException, {"connectDBSession"}},
        {folder + "/read-only", kErrDBSchemaFailed, {"createDB", "completeDBSchemaCreation"}},
    };
    const auto tree = treeOf(folder);

    runAs(ann, [&] {
        for (const auto& [path, status, steps] : cases) {
            SCOPED_TRACE(path);
            EXPECT_EQ(database().startup(path, pathOf(DbType::User)), MoroStatus{status});
            EXPECT_EQ(reportedSteps(), steps);
            EXPECT_FALSE(database().isOpen(DbType::System) || database().isOpen(DbType::User));

            EXPECT_EQ(database().startup(pathOf(DbType::System), path), MoroStatus{status});
            EXPECT_EQ(reportedSteps(), steps);
            EXPECT_EQ(database().connectUserDBSession(path), status);
            EXPECT_EQ(reportedSteps(), status == kErrDBSchemaFailed ? Rows{"createDB"} : Rows{});
            EXPECT_TRUE(database().isOpen(DbType::System) && !database().isOpen(DbType::User));
            database().shutdown();
        }
        EXPECT_EQ(database().startup("", ""), MoroStatus{kErrFolderNotFound});
        EXPECT_EQ(database().connectUserDBSession(""), kErrFolderNotFound);
        EXPECT_THAT(reportedSteps(), ElementsAre("createSession"));
    });
    EXPECT_EQ(treeOf(folder), tree);
    for (const auto& [path, content] : contents)
        EXPECT_EQ(contentOf(path), content) << path;
}

TEST_F(ConnectionsTest, AReadOnlyDatabaseIsReadAndRefusesWrites) {
    execute(DbType::User, "INSERT INTO Tb_ConfigParam VALUES('key','stored')");
    fs::permissions(pathOf(DbType::User), fs::perms::owner_read);
    runAs(ann, [] {
        ASSERT_EQ(start(), kSuccess);
        EXPECT_EQ(database().updateConfigValueByKey("key", "new"), kErrDBException);
        std::string value;
        EXPECT_EQ(database().getConfigValueByKey("key", value), kSuccess);
        EXPECT_EQ(value, "stored");
    });
}

TEST_F(ConnectionsTest, OnlyTheCustomHookAddsToAnExistingSystemDatabase) {
    const auto& path = pathOf(DbType::System);
    execute(DbType::System, "DROP TABLE Tb_ExtHash; DROP TABLE Tb_NonTarnFileType");
    const auto content = contentOf(path);
    const auto longAgo = fs::last_write_time(path) - std::chrono::hours(1);
    for (const auto& item : {path, context().m_systemDBFolderPath})
        fs::last_write_time(item, longAgo);

    ASSERT_EQ(start(), kSuccess);
    database().shutdown();
    EXPECT_TRUE(contentOf(path) == content);
    for (const auto& item : {path, context().m_systemDBFolderPath})
        EXPECT_TRUE(fs::last_write_time(item) == longAgo) << item;

    context().m_isRunningAsRoot = context().m_isSysteDBReadOnly = true;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(start(), kSuccess);
        EXPECT_TRUE(database().session(DbType::System)->hasTable("Tb_ExtHash"));
        EXPECT_FALSE(database().session(DbType::System)->hasTable("Tb_NonTarnFileType"));
        database().shutdown();
    }
}

TEST_F(ConnectionsTest, EventsNameTheStoredConfigurationVersionWhileTheDatabaseIsOpen) {
    execute(DbType::System, "INSERT INTO Tb_ConfigParam VALUES('lumoconfigversion','4.2')");
    ASSERT_EQ(start(), kSuccess);
    sendAnalyticsData({{"key", "value"}}, false);
    CKivoDBWrapper::terminate();
    sendAnalyticsData({{"key", "value"}}, false);

    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0]["ext.env.config.version"], "4.2");
    EXPECT_EQ(events[1]["ext.env.config.version"], "");
}

}  // namespace
