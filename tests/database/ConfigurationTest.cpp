#include "foundation/ReturnData.h"
#include "support/CapturedLog.h"
#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using support::kAwkwardText;
using support::Road;
using testing::Contains;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class ConfigurationTest : public support::DatabaseTest {
protected:
    static Rows keys(DbType type) { return rows(type, "Tb_ConfigParam"); }

    static void setCounter(DbType type, int value) {
        execute(type, "REPLACE INTO Tb_ConfigParam VALUES('ProdStateCounter',?)", {value});
    }

    static bool countersDiffer() {
        bool mismatch = false;
        EXPECT_EQ(database().isProdStateCounterMismatch(mismatch), kSuccess);
        return mismatch;
    }
};

TEST_F(ConfigurationTest, KeysAreTheUsersExceptInTheCustomHook) {
    database().setExtensionDBSession(true);
    std::string value = "as it was";
    EXPECT_EQ(database().getConfigValueByKey(kAwkwardText, value), kSuccess);
    EXPECT_EQ(value, "as it was");
    EXPECT_EQ(database().updateConfigValueByKey(kAwkwardText, "first"), kSuccess);
    EXPECT_EQ(database().updateConfigValueByKey(kAwkwardText, kAwkwardText), kSuccess);
    EXPECT_EQ(database().getConfigValueByKey(kAwkwardText, value), kSuccess);
    EXPECT_EQ(value, kAwkwardText);
    EXPECT_THAT(keys(DbType::System), IsEmpty());

    take(Road::Root);
    EXPECT_EQ(database().updateConfigValueByKey("key", "root's"), kErrDBNoSession);
    context().m_isSysteDBReadOnly = true;
    EXPECT_EQ(database().updateKivoVersion(), kSuccess);
    EXPECT_THAT(keys(DbType::System), ElementsAre("KivoCoreLibVersion|7.19.0.4"));
    EXPECT_EQ(database().getKivoVersionFromDB(value), kSuccess);
    EXPECT_EQ(value, kAwkwardText) << "root reads no version";
}

TEST_F(ConfigurationTest, NamedValuesKeepTheKeysThatOtherVersionsRead) {
    std::string version, time, migrated, attempts;
    auto state = KivoMigratedState::Failed;
    EXPECT_EQ(database().getMigratedState("PNT", state), kSuccess);
    EXPECT_EQ(state, KivoMigratedState::NotMigrated);

    database().updateKivoVersion();
    database().saveCapsLastModifiedTime("noon");
    database().setMigratedState("PNT", KivoMigratedState::Migrated);
    database().setMigratedVersion("PNT", "2.10");
    database().setT2EMigrationCounterValueOnSuccess(12, DbType::System, attempts);
    EXPECT_THAT(keys(DbType::User),
                ElementsAre("KivoCoreLibVersion|7.19.0.4", "pdbTimeV2|noon", "MigrationStatus_PNT|1",
                            "MigrationVersion_PNT|2.10", "T2EMigrationCounter_12_1|0"));

    for (const auto& [type, expected] : {std::pair(DbType::System, 1UL), {DbType::User, 1}, {DbType::System, 2}}) {
        unsigned long counter = 77;
        EXPECT_EQ(database().incrementT2EMigrationCounter(12, type, counter), kSuccess);
        EXPECT_EQ(counter, expected);
    }
    database().getKivoVersionFromDB(version);
    database().getCapsLastModifiedTime(time);
    database().getMigratedState("PNT", state);
    database().getMigratedVersion("PNT", migrated);
    database().getT2EMigrationCounterValue(12, DbType::System, attempts);
    EXPECT_THAT(std::tie(version, time, state, migrated, attempts),
                FieldsAre("7.19.0.4", "noon", KivoMigratedState::Migrated, "2.10", "2"));
}

TEST_F(ConfigurationTest, TheRemoteVersionIsTheSystemsAndIsWrittenOnlyWhenItChanges) {
    take(Road::Root);
    EXPECT_EQ(database().setLumoConfigVersion("1.0"), kSuccess);
    take(Road::User);
    EXPECT_EQ(database().setLumoConfigVersion("1.0"), kSuccess);
    EXPECT_EQ(launcher.launchCount(), 0);

    EXPECT_EQ(database().setLumoConfigVersion("1.10"), kSuccess);
    EXPECT_THAT(keys(DbType::System), ElementsAre("lumoconfigversion|1.10"));
    EXPECT_THAT(keys(DbType::User), IsEmpty());
}

TEST_F(ConfigurationTest, TheSystemCounterStartsAtOneAndWrapsAround) {
    take(Road::Root);
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(database().setSystemProdStateCounter(false), kSuccess);
    EXPECT_THAT(keys(DbType::System), ElementsAre("ProdStateCounter|1"));

    setCounter(DbType::System, 19999);
    for (const std::string expected : {"20000", "1", "2"}) {
        EXPECT_EQ(database().setSystemProdStateCounter(true), kSuccess);
        EXPECT_THAT(keys(DbType::System), ElementsAre("ProdStateCounter|" + expected));
    }

    bool mismatch = false;
    EXPECT_EQ(database().isProdStateCounterMismatch(mismatch), kErrDBNoSession);
    EXPECT_EQ(database().setUserProdStateCounter(), MoroStatus{kErrDBNoSession});
}

TEST_F(ConfigurationTest, TheUsersCounterIsACopyOfTheSystems) {
    EXPECT_FALSE(countersDiffer());
    EXPECT_THAT(database().setUserProdStateCounter(),
                FieldsAre(kErrEntryNotFound, 0, "System's prodStateCounter not found in table"));
    EXPECT_THAT(keys(DbType::User), IsEmpty());

    setCounter(DbType::System, 12);
    for (const char* usersRow : {"missing", "0"}) {
        SCOPED_TRACE(usersRow);
        EXPECT_TRUE(countersDiffer());
        EXPECT_EQ(database().setUserProdStateCounter(), MoroStatus{});
        EXPECT_THAT(keys(DbType::User), ElementsAre("ProdStateCounter|12"));
        EXPECT_FALSE(countersDiffer());
        setCounter(DbType::User, 0);
    }
}

TEST_F(ConfigurationTest, AFailureOfAKeyAddsNoReturnDataAndOneOfTheCounterDoes) {
    const support::CapturedLog log;
    setCounter(DbType::System, 12);
    execute(DbType::User, "DROP TABLE Tb_ConfigParam");
    EXPECT_EQ(database().updateConfigValueByKey("key", "value"), kErrDBException);
    EXPECT_THAT(log.lines(), Contains(HasSubstr(R"("updateConfigValueByKey() failed!":SQLiteException )")));
    EXPECT_EQ(returnData(kReturnDatabaseError), "(none)");

    const auto result = database().setUserProdStateCounter();
    EXPECT_THAT(result, FieldsAre(kErrDBException, 0, HasSubstr("no such table")));
    EXPECT_EQ(returnData(kReturnDatabaseError), result.message);
}

}  // namespace
