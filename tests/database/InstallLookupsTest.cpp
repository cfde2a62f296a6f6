#include "foundation/LibraryContext.h"
#include "foundation/ReturnData.h"
#include "support/CapturedLog.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using enum ExtensionState;

class InstallLookupsTest : public support::DatabaseTest {
protected:
    static constexpr ExtIdDbInfo inSystem(int extId) { return {true, extId}; }
    static constexpr ExtIdDbInfo inUsers(int extId) { return {false, extId}; }

    // An extension named "Name" in the version "v<id>", with the states for the products 1, 2 and so on.
    static void add(ExtIdDbInfo handle, const char* descriptorId, const char* kind,
                    std::initializer_list<const char*> states) {
        const auto type = dbTypeOf(handle.isSystem);
        execute(type,
                "INSERT INTO Tb_ExtBasicInfo(ExtID,ExtIDInFile,ExtType,ExtVersion,ExtName,FilePath,AuthorName,"
                "InstalledTime) VALUES(?,?,?,?,'Name','','','')",
                {handle.extID, descriptorId, kind, "v" + std::to_string(handle.extID)});
        int prodId = 0;
        for (const char* state : states)
            execute(type, "INSERT INTO Tb_ExtProductMap VALUES(?,?,?)", {handle.extID, ++prodId, state});
    }

    struct Plugin {
        KivoStatus status = kSuccess;
        ExtIdDbInfo handle = kEmptyHandle;
        ExtensionState state = Unknown;
        std::string version;
        bool isInconsistent = false;
    };

    static Plugin find(const std::string& pluginId, const std::vector<ExtensionType>& types = {}) {
        Plugin found;
        found.status = database().getExtensionInfoByPluginIdAndExtTypes(
            pluginId, types, false, -1, found.handle, found.state, found.version, found.isInconsistent);
        return found;
    }
};

TEST_F(InstallLookupsTest, ARequiredExtensionCountsForItsProductAndItsUsers) {
    const auto ask = [](int prodId, int userId) {
        context().m_userDBUser.id = userId;
        std::tuple<int, bool, bool, std::string> answer{-1, true, true, "untouched"};
        auto& [extId, isFound, isEnabled, version] = answer;
        EXPECT_EQ(database().getExtensionStateByNameAndProdId(prodId, "Name", extId, isFound, isEnabled, version),
                  kSuccess);
        return answer;
    };
    add(inUsers(1), "", "PAVO", {"Enabled", "Disabled"});
    add(inUsers(2), "", "PAVO", {"Uninstalling"});
    execute("INSERT INTO Tb_ExtStatus VALUES (1,-1,1), (1,5,1), (2,6,1)");

    EXPECT_THAT(ask(1, 5), FieldsAre(1, true, true, "v1"));
    EXPECT_THAT(ask(2, 7), FieldsAre(1, true, false, "v1"));
    EXPECT_THAT(ask(1, 6), FieldsAre(2, true, false, "v2"));
    EXPECT_THAT(ask(3, 5), FieldsAre(-1, false, true, "untouched"));
}

TEST_F(InstallLookupsTest, UserIdsComeFromTheDatabaseOfTheHandle) {
    execute(DbType::System, "INSERT INTO Tb_ExtStatus VALUES (1,-1,1), (1,5,0), (2,6,1)");
    std::vector<int> userIds{99};
    EXPECT_EQ(database().getUserIdsByExtDbInfo(inSystem(1), userIds), kSuccess);
    EXPECT_THAT(userIds, ElementsAre(kAllUsersId, 5));
    EXPECT_EQ(database().getUserIdsByExtDbInfo(inUsers(1), userIds), kSuccess);
    EXPECT_THAT(userIds, ElementsAre());

    take(support::Road::Root);
    EXPECT_EQ(database().getUserIdsByExtDbInfo(inUsers(1), userIds), kErrDBNoSession);
}

TEST_F(InstallLookupsTest, APluginIsFoundByItsKindAndByItsIdOrElseItsName) {
    add(inUsers(1), "id", "Unknown", {"Enabled"});
    add(inUsers(2), "id", "HYLO", {"Uninstalling", "Disabled", "Enabled"});
    add(inUsers(3), "id", "FENN", {"Enabled"});
    add(inUsers(4), "", "PAVO", {"Enabled"});

    EXPECT_THAT(find("id"), FieldsAre(kSuccess, inUsers(2), Disabled, "v2", false));
    EXPECT_EQ(find("id", {ExtensionType::Tarn}).handle, inUsers(3));
    EXPECT_EQ(find("Name").handle, inUsers(4));
    EXPECT_THAT(find(""), FieldsAre(kSuccess, kEmptyHandle, NotInstalled, "", false));

    add(inSystem(9), "id", "PAVO", {"Enabled"});
    EXPECT_THAT(find("id"), FieldsAre(kSuccess, inSystem(9), Enabled, "v9", false));
}

TEST_F(InstallLookupsTest, ALeftOverRecordIsTakenOnlyForWantOfALiveOne) {
    add(inUsers(1), "id", "HYLO", {});
    EXPECT_THAT(find("id"), FieldsAre(kSuccess, inUsers(1), NotInstalled, "v1", true));
    add(inSystem(2), "id", "HYLO", {"Uninstalling"});
    add(inSystem(3), "id", "HYLO", {});
    EXPECT_THAT(find("id"), FieldsAre(kSuccess, inSystem(2), Unknown, "v2", true));
    add(inUsers(4), "id", "HYLO", {"Disabled"});
    EXPECT_THAT(find("id"), FieldsAre(kSuccess, inUsers(4), Disabled, "v4", false));
    add(inSystem(5), "id", "HYLO", {"Enabled"});
    EXPECT_THAT(find("id"), FieldsAre(kSuccess, inSystem(5), Enabled, "v5", false));
}

TEST_F(InstallLookupsTest, TheUsersDatabaseIsMissedOnlyInTheCustomHookAndWithoutARecord) {
    add(inUsers(1), "user's", "HYLO", {"Enabled"});
    add(inSystem(2), "left over", "HYLO", {});
    take(support::Road::Root);
    EXPECT_THAT(find("user's"), FieldsAre(kSuccess, kEmptyHandle, NotInstalled, "", false));

    context().m_isSysteDBReadOnly = true;
    EXPECT_THAT(find("user's"), FieldsAre(kErrDBNoSession, kEmptyHandle, NotInstalled, "", false));
    EXPECT_THAT(find("left over"), FieldsAre(kSuccess, inSystem(2), Unknown, "v2", true));
}

TEST_F(InstallLookupsTest, AFailedSearchIsLoggedAndLeavesNoReturnData) {
    execute(DbType::System, "DROP TABLE Tb_ExtBasicInfo; DROP TABLE Tb_ExtStatus");
    const support::CapturedLog log;
    std::vector<int> userIds;
    EXPECT_EQ(find("id").status, kErrDBException);
    EXPECT_EQ(database().getUserIdsByExtDbInfo(inSystem(1), userIds), kErrDBException);
    EXPECT_THAT(log.text(), HasSubstr("\"getExtensionInfoByPluginIdAndExtTypes failed\": SQLiteException "));
    EXPECT_EQ(getReturnData(kReturnDatabaseError), nullptr);
}

}  // namespace
}  // namespace CORVANE_KIVO
