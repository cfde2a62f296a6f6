#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using PluginHashesTest = support::RoadTest;

ON_EVERY_ROAD(PluginHashesTest);

TEST_P(PluginHashesTest, AMissingEntryEmptiesTheHash) {
    EXPECT_EQ(database().savePluginHash(support::kAwkwardText, "1.0", "first"), kSuccess);
    std::string hash;
    EXPECT_EQ(database().getPluginHash(support::kAwkwardText, "1.0", hash), kSuccess);
    EXPECT_EQ(database().getPluginHash(support::kAwkwardText, "2.0", hash), kErrDBNotFound);
    EXPECT_EQ(hash, "");
}

TEST_P(PluginHashesTest, NothingIsSentWhenTheLookupFails) {
    execute(DbType::System, "DROP TABLE Tb_ExtHash");
    EXPECT_EQ(database().savePluginHash("id", "1.0", "hash"), kErrDBException);
    database().shutdown();
    EXPECT_EQ(database().savePluginHash("id", "1.0", "hash"), kErrDBNoSession);
    EXPECT_EQ(launcher.launchCount(), 0);
}

}  // namespace
}  // namespace CORVANE_KIVO
