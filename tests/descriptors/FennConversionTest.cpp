/*
 * Converts FENN manifests into pavo descriptors and checks the written text, the values read back
 * from it and the refusals. The fixture fills the shared product catalogue, since a host entry
 * becomes a product entry only if an installed product carries its host name. Each test writes a
 * manifest into a temporary package and converts it, which also sets the descriptor path that
 * later reads rely on. Refused manifests are checked by status, by the last log line and by the
 * absence of a descriptor.
 */
#include <Poco/Exception.h>

#include "analytics/KivoAnalytics.h"
#include "descriptors/FennManifest.h"
#include "descriptors/ManifestConverter.h"
#include "descriptors/PavoParser.h"
#include "products/ProductCatalogue.h"
#include "support/CapturedLog.h"
#include "support/ContextTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace testing;
using namespace CManifestConverter;

// These attributes are enough for a valid identity. The bundle name is left out, so the id has to
// stand in for it.
constexpr char kIdentity[] = "Version='10.0' ExtensionBundleId='my.panel' ExtensionBundleVersion='1.2'";

class FennConversionTest : public ContextTest {
protected:
    FennConversionTest() {
        // "Draw" is listed twice to show that equal products are written once, and "Draw Lite"
        // shares its host name to show that one host can yield several products.
        for (const auto& [name, hostName] :
             {std::pair{"Draw", "DRW"}, {"Draw", "DRW"}, {"Draw Lite", "DRW"}, {"Paint", "PNT"}}) {
            const auto& product = catalogue().m_productList.emplace_back(std::make_shared<CProduct>());
            product->m_name = name;
            product->m_fennHostName = hostName;
        }
    }
    // The catalogue outlives the fixture, so without this reset its products would leak into later
    // tests.
    ~FennConversionTest() override { CProductCatalogue::reset(); }

    static std::string manifest(const std::string& attributes, const std::string& content = "") {
        return "<ExtensionManifest " + attributes + ">" + content + "</ExtensionManifest>";
    }

    static std::string hosts(const std::string& content = "<Host Name='PNT' Version='1'/>") {
        return "<ExecutionEnvironment><HostList>" + content + "</HostList></ExecutionEnvironment>";
    }

    KivoStatus convert(const std::string& text) {
        return generatePavoFromFennManifestFile(writeFile(manifestPath, text), pavoPath);
    }

    // Needs a successful convert() first, because that call fills in the path read here.
    CExtPavoInfo readBack() const {
        CExtPavoInfo info;
        EXPECT_EQ(CPavoParser::parse(pavoPath, info), kSuccess);
        return info;
    }

    // The space, the "%20" and the "#" would alter the path if it were treated as a URI at some
    // point. The manifest path is built from this member, so it has to be declared first.
    const std::string package = at("/tmp/a package%20#1");
    const std::string manifestPath = package + "/FXRS/manifest.xml";
    std::string pavoPath;
};

