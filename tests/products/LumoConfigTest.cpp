#include "foundation/Locations.h"
#include "products/KivoProductEnumerator.h"
#include "products/config/LumoConfigQueries.h"
#include "products/config/WebLumoConfigParser.h"
#include "support/Applications.h"
#include "support/CapturedLog.h"
#include "support/ContextTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace CUtility;
using namespace support;
using namespace testing;

class LumoConfigTest : public ContextTest {
protected:
    static std::string fileOf(const std::string& content) {
        return writeFile(at("/config.xml"), "<Configuration version='2.0-Beta'>" + content + "</Configuration>");
    }

    KivoStatus parse(const std::string& path) {
        return CWebLumoConfigParser::parse(path, "en_US", installed, entries, version);
    }

    std::vector<ProductPcdInfo> installed;
    std::vector<ProductCfgInfo> entries{{.name = "earlier"}};
    std::string version;
};

TEST_F(LumoConfigTest, ReadsTheEntriesOfThisPlatform) {
    ASSERT_EQ(parse(fileOf(R"(
        <Data key="Early">belongs to the next</Data>
        <Product id="12x" name="Host" platform="MAC" sapCode="ABCD" minVersion="2.1"> stray text
            <Data key="HyloHostCode">
                A &amp; <![CDATA[<B> ]]><!-- no part of it -->C
            </Data>
            <Data key="hylohostcode">second</Data>
            <Group><Data key="empty"/><Extension name="b"/></Group><Extension name="a"/>
        </Product>
        <Product id="13" platform="Win"><Data key="lost">1</Data><Extension name="lost"/></Product>
        <Product/>)")),
              kSuccess);
    EXPECT_EQ(version, "2.0-beta");
    const ProductTokens data{{"early", "belongs to the next"}, {"hylohostcode", "A & <B> C"}, {"empty", ""}};
    EXPECT_THAT(entries,
                ElementsAre(ProductCfgInfo{12, "Host", "mac", "ABCD", "2.1", data, {"b", "a"}}, ProductCfgInfo()));
}

TEST_F(LumoConfigTest, TakesValuesInTheLocaleOfTheInstalledProductOrElseOfTheLibrary) {
    installed = {{.specifier = "ABCD-1.0.0", .locale = "de_DE"}};
    const std::string data = R"(<Data key="a" locale="de_DE">de</Data><Data key="a" locale="en_US">en</Data>
        <Data key="b">any</Data><Data key="b" locale="de_DE">late</Data><Data key="c" locale="">none</Data>)";
    ASSERT_EQ(parse(fileOf("<Product name='ABCD-1.0.0'>" + data + "</Product><Product>" + data + "</Product>")),
              kSuccess);
    ASSERT_THAT(entries, SizeIs(2));
    EXPECT_EQ(entries[0].data, (ProductTokens{{"a", "de"}, {"b", "any"}}));
    EXPECT_EQ(entries[1].data, (ProductTokens{{"a", "en"}, {"b", "any"}}));
}

TEST_F(LumoConfigTest, FaultyFileLeavesTheEntries) {
    EXPECT_EQ(parse(at("/missing.xml")), kErrLumoConfigParseFailed);
    EXPECT_EQ(parse(writeFile(at("/config.xml"), "<Configuration Version='1'/>")), kErrLumoConfigParseFailed);
    for (const std::string fault : {"<Data/>", "<Extension/>", "<Product>"})
        EXPECT_EQ(parse(fileOf("<Product/>" + fault)), kErrLumoConfigParseFailed) << fault;
    EXPECT_THAT(entries, ElementsAre(Field(&ProductCfgInfo::name, "earlier")));
}

