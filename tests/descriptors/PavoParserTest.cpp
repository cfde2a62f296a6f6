#include "descriptors/PavoParser.h"
#include "support/CapturedLog.h"
#include "support/RootTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace testing;

class PavoParserTest : public RootTest {
protected:
    KivoStatus parse(const std::string& document) {
        info = {};
        return CPavoParser::parse(writeFile(at("/tmp/a.pavo"), document), info);
    }

    static std::string holding(const std::string& content) {
        return "<velmor-extension name='n' version='1'>" + content + "</velmor-extension>";
    }

    CExtPavoInfo info;
};

TEST_F(PavoParserTest, ReadsEveryField) {
    ASSERT_EQ(parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<p:velmor-extension xmlns:p="urn:pavo" p:id="id" name=" Größe " version="1.2" icon="i.png" requires-restart="true"
    force-quit="true" ismultilingual="true" name_resid="r1" plugin-manager-type="Current-User" show-files="no" x="y">
  <author name="Ann" author_resid="r2"/>
  <description href="h" source="s.html" resid="r3" href_resid="r4" source_resid="r5">plain<![CDATA[
    one <b>]]>plain<![CDATA[two ]]></description>
  <ui-access resid="r6"><![CDATA[ menu ]]></ui-access>
  <license-agreement resid="r7" href="eula.html"><![CDATA[terms]]></license-agreement>
  <dependency><extension name="Base"/><extension name=""/><extension name="Other"/></dependency>
  <products>
    <product name="Draw" version="1.0" required="TRUE" maxversion="2" familyname="F" platform="MAC" bit="64"/>
  </products>
  <unknown><product name="Paint" maxVersion="9" platform="win" bit="32"/></unknown>
  <files lang="de_DE" products="Draw,Paint" default-file-type="FXRS">
    <file source="a.SWF" destination="$d" products="Draw" platform="Win" shared="True" systemfile="TRUE"
        win-extension="dll" isresourcefile="true" file-type="Plugin" addToTrustFile="TRUE" minVersion="3"
        maxVersion="4" lang="fr_FR"/>
    <file source="panel.tarn" destination="" platform="" addToTrustFile="no"/>
  </files>
  <files/>
  <update url="u" method="directlink"/>
  <file-tokens><token name="t" definition="$d/x"/></file-tokens>
  <configuration-changes><insert a="<&"/></configuration-changes>
</p:velmor-extension>)"),
              kSuccess);

    EXPECT_THAT(std::tie(info.m_id, info.m_name, info.m_version, info.m_icon, info.m_specialType),
                FieldsAre("id", " Größe ", "1.2", "i.png", KivoExtensionSpecialType::PlugInForCurrentUser));
    EXPECT_TRUE(info.m_needRestart && info.m_forceQuit && info.m_multilingual && !info.m_showFiles);
    EXPECT_THAT(std::tie(info.m_nameResId, info.m_authorResId, info.m_descResId, info.m_descHrefResId,
                         info.m_descSourceResId, info.m_uiAccessResId, info.m_eulaResId),
                FieldsAre("r1", "r2", "r3", "r4", "r5", "r6", "r7"));
    EXPECT_THAT(std::tie(info.m_authorName, info.m_descText, info.m_descHref, info.m_descSource, info.m_uiAccessText,
                         info.m_eulaText, info.m_eulaHref, info.m_updateUrl, info.m_updateMethod),
                FieldsAre("Ann", "one <b>two", "h", "s.html", "menu", "terms", "eula.html", "u", "directlink"));
    EXPECT_THAT(info.m_dependencies, ElementsAre("Base", "Other"));
    EXPECT_THAT(info.m_products,
                ElementsAre(FieldsAre("Draw", "1.0", true, "2", "F", KivoPlatform::Mac, KivoProductBitType::Bit64),
                            FieldsAre("Paint", "", false, "", "", KivoPlatform::Windows, KivoProductBitType::Bit32)));
    EXPECT_THAT(info.m_fileTokens, ElementsAre(FieldsAre("t", "$d/x")));
    EXPECT_EQ(info.m_configChanges, R"(<configuration-changes><insert a="<&"/></configuration-changes>)");

    ASSERT_THAT(info.m_contentFileLists,
                ElementsAre(FieldsAre("de_DE", KivoContentFileType::Fxrs, ElementsAre("Draw", "Paint"), SizeIs(2)),
                            FieldsAre("", KivoContentFileType::Ordinary, IsEmpty(), IsEmpty())));
    EXPECT_THAT(info.m_contentFileLists[0].m_files,
                ElementsAre(FieldsAre("a.SWF", "$d", ElementsAre("Draw"), KivoPlatform::Windows, true, true, "dll",
                                      true, KivoContentFileType::Plugin, true, "fr_FR", "3", "4"),
                            FieldsAre("panel.tarn", "", ElementsAre("Draw", "Paint"), KivoPlatform::All, false, false,
                                      "", false, KivoContentFileType::Fxrs, false, "de_DE", "", "")));
}

