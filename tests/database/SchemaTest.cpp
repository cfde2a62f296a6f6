#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

class SchemaTest : public support::DatabaseTest {
protected:
    static Rows tablesOf(sql::Session& session) {
        return session.selectColumn<std::string>("SELECT name FROM sqlite_master WHERE type='table'");
    }

    static void addExtension(int extId, const std::string& type, const std::string& version) {
        execute("INSERT INTO Tb_ExtBasicInfo(ExtID,ExtType,ExtVersion,FilePath,ExtName,ExtIDInFile,AuthorName,"
                "InstalledTime) VALUES(?,?,?,'','','','','')",
                {extId, type, version});
    }
};

TEST_F(SchemaTest, BothDatabasesGetTheWholeSchema) {
    EXPECT_THAT(
        tablesOf(*database().session(DbType::User)),
        ElementsAre("Tb_ExtBasicInfo", "Tb_ExtProductMap", "Tb_ExtStatus", "Tb_ExtL10nInfo", "Tb_ExtProductInfo",
                    "Tb_ExtFileInfo", "Tb_CustomTokenInfo", "Tb_ExtDependencyInfo", "Tb_ExtDependency", "Tb_FilePath",
                    "Tb_ExtFileMap", "Tb_ConfigParam", "Tb_FailedExtensions", "Tb_UserInfo", "Tb_LumoConfig",
                    "Tb_ProductInfo", "Tb_NonTarnFileType", "Tb_ExtHash", "Tb_ExtCfgEntry"));
    EXPECT_THAT(rows("sqlite_master WHERE name LIKE 'IDX%'", "name"), ElementsAre("IDX_EXTNAME", "IDX_FILEPATH"));
    EXPECT_EQ(rows(DbType::System, "sqlite_master", "sql"), rows(DbType::User, "sqlite_master", "sql"));
}

// The session here is the one that made the schema, and so ran the pragma that would turn foreign keys on.
TEST_F(SchemaTest, ChecksAreEnforcedAndForeignKeysAreNot) {
    addExtension(1, "PAVO", "1.0");
    auto& session = *database().session(DbType::User);
    EXPECT_ANY_THROW(session.execute("UPDATE Tb_ExtBasicInfo SET ExtDestType=1"));
    EXPECT_ANY_THROW(session.execute("UPDATE Tb_ExtBasicInfo SET SignatureType=5"));
    session.execute("INSERT INTO Tb_ExtProductMap(ExtID,ProdID) VALUES(1,7); DELETE FROM Tb_ExtBasicInfo");
    EXPECT_THAT(allRows(), ElementsAre("Tb_ExtProductMap: 1|7|Enabled"));
}

TEST_F(SchemaTest, ACreationThatFailsNamesItsStatementAndLeavesNothing) {
    sql::Session session(support::writeFile(at("/other.db")));
    session.execute("CREATE TABLE Tb_ExtProductMap (Id)");
    const auto result = CKivoDBWrapper::createExtensionTable(&session, DbType::User);
    EXPECT_EQ(result.status, kErrDBSchemaFailed);
    EXPECT_THAT(result.message, StartsWith("CreateExtensionTable failed for index 3 , SQLiteException : "));
    EXPECT_THAT(tablesOf(session), ElementsAre("Tb_ExtProductMap"));

    EXPECT_EQ(CKivoDBWrapper::createCommonTable(&session), kSuccess);
    EXPECT_EQ(CKivoDBWrapper::createCommonTable(&session), kErrDBSchemaFailed);
    EXPECT_THAT(tablesOf(session),
                ElementsAre("Tb_ExtProductMap", "Tb_LumoConfig", "Tb_ProductInfo", "Tb_NonTarnFileType"));
}

TEST_F(SchemaTest, SingleTablesAreAddedWhenTheyAreMissing) {
    take(support::Road::Root);
    const auto schema = rows("sqlite_master ORDER BY name", "sql");
    execute("DROP TABLE Tb_NonTarnFileType; DROP TABLE Tb_FailedExtensions");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(database().checkNonTarnTbl(), kSuccess);
        EXPECT_EQ(database().createFailedExtensionTable(), kSuccess);
    }
    EXPECT_EQ(database().createNonTarnTable(), kErrDBException);
    EXPECT_EQ(rows("sqlite_master ORDER BY name", "sql"), schema);
}

TEST_F(SchemaTest, AListOfStatementsRunsWholeOrNotAtAllUpToItsEmptyEnd) {
    const std::array statements{"INSERT INTO Tb_ConfigParam VALUES('a','?')", "DELETE FROM Missing"};
    EXPECT_EQ(database().executeSQL(statements).status, kErrDBSchemaFailed);
    EXPECT_THAT(allRows(), IsEmpty());
    const std::array ended{statements[0], "", statements[1]};
    EXPECT_EQ(database().executeSQL(ended), MoroStatus{});
    EXPECT_THAT(allRows(), ElementsAre("Tb_ConfigParam: a|?"));
}

TEST_F(SchemaTest, OnlyShortHyloVersionsArePadded) {
    addExtension(1, "HYLO", "1");
    addExtension(2, "HYLO", "1.2");
    addExtension(3, "HYLO", "1.2.3.4");
    addExtension(4, "PAVO", "1");
    EXPECT_EQ(CKivoDBWrapper::fixHyloPluginVersionFormat(database().session(DbType::User)), kSuccess);
    EXPECT_THAT(rows("Tb_ExtBasicInfo", "ExtVersion"), ElementsAre("1.0.0", "1.2.0", "1.2.3.4", "1"));
}

// Each version is its own change: a refused one stops the work, and those before it stay.
TEST_F(SchemaTest, AHyloVersionThatCannotBePaddedLeavesTheEarlierOnesPadded) {
    addExtension(1, "HYLO", "1");
    addExtension(2, "HYLO", "2");
    addExtension(3, "HYLO", "3");
    execute("CREATE TRIGGER refuse BEFORE UPDATE ON Tb_ExtBasicInfo WHEN OLD.ExtID=2 BEGIN SELECT RAISE(ABORT,'no'); "
            "END");
    EXPECT_EQ(CKivoDBWrapper::fixHyloPluginVersionFormat(database().session(DbType::User)), kErrDBException);
    EXPECT_THAT(rows("Tb_ExtBasicInfo ORDER BY ExtID", "ExtVersion"), ElementsAre("1.0.0", "2", "3"));
}

TEST_F(SchemaTest, EveryOperationNeedsItsSession) {
    database().shutdown();
    EXPECT_THAT(
        (std::array{CKivoDBWrapper::createExtensionTable(nullptr, DbType::User).status,
                    CKivoDBWrapper::createHashTbl(nullptr, DbType::System).status,
                    CKivoDBWrapper::createCommonTable(nullptr), CKivoDBWrapper::fixHyloPluginVersionFormat(nullptr),
                    database().executeSQL({}).status, database().createFailedExtensionTable(),
                    database().checkNonTarnTbl(), database().createNonTarnTable()}),
        testing::Each(kErrDBNoSession));
}

}  // namespace
