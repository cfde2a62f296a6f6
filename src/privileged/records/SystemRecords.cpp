// The member names are the helper's, also where they are not spelt as their columns are.
#include "privileged/records/SystemRecords.h"

#include "brindle/JsonValue.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using Data = std::initializer_list<RecordMember>;
using enum QUERY_TYPE;

CWriteRecord productRecord(const char* form, QUERY_TYPE type, Data data) {
    logDebug("CProductInfo::%s", form);
    CWriteRecord record(RecordTable::ProductInfo, type, data);
    logDebug("json, saveProduct : %s", record.getJsonString().c_str());
    return record;
}

}  // namespace

CWriteRecord CProductInfo::row(const ProductData& product, QUERY_TYPE type) {
    return productRecord("jsonStringify", type,
                         {{"ProdID", product.m_id},
                          {"ProdName", product.m_name},
                          {"DisplayName", product.m_displayName},
                          {"FamilyName", product.m_familyName},
                          {"ProdVersion", product.m_version},
                          {"Specifier", product.m_specifier},
                          {"AppPath", product.m_installFolder},
                          {"Locale", product.joinedLocales()},
                          {"SuiteID", product.m_suite},
                          {"HyloPluginFolder", product.m_hyloPluginInstallFolder},
                          {"ISUWP", int{product.m_isUWP}},
                          {"ProdState", CUtility::getProductStateString(product.m_state)},
                          {"HyloPluginDataFolder", product.m_hyloPluginDataFolder}});
}

// The helper takes both as deletions and tells them apart by the state.
CWriteRecord CProductInfo::stateChange(int prodId, const std::string& state) {
    return productRecord("jsonStringifyForUpdateState", Delete, {{"ProdID", prodId}, {"ProdState", state}});
}

CWriteRecord CProductInfo::deletion(int prodId) {
    return productRecord("jsonStringifyForDel", Delete, {{"ProdID", prodId}, {"ProdState", "Invalid"}});
}

CWriteRecord CUserInfo::insertion(const std::string& userName, const std::string& sigraGuid) {
    return {RecordTable::UserInfo, Insert, Data{{"userName", userName}, {"sigraGuid", sigraGuid}}};
}

CWriteRecord CLumoConfig::row(int prodId, const std::string& keyName, const std::string& keyValue, QUERY_TYPE type) {
    return {RecordTable::LumoConfig, type, Data{{"ProdID", prodId}, {"KeyName", keyName}, {"KeyValue", keyValue}}};
}

CWriteRecord CNonTarnFileType::row(int prodId, const std::string& fileType, const std::string& destination,
                                   const std::string& prodName, const std::string& version, QUERY_TYPE type) {
    return {RecordTable::NonTarnFileType, type,
            Data{{"ProdID", prodId},
                 {"Type", fileType},
                 {"Destination", destination},
                 {"ProdName", prodName},
                 {"Version", version}}};
}

CWriteRecord CConfigParam::insertion(const std::string& name, const std::string& value) {
    return {RecordTable::ConfigParam, Insert, Data{{"ParamName", name}, {"ParamValue", value}}};
}

}  // namespace CORVANE_KIVO
