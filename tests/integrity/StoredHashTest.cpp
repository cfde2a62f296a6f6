#include <Poco/Exception.h>

#include "database/DatabaseManager.h"
#include "integrity/DbService.h"
#include "integrity/HashCalculator.h"
#include "integrity/HashManager.h"
#include "integrity/MoroCipher.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace testing;

constexpr char kKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kIv[] = "fedcba9876543210";
const std::string kHash(64, 'a');

// What "openssl enc -aes-256-cbc" makes of these.
const std::string kFirstLine = "MW4dxDNWYcAvLTcaIWqya1egyYwI4zQM6T1t2VchchTAW4hAPs9jzYtGF44zk7rauoLyT8fZ";
const std::string kSecondLine = "RQST81SuIxEbLCJoGm/R5aeaDOZ9O32RDqg=";

TEST(MoroCipherTest, StoredTextKeepsItsFormat) {
    utils::MoroPocoCipher cipher(kKey, kIv, "aes-256-cbc");
    const auto stored = kFirstLine + "\r\n" + kSecondLine;
    EXPECT_THAT(cipher.encryptString(kHash), Pair(MoroStatus(), stored));
    EXPECT_THAT(cipher.decryptString(stored), Pair(MoroStatus(), kHash));
    EXPECT_THAT(cipher.decryptString(kFirstLine + kSecondLine), Pair(MoroStatus(), kHash));
    EXPECT_THAT(cipher.encryptString(""), Pair(MoroStatus(), SizeIs(24)));
}

TEST(MoroCipherTest, DamagedTextDoesNotDecrypt) {
    utils::MoroPocoCipher cipher(kKey, kIv, "aes-256-cbc");
    const auto failure =
        FieldsAre(kErrDecryptFailed, kErrPocoException,
                  StartsWith(R"("MoroPocoCipher::decryptString: Failed to decrypt string " Poco::Exception - )"));
    for (const auto& stored : {std::string(), std::string("no Base64!"), kFirstLine, kFirstLine.substr(0, 64)})
        EXPECT_THAT(cipher.decryptString(stored), Pair(failure, "")) << stored;
}

TEST(MoroCipherTest, KeyMustFitTheCipher) {
    EXPECT_THROW(utils::MoroPocoCipher("short", kIv, "aes-256-cbc"), Poco::Exception);
    EXPECT_THROW(utils::MoroPocoCipher(kKey, "short", "aes-256-cbc"), Poco::Exception);
}

// POCO sets OpenSSL up for each cipher and takes it down again, and the whole process shares it.
TEST(MoroCipherTest, DigestsStillWorkAfterIt) {
    EXPECT_FALSE(utils::MoroPocoCipher(kKey, kIv, "aes-256-cbc").encryptString(kHash).first.failed());
    EXPECT_THAT(utils::CHashCalculator::computeShaHash("abc"), Pair(MoroStatus(), StartsWith("ba7816bf")));
}

TEST(HashManagerTest, FirstServiceOfAKeyStays) {
    const auto first = std::make_shared<DbService>(nullptr);
    HashManager manager;
    EXPECT_EQ(manager.getService(ServiceEnum::Database), nullptr);
    manager.addService(ServiceEnum::Database, first);
    manager.addService(ServiceEnum::Database, std::make_shared<DbService>(nullptr));
    EXPECT_EQ(manager.getService(ServiceEnum::Database), first);
    EXPECT_EQ(manager.getService(ServiceEnum::Network), nullptr);
}

class DbServiceTest : public support::RoadTest {
protected:
    DbService service{std::make_shared<DatabaseManager>(database())};
};

TEST_P(DbServiceTest, KeepsOneEncryptedHashForEachVersion) {
    EXPECT_EQ(service.savePluginHash("id", "1.0", "replaced"), MoroStatus());
    EXPECT_EQ(service.savePluginHash("id", "1.0", kHash), MoroStatus());
    EXPECT_THAT(rows(DbType::System, "Tb_ExtHash"), ElementsAre(Not(HasSubstr("aaaaaaaa"))));
    EXPECT_THAT(service.getPluginHash("id", "1.0"), FieldsAre(MoroStatus(), kHash, ""));
    EXPECT_EQ(service.getPluginHash("id", "2.0").status.status, kErrDBNotFound);

    EXPECT_EQ(service.removePluginHash("id", "1.0"), MoroStatus());
    EXPECT_EQ(service.getPluginHash("id", "1.0").status.status, kErrDBNotFound);
}

TEST_P(DbServiceTest, ReportsADamagedHashAndARefusedSave) {
    ASSERT_EQ(database().savePluginHash("id", "1.0", "forged"), kSuccess);
    EXPECT_THAT(service.getPluginHash("id", "1.0"), FieldsAre(Field(&MoroStatus::status, kErrDecryptFailed), "", ""));

    execute(DbType::System, "CREATE TRIGGER refuse BEFORE INSERT ON Tb_ExtHash BEGIN SELECT RAISE(FAIL, 'no'); END");
    EXPECT_EQ(service.savePluginHash("other", "1.0", kHash).status, refusal());
}

ON_BOTH_SYSTEM_ROADS(DbServiceTest);

}  // namespace
}  // namespace CORVANE_KIVO
