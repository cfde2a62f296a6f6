#include <Poco/Exception.h>

#include "descriptors/ResourceFileParser.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace testing;
using namespace CResourceFileParser;

class ResourceFileParserTest : public DatabaseTest {
protected:
    KivoStatus parse() { return parseResourceFiles(folder, resourceIdsOf(info), resources); }

    const std::string folder = makeFolder(at("/tmp/a.pavo_Resources"));
    CExtPavoInfo info;
    ResourceMap resources{{"stale", {}}};
};

TEST_F(ResourceFileParserTest, ReadsARecordForEachLocaleAndStoresThem) {
    std::tie(info.m_nameResId, info.m_authorResId, info.m_descResId, info.m_descHrefResId, info.m_descSourceResId,
             info.m_eulaResId, info.m_uiAccessResId) = std::tuple("1", "2", "3", "4", "5", "6", "7");
    writeFile(folder + "/de_DE.xml", R"(<any>
        <set>
          <str name="1" plat="mac"><val>Größe</val></str><str name="1" plat="win"><val>no</val></str>
          <str name="2"><val>no</val><val>author</val></str><str name="2" plat="Mac"><val>no</val></str>
          <str name="3"><val> a <b>b</b><![CDATA[<c>]]></val></str>
          <str name="4"><val>href</val></str><str name="5"><val>source</val></str><str name="8"><val>no</val></str>
        </set>
        <set><str name="6"><val>eula</val></str><str name="7"><val>ui</val></str></set>
        <other><str name="7"><val>no</val></str></other></any>)");
    writeFile(folder + "/fr_FR.bak", "<r><set><str name='2'><val>replaced</val></str></set></r>");
    writeFile(folder + "/fr_FR.xml", "<r><set><str name='1'><val>nom</val></str></set></r>");
    writeFile(folder + "/it", "<r/>");
    makeLink(folder + "/link", makeFolder(folder + "/folder"));

    ASSERT_EQ(parse(), kSuccess);
    const auto german = FieldsAre("de_DE", "Größe", "author", " a b<c>", "href", "source", "eula", "ui");
    EXPECT_THAT(resources,
                ElementsAre(Pair("de_DE", german), Pair("fr_FR", FieldsAre("fr_FR", "nom", "", "", "", "", "", "")),
                            Pair("it", FieldsAre("it", "", "", "", "", "", "", ""))));

    CStructDBExtL10nInfo stored;
    EXPECT_EQ(saveResourceToDB(7, resources), kSuccess);
    EXPECT_EQ(getResourceFromDB(7, "de_DE", stored), kSuccess);
    EXPECT_THAT(stored, german);
    EXPECT_EQ(getResourceFromDB(7, "ja_JP", stored), kErrDBNotFound);
}

TEST_F(ResourceFileParserTest, ASharedIdBelongsToTheFirstField) {
    info.m_nameResId = info.m_eulaResId = "shared";
    EXPECT_THAT(resourceIdsOf(info), ElementsAre(Pair("", "AuthorResStr"), Pair("shared", "NameResStr")));
}

TEST_F(ResourceFileParserTest, TheFirstFaultyEntryEndsTheReading) {
    writeFile(folder + "/de_DE.xml", "<r/>");
    writeFile(folder + "/notes", "no XML");
    writeFile(folder + "/zh_CN.xml", "<r/>");
    EXPECT_EQ(parse(), kErrResourceParseFailed);
    EXPECT_THAT(resources, ElementsAre(Key("de_DE")));

    makeLink(folder + "/dangling", "nowhere");
    EXPECT_EQ(parse(), kErrListFolderFailed);
    EXPECT_THAT(returnData("msgfilepathsource"), HasSubstr(folder + "/dangling"));

    EXPECT_THROW(parseResourceFiles(folder + "/none", {}, resources), Poco::Exception);
}

}  // namespace
}  // namespace CORVANE_KIVO
