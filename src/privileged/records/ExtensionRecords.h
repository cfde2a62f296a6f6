// The write records of the tables that describe extensions. A record made by row() inserts or updates, as its type
// says; deletion(extId) removes all rows of that extension from its table.
#pragma once

#include <string>
#include <vector>

#include "model/DestFileInfo.h"
#include "model/ExtPavoInfo.h"
#include "model/StructDBExtBasicInfo.h"
#include "model/StructDBExtL10nInfo.h"
#include "privileged/records/WriteRecord.h"

namespace CORVANE_KIVO {

namespace CExtBasicInfo {
CWriteRecord row(int extId, const CStructDBExtBasicInfo& info, QUERY_TYPE type);
CWriteRecord deletion(int extId);
}  // namespace CExtBasicInfo

namespace CExtL10nInfo {
CWriteRecord insertion(int extId, const CStructDBExtL10nInfo& texts);
CWriteRecord deletion(int extId);
}  // namespace CExtL10nInfo

// The products that an extension's descriptor requires.
namespace CExtProductInfo {
CWriteRecord insertion(int extId, const CPavoProductInfo& requirement);
CWriteRecord deletion(int extId);
}  // namespace CExtProductInfo

// The file entries of an extension's descriptor.
namespace CExtFileInfo {
CWriteRecord insertion(int extId, const CExtContentFile& entry);
CWriteRecord deletion(int extId);
}  // namespace CExtFileInfo

// The installed files and folders.
namespace CFilePath {

// Has the table hand out the id: one more than its largest at that point of the batch.
inline constexpr int kNextFileId = -1;

CWriteRecord insertion(const CDestFileInfo& file, int fileId = kNextFileId);
CWriteRecord deletion(int fileId);

}  // namespace CFilePath

// Stands for every extension, file or product where CExtFileMap and CExtProductMap choose rows.
inline constexpr int kAnyId = -1;

// Whether an id names one row. A failed lookup leaves -1, which names none, yet in a record means every row.
inline constexpr bool namesOneRow(int id) {
    return id != kAnyId;
}

namespace CExtFileMap {
CWriteRecord insertion(int extId, int fileId);
// One of the two may be kAnyId.
CWriteRecord deletion(int extId, int fileId);
}  // namespace CExtFileMap

namespace CExtProductMap {
// One record for all rows. The lists are parallel; if one is shorter than `extIds`, std::out_of_range is thrown.
CWriteRecord insertion(const std::vector<int>& extIds, const std::vector<int>& prodIds,
                       const std::vector<std::string>& states);
// In these two, one of the ids may be kAnyId.
CWriteRecord stateChange(int extId, int prodId, const std::string& state);
CWriteRecord deletion(int extId, int prodId);
}  // namespace CExtProductMap

namespace CCustomToken {
CWriteRecord insertion(int extId, const std::string& name, const std::string& value);
CWriteRecord deletion(int extId);
}  // namespace CCustomToken

// The installed extensions that an extension requires, by id.
namespace CExtDependency {
CWriteRecord insertion(int extId, int requiredExtId);
CWriteRecord deletion(int extId);
}  // namespace CExtDependency

// The extensions that an extension requires, by name.
namespace CExtDependencyInfo {
CWriteRecord insertion(int extId, const std::string& requiredName);
CWriteRecord deletion(int extId);
}  // namespace CExtDependencyInfo

namespace CExtStatus {

// Stands for every row of the extension in a deletion. kAnyId cannot, since it equals kAllUsersId, which has a row.
inline constexpr int kAnyUser = -999;

CWriteRecord insertion(int extId, int userId, bool enabled);
CWriteRecord deletion(int extId, int userId);

}  // namespace CExtStatus

namespace CExtHash {
CWriteRecord row(const std::string& pluginId, const std::string& version, const std::string& hash, QUERY_TYPE type);
CWriteRecord deletion(const std::string& pluginId, const std::string& version);
}  // namespace CExtHash

// What an extension's configuration changes added to the hosts' files.
namespace CExtCfgEntry {
CWriteRecord insertion(int extId, const std::string& hostFile, const std::string& entry);
CWriteRecord deletion(int extId);
}  // namespace CExtCfgEntry

// The paths that the helper placed for an ordinary user's extension. Only the helper adds to that record, from its own
// acts; a batch may take an account's own rows away.
namespace CHelperPlacedPath {
CWriteRecord deletion(int userUid, const std::string& extName);
}  // namespace CHelperPlacedPath

}  // namespace CORVANE_KIVO
