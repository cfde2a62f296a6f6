#include "support/DatabaseTest.h"

namespace {

using namespace CORVANE_KIVO;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;
using testing::StrEq;

// Product 3 is removed, and product 4 belongs to a suite that this library does not know.
class ProductQueriesTest : public support::DatabaseTest {
protected:
    ProductQueriesTest() {
        execute(DbType::System,
                "INSERT INTO Tb_ProductInfo(ProdID,ProdName,DisplayName,FamilyName,ProdVersion,Specifier,AppPath,"
                "LocaleInfo,SuiteID,ProdState) VALUES"
                "(0,'Virtual Product','Others','','1.0','VProduct','','',9,'Installed'),"
                "(1,'paint','Paint','Arts','1.0','PNT-1','/paint','de_DE,en_US,de_DE',8,'Installed'),"
                "(2,'draw','Draw','Arts','2.0','DRW-2','/draw','',9,'Installed'),"
                "(3,'draw','Draw','Arts','1.0','DRW-1','/old','',0,'Removed'),"
                "(4,'future','Paint','Arts','9.0','PNT-9','/future','',10,'Installed')");
    }

    // The status of a query and what it makes of a result that starts as `value`.
    template <typename Value, typename Query, typename... Keys>
    static Result<Value> ask(Value value, Query query, const Keys&... keys) {
        const auto status = (database().*query)(keys..., value);
        return {status, value};
    }

