#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using support::kAwkwardText;
using support::Road;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// The user's session is current, which must not matter to any of these operations.
class ProductsTest : public support::RoadTest {
protected:
    ProductsTest() { database().setExtensionDBSession(false); }

    static ProductData product(int id, const std::string& specifier) {
        return {id,
                "Paint",
                "Paint Pro",
                "Family",
                "2.0a",
                specifier,
                KivoProductBitType::All,
                8,
                {"en_US", "de_DE"},
                "/Applications/Paint",
                "/install",
                "/data",
                true,
                ProductState::Removed};
    }

    static Rows stored(const std::string& columns) { return rows(DbType::System, "Tb_ProductInfo", columns); }

    // Only root moves the counter.
    static void expectCounter(const std::string& value) {
        EXPECT_EQ(rows(DbType::System, "Tb_ConfigParam"),
                  road() == Road::Root ? Rows{"ProdStateCounter|" + value} : Rows{});
    }
};
ON_BOTH_SYSTEM_ROADS(ProductsTest);

TEST_P(ProductsTest, AProductIsStoredUpdatedAndLoaded) {
    auto paint = product(3, "PNT-2");
    ASSERT_EQ(database().saveProduct(paint), kSuccess);
    EXPECT_THAT(
        stored("*"),
        ElementsAre("3|Paint|Paint Pro|Family|2.0a|PNT-2|/Applications/Paint|en_US,de_DE|8|/install|1|Removed|/data"));
    EXPECT_EQ(database().saveProduct(paint), kSuccess);
    expectCounter("1");

    paint = {3, "n", "d", "f", "2.0A", kAwkwardText, KivoProductBitType::All, 9, {}, "/a", "/i", "/d"};
    ASSERT_EQ(database().saveProduct(paint), kSuccess);
    const std::string suite = road() == Road::Root ? "8" : "9";  // only the helper changes a stored suite
    EXPECT_THAT(stored("*"), ElementsAre("3|n|d|f|2.0A|" + paint.m_specifier + "|/a||" + suite + "|/i|0|Installed|/d"));
    expectCounter("2");

    auto loaded = product(-1, kAwkwardText);
    ASSERT_EQ(database().loadProduct(loaded), kSuccess);
    EXPECT_EQ(std::tie(loaded.m_id, loaded.m_name, loaded.m_displayName, loaded.m_familyName, loaded.m_version,
                       loaded.m_hyloPluginInstallFolder, loaded.m_hyloPluginDataFolder, loaded.m_isUWP, loaded.m_state),
              std::tuple(3, "n", "d", "f", "2.0A", "/i", "/d", false, ProductState::Installed));
    EXPECT_EQ(std::tuple(loaded.m_installFolder, loaded.joinedLocales(), loaded.m_suite),
              std::tuple("/Applications/Paint", "en_US,de_DE", 8));

    auto unknown = product(-1, "PNT-2");
    EXPECT_EQ(database().loadProduct(unknown), kErrDBNotFound);
    EXPECT_EQ(unknown.m_name, "Paint");
    EXPECT_EQ(database().saveProduct(unknown), kErrProductNotFound);
    EXPECT_THAT(allRows(DbType::User), IsEmpty());
}

TEST_P(ProductsTest, ANewIdTakesASpecifierOverAndAStoredOneCannot) {
    database().saveProduct(product(1, "A"));
    database().saveProduct(product(2, "B"));
    EXPECT_EQ(database().saveProduct(product(3, "A")), kSuccess);
    EXPECT_EQ(database().saveProduct(product(3, "B")), refusal());
    EXPECT_THAT(stored("ProdID, Specifier"), ElementsAre("2|B", "3|A"));
    expectCounter("3");
}

