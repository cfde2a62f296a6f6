#include "analytics/KivoAnalytics.h"
#include "foundation/LibraryContext.h"
#include "foundation/ScopeExit.h"
#include "products/KivoProductEnumerator.h"
#include "support/Applications.h"
#include "support/ContextTest.h"
#include "support/Events.h"

namespace CORVANE_KIVO {
namespace {

using namespace CKivoProductEnumerator;
using namespace support;
using namespace testing;

class KivoProductEnumeratorTest : public ContextTest {
protected:
    KivoStatus enumerate(const std::string& products) {
        writeFile(at(kTrevoList), "<ProductsInfo>" + products + "</ProductsInfo>");
        return getProductInfoList(records);
    }

    static std::string product(const std::string& code, const std::string& version, const std::string& more = "") {
        return "<ProductInfo><SAPCode>" + code + "</SAPCode><CodexVersion>" + version + "</CodexVersion>" + more +
               "</ProductInfo>";
    }

    std::vector<std::string> specifiers() const {
        std::vector<std::string> list;
        for (const auto& record : records)
            list.push_back(record.specifier);
        return list;
    }

    std::vector<ProductPcdInfo> records{{.specifier = "earlier"}};
};

TEST_F(KivoProductEnumeratorTest, ReadsEveryFieldOfAProduct) {
    ASSERT_EQ(enumerate(product("LOST", "23.1.0.45", R"(
        <SAPCode>AB<part>CD</part></SAPCode><Unknown/>
        <LaunchString>/Applications/my.apps/Host 23/Host.app/Contents/MacOS/Host</LaunchString>
        <InstallLanguage>en_US,en_US,de_DE,</InstallLanguage>
        <Platform>Mac</Platform><DisplayName> A &amp; B 100%s</DisplayName><IsUWPProduct>TRUE</IsUWPProduct>
        <WindowsPackage><PackageFamilyName>family</PackageFamilyName></WindowsPackage><WindowsPackage/>)")),
              kSuccess);
    EXPECT_THAT(records, ElementsAre(FieldsAre(-1, "ABCD-23.1.0", "/Applications/my.apps/Host 23",
                                               ElementsAre("en_US", "de_DE"), "de_DE", "23.1.0", "Mac", "ABCD",
                                               " A & B 100%s", "", "", "family", true, ProductState::Installed)));

    ASSERT_EQ(enumerate(product("BARE", R"( "1.2.3")", "<LaunchString>/opt/host/run</LaunchString>")), kSuccess);
    EXPECT_THAT(records, ElementsAre(FieldsAre(-1, _, "/opt/host", IsEmpty(), "", "1.2.3", "", "BARE", "", "", "", "",
                                               false, ProductState::Installed)));
}

TEST_F(KivoProductEnumeratorTest, PassesOverEmptyAndInvisibleProducts) {
    const auto visible = [](const std::string& text) { return "<IsVisibleProduct>" + text + "</IsVisibleProduct>"; };
    EXPECT_EQ(enumerate("<ProductInfo/><Other><SAPCode>X</SAPCode></Other>" + product("A", "23", visible("False")) +
                        product("B", "1", visible("false") + visible("true")) + product("A", "24.1")),
              kSuccess);
    EXPECT_THAT(specifiers(), ElementsAre("A-23.0.0", "A-24.1.0"));
}

TEST_F(KivoProductEnumeratorTest, AsksAnewEachTimeWhateverTheLengthOfTheList) {
    EXPECT_EQ(getProductInfoList(records), kSuccess);
    EXPECT_THAT(records, IsEmpty());

    // On both sides of what the first buffer holds.
    const auto list = "<ProductsInfo>" + product("A", "1") + "</ProductsInfo>";
    for (const size_t length : {20520, 20521, 20522, 500'000}) {
        writeFile(at(kTrevoList), std::string(length - list.size(), ' ') + list);
        EXPECT_EQ(getProductInfoList(records), kSuccess) << length;
        EXPECT_THAT(specifiers(), ElementsAre("A-1.0.0"));
    }
}

TEST_F(KivoProductEnumeratorTest, FaultyListKeepsOnlyWhatWasReadBeforeTheFault) {
    EXPECT_EQ(enumerate(product("A", "1") + product("B", "..") + product("C", "1")), kSuccess);
    EXPECT_THAT(specifiers(), ElementsAre("A-1.0.0", "C-1.0.0"));
    EXPECT_EQ(enumerate(product("A", "1") + "<ProductInfo>"), kErrXmlParseFailed);
    EXPECT_THAT(records, IsEmpty());
    EXPECT_EQ(parseProductList("<Other><ProductsInfo/></Other>", records), kErrEntryNotFound);
}

TEST_F(KivoProductEnumeratorTest, FailureOfTheLibraryIsReportedAndLeavesTheRecords) {
    std::vector<std::string> reports;
    setAnalyticsCallback([&](const std::string& json, bool) {
        auto event = parseEvent(json);
        reports.push_back(event["event.type"] + ' ' + event["event.subcategory"] + ' ' + event["event.error_code"] +
                          ' ' + event["event.session_guid"]);
    });
    const ScopeExit disconnect([] { setAnalyticsCallback({}); });
    context().m_sessionId = "session";

    describe("products-status", "7");
    EXPECT_EQ(getProductInfoList(records), kErrPPListEmptyInDAVU);
    describe("products-status", "138");
    context().m_isSysteDBReadOnly = true;
    EXPECT_EQ(getProductInfoList(records), kErrPPListEmptyInDAVU);

    EXPECT_THAT(reports, ElementsAre("TrevoError DAVU 7 session", "TrevoError CustomHook 138 session"));
    EXPECT_THAT(specifiers(), ElementsAre("earlier"));
}

}  // namespace
}  // namespace CORVANE_KIVO
