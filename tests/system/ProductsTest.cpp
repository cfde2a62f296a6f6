#include <array>
#include <cstring>
#include <filesystem>

#include "system/SystemTest.h"

using namespace CORVANE_KIVO;
using namespace support;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;
using Texts = std::vector<std::string>;

namespace {

class ProductsTest : public SystemTest {
protected:
    // The entries that a call wrote to its array of buffers.
    static Texts listed(const std::function<KivoStatus(char**)>& call, KivoStatus expected = kSuccess) {
        std::array<std::array<char, kProductNameSize>, 10> buffers{};
        std::vector<char*> pointers;
        pointers.reserve(buffers.size());
        for (auto& buffer : buffers)
            pointers.push_back(buffer.data());
        EXPECT_EQ(call(pointers.data()), expected);
        Texts texts(pointers.begin(), pointers.end());
        std::erase(texts, "");
        return texts;
    }

    // Refreshes the list.
    static std::string installedProducts(const Texts& codes = {}) {
        KivoSapCodeList list{};
        for (const auto& code : codes)
            code.copy(list.sapCodes[list.sapCodeCount++], sizeof list.sapCodes[0] - 1);
        std::string json(kLongTextSize, '\0');
        EXPECT_EQ(KivoGetInstalledProducts(&list, json.data()), kSuccess);
        return json.substr(0, json.find('\0'));
    }

    Texts stored(const std::string& state) const {
        return query(systemDB, "SELECT Specifier FROM Tb_ProductInfo WHERE ProdState='" + state + "' ORDER BY 1");
    }

    // Ships a configuration with these entries alone.
    void configure(const std::string& entries, const std::string& version = "900") const {
        writeFile(shippedConfig, "<Configuration version=\"" + version + "\">" + entries + "</Configuration>");
    }