TEST_F(FennConversionTest, WritesTheDescriptorOfTheInstalledProducts) {
    // An older, longer descriptor is already in place. If it were not fully replaced, its tail
    // would show up in the comparison below.
    writeFile(package + "/my.panel.pavo", std::string(5000, 'x'));
    // Interval notation decides the attributes: "[14.0,15]" gives 14.0 to 15.0, round brackets
    // around two versions mark both ends as open, and "[3.0,)" or a bare "4.0" sets no maximum.
    // "pnt" yields no product, as host names are matched by case.
    const auto hostList = hosts(R"xml(
        <Host Name="DRW" Version="[14.0,15]"/><Host Name="pnt" Version="1"/><Host Name="PNT" Version="(1.0,2.5)"/>
        <Host Name="PNT" Version="[3.0,)"/><Host Name="PNT" Version="4.0"/>)xml");
    // Nested markup is flattened and outer blanks are trimmed, so the author becomes "Ann B.".
    // Dependencies are gathered from all extensions in document order, and the repeated "a" is
    // kept. "(1,2]" gives 1 and 2, while "[,2.0]" has no lower bound and ends up with no versions
    // at all.
    const auto rest = R"(
        <Author> Ann <b>B.</b> </Author>
        <Abstract href="a.html"> Draws </Abstract>
        <Legal href="l.html"><![CDATA[<terms>]]></Legal>
        <DispatchInfoList>
          <Extension><DependencyList>
            <!-- a comment --><Dependency Id="a" Version="(1,2]"/><Dependency Id="b" Version="1.0"/><Other/>
          </DependencyList></Extension>
          <Extension/>
          <Extension><DependencyList>
            <Dependency Id="c" Version="[,2.0]"/><Dependency Id="a"/>
          </DependencyList></Extension>
        </DispatchInfoList>)";
    ASSERT_EQ(convert(manifest(std::string(kIdentity) + " ExtensionBundleName='Größe &amp; Co'", hostList + rest)),
              kSuccess);

    EXPECT_EQ(pavoPath, package + "/my.panel.pavo");
    // The whole text is compared, so a change of indentation, element order or the alphabetical
    // attribute order fails here. A product maximum of "15" is written as "15.0", but dependency
    // versions keep their spelling.
    EXPECT_EQ(contentOf(pavoPath), R"(<?xml version="1.0" encoding="UTF-8"?>
<velmor-extension id="my.panel" name="Größe &amp; Co" version="1.2">
	<author name="Ann B."/>
	<products>
		<product maxversion="15.0" name="Draw" primary="true" version="14.0"/>
		<product maxversion="15.0" name="Draw Lite" primary="true" version="14.0"/>
		<product is-max-version-open="true" is-min-version-open="true" maxversion="2.5" name="Paint" primary="true" version="1.0"/>
		<product name="Paint" primary="true" version="3.0"/>
		<product name="Paint" primary="true" version="4.0"/>
	</products>
	<description href="a.html"><![CDATA[Draws]]></description>
	<license-agreement href="l.html"><![CDATA[<terms>]]></license-agreement>
	<dependency>
		<extension maxversion="2" minversion="1" name="a"/>
		<extension minversion="1.0" name="b"/>
		<extension name="c"/>
		<extension name="a"/>
	</dependency>
	<ui-access/>
	<files>
		<file destination="" file-type="fxrs" fxrsid="my.panel" fxrsversion="1.2" source="my.panel.tarn"/>
	</files>
</velmor-extension>
)");
    const auto analytics = getAnalyticsInstance();
    // Analytics receives the decoded name with a plain "&", not the escaped form that goes into
    // the descriptor.
    EXPECT_THAT(std::tie(analytics->getAddonId(), analytics->getAddonName(), analytics->getAddonVersion()),
                FieldsAre("my.panel", "Größe & Co", "1.2"));

    std::string id, version;
    EXPECT_EQ(getBundleIdAndVersion(manifestPath, id, version), kSuccess);
    EXPECT_THAT(std::tie(id, version), FieldsAre("my.panel", "1.2"));
    EXPECT_EQ(getFullPavoFileName("/a/b/", "x"), "/a/b/x.pavo");
}

TEST_F(FennConversionTest, TextsReadBackUnchangedWhateverMarkupTheyHold) {
    // Once decoded, the abstract holds the end mark of a CDATA section followed by a product
    // element. Written unsplit, it would close the section early and add a second product to the
    // descriptor.
    ASSERT_EQ(
        convert(manifest(kIdentity, hosts() + "<Abstract>]]&gt;&lt;product name='x'/>&lt;![CDATA[ ]]]&gt;</Abstract>"
                                              "<Legal>&lt;configuration-changes>a&lt;/configuration-changes></Legal>")),
        kSuccess);
    const auto info = readBack();
    EXPECT_EQ(info.m_descText, "]]><product name='x'/><![CDATA[ ]]]>");
    EXPECT_EQ(info.m_eulaText, "<configuration-changes>a</configuration-changes>");
    // Markup inside the legal text must stay text and must not be taken for the descriptor's own
    // configuration changes.
    EXPECT_EQ(info.m_configChanges, "");
    EXPECT_THAT(info.m_products, SizeIs(1));
    EXPECT_EQ(info.m_name, "my.panel");
}

// Work that grows with the square of these lists takes minutes.
TEST_F(FennConversionTest, LongListsAreConvertedAndReadBack) {
    // Counting from 150000 to 299999 keeps every id distinct and six digits long.
    constexpr size_t kCount = 150'000;
    std::string dependencies;
    for (size_t number = 0; number < kCount; ++number)
        dependencies += "<Dependency Id='" + std::to_string(kCount + number) + "'/>";
    ASSERT_EQ(convert(manifest(kIdentity, hosts() + "<DispatchInfoList><Extension><DependencyList>" + dependencies +
                                              "</DependencyList></Extension></DispatchInfoList>")),
              kSuccess);
    EXPECT_EQ(readBack().m_dependencies.size(), kCount);
}