TEST_P(ProductsTest, TheVirtualProductIsStoredOnce) {
    ProductData others{kVirtualProductId, "Virtual Product", "Others", "", "1.0", "VProduct"};
    EXPECT_EQ(database().saveVirtualProduct(others), kSuccess);
    others.m_version = "2.0";
    EXPECT_EQ(database().saveVirtualProduct(others), kSuccess);
    EXPECT_THAT(allRows(DbType::System),
                ElementsAre("Tb_ProductInfo: 0|Virtual Product|Others||1.0|VProduct|||9||0|Installed|"));
}

TEST_P(ProductsTest, ARowIsTheProductsWhenAllButCaseLocalesAndSuiteAgree) {
    database().saveProduct(product(3, "PNT-2"));
    const auto isPresentAfter = [](const std::function<void(ProductData&)>& change) {
        auto changed = product(3, "PNT-2");
        change(changed);
        bool isPresent = true;
        EXPECT_EQ(database().isProdInDB(changed, isPresent), kSuccess);
        return isPresent;
    };
    EXPECT_TRUE(isPresentAfter([](auto& it) { it.m_name = "PAINT", it.m_locales = {}, it.m_suite = 1; }));
    EXPECT_FALSE(isPresentAfter([](auto& it) { it.m_id = 4; }));
    EXPECT_FALSE(isPresentAfter([](auto& it) { it.m_isUWP = false; }));
    EXPECT_FALSE(isPresentAfter([](auto& it) { it.m_state = ProductState::Installed; }));
    for (const auto text : {&ProductData::m_name, &ProductData::m_displayName, &ProductData::m_familyName,
                            &ProductData::m_version, &ProductData::m_specifier, &ProductData::m_installFolder,
                            &ProductData::m_hyloPluginInstallFolder, &ProductData::m_hyloPluginDataFolder})
        EXPECT_FALSE(isPresentAfter([&](auto& it) { it.*text += "x"; })) << product(3, "PNT-2").*text;
}

TEST_P(ProductsTest, AStateChangeKeepsTheRowAndAnUninstallKeepsTheMappings) {
    execute(DbType::System, "INSERT INTO Tb_ExtProductMap VALUES(7,1,'Enabled')");
    for (const int id : {1, 2}) {
        database().saveProduct(product(id, std::to_string(id)));
        database().writeProductTokensToDB(id, {{"name", "value"}});
    }
    EXPECT_EQ(database().saveProductState(2, ProductState::UninstalledKeepPreference), kSuccess);
    EXPECT_THAT(stored("ProdState"), ElementsAre("Removed", "UninstalledKeepPreference"));

    EXPECT_EQ(database().uninstallProduct(1), kSuccess);
    EXPECT_THAT(stored("ProdID"), ElementsAre("2"));
    EXPECT_EQ(rows(DbType::System, "Tb_LumoConfig", "ProdID"), (road() == Road::Root ? Rows{"2"} : Rows{"1", "2"}));
    EXPECT_THAT(rows(DbType::System, "Tb_ExtProductMap"), ElementsAre("7|1|Enabled"));
    expectCounter("3");
}

TEST_P(ProductsTest, ASpecifierIsRewrittenOnlyByWhoMayWriteTheFile) {
    auto paint = product(3, "old");
    paint.m_version = "2.1";
    database().saveProduct(paint);
    std::string specifier;
    EXPECT_EQ(database().updateProductSpecifier(3, "PNT", specifier),
              road() == Road::Root ? kSuccess : kErrDBException);
    EXPECT_EQ(specifier, "PNT-2.1.0");
    EXPECT_THAT(stored("Specifier"), ElementsAre(road() == Road::Root ? specifier : "old"));
}

