#include <chrono>

#include "products/ProductTokenManager.h"
#include "support/CapturedLog.h"
#include "support/ContextTest.h"
#include "support/Memory.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::HasSubstr;

using ProductTokenManagerTest = ContextTest;

// Unbounded expansion takes minutes or never ends; the sanitizers make bounded work several times slower.
constexpr auto kPromptly = std::chrono::seconds(kIsSanitized ? 10 : 1);

TEST_F(ProductTokenManagerTest, ExpandsReferencesForTheOwnLocaleAndForAnother) {
    const struct {
        const char* key;
        const char* written;
        std::string own;
        std::string french = own;
    } cases[] = {
        {"$contents", "$InstallFolder/Contents", "/Apps/Host/Contents"},
        {"$before", "$strings/a", "/Apps/Host/Contents/en_US/a", "/Apps/Host/Contents/fr_FR/a"},
        {"$strings", "$contents/$Locale", "/Apps/Host/Contents/en_US", "/Apps/Host/Contents/fr_FR"},
        {"$twice", "x$locale/$locale", "xen_US/en_US", "xfr_FR/fr_FR"},
        {"$machine", "$downloads/x", at("/Users/ann/Downloads/x")},
        {"$fonts", "own", "own"},
        {"$hidden", "$fonts", "own"},
        {"$price", "#*5/#*contents", "$5/$contents"},
        {"$quote", "$price/x", "$5/$contents/x"},
        {"$server", "port:localhost", "port:localhost"},
        {"plain", "$unknown #*", "$unknown $"},
    };
    ProductTokens entry;
    for (const auto& test : cases)
        entry[test.key] = test.written;
    CKivoProductTokenManager tokens("HOST", entry);
    ASSERT_EQ(tokens.initFromLumoConfig("/Apps/Host", "en_US"), kSuccess);

    for (const auto& [key, written, own, french] : cases) {
        std::string value;
        EXPECT_EQ(tokens.getText(key), own);
        EXPECT_EQ(tokens.getTokenValueByLocale(key, "fr_FR", value), kSuccess);
        EXPECT_EQ(value, french);
    }
}

TEST_F(ProductTokenManagerTest, RefusesUnknownAndCircularReferences) {
    const ProductTokens entries[] = {
        {{"$a", "$installfolder.app"}},
        {{"$a", "x/$"}},
        {{"$a", "$a/x"}},
        {{"$a", "$b"}, {"$b", "x/$c"}, {"$c", "$B/y"}},
    };
    for (const auto& entry : entries) {
        EXPECT_EQ(CKivoProductTokenManager("HOST", entry).initFromLumoConfig("/Apps/Host", "en_US"),
                  kErrTokenExpansionFailed)
            << entry.at("$a");
    }
}

TEST_F(ProductTokenManagerTest, LongChainsEndAtOnceAndSwollenTablesAreRefused) {
    constexpr int kLinks = 30'000;
    constexpr int kLevels = 30;
    const auto name = [](const char* stem, int number) { return stem + std::to_string(number); };
    ProductTokens chain{{name("$t", kLinks), "end"}};
    for (int link = 0; link < kLinks; ++link)
        chain[name("$t", link)] = name("$t", link + 1);
    ProductTokens doubling{{name("$a", kLevels), "x"}};
    for (int level = 0; level < kLevels; ++level)
        doubling[name("$a", level)] = name("$a", level + 1) + '/' + name("$a", level + 1);

    const CapturedLog log;
    const auto start = std::chrono::steady_clock::now();
    CKivoProductTokenManager chained("HOST", chain);
    ASSERT_EQ(chained.initFromLumoConfig("/Apps/Host", "en_US"), kSuccess);
    EXPECT_EQ(chained.getText("$t0"), "end");
    EXPECT_EQ(CKivoProductTokenManager::checkExpandedSize("HOST", chain, "/Apps/Host", "en_US"), kSuccess);
    EXPECT_EQ(CKivoProductTokenManager("HOST", doubling).initFromLumoConfig("/Apps/Host", "en_US"), kErrTokensTooLarge);
    EXPECT_EQ(CKivoProductTokenManager::checkExpandedSize("HOST", doubling, "/Apps/Host", "en_US"), kErrTokensTooLarge);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    EXPECT_THAT(log.text(), HasSubstr("the tokens of HOST expand past 16777216 bytes, the configuration is refused"));

    // Those that swell only with the values of the table are checked with them.
    constexpr int kFewerLevels = 22;
    ProductTokens folders{{name("$a", kFewerLevels), "$installfolder"}};
    for (int level = 0; level < kFewerLevels; ++level)
        folders[name("$a", level)] = name("$a", level + 1) + '/' + name("$a", level + 1);
    EXPECT_EQ(CKivoProductTokenManager::checkExpandedSize("HOST", folders, "", "en_US"), kSuccess);
    EXPECT_EQ(CKivoProductTokenManager::checkExpandedSize("HOST", folders, "/Apps/Host", "en_US"), kErrTokensTooLarge);
    EXPECT_EQ(CKivoProductTokenManager("HOST", folders).initFromLumoConfig("/Apps/Host", "en_US"), kErrTokensTooLarge);
}

TEST_F(ProductTokenManagerTest, OneProductKeepsItsUserDataOutOfTheRoamingProfile) {
    play(addAccount("Roaming", 50003));
    context().m_tokenManager.init();
    for (const auto& [sapCode, home] : {std::pair("TRVP", "/Users/Local"), {"HOST", "/Users/Roaming"}}) {
        CKivoProductTokenManager tokens(sapCode, {{"$data", "$userdatafolder"}});
        ASSERT_EQ(tokens.initFromLumoConfig("/Apps/Host", "en_US"), kSuccess);
        EXPECT_EQ(tokens.getText("$data"), at(home) + "/Library/Application Support");
    }
}

}  // namespace
