// The member names are the helper's, also where they are not spelt as their columns are. It expects flags as numbers,
// and all members of a row even in a deletion.
#include "privileged/records/ExtensionRecords.h"

#include "brindle/JsonValue.h"

namespace CORVANE_KIVO {
namespace {

using brindle::serialize::JsonValue;
using Data = std::initializer_list<RecordMember>;
using enum QUERY_TYPE;

constexpr int kNoStatus = -1;

CWriteRecord l10nRecord(QUERY_TYPE type, int extId, const CStructDBExtL10nInfo& texts = {}) {
    return {RecordTable::ExtL10nInfo, type,
            Data{{"ExtID", extId},
                 {"Locale", texts.Locale},
                 {"NameResStr", texts.NameResStr},
                 {"AuthorResStr", texts.AuthorResStr},
                 {"DescResStr", texts.DescResStr},
                 {"DescHrefResStr", texts.DescHrefResStr},
                 {"DescSourceResStr", texts.DescSourceResStr},
                 {"EULAResStr", texts.EULAResStr},
                 {"UIAccessResStr", texts.UIAccessResStr}}};
}

CWriteRecord requirementRecord(QUERY_TYPE type, int extId, const CPavoProductInfo& requirement = {}) {
    return {RecordTable::ExtProductInfo, type,
            Data{{"ExtID", extId},
                 {"ProdName", requirement.m_name},
                 {"FamilyName", requirement.m_familyName},
                 {"MinVersion", requirement.m_minVersion},
                 {"MaxVersion", requirement.m_maxVersion},
                 {"Required", int{requirement.m_required}},
                 {"LeftOpen", 0},
                 {"RightOpen", 0},
                 {"Platform", toInt(requirement.m_platform)},
                 {"Bit", toInt(requirement.m_bit)}}};
}

CWriteRecord fileEntryRecord(QUERY_TYPE type, int extId, const CExtContentFile& entry = {}) {
    return {RecordTable::ExtFileInfo, type,
            Data{{"ExtID", extId},
                 {"FileSrc", entry.m_source},
                 {"FileDest", entry.m_destination},
                 {"Platform", toInt(entry.m_platform)},
                 {"Shared", int{entry.m_shared}},
                 {"SysFile", int{entry.m_systemFile}},
                 {"WinExt", entry.m_winExtension},
                 {"IsResFile", int{entry.m_isResourceFile}},
                 {"FileType", toInt(entry.m_fileType)},
                 {"MinVersion", entry.m_minVersion},
                 {"MaxVersion", entry.m_maxVersion},
                 {"Locale", entry.m_lang},
                 {"Products", entry.productList()},
                 {"AddTotrustFile", int{entry.m_addToTrustFile}}}};
}

CWriteRecord filePathRecord(QUERY_TYPE type, int fileId, const CDestFileInfo& file) {
    return {RecordTable::FilePath, type,
            Data{{"FileID", fileId},
                 {"FileSrc", file.m_source},
                 {"FilePath", file.m_destination},
                 {"FileType", toInt(file.m_fileType)},
                 {"IsFolder", int{file.m_isFolder}},
                 {"IsShared", int{file.m_isShared}},
                 {"IsSysFile", int{file.m_isSysFile}},
                 {"IsResFile", int{file.m_isResFile}},
                 {"IsZentuSpecific", int{file.m_isZentuSpecific}},
                 {"AddTotrustFile", int{file.m_addToTrustFile}}}};
}

CWriteRecord fileMapRecord(QUERY_TYPE type, int extId, int fileId) {
    return {RecordTable::ExtFileMap, type, Data{{"ExtID", extId}, {"FileID", fileId}}};
}

JsonValue::Map productMapping(int extId, int prodId, const std::string& state = {}) {
    return {{"ExtID", extId}, {"ProdID", prodId}, {"State", state}};
}

CWriteRecord tokenRecord(QUERY_TYPE type, int extId, const std::string& name = {}, const std::string& value = {}) {
    return {RecordTable::CustomTokenInfo, type, Data{{"ExtID", extId}, {"TokenName", name}, {"TokenValue", value}}};
}

CWriteRecord dependencyRecord(QUERY_TYPE type, int extId, int requiredExtId = 0) {
    return {RecordTable::ExtDependency, type, Data{{"ExtID", extId}, {"RequiredID", requiredExtId}}};
}

CWriteRecord dependencyNameRecord(QUERY_TYPE type, int extId, const std::string& requiredName = {}) {
    return {RecordTable::ExtDependencyInfo, type, Data{{"ExtID", extId}, {"ExtName", requiredName}}};
}

CWriteRecord statusRecord(QUERY_TYPE type, int extId, int userId, int status = kNoStatus) {
    return {RecordTable::ExtStatus, type, Data{{"ExtID", extId}, {"UserID", userId}, {"Status", status}}};
}

}  // namespace

CWriteRecord CExtBasicInfo::row(int extId, const CStructDBExtBasicInfo& info, QUERY_TYPE type) {
    return {RecordTable::ExtBasicInfo, type,
            Data{{"ExtID", extId},
                 {"UserID", info.UserID},
                 {"FilePath", info.FilePath},
                 {"ExtName", info.ExtName},
                 {"ExtIDInFile", info.ExtIDInFile},
                 {"ExtVersion", info.ExtVersion},
                 {"AuthorName", info.AuthorName},
                 {"ExtDestType", toInt(info.ExtDestType)},
                 {"Multilingual", info.Multilingual},
                 {"Enabled", info.Enabled},
                 {"PreInstalled", info.PreInstalled},
                 {"SignatureType", kNoSignature},
                 {"NeedRestart", info.NeedRestart},
                 {"ShowFiles", info.ShowFiles},
                 {"SpecialType", toInt(info.SpecialType)},
                 {"ForceQuit", info.ForceQuit},
                 {"Icon", info.Icon},
                 {"InstalledTime", info.InstalledTime},
                 {"DescText", info.DescText},
                 {"DescHref", info.DescHref},
                 {"DescSource", info.DescSource},
                 {"UpdateURL", info.UpdateURL},
                 {"UpdateMethod", info.UpdateMethod},
                 {"EULA", info.EULA},
                 {"UIAccess", info.UIAccess},
                 {"ConfigChanges", info.ConfigChanges},
                 {"HelpChanges", info.HelpChanges},
                 {"Publisher", kNoPublisher},
                 {"StoreName", info.StoreName},
                 {"Account", info.Account},
                 {"ExtType", CUtility::getExtensionTypeString(info.ExtType)},
                 {"InstallSource", info.InstallSource}}};
}

// The one deletion that has nothing but its key.
CWriteRecord CExtBasicInfo::deletion(int extId) {
    return {RecordTable::ExtBasicInfo, Delete, Data{{"ExtID", extId}}};
}

CWriteRecord CExtL10nInfo::insertion(int extId, const CStructDBExtL10nInfo& texts) {
    return l10nRecord(Insert, extId, texts);
}

CWriteRecord CExtL10nInfo::deletion(int extId) {
    return l10nRecord(Delete, extId);
}

CWriteRecord CExtProductInfo::insertion(int extId, const CPavoProductInfo& requirement) {
    return requirementRecord(Insert, extId, requirement);
}

CWriteRecord CExtProductInfo::deletion(int extId) {
    return requirementRecord(Delete, extId);
}

CWriteRecord CExtFileInfo::insertion(int extId, const CExtContentFile& entry) {
    return fileEntryRecord(Insert, extId, entry);
}

CWriteRecord CExtFileInfo::deletion(int extId) {
    return fileEntryRecord(Delete, extId);
}

CWriteRecord CFilePath::insertion(const CDestFileInfo& file, int fileId) {
    return filePathRecord(Insert, fileId, file);
}

CWriteRecord CFilePath::deletion(int fileId) {
    CDestFileInfo blank;
    blank.m_fileType = KivoContentFileType::NotSet;
    return filePathRecord(Delete, fileId, blank);
}

CWriteRecord CExtFileMap::insertion(int extId, int fileId) {
    return fileMapRecord(Insert, extId, fileId);
}

CWriteRecord CExtFileMap::deletion(int extId, int fileId) {
    return fileMapRecord(Delete, extId, fileId);
}

CWriteRecord CExtProductMap::insertion(const std::vector<int>& extIds, const std::vector<int>& prodIds,
                                       const std::vector<std::string>& states) {
    JsonValue::List rows;
    for (std::size_t i = 0; i < extIds.size(); ++i)
        rows.emplace_back(productMapping(extIds[i], prodIds.at(i), states.at(i)));
    return {RecordTable::ExtProductMap, Insert, std::move(rows)};
}

CWriteRecord CExtProductMap::stateChange(int extId, int prodId, const std::string& state) {
    return {RecordTable::ExtProductMap, Update, productMapping(extId, prodId, state)};
}

CWriteRecord CExtProductMap::deletion(int extId, int prodId) {
    return {RecordTable::ExtProductMap, Delete, productMapping(extId, prodId)};
}

CWriteRecord CCustomToken::insertion(int extId, const std::string& name, const std::string& value) {
    return tokenRecord(Insert, extId, name, value);
}

CWriteRecord CCustomToken::deletion(int extId) {
    return tokenRecord(Delete, extId);
}

CWriteRecord CExtDependency::insertion(int extId, int requiredExtId) {
    return dependencyRecord(Insert, extId, requiredExtId);
}

CWriteRecord CExtDependency::deletion(int extId) {
    return dependencyRecord(Delete, extId);
}

CWriteRecord CExtDependencyInfo::insertion(int extId, const std::string& requiredName) {
    return dependencyNameRecord(Insert, extId, requiredName);
}

CWriteRecord CExtDependencyInfo::deletion(int extId) {
    return dependencyNameRecord(Delete, extId);
}

CWriteRecord CExtStatus::insertion(int extId, int userId, bool enabled) {
    return statusRecord(Insert, extId, userId, int{enabled});
}

CWriteRecord CExtStatus::deletion(int extId, int userId) {
    return statusRecord(Delete, extId, userId);
}

CWriteRecord CExtHash::row(const std::string& pluginId, const std::string& version, const std::string& hash,
                           QUERY_TYPE type) {
    return {RecordTable::ExtHash, type, Data{{"PluginId", pluginId}, {"PluginVersion", version}, {"PluginHash", hash}}};
}

CWriteRecord CExtHash::deletion(const std::string& pluginId, const std::string& version) {
    return row(pluginId, version, {}, Delete);
}

CWriteRecord CExtCfgEntry::insertion(int extId, const std::string& hostFile, const std::string& entry) {
    return {RecordTable::ExtCfgEntry, Insert, Data{{"ExtID", extId}, {"HostFile", hostFile}, {"Entry", entry}}};
}

CWriteRecord CExtCfgEntry::deletion(int extId) {
    return {RecordTable::ExtCfgEntry, Delete, Data{{"ExtID", extId}, {"HostFile", ""}, {"Entry", ""}}};
}

CWriteRecord CHelperPlacedPath::deletion(int userUid, const std::string& extName) {
    return {RecordTable::HelperPlacedPath, Delete, Data{{"UserUID", userUid}, {"ExtName", extName}}};
}

}  // namespace CORVANE_KIVO
