#include <functional>

#include "database/QueryTest.h"
#include "support/CapturedLog.h"

namespace {

using namespace queries;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

using Answer = std::pair<KivoStatus, ExtIdDbInfo>;

constexpr const char* kName = support::kAwkwardText;
constexpr char kPavoId[] = "ann's.panel";
constexpr ExtIdDbInfo kUntouched{true, 77};

Extension wanted(int id, std::vector<int> users) {
    return {.id = id, .users = std::move(users), .name = kName, .pavoId = kPavoId};
}

template <typename Find>
Answer answerOf(const Find& find) {
    auto handle = kUntouched;
    const auto status = find(handle);
    return {status, handle};
}

// A lookup over both databases, asking for the wanted extension.
struct Lookup {
    const char* name;
    const char* nameInLog;
    ExtIdDbInfo leftWithoutMatch;
    std::function<KivoStatus(ExtIdDbInfo&)> find;
};

void PrintTo(const Lookup& lookup, std::ostream* stream) {
    *stream << lookup.name;
}

const Lookup kLookups[] = {
    {"Name", "getExtensionHandle", kUntouched,
     [](auto& handle) { return database().getExtensionHandle(kName, handle); }},
    {"PavoId",
     "getExtensionHandleByPavoId",
     {true, 0},
     [](auto& handle) { return database().getExtensionHandleByPavoId(kPavoId, handle); }},
    {"State",
     "getExtensionHandleByPavoIdAndState",
     {true, -1},
     [](auto& handle) {
         return database().getExtensionHandleByPavoIdAndState(kPavoId, ExtensionState::Enabled, handle);
     }},
    {"Specifier",
     "getExtensionIdbyExtIdAndSpecifier",
     {false, 0},
     [](auto& handle) { return database().getExtensionIdbyExtIdAndSpecifier(kPainterSpecifier, kPavoId, handle); }},
    {"Version",
     "getProdIdsAndFilePathForExtension",
     {false, 0},
     [](auto& handle) { return database().getExtensionHandleByPavoIdAndVersion(kPavoId, "1.0", handle); }},
};

class BothDatabasesTest : public QueryTest, public testing::WithParamInterface<Lookup> {
protected:
    static Answer lookUp() { return answerOf(GetParam().find); }
};

TEST_P(BothDatabasesTest, FindsTheUsersOwnAndPrefersTheSystems) {
    store(DbType::System, {{1}, wanted(2, {kMeInUserDB})});
    store(DbType::User, {{1}, wanted(3, {kMeInSystemDB})});
    EXPECT_EQ(lookUp(), Answer(kErrDBNotFound, GetParam().leftWithoutMatch));

    store(DbType::User, {wanted(4, {kMeInUserDB})});
    EXPECT_EQ(lookUp(), Answer(kSuccess, {false, 4}));

    store(DbType::System, {wanted(5, {kMeInSystemDB, kAllUsersId})});
    EXPECT_EQ(lookUp(), Answer(kSuccess, {true, 5}));
}

TEST_P(BothDatabasesTest, OnlyRootDoesWithoutTheUsersDatabase) {
    store(DbType::User, {wanted(1, {kAllUsersId})});
    context().m_isRunningAsRoot = true;
    EXPECT_EQ(lookUp().first, kErrExtensionNotFound);

    store(DbType::System, {wanted(2, {kAllUsersId})});
    take(support::Road::Root);
    EXPECT_EQ(lookUp(), Answer(kSuccess, {true, 2}));

    context().m_isRunningAsRoot = false;
    EXPECT_EQ(lookUp().first, kErrDBNoSession);
}

TEST_P(BothDatabasesTest, AFailureInTheSystemDatabaseEndsTheSearch) {
    const support::CapturedLog log;
    store(DbType::User, {wanted(1, {kAllUsersId})});
    execute(DbType::System, "DROP TABLE Tb_ExtStatus");

    EXPECT_EQ(lookUp().first, kErrDBException);
    EXPECT_THAT(log.lines(),
                Contains(StartsWith(std::string("[ERROR] \"") + GetParam().nameInLog + " failed\": SQLiteException ")));
    EXPECT_THAT(returnData("msgdberrormsg"), HasSubstr("Tb_ExtStatus"));
}

INSTANTIATE_TEST_SUITE_P(By, BothDatabasesTest, testing::ValuesIn(kLookups), testing::PrintToStringParamName());

using LookupsTest = QueryTest;

TEST_F(LookupsTest, AGivenUserIdServesInBothDatabases) {
    const auto byStranger = [&](auto& handle) {
        return database().getExtensionHandleByUserID(kStranger, kName, handle);
    };
    store(DbType::System, {wanted(1, {kMeInSystemDB})});
    store(DbType::User, {wanted(2, {kMeInUserDB}), wanted(3, {kStranger})});
    EXPECT_EQ(answerOf(byStranger), Answer(kSuccess, {false, 3}));

    store(DbType::System, {wanted(4, {kStranger})});
    EXPECT_EQ(answerOf(byStranger), Answer(kSuccess, {true, 4}));
}

TEST_F(LookupsTest, ANameGivesARetiringVersionOnlyWhenItIsTheOneThereIs) {
    auto retiring = wanted(1, {kAllUsersId});
    retiring.states = {{kPainter, "Uninstalling"}, {kWriter, "Uninstalling"}};
    auto half = wanted(2, {kAllUsersId});
    half.states = {{kPainter, "Uninstalling"}, {kWriter, "Disabled"}};
    store(DbType::User, {retiring});
    const auto byName = [](auto& handle) { return database().getExtensionHandle(kName, handle); };
    EXPECT_EQ(answerOf(byName), Answer(kSuccess, {false, 1}));
    store(DbType::User, {half});
    EXPECT_EQ(answerOf(byName), Answer(kSuccess, {false, 2}));
}

TEST_F(LookupsTest, TheNameStandsInOnlyForAMissingDescriptorId) {
    store(DbType::User, {{.id = 1, .pavoId = ""}, {2}});
    ExtIdDbInfo handle{};
    EXPECT_EQ(database().getExtensionHandleByPavoId("Panel 1", handle), kSuccess);
    EXPECT_EQ(handle.extID, 1);
    EXPECT_EQ(database().getExtensionHandleByPavoId("Panel 2", handle), kErrDBNotFound);
    EXPECT_EQ(database().getExtensionHandleByPavoId("", handle), kErrDBNotFound);
}

TEST_F(LookupsTest, StateVersionAndProductMustMatch) {
    store(DbType::User, {wanted(1, {kAllUsersId}), wanted(2, {kAllUsersId})});
    ExtIdDbInfo handle{};
    EXPECT_EQ(database().getExtensionHandleByPavoIdAndState(kPavoId, ExtensionState::Enabled, handle), kSuccess);
    EXPECT_EQ(handle.extID, 2) << "the later of two";
    EXPECT_EQ(database().getExtensionHandleByPavoIdAndState(kPavoId, ExtensionState::Disabled, handle), kErrDBNotFound);
    EXPECT_EQ(database().getExtensionHandleByPavoIdAndVersion(kPavoId, "1.0.0", handle), kErrDBNotFound);
    EXPECT_EQ(database().getExtensionIdbyExtIdAndSpecifier(kWriterSpecifier, kPavoId, handle), kErrDBNotFound);
    EXPECT_EQ(database().getExtensionIdbyExtIdAndSpecifier("NONE-1.0", kPavoId, handle), kErrDBNotFound);
}

TEST_F(LookupsTest, AnIdIsSoughtInTheCurrentDatabaseAlone) {
    store(DbType::System, {wanted(1, {kMeInUserDB})});
    store(DbType::User, {wanted(2, {kMeInSystemDB}), wanted(3, {kMeInUserDB})});

    const std::function<KivoStatus(int&)> lookups[] = {
        [&](int& extId) { return database().getExtensionHandle(kName, extId); },
        [&](int& extId) { return database().getExtensionHandleByPavoIdAndProductId(kPavoId, kPainter, extId); },
        [&](int& extId) {
            return database().getExtensionIdbyPavoIdAndProductSpecifier(kPainterSpecifier, kPavoId, extId);
        },
    };
    for (const auto& find : lookups) {
        int extId = -1;
        database().setExtensionDBSession(false);
        EXPECT_EQ(find(extId), kSuccess);
        EXPECT_EQ(extId, 3);
        database().setExtensionDBSession(true);
        EXPECT_EQ(find(extId), kErrDBNotFound);
        EXPECT_EQ(extId, 0);
    }
}

}  // namespace
