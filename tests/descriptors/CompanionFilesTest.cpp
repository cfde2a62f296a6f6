/*
 * Checks the readers of two small XML files, one naming the generator of a package and one
 * carrying a user name and preference. Each table row is written to a temporary path, parsed, and
 * compared by status and outputs.
 */
#include "descriptors/CompanionFiles.h"
#include "support/ContextTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using testing::FieldsAre;

using CompanionFilesTest = ContextTest;

TEST_F(CompanionFilesTest, MetaInformationNamesItsGenerator) {
    // Prefixes on elements and attributes are ignored, and a later generator overrides an earlier
    // one except where its value is empty: 'Pack' with '1', then '' with '2', gives "Pack" and
    // "2".
    const std::tuple<const char*, KivoStatus, const char*, const char*> cases[] = {
        {"<m:meta-info xmlns:m='urn:m'><x/><generator m:name='Pack' version='1'/></m:meta-info>", kSuccess, "Pack",
         "1"},
        {"<meta-info><generator name='Pack' version='1'/><generator name='' version='2'/></meta-info>", kSuccess,
         "Pack", "2"},
        {"<meta-info/>", kSuccess, "", ""},
        {"<meta-info><generator name='' version='1'/></meta-info>", kErrXmlParseFailed, "", "1"},
        {"<package><meta-info/><generator name='Pack'/></package>", kErrXmlParseFailed, "", ""},
    };
    for (const auto& [text, status, name, version] : cases) {
        CExtMetaInfo info;
        EXPECT_EQ(readMetaInfo(writeFile(at("/tmp/metainfo"), text), info), status) << text;
        EXPECT_THAT(info, FieldsAre(name, version)) << text;
    }
    CExtMetaInfo info;
    EXPECT_EQ(readMetaInfo(at("/tmp/none"), info), kErrXmlParseFailed);
}

TEST_F(CompanionFilesTest, ATodoFileSetsBothOutputsOrNeither) {
    const auto path = at("/tmp/todo");
    const std::tuple<const char*, KivoStatus, const char*, bool> cases[] = {
        {"<any user-name='ann' user-preference='true'/>", kSuccess, "ann", true},
        {"", kSuccess, "ann", true},
        {"<any user-name='bob'>", kErrTodoParseFailed, "ann", true},
        {"<any user-preference='TRUE'/>", kSuccess, "", false},
    };
    // Both outputs outlive the rows, so row order matters: the empty and the malformed file must
    // leave "ann" and true from the first row, and the last row then resets both.
    std::string userName;
    bool preference = false;
    for (const auto& [text, status, expectedName, expectedPreference] : cases) {
        EXPECT_EQ(CTodoFileParser::parse(writeFile(path, text), userName, preference), status) << text;
        EXPECT_THAT(std::tie(userName, preference), FieldsAre(expectedName, expectedPreference)) << text;
    }
    EXPECT_EQ(returnData("msgfilepathsource"), path);
}

}  // namespace
}  // namespace CORVANE_KIVO