    using Db = CKivoDBWrapper;
    const std::string untouched = "untouched";
};

TEST_F(ProductQueriesTest, ListsAndCountsSeeTheirOwnStatesAndSuites) {
    const std::map<int, std::string> stale{{9, "stale"}};
    EXPECT_THAT(ask(stale, &Db::getProductSpeciferAndId).value, ElementsAre(Key(0), Key(1), Key(2), Pair(3, "DRW-1")));
    EXPECT_THAT(ask(stale, &Db::getInstalledProductSpeciferAndId).value, ElementsAre(Key(0), Key(1), Key(2)));
    EXPECT_THAT(ask(Rows{"stale"}, &Db::getProductSpecifierList).value, ElementsAre("DRW-2", "VProduct", "PNT-1"));
    EXPECT_THAT(ask(Rows{}, &Db::getProductSpecifierListByDisplayName, "Paint").value, ElementsAre("PNT-1", "PNT-9"));
    EXPECT_THAT(ask(Rows{}, &Db::getProductSpecifierListByDisplayName, "Draw").value, ElementsAre("DRW-2"));
    EXPECT_THAT(ask(-1, &Db::getProductCount), FieldsAre(kSuccess, 3));
    for (const auto& [name, expected] : {std::pair("Paint", 2), {"Draw", 2}, {"Unknown", 0}}) {
        int count = -1;
        EXPECT_EQ(database().getProductVersionsCount(count, name), kSuccess);
        EXPECT_EQ(count, expected) << name;
    }
}

TEST_F(ProductQueriesTest, StoredProductsAreAppendedWithoutTheVirtualOne) {
    const auto products = ask(std::vector<ProductPcdInfo>(1), &Db::getProductInfoList).value;
    ASSERT_EQ(products.size(), 4U);
    const auto& paint = products[1];
    EXPECT_THAT(std::tie(paint.id, paint.specifier, paint.installPath, paint.version, paint.locales, paint.locale),
                FieldsAre(1, "PNT-1", "/paint", "1.0", ElementsAre("de_DE", "en_US"), "de_DE"));
    EXPECT_EQ(products[3].state, ProductState::Removed);
}

TEST_F(ProductQueriesTest, SomeLookupsReportAMissingProduct) {
    EXPECT_THAT(ask(-1, &Db::getProductIdfromSpecifier, "PNT-9"), FieldsAre(kSuccess, 4));
    EXPECT_THAT(ask(-1, &Db::getProductIdfromSpecifier, support::kAwkwardText), FieldsAre(kErrDBNotFound, 0));
    EXPECT_THAT(ask(-1, &Db::getProductIdByName, "draw"), FieldsAre(kSuccess, testing::AnyOf(2, 3)));
    EXPECT_THAT(ask(-1, &Db::getProductIdByName, "future"), FieldsAre(kErrDBNotFound, 0));
    EXPECT_THAT(ask(-1, &Db::getProductIdByDisplayName, "Paint"), FieldsAre(kSuccess, 1));
    EXPECT_THAT(ask(-1, &Db::getProductIdByDisplayName, "Draw (ver 1.0)"), FieldsAre(kSuccess, 3));
    EXPECT_THAT(ask(-1, &Db::getProductIdByDisplayName, "Paint (ver 9.0)"), FieldsAre(kErrDBNotFound, 0));

    const auto paint = ask(KivoProductInfoInternal{}, &Db::getProductInfoByProductId, 1).value;
    EXPECT_THAT(paint, FieldsAre(1, "paint", "Paint", "Arts", "1.0", "PNT-1", "/paint", "de_DE,en_US,de_DE"));
    EXPECT_THAT(ask(paint, &Db::getProductInfoByProductId, 4),
                FieldsAre(kErrDBNotFound, FieldsAre(0, "", "", "", "", "", "", "")));

    std::string name, version;
    EXPECT_EQ(database().getProductNameAndVersionById(2, name, version), kSuccess);
    EXPECT_EQ(name + ' ' + version, "draw 2.0");
    EXPECT_EQ(database().getProductNameAndVersionById(4, name, version), kErrDBNotFound);
}

TEST_F(ProductQueriesTest, OtherLookupsLeaveTheResultAloneAndFailOnTwoMatches) {
    EXPECT_THAT(ask(-1, &Db::getProductIdBySpecifier, "DRW-1"), FieldsAre(kSuccess, 3));
    EXPECT_THAT(ask(-1, &Db::getProductIdBySpecifier, "PNT-9"), FieldsAre(kSuccess, -1));
    EXPECT_THAT(ask(untouched, &Db::getProductSpecifierByName, "paint"), FieldsAre(kSuccess, "Paint"));
    EXPECT_THAT(ask(untouched, &Db::getProductSpecifierByName, "future"), FieldsAre(kSuccess, untouched));
    EXPECT_THAT(ask(untouched, &Db::getProductSpecifierByDisplayName, "Paint"), FieldsAre(kSuccess, "PNT-1"));
    EXPECT_EQ(ask(untouched, &Db::getProductSpecifierByDisplayName, "Draw").status, kErrDBException);

    const auto byVersion = &Db::getProductSpecifierByDisplayNameAndVersion;
    EXPECT_THAT(ask(untouched, byVersion, "Draw", "1.0"), FieldsAre(kSuccess, "DRW-1"));
    EXPECT_THAT(ask(untouched, byVersion, "Paint", "9.0"), FieldsAre(kSuccess, untouched));
    EXPECT_THAT(ask(untouched, byVersion, "Others", "any"), FieldsAre(kSuccess, "VProduct"));
}

TEST_F(ProductQueriesTest, TextsAreCutToTheirFixedFields) {
    execute(DbType::System, "UPDATE Tb_ProductInfo SET ProdName=?1,DisplayName=?1,ProdVersion=?1 WHERE ProdID=2",
            {std::string(100, 'x')});
    const auto cutName = StrEq(std::string(63, 'x'));
    const auto cutVersion = StrEq(std::string(31, 'x'));
    EXPECT_THAT(ask(std::vector<InstalledProductInfo>{}, &Db::getAllProductInfo).value,
                ElementsAre(testing::_, FieldsAre(StrEq("paint"), StrEq("Arts"), StrEq("1.0")),
                            FieldsAre(cutName, StrEq("Arts"), cutVersion)));

    const auto info = ask(ProductInfo{}, &Db::getProductInfoBySpecifier, "DRW-2").value;
    EXPECT_THAT(info, FieldsAre(cutName, cutVersion));
    EXPECT_THAT(ask(info, &Db::getProductInfoBySpecifier, "PNT-9"),
                FieldsAre(kSuccess, FieldsAre(StrEq(""), StrEq(""))));
}

TEST_F(ProductQueriesTest, AnExtensionsProductsAreThoseOfItsMappingsThatTheSystemDatabaseKnows) {
    execute(DbType::User, "INSERT INTO Tb_ExtProductMap(ExtID,ProdID) VALUES(7,1),(7,3),(7,4),(7,99)");
    execute(DbType::System, "INSERT INTO Tb_ExtProductMap VALUES(9,2,'Enabled'),(8,1,'Disabled')");
    EXPECT_THAT(ask(std::vector{-1}, &Db::getProductIdListByExtId, 7), FieldsAre(kSuccess, ElementsAre(1, 3)));
    EXPECT_THAT(ask(std::vector{-1}, &Db::getProductIdListByExtId, 8), FieldsAre(kSuccess, IsEmpty()));
    EXPECT_THAT(ask(5UL, &Db::getProductCountByExtId, 7), FieldsAre(kSuccess, 2));
    EXPECT_THAT(ask(5UL, &Db::getProductCountByExtId, 8), FieldsAre(kErrDBNotFound, 5));

    database().setExtensionDBSession(true);
    std::vector extIds{-1}, prodIds{-1};
    Rows states{"stale"};
    EXPECT_EQ(database().getExtensionProductStates(extIds, prodIds, states), kSuccess);
    EXPECT_THAT(std::tie(extIds, prodIds, states),
                FieldsAre(ElementsAre(8, 9), ElementsAre(1, 2), ElementsAre("Disabled", "Enabled")));

    execute(DbType::System, "DROP TABLE Tb_ProductInfo");
    EXPECT_THAT(ask(std::vector{-1}, &Db::getProductIdListByExtId, 8), FieldsAre(kErrDBException, ElementsAre(-1)));
    database().shutdown();
    EXPECT_THAT(ask(5UL, &Db::getProductCountByExtId, 8), FieldsAre(kErrDBNoSession, 5));
}

}  // namespace