TEST_F(FennConversionTest, ARangeIsCutBetweenCharactersAndAnUnwritableTextFails) {
    // The range is read as ÿ, "[", a comma, "1" and €. Its first and last characters are dropped
    // as if they were brackets, leaving "[" and "1", which becomes "1.0". They take two and three
    // bytes in UTF-8, so cutting single bytes would leave broken characters in the descriptor.
    ASSERT_EQ(convert(manifest(kIdentity, hosts("<Host Name='PNT' Version='&#xFF;[,1&#x20AC;'/>"))), kSuccess);
    EXPECT_THAT(contentOf(pavoPath),
                HasSubstr(R"(<product maxversion="1.0" name="Paint" primary="true" version="["/>)"));
    EXPECT_EQ(readBack().m_products.size(), 1U);

    FennManifest broken;
    broken.bundleId = "a";
    // This is a UTF-8 continuation byte with no lead byte before it, so the text cannot be encoded
    // and the writer has to throw.
    broken.author = "\xBF";
    EXPECT_THROW(toPavoText(broken), Poco::DataFormatException);
}

TEST_F(FennConversionTest, AFaultyManifestIsRefusedAndNothingIsWritten) {
    struct Case {
        std::string text;
        const char* line;
        KivoStatus status;
        // Set where the id or version itself cannot be obtained. Reading just the identity then
        // fails with the same status as the conversion, and succeeds for the other rows.
        bool breaksIdentity = false;
    };
    const auto withId = [](const std::string& id) {
        return manifest("Version='2.0' ExtensionBundleVersion='1' ExtensionBundleId='" + id + "'", hosts());
    };
    // The rows follow the order of the checks, each manifest getting a little further than the one
    // before. The id becomes the descriptor's file name, which is why "../escaped" and " .. " are
    // refused. Missing hosts share the status of a missing dependency id, so the log line tells
    // them apart.
    const Case cases[] = {
        {"<Other/>", "can't find the root node: ExtensionManifest", kErrInvalidManifest, true},
        {manifest(""), "can't find the attribute node: Version", kErrUnsupportedManifestVersion, true},
        {manifest("Version='1.9'"), "Only support version >= 2.0", kErrUnsupportedManifestVersion, true},
        {manifest("Version='2.0'"), "can't find the attribute node: ExtensionBundleId", kErrInvalidBundleId, true},
        {withId(""), "ExtensionBundleId is empty", kErrInvalidBundleId, true},
        {withId("../escaped"), "is not a valid file name", kErrInvalidBundleId, true},
        {withId(" .. "), "is not a valid file name", kErrInvalidBundleId, true},
        {manifest("Version='2.0' ExtensionBundleId='a'"), "node: ExtensionBundleVersion", kErrBundleVersionMissing,
         true},
        {manifest(kIdentity, "<DispatchInfoList><Extension><DependencyList><Dependency/></DependencyList></Extension></"
                             "DispatchInfoList>"),
         "can't find the attribute Id node of Dependency", kErrDependencyIdMissing},
        {manifest(kIdentity), "can't find the node: ExtensionManifest/ExecutionEnvironment", kErrDependencyIdMissing},
        {manifest(kIdentity, "<ExecutionEnvironment/>"), "ExecutionEnvironment/HostList", kErrDependencyIdMissing},
        {manifest(kIdentity, hosts("<Host/>")), "can't find the attribute Name node of Host", kErrDependencyIdMissing},
        {manifest(kIdentity, hosts("<Host Name='X'/>")), "attribute Version node of Host", kErrDependencyIdMissing},
        {manifest(kIdentity, hosts("<Host Name='PNT' Version='[1,..]'/>")),
         "CManifestConverter::generatePavoFromFennManifestFile failed with Poco::Exception : ",
         kErrManifestNotReadable},
        {manifest(kIdentity, hosts("<Host Name='X' Version=','/>")),
         "No products this FENN extension supports installed.", kErrNoSupportedProduct},
    };
    const CapturedLog log;
    std::string id, version;
    // Has to run before the loop, while no manifest has been written yet.
    EXPECT_EQ(generatePavoFromFennManifestFile(manifestPath, pavoPath), kErrManifestNotFound);
    EXPECT_EQ(getBundleIdAndVersion(manifestPath, id, version), kErrManifestNotFound);
    for (const auto& [text, line, status, breaksIdentity] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(convert(text), status);
        // Read directly after the conversion, so that the last line belongs to it and not to the
        // identity lookup below.
        EXPECT_THAT(log.lines().back(), HasSubstr(line));
        EXPECT_EQ(getBundleIdAndVersion(manifestPath, id, version), breaksIdentity ? status : kSuccess);
    }
    EXPECT_EQ(returnData("extensionDisplayName"), "my.panel");
    // The search covers the folder above the package too, so a descriptor placed there through
    // "../escaped" would be found.
    EXPECT_THAT(treeOf(at("/tmp")), Each(Not(EndsWith(".pavo"))));
}

TEST_F(FennConversionTest, TheDescriptorIsNotWrittenThroughALink) {
    const auto victim = writeFile(at("/tmp/victim"), "precious");
    // The link sits exactly where the descriptor would go. The conversion must fail, and the
    // target's unchanged content shows that it was not truncated on the way.
    makeLink(package + "/my.panel.pavo", victim);
    EXPECT_EQ(convert(manifest(kIdentity, hosts())), kErrManifestNotReadable);
    EXPECT_EQ(contentOf(victim), "precious");
}

}  // namespace
}  // namespace CORVANE_KIVO