    static std::string entry(int id, const std::string& sapCode, const std::string& minVersion,
                             std::map<std::string, std::string> data = {}) {
        data.emplace("ProductName", "Product " + std::to_string(id));
        auto text =
            "<Product id='" + std::to_string(id) + "' sapCode='" + sapCode + "' minVersion='" + minVersion + "'>";
        for (const auto& [key, value] : data)
            text.append("<Data key='").append(key).append("'>").append(value).append("</Data>");
        return text + "</Product>";
    }
};

TEST_F(ProductsTest, ListsComeInTheirOrdersAndOnlyWhole) {
    setApplications({sample::kVantor, sample::kPainter, {"Painter", "PNTR", "26.0.0"}});
    configure(entry(1, "VNTR", "1") + entry(2, "PNTR", "25") + entry(3, "PNTR", "26"));
    const auto check = [] {
        EXPECT_THAT(listed([](char** out) { return KivoGetProductList(4, out); }),
                    ElementsAre("PNTR-25.2.0", "PNTR-26.0.0", "VNTR-13.0.0", "VProduct"));
        EXPECT_THAT(listed([](char** out) { return KivoGetProductSpecifierList(4, out); }),
                    ElementsAre("VProduct", "VNTR-13.0.0", "PNTR-25.2.0", "PNTR-26.0.0"));
        EXPECT_THAT(listed([](char** out) { return KivoGetProductList(3, out); }, kErrBufferTooSmall), IsEmpty());

        unsigned long count = 0;
        EXPECT_EQ(KivoGetCountOfProductVersions(&count, "Corvane Painter"), kSuccess);
        EXPECT_THAT(
            listed([&](char** out) { return KivoGetProductSpecifierListByDisplayName(count, "Corvane Painter", out); }),
            ElementsAre("PNTR-25.2.0", "PNTR-26.0.0"));
        EXPECT_THAT(listed([](char** out) { return KivoGetProductSpecifierListByDisplayName(1, "Others", out); }),
                    IsEmpty());

        InstalledProductInfo records[4]{};
        EXPECT_EQ(KivoGetALLProductInfo(3, records), kErrBufferTooSmall);
        EXPECT_EQ(KivoGetALLProductInfo(4, records), kSuccess);
        EXPECT_THAT(records, Contains(testing::Field(&InstalledProductInfo::ProdVersion, testing::StrEq("26.0.0"))));

        EXPECT_EQ(installedProducts({"PNTR", "NONE"}), R"([{"SAPCode":"PNTR","versions":["25.2.0","26.0.0"]}])");
        EXPECT_THAT(installedProducts(), HasSubstr("VNTR"));
    };
    asRoot(check);
    asUser(ann, check);
}

// Two versions of a product share their names, and a lookup that cannot choose writes none.
TEST_F(ProductsTest, ANameThatTwoProductsShareGivesAFailureAndAnEmptyText) {
    setApplications({sample::kPainter, {"Painter", "PNTR", "26.0.0"}});
    configure(entry(2, "PNTR", "25") + entry(3, "PNTR", "26", {{"ProductName", "Product 2"}}));
    asUser(ann, [&] {
        char name[kProductNameSize] = "untouched";
        EXPECT_EQ(KivoGetProductNameByProductDisplayName("Corvane Painter", name), kErrDBException);
        EXPECT_STREQ(name, "");
        std::strcpy(name, "untouched");
        EXPECT_EQ(KivoGetProductDisplayNameByProductName("Product 2", name), kErrDBException);
        EXPECT_STREQ(name, "");
    });
}

TEST_F(ProductsTest, OneNameOfAProductLeadsToTheOthers) {
    configure(entry(2, "PNTR", "25", {{"$IconPath", "$installfolder/icon.png"}}));
    asUser(ann, [&] {
        char name[kProductNameSize];
        EXPECT_EQ(KivoGetProductNameByProductDisplayName("Corvane Painter", name), kSuccess);
        EXPECT_STREQ(name, "PNTR-25.2.0");
        EXPECT_EQ(KivoGetProductDisplayNameByProductName("Product 2", name), kSuccess);
        EXPECT_STREQ(name, "Corvane Painter");
        EXPECT_EQ(KivoGetProductDisplayNameByProductName("Unknown", name), kSuccess);
        EXPECT_STREQ(name, "");
        EXPECT_EQ(KivoGetProductSpecifierByProductInfo("Corvane Painter", "25.2.0", name), kSuccess);
        EXPECT_STREQ(name, "PNTR-25.2.0");

        ProductInfo info{};
        EXPECT_EQ(KivoGetProductInfoBySpecifier("PNTR-25.2.0", &info), kSuccess);
        EXPECT_STREQ(info.DisplayName, "Corvane Painter");
        EXPECT_EQ(KivoGetProductInfoBySpecifier("vproduct", &info), kSuccess);
        EXPECT_STREQ(info.DisplayName, "Others");
        EXPECT_STREQ(info.ProdVersion, "25.2.0");

        const auto icon = at("/Applications/Painter 25/icon.png");
        std::string buffer(icon.size() + 2, 'x');
        EXPECT_EQ(KivoGetProductIconPath("Corvane Painter", buffer.data(), icon.size()), kErrBufferTooSmall);
        EXPECT_EQ(KivoGetProductIconPath("Unknown", buffer.data(), buffer.size()), kErrDBNotFound);
        EXPECT_EQ(KivoGetProductIconPath("Corvane Painter", buffer.data(), buffer.size()), kSuccess);
        EXPECT_EQ(buffer, icon + std::string(2, '\0'));

        EXPECT_FALSE(KivoIsProductRunning("Corvane Painter"));
        host.running = {"PNTR-25.2.0"};
        EXPECT_TRUE(KivoIsProductRunning("Corvane Painter (ver 25.2.0)"));
        EXPECT_FALSE(KivoIsProductRunning("Others"));
    });
}

TEST_F(ProductsTest, ATextWithoutRoomForItsTerminatorOrAMissingPointerWritesNothing) {
    const std::string code(kProductNameSize - std::strlen("-1.0.0"), 'L');
    setApplications({sample::kPainter, {"Zeta", code, "1.0.0"}});
    configure(entry(1, "PNTR", "1") + entry(2, code, "1"));
    asUser(ann, [] {
        const std::function<KivoStatus(char**)> tooLong[] = {
            [](char** out) { return KivoGetProductList(9, out); },
            [](char** out) { return KivoGetProductSpecifierList(9, out); },
            [](char** out) { return KivoGetProductSpecifierListByDisplayName(9, "Corvane Zeta", out); },
            [](char** out) { return KivoGetProductNameByProductDisplayName("Corvane Zeta", *out); },
            [](char** out) { return KivoGetProductSpecifierByProductInfo("Corvane Zeta", "1.0.0", *out); },
        };
        for (const auto& call : tooLong)
            EXPECT_THAT(listed(call, kErrBufferTooSmall), IsEmpty());

        char* noBuffer = nullptr;
        EXPECT_EQ(KivoGetProductSpecifierListByDisplayName(1, "Corvane Painter", &noBuffer), kErrMissingArgument);
        EXPECT_EQ(KivoGetProductInfoBySpecifier("PNTR-25.2.0", nullptr), kErrMissingArgument);
        EXPECT_FALSE(KivoDoesProductSupportHylo(nullptr));
    });
}

TEST_F(ProductsTest, AHandleNamesTheDatabaseThatMapsItsProducts) {
    configure(entry(2, "PNTR", "25"));
    asUser(ann, [&] {
        query(userDB(ann), "INSERT INTO Tb_ExtProductMap(ExtID, ProdID, State) VALUES(7, 2, 'Enabled')");
        unsigned long count = 0;
        EXPECT_EQ(KivoGetProductCountByExtHandle({true, 7}, &count), kErrDBNotFound);
        EXPECT_EQ(KivoGetProductCountByExtHandle({false, 7}, &count), kSuccess);
        EXPECT_EQ(count, 1U);

        KivoProductInfo info{};
        EXPECT_EQ(KivoGetProductInfoByExtHandle({false, 7}, &info, 0), kErrBufferTooSmall);
        EXPECT_EQ(KivoGetProductInfoByExtHandle({false, 7}, &info, 1), kSuccess);
        EXPECT_EQ(info.ProdID, 2);
        EXPECT_THAT(
            (Texts{info.ProdName, info.DisplayName, info.ProdVersion, info.Specifier, info.AppPath, info.LocaleInfo}),
            ElementsAre("Product 2", "Corvane Painter", "25.2.0", "PNTR-25.2.0", at("/Applications/Painter 25"),
                        "en_US"));
    });
}

TEST_F(ProductsTest, TheConfigurationTellsOfHyloHostsInstalledOrNot) {
    configure(entry(1, "VNTR", "1") + entry(2, "PNTR", "25", {{"HyloHostCode", "PT"}, {"MinMoroVersion", "3.0"}}) +
              entry(3, "GONE", "8",
                    {{"HyloHostCode", "ABCDEFGHIJK"}, {"MinMoroVersion", "3.0"}, {"IsShowListing", "false"}}));
    asUser(ann, [] {
        for (const char* specifier : {"PNTR-25.2.0", "GONE-8.0.0"})
            EXPECT_TRUE(KivoDoesProductSupportHylo(specifier)) << specifier;
        for (const char* specifier : {"VNTR-13.0.0", "GONE-7.9.0", "NONE-1.0.0"})
            EXPECT_FALSE(KivoDoesProductSupportHylo(specifier)) << specifier;

        KivoShowListingVal hosts[2]{};
        unsigned long count = 0;
        EXPECT_EQ(KivoGetHyloHostcodeAndListingDefVal(&count, hosts), kErrBufferTooSmall);
        ASSERT_EQ(count, 2U);
        EXPECT_EQ(KivoGetHyloHostcodeAndListingDefVal(&count, hosts), kSuccess);
        EXPECT_EQ(std::string(hosts[0].hostCode, sizeof hosts[0].hostCode), "ABCDEFGHIJ");
        EXPECT_FALSE(hosts[0].showListing);
        EXPECT_STREQ(hosts[1].hostCode, "PT");
        EXPECT_TRUE(hosts[1].showListing);
    });
}

TEST_F(ProductsTest, AProductThatCannotBeSupportedIsLeftOut) {
    configure(entry(1, "VNTR", "14") + entry(2, "PLRO", "1", {{"MinKivoVersion", "99.0"}}) +
              entry(3, "FLVA", "1", {{"$folvia", "$unknown/x"}}) + entry(4, "PNTR", "1"));
    asRoot([&] {
        EXPECT_THAT(events("debug"),
                    Contains(Contains(Pair("event.error_desc", HasSubstr("the product FLVA-18.1.0")))));
        EXPECT_EQ(installedProducts(), R"([{"SAPCode":"PNTR","versions":["25.2.0"]}])");
    });
}

TEST_F(ProductsTest, ARefreshStoresChangesOnceTheHelperCanBeHad) {
    setApplications({sample::kVantor});
    configure(entry(1, "VNTR", "1") + entry(2, "PNTR", "1", {{"SupportsTarn", "false"}}));
    asUser(ann, [] {});
    setApplications({sample::kPainter});

    launcher.answerWith(kErrFailed);
    asUser(ann, [&] {
        host.running = {"VNTR-13.0.0"};
        EXPECT_THAT(installedProducts(), HasSubstr("PNTR"));
        EXPECT_THAT(stored("Installed"), ElementsAre("VNTR-13.0.0", "VProduct"));
        EXPECT_TRUE(KivoIsProductRunning("Corvane Vantor"));

        launcher.answerWith(std::nullopt);
        installedProducts();
        EXPECT_EQ(launcher.lastType(), ElevationRequestTypes::StartUp);
        EXPECT_FALSE(KivoIsProductRunning("Corvane Vantor"));
    });
    EXPECT_THAT(stored("Installed"), ElementsAre("PNTR-25.2.0", "VProduct"));
    EXPECT_THAT(stored("Removed"), ElementsAre("VNTR-13.0.0"));

    setApplications({sample::kPainter, sample::kVantor});
    asRoot([] { installedProducts(); });
    EXPECT_THAT(stored("Removed"), IsEmpty());
}

TEST_F(ProductsTest, ANewerConfigurationCountsAsAppliedOnlyOnceItIsStored) {
    configure(entry(2, "PNTR", "1"), "1.0");
    runCustomHook();
    configure(entry(2, "PNTR", "1", {{"FamilyName", "New"}}), "2.0");
    launcher.answerWith(kErrFailed);
    asUser(ann, [&] { EXPECT_EQ(configVersion, "1.0"); });

    describe("products-status", "7");
    asRoot([] { installedProducts(); });
    EXPECT_THAT(query(systemDB, "SELECT FamilyName FROM Tb_ProductInfo WHERE ProdID=2"), ElementsAre(""));

    describe("products-status", "0");
    asRoot([] { installedProducts(); });
    asUser(ann, [&] { EXPECT_EQ(configVersion, "2.0"); });
    EXPECT_THAT(query(systemDB, "SELECT FamilyName FROM Tb_ProductInfo WHERE ProdID=2"), ElementsAre("New"));
}

TEST_F(ProductsTest, AFailedEnumerationRemovesNothing) {
    runCustomHook();
    writeFile(at(kTrevoList), "<ProductsInfo>");
    asRoot([] { EXPECT_EQ(installedProducts(), "[]"); });
    std::filesystem::remove(trevoLibrary);
    asRoot([&] {
        ASSERT_EQ(events("TrevoError").size(), 1U);
        EXPECT_EQ(events("TrevoError")[0]["event.error_code"], "101");
        EXPECT_EQ(installedProducts(), "[]");
    });
    EXPECT_THAT(stored("Removed"), IsEmpty());
}

TEST_F(ProductsTest, TheHostIsAskedToMigrateOnceInAProcess) {
    const std::map<std::string, std::string> migrating{
        {"MinMoroVersion", "3.0"}, {"PluginsMigration", "1"}, {"AutoMigration", "true"}, {"SelkAppID", "orvo"}};
    setApplications({{"Orvo", "ORVA", "50.0.0"}, {"Orvo Preview", "ORVAPR", "51.0.0"}});
    configure(entry(1, "ORVA", "1", migrating) + entry(2, "ORVAPR", "1", migrating));
    asUser(ann, [&] {
        installedProducts();
        EXPECT_THAT(host.migrationRequests, ElementsAre("ORVA 50.0.0 orvo 2 0"));
    });
}

}  // namespace