TEST_F(LumoConfigTest, ReadsVersionsAsTheyAreWritten) {
    EXPECT_EQ(parseLumoConfigVersion(fileOf(""), true), "2.0-Beta");
    EXPECT_EQ(parseLumoConfigVersion(contentOf(fileOf("")), false), "2.0-Beta");
    EXPECT_THAT(getVersionFromLumoConfigVerFile("<configuration><version> 3.<b>1</b> </version></configuration>"),
                FieldsAre(kSuccess, " 3.1 "));

    const CapturedLog log;
    for (const char* faulty : {"<configuration version='1'/>", "<Configuration Version='1'/>", "<Configuration"})
        EXPECT_EQ(parseLumoConfigVersion(faulty, false), "");
    EXPECT_THAT(log.lines(), IsSupersetOf<Matcher<std::string>>(
                                 {"[ERROR] can't find the root node: Configuration",
                                  "[ERROR] can't find the attribute node: Version",
                                  HasSubstr("CUtility::parseLumoConfigVersion failed with Poco::Exception ")}));
    for (const char* faulty : {"<configuration/>", "<Configuration><version>1</version></Configuration>", "3.1"})
        EXPECT_THAT(getVersionFromLumoConfigVerFile(faulty), FieldsAre(kErrLumoConfigParseFailed, "")) << faulty;
}

TEST_F(LumoConfigTest, TellsWhetherAProductIsMigrated) {
    const std::pair<const char*, bool> cases[] = {
        {"<MigrationPPList all='true'/>", true},
        {"<MigrationPPList><product code='X'/><product code='ABCD'/></MigrationPPList>", true},
        {"<MigrationPPList all='True'><product code='abcd'/><Product code='ABCD'/></MigrationPPList>", false},
        {"<Product><MigrationPPList all='true'/></Product>", false},
        {"<MigrationPPList all='true'>", false},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(parseLumoConfigProductsForMigration(fileOf(content), "ABCD"), expected) << content;
}

TEST_F(LumoConfigTest, ReadsAProperty) {
    const auto file = fileOf("<Properties><Empty/><Limit> 6 &amp; 7</Limit></Properties>");
    EXPECT_EQ(getConfigurablePropertyByKey(file, "Limit"), " 6 & 7");
    EXPECT_EQ(getConfigurablePropertyByKey(file, "Empty"), "");
    EXPECT_EQ(getConfigurablePropertyByKey(file, "limit"), "");
    EXPECT_EQ(getConfigurablePropertyByKey(at("/missing.xml"), "Limit"), "");
}

TEST_F(LumoConfigTest, ChoosesTheNewestEntryThatFits) {
    entries = {{.id = 14, .minVersion = "14.0"},
               {.id = 12, .minVersion = "12.0"},
               {.id = 13, .platform = "win", .minVersion = "13.0", .data = {{"bit", "32"}}},
               {.id = 9, .minVersion = "9.0"}};
    const auto chosenId = [&](const char* productVersion, const char* productPlatform) {
        const auto entry = getLumoConfigForProduct(entries, {.version = productVersion, .platform = productPlatform});
        return entry ? entry->id : -1;
    };
    EXPECT_EQ(chosenId("14.0.0", "mac"), 14);
    EXPECT_EQ(chosenId("13.1.0", "win64"), 12);
    EXPECT_EQ(chosenId("13.1.0", "win32"), 13);
    EXPECT_EQ(chosenId("8.9.0", "mac"), -1);
}

TEST_F(LumoConfigTest, SampleServesEverySampleApplicationAndWouldPassAsADownload) {
    const auto shipped = utils::CFileUtils::getLibraryLumoConfigPath();
    EXPECT_THAT(contentOf(shipped), EndsWith("<!-- Tesmar -->"));

    setApplications(sample::kApplications);
    ASSERT_EQ(CKivoProductEnumerator::getProductInfoList(installed), kSuccess);
    ASSERT_THAT(installed, SizeIs(sample::kApplications.size()));
    ASSERT_EQ(parse(shipped), kSuccess);
    for (const auto& product : installed) {
        auto ofProduct = entries;
        std::erase_if(ofProduct, [&](const auto& entry) { return entry.sapCode != product.sapCode; });
        const auto entry = getLumoConfigForProduct(ofProduct, product);
        ASSERT_TRUE(entry) << product.specifier;
        CKivoProductTokenManager tokens(product.sapCode, entry->data);
        EXPECT_EQ(tokens.initFromLumoConfig(product.installPath, product.locale), kSuccess) << product.specifier;
    }
}

}  // namespace
}  // namespace CORVANE_KIVO
