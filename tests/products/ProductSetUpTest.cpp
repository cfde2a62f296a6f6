#include "foundation/ReturnData.h"
#include "products/SelkWrapper.h"
#include "support/ProductTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;

using ProductSetUpTest = ProductTest;
using ProductStorageTest = ProductRoadTest;

Host writer(ProductTokens tokens = {}) {
    return {20, "Writer", "WRTR", "3.1.0", std::move(tokens)};
}

std::string tokenOf(const CProductBase& product, const std::string& name) {
    std::string value = "(none)";
    product.getTokenValue(name, value);
    return value;
}

TEST_P(ProductStorageTest, AProductComesBackFromTheDatabaseAsItWasMade) {
    auto host = writer({{"displayname", "The Writer"},
                        {"familyname", "Text"},
                        {"hostnameforfxrs", "WRTR"},
                        {"bit", "32"},
                        {"suite", "2014.A"},
                        {"$iconpath", "$installfolder/$locale/100%s #*.png"}});
    host.locales = {"en_US", "de_DE"};
    const auto made = makeProduct(host);
    ASSERT_EQ(made->initFromLumoConfig("fr_FR"), kSuccess);
    EXPECT_EQ(made->m_iconPath, at("/Applications/Writer 3/de_DE/100%s $.png"));
    EXPECT_FALSE(context().m_isProductTableUpToDate);
    EXPECT_EQ(CProduct(*made).initFromDB("fr_FR"), kErrDBNotFound);

    ASSERT_EQ(made->updateProductInfoinDB(), kSuccess);
    EXPECT_EQ(rows(DbType::System, "Tb_ProductInfo WHERE ProdID=20", "Specifier, SuiteID"), Rows{"WRTR-3.1.0|2"});

    ProductPcdInfo record;
    record.specifier = "WRTR-3.1.0";
    CProduct stored(record);
    ASSERT_EQ(stored.initFromDB("fr_FR"), kSuccess);
    const auto facts = [](const CProduct& product) {
        return std::tuple(product.m_id, product.m_name, product.m_displayName, product.m_familyName,
                          product.m_fennHostName, product.m_version, toInt(product.m_bitType), product.getSuite());
    };
    EXPECT_EQ(facts(stored), std::tuple(20, "Writer", "The Writer", "Text", "WRTR", "3.1.0", 1, 2));
    EXPECT_EQ(facts(*made), facts(stored));
    EXPECT_EQ(stored.m_iconPath, at("/Applications/Writer 3/fr_FR/100%s $.png"));
}

// A start-up reads a known product from the database, and may then have to store its present entry.
TEST_P(ProductStorageTest, ReadingTheDatabaseKeepsTheEntryForALaterSave) {
    addProduct(writer({{"$place", "old"}}));
    const auto product = makeProduct(writer({{"$place", "new"}}));
    ASSERT_EQ(product->initializeTokenManager("en_US"), kSuccess);
    ASSERT_EQ(product->initFromDB("en_US"), kSuccess);
    EXPECT_EQ(tokenOf(*product, "$place"), "old");

    ASSERT_EQ(product->updateProductInfoinDB(), kSuccess);
    ASSERT_EQ(product->initFromDB("en_US"), kSuccess);
    EXPECT_EQ(tokenOf(*product, "$place"), "new");
}

TEST_P(ProductStorageTest, TheVirtualProductLeavesItsMissingRowToTheManager) {
    EXPECT_TRUE(context().m_isVirtualProductSaved);
    execute(DbType::System, "DELETE FROM Tb_ProductInfo");
    CVirtualProduct product;
    ASSERT_EQ(product.init(), kSuccess);
    EXPECT_FALSE(context().m_isVirtualProductSaved);

    ASSERT_EQ(product.saveToDB(), kSuccess);
    EXPECT_EQ(rows(DbType::System, "Tb_ProductInfo", "ProdID, ProdName, DisplayName, ProdVersion, Specifier"),
              Rows{"0|Virtual Product|Others|1.0|VProduct"});
    EXPECT_EQ(CProduct(product).m_specifier, "VProduct");

    execute(DbType::System, "DROP TABLE Tb_ProductInfo");
    EXPECT_EQ(product.init(), kErrDBException);
}

