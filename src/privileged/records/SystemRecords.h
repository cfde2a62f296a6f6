// The write records of the tables that belong to no one extension: products, users and configuration. A record made
// by row() inserts or updates, as its type says.
#pragma once

#include <string>

#include "model/ProductData.h"
#include "privileged/records/WriteRecord.h"

namespace CORVANE_KIVO {

namespace CProductInfo {
CWriteRecord row(const ProductData& product, QUERY_TYPE type);
CWriteRecord stateChange(int prodId, const std::string& state);
// The product's tokens stay.
CWriteRecord deletion(int prodId);
}  // namespace CProductInfo

namespace CUserInfo {
CWriteRecord insertion(const std::string& userName, const std::string& sigraGuid);
}

namespace CLumoConfig {
CWriteRecord row(int prodId, const std::string& keyName, const std::string& keyValue, QUERY_TYPE type);
}

namespace CNonTarnFileType {
// An update leaves the stored version.
CWriteRecord row(int prodId, const std::string& fileType, const std::string& destination, const std::string& prodName,
                 const std::string& version, QUERY_TYPE type);
}  // namespace CNonTarnFileType

namespace CConfigParam {
// Replaces the value of a key that exists.
CWriteRecord insertion(const std::string& name, const std::string& value);
}  // namespace CConfigParam

}  // namespace CORVANE_KIVO