TEST_F(PavoParserTest, TheRootsFlagsMindLetterCase) {
    ASSERT_EQ(parse("<velmor-extension name='n' version='1' requires-restart='TRUE' force-quit='True' "
                    "ismultilingual='TRUE' show-files='TRUE'/>"),
              kSuccess);
    EXPECT_FALSE(info.m_needRestart || info.m_forceQuit || info.m_multilingual || info.m_showFiles);
}

TEST_F(PavoParserTest, EveryBrokenRuleIsLoggedAndFailsTheDocument) {
    const auto invalid = [](const std::string& name) {
        return "Invalid value is specified for \"" + name + "\" attribute.";
    };
    const auto file = [](const std::string& attributes) {
        return holding("<files><file destination='$d' " + attributes + "/></files>");
    };
    const std::string untrusted = R"("addToTrustFile" attribute can only be specified for SWF or HTML files.)";
    const std::string noDestination = R"("destination" attribute is not specified in "file" tag.)";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"<other><author name='a'/></other>", {"velmor-extension tag is not found."}},
        {"<velmor-extension name='' plugin-manager-type='ordinary'/>",
         {invalid("plugin-manager-type"), R"("name" attribute is not specified in velmor-extension tag.)",
          R"("version" attribute is not specified in velmor-extension tag.)"}},
        {holding("<author/><update method='DirectLink'/>"),
         {R"("name" attribute is not specified in author tag.)",
          R"(Value for "method" attribute is invalid in "update" tag.)"}},
        {holding("<product bit='x64' platform='unix'/>"), {invalid("bit"), invalid("platform")}},
        {holding("<files default-file-type='x'/>"), {invalid("default-file-type")}},
        {file("source='a' platform='x' file-type='x'"), {invalid("platform"), invalid("file-type")}},
        {file("source='a.html.xml' addToTrustFile='true'"), {untrusted}},
        {file("addToTrustFile='true' source='a.html'"), {untrusted}},
        {holding("<files><file/></files>"), {R"("source" attribute is not specified in "file" tag.)", noDestination}},
        {holding("<files default-file-type='fxrs'><file source='a' file-type='ordinary'/></files>"), {noDestination}},
    };
    const CapturedLog log;
    auto expected = log.lines();
    for (const auto& [document, violations] : cases) {
        EXPECT_EQ(parse(document), kErrPavoParseFailed) << document;
        for (const auto& violation : violations)
            expected.push_back("[ERROR] " + violation);
    }
    EXPECT_THAT(log.lines(), ElementsAreArray(expected));
}

TEST_F(PavoParserTest, MisplacedElementsAreNamedAndPassedOver) {
    internal::CaptureStdout();
    const auto status = parse("<outer>" +
                              holding("<dependency/><files/><file-tokens/>"
                                      "<extension name='a'/><file source='a'/><token name='a'/>") +
                              "<product name='a'/></outer>");
    EXPECT_EQ(internal::GetCapturedStdout(),
              "root not found!\nnot in dependency!\nnull!\nnot in file-tokens!\nroot not found!\n");
    EXPECT_EQ(status, kSuccess);
    EXPECT_THAT(std::tie(info.m_dependencies, info.m_fileTokens, info.m_products),
                FieldsAre(IsEmpty(), IsEmpty(), IsEmpty()));
}

TEST_F(PavoParserTest, OnlyTheFirstPlainBlockOfConfigurationChangesIsCutOut) {
    const std::string block = "<configuration-changes> 1 </configuration-changes>";
    const std::string withAttribute = "<configuration-changes a='b'></configuration-changes>";
    for (const auto& [content, changes] : std::map<std::string, std::string>{
             {block + "<configuration-changes>2</configuration-changes>", block},
             {withAttribute, ""},
             {withAttribute + block, block},
             {"<!-- <configuration-changes> -->", ""},
         }) {
        EXPECT_EQ(parse(holding(content)), kSuccess) << content;
        EXPECT_EQ(info.m_configChanges, changes);
    }
}

TEST_F(PavoParserTest, AMissingFileIsReportedOnStandardError) {
    internal::CaptureStderr();
    EXPECT_EQ(CPavoParser::parse(at("/tmp/none.pavo"), info), kErrPavoParseFailed);
    EXPECT_THAT(internal::GetCapturedStderr(),
                StartsWith("CPavoParser::parse: Failed to parse pavo, Poco::Exception : "));
}

}  // namespace
}  // namespace CORVANE_KIVO
