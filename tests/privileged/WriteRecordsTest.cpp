#include "privileged/records/ExtensionRecords.h"
#include "privileged/records/SystemRecords.h"
#include "support/RootTest.h"

namespace {

using namespace CORVANE_KIVO;
using WriteRecordsTest = support::RootTest;

struct Expectation {
    CWriteRecord record;
    int table;
    int type;
    std::string data;
};

void expectTexts(const std::vector<Expectation>& expectations) {
    for (const auto& [record, table, type, data] : expectations) {
        EXPECT_EQ(record.getJsonString(), R"({"data":)" + data + R"(,"database":"Extension","table":)" +
                                              std::to_string(table) + R"(,"type":)" + std::to_string(type) + "}");
    }
}

TEST_F(WriteRecordsTest, RowsHaveTheMembersThatTheHelperReads) {
    expectTexts({
        {CProductInfo::row(
             {3, "n", "d", "f", "1.0", "s", KivoProductBitType::All, 9, {"en", "de"}, "/a", "/h", "/hd", true},
             QUERY_TYPE::Update),
         0, 1,
         R"({"AppPath":"/a","DisplayName":"d","FamilyName":"f","HyloPluginDataFolder":"/hd","HyloPluginFolder":"/h",)"
         R"("ISUWP":1,"Locale":"en,de","ProdID":3,"ProdName":"n","ProdState":"Installed","ProdVersion":"1.0",)"
         R"("Specifier":"s","SuiteID":9})"},
        {CProductInfo::stateChange(3, "Removed"), 0, 2, R"({"ProdID":3,"ProdState":"Removed"})"},
        {CUserInfo::insertion("ann", "g"), 1, 0, R"({"sigraGuid":"g","userName":"ann"})"},
        {CLumoConfig::row(3, "k", "", insertOrUpdate(true)), 2, 1, R"({"KeyName":"k","KeyValue":"","ProdID":3})"},
        {CExtBasicInfo::row(12, {.ExtName = "n", .ExtType = ExtensionType::Hylo}, insertOrUpdate(false)), 3, 0,
         R"({"Account":"","AuthorName":"","ConfigChanges":"","DescHref":"","DescSource":"","DescText":"","EULA":"",)"
         R"("Enabled":0,"ExtDestType":9,"ExtID":12,"ExtIDInFile":"","ExtName":"n","ExtType":"HYLO","ExtVersion":"",)"
         R"("FilePath":"","ForceQuit":0,"HelpChanges":"","Icon":"","InstallSource":"","InstalledTime":"",)"
         R"("Multilingual":0,"NeedRestart":0,"PreInstalled":0,"Publisher":"","ShowFiles":0,"SignatureType":-1,)"
         R"("SpecialType":0,"StoreName":"","UIAccess":"","UpdateMethod":"","UpdateURL":"","UserID":-1})"},
        {CExtProductMap::insertion({12, 12}, {3, 5}, {"Enabled", "Disabled"}), 9, 0,
         R"([{"ExtID":12,"ProdID":3,"State":"Enabled"},{"ExtID":12,"ProdID":5,"State":"Disabled"}])"},
        {CExtProductMap::insertion({}, {}, {}), 9, 0, "[]"},
        {CConfigParam::insertion("k", "\"\\\t\x01é"), 10, 0, R"({"ParamName":"k","ParamValue":"\"\\\t\u0001é"})"},
        {CExtDependency::insertion(1234567, 7), 12, 0, R"({"ExtID":1234567,"RequiredID":7})"},
        {CExtStatus::insertion(12, 2, true), 14, 0, R"({"ExtID":12,"Status":1,"UserID":2})"},
        {CNonTarnFileType::row(3, "t", "/d", "n", "v", QUERY_TYPE::Insert), 16, 0,
         R"({"Destination":"/d","ProdID":3,"ProdName":"n","Type":"t","Version":"v"})"},
        // Members are ordered by name, as in a map, and the first of one name counts.
        {CWriteRecord(RecordTable::ExtHash, QUERY_TYPE::Update, {{"b", 1}, {"B", "é"}, {"b", 2}, {"a", true}}), 18, 1,
         R"({"B":"é","a":true,"b":1})"},
    });
    EXPECT_THROW(CExtProductMap::insertion({12, 12}, {3, 5}, {"Enabled"}), std::out_of_range);
}

TEST_F(WriteRecordsTest, DeletionsFillTheirOtherMembers) {
    expectTexts({
        {CProductInfo::deletion(3), 0, 2, R"({"ProdID":3,"ProdState":"Invalid"})"},
        {CExtBasicInfo::deletion(12), 3, 2, R"({"ExtID":12})"},
        {CExtL10nInfo::deletion(12), 4, 2,
         R"({"AuthorResStr":"","DescHrefResStr":"","DescResStr":"","DescSourceResStr":"","EULAResStr":"","ExtID":12,)"
         R"("Locale":"","NameResStr":"","UIAccessResStr":""})"},
        {CExtProductInfo::deletion(12), 5, 2,
         R"({"Bit":0,"ExtID":12,"FamilyName":"","LeftOpen":0,"MaxVersion":"","MinVersion":"","Platform":0,)"
         R"("ProdName":"","Required":0,"RightOpen":0})"},
        {CExtFileInfo::deletion(12), 6, 2,
         R"({"AddTotrustFile":0,"ExtID":12,"FileDest":"","FileSrc":"","FileType":-1,"IsResFile":0,"Locale":"",)"
         R"("MaxVersion":"","MinVersion":"","Platform":0,"Products":"","Shared":0,"SysFile":0,"WinExt":""})"},
        {CFilePath::deletion(40), 7, 2,
         R"({"AddTotrustFile":0,"FileID":40,"FilePath":"","FileSrc":"","FileType":-1,"IsFolder":0,"IsResFile":0,)"
         R"("IsShared":0,"IsSysFile":0,"IsZentuSpecific":0})"},
        {CExtFileMap::deletion(kAnyId, 40), 8, 2, R"({"ExtID":-1,"FileID":40})"},
        {CExtProductMap::deletion(12, kAnyId), 9, 2, R"({"ExtID":12,"ProdID":-1,"State":""})"},
        {CCustomToken::deletion(12), 11, 2, R"({"ExtID":12,"TokenName":"","TokenValue":""})"},
        {CExtDependency::deletion(12), 12, 2, R"({"ExtID":12,"RequiredID":0})"},
        {CExtDependencyInfo::deletion(12), 13, 2, R"({"ExtID":12,"ExtName":""})"},
        {CExtStatus::deletion(12, CExtStatus::kAnyUser), 14, 2, R"({"ExtID":12,"Status":-1,"UserID":-999})"},
        {CExtHash::deletion("p", "1.0"), 18, 2, R"({"PluginHash":"","PluginId":"p","PluginVersion":"1.0"})"},
    });
}

}  // namespace