ON_BOTH_SYSTEM_ROADS(ProductStorageTest);

TEST_F(ProductSetUpTest, RefusesAProductThatNeedsANewerLibrary) {
    for (const char* version : {"", "7.2", "7.19.0.4"})
        EXPECT_EQ(makeProduct(writer({{"minkivoversion", version}}))->initFromLumoConfig("en_US"), kSuccess);
    EXPECT_EQ(makeProduct(writer({{"minkivoversion", "7.19.0.5"}}))->initFromLumoConfig("en_US"), kErrLibraryTooOld);
    EXPECT_EQ(returnData("productName"), "Writer");
    EXPECT_EQ(returnData("productVersion"), "7.19.0.5");
}

TEST_F(ProductSetUpTest, MakesTheStoresThatTheProductAndTheProcessCallFor) {
    const struct {
        ProductTokens tokens;
        const char* folder;
        bool isRoot, hasSystemStore, hasUserStore;
    } cases[] = {
        {{{"productname", "A"}, {"supportstarn", "false"}}, "/A", false, false, false},
        {{{"productname", "B"}, {"supportstarn", "FALSE"}}, "/B", false, true, true},
        {{{"productname", ""}}, "/Corvane Writer", true, true, false},
    };
    for (const auto& [tokens, folder, isRoot, hasSystemStore, hasUserStore] : cases) {
        context().m_isRunningAsRoot = isRoot;
        EXPECT_EQ(makeProduct(writer(tokens))->initFromLumoConfig("en_US"), kSuccess);
        EXPECT_EQ(exists(context().m_systemZentuStorePath + folder), hasSystemStore) << folder;
        EXPECT_EQ(exists(context().m_userZentuStorePath + folder), hasUserStore) << folder;
    }
}

TEST_F(ProductSetUpTest, FailsWhenAStoreCannotBeMadeOrWouldLieOutside) {
    const auto file = writeFile(context().m_userZentuStorePath + "/Writer");
    EXPECT_EQ(makeProduct(writer())->initFromLumoConfig("en_US"), kErrFileInPlaceOfFolder);
    EXPECT_EQ(returnData(kReturnSourcePath), file);

    const auto before = treeOf(at("/Library"));
    for (const char* name : {"../Outside", "a/../../Outside", ".. "})
        EXPECT_EQ(makeProduct(writer({{"productname", name}}))->initFromLumoConfig("en_US"), kErrInvalidPath) << name;
    EXPECT_EQ(treeOf(at("/Library")), before);
}

TEST_F(ProductSetUpTest, FallsBackOnTheMachinesTokens) {
    std::string value;
    EXPECT_EQ(pelloro->getTokenValueByLocale("$pelloro/Configuration", "de_DE", value), kSuccess);
    EXPECT_EQ(value, userCorvane + "/Pelloro 21/de_DE/Configuration");
    EXPECT_EQ(pelloro->getTokenValueByLocale("$corvanecommon", "de_DE", value), kSuccess);
    EXPECT_EQ(value, systemCorvane);
    EXPECT_EQ(tokenOf(*pelloro, "$CorvaneCommon"), systemCorvane);
    EXPECT_EQ(tokenOf(CVirtualProduct(), "$corvanecommon"), systemCorvane);

    EXPECT_EQ(pelloro->getTokenValue("$Vantor", value), kErrTokenNotFound);
    EXPECT_EQ(returnData(kReturnToken), "$Vantor");
}

TEST_F(ProductSetUpTest, AsksTheHostProcessWhatRunsExceptInTheCustomHook) {
    running = {"PNTR-25.2.0", ""};
    EXPECT_TRUE(painter->isRunning());
    EXPECT_FALSE(orvo->isRunning());
    EXPECT_FALSE(CProduct().isRunning());
    context().m_isSysteDBReadOnly = true;
    EXPECT_FALSE(painter->isRunning());

    setIsAvailableEndPointsCallback([](const char* appId) { return appId == std::string("orvo"); });
    EXPECT_TRUE(orvo->isSelkEndpointAvailable());
    EXPECT_FALSE(painter->isSelkEndpointAvailable());
}

}  // namespace