TEST_P(ProductsTest, MappingsMoveToTheNewProductInEveryOpenDatabase) {
    const Rows before{"1|5|Disabled", "2|5|Enabled", "2|8|Enabled"};
    const Rows after{"1|6|Disabled", "2|6|Enabled", "2|8|Enabled"};
    const auto mappings = [](DbType type) { return rows(type, "Tb_ExtProductMap ORDER BY ExtID, ProdID"); };
    for (const auto type : {DbType::System, DbType::User})
        execute(type, "INSERT INTO Tb_ExtProductMap VALUES(1,5,'Disabled'),(2,5,'Enabled'),(2,8,'Enabled')");

    // The custom hook counts the user's database as active although it is not open.
    context().m_isSysteDBReadOnly = road() == Road::Root;
    EXPECT_EQ(database().updateOrvoProductId(6, 5), kSuccess);
    EXPECT_EQ(database().updateOrvoProductId(9, 5), kSuccess);
    EXPECT_EQ(database().updateOrvoProductId(8, 6), kErrDBException);
    EXPECT_EQ(mappings(DbType::System), after);
    EXPECT_EQ(mappings(DbType::User), road() == Road::Root ? before : after);
}

TEST_P(ProductsTest, TokensAreAddedAndUpdatedButNeverRemoved) {
    using Tokens = std::map<std::string, std::string>;
    EXPECT_EQ(database().writeProductTokensToDB(1, {}), kSuccess);
    EXPECT_EQ(launcher.launchCount(), 0);
    EXPECT_EQ(database().writeProductTokensToDB(1, {{"kept", "1"}, {"changed", "1"}}), kSuccess);
    EXPECT_EQ(database().writeProductTokensToDB(2, {{"changed", "other"}, {kAwkwardText, "other"}}), kSuccess);
    EXPECT_EQ(database().writeProductTokensToDB(1, {{"changed", kAwkwardText}, {kAwkwardText, ""}}), kSuccess);

    Tokens tokens{{"stale", "1"}};
    EXPECT_EQ(database().readProductTokenFromDB(1, tokens), kSuccess);
    EXPECT_EQ(tokens, (Tokens{{"kept", "1"}, {"changed", kAwkwardText}, {kAwkwardText, ""}}));
    EXPECT_EQ(database().readProductTokenFromDB(2, tokens), kSuccess);
    EXPECT_EQ(tokens, (Tokens{{"changed", "other"}, {kAwkwardText, "other"}}));
}

TEST_P(ProductsTest, FileTypesAreAddedAndUpdatedButNeverRemoved) {
    execute(DbType::System,
            "INSERT INTO Tb_NonTarnFileType VALUES('brush',2,'/old','Old','3.0'),('kept',1,'/k','K','')");
    NonTarnFileTypes types{{"brush", {{2, "Draw", "/draw"}, {1, "Paint", "/paint"}}}, {"nobody's", {}}};
    EXPECT_EQ(database().saveNonTarnFileType(types), kSuccess);
    EXPECT_THAT(rows(DbType::System, "Tb_NonTarnFileType"),
                ElementsAre("brush|2|/draw|Draw|3.0", "kept|1|/k|K|", "brush|1|/paint|Paint|"));

    const NonTarnFileTypes expected{{"brush", types["brush"]}, {"kept", {{1, "K", "/k"}}}};
    EXPECT_EQ(database().readNonTarnFileType(types), kSuccess);
    EXPECT_EQ(types, expected);

    execute(DbType::System, "DROP TABLE Tb_NonTarnFileType");
    EXPECT_EQ(database().saveNonTarnFileType(types), kErrDBException);
    EXPECT_EQ(database().readNonTarnFileType(types), kErrDBException);
    EXPECT_EQ(types, expected);
}

TEST_P(ProductsTest, WritersThatReadFirstNeedTheSystemSession) {
    database().shutdown();
    EXPECT_THAT((std::array{database().saveProduct(product(1, "A")), database().updateOrvoProductId(2, 1),
                            database().writeProductTokensToDB(1, {{"name", "value"}}),
                            database().saveNonTarnFileType({{"type", {{1, "name", "/folder"}}}}),
                            database().setLumoConfigVersion("1")}),
                Each(kErrDBNoSession));
}

}  // namespace
