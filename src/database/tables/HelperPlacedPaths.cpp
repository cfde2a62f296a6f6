// What the privileged helper placed for the extensions of ordinary users. The helper keeps that record itself, in a
// database file of its own beside the system database; a batch may only take an account's rows away. What it placed
// through the calls that every helper serves, which name no extension, it records under the empty name: those rows
// count for each of the account's extensions.
#include <sys/stat.h>

#include <cstdint>
#include <functional>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "privileged/HelperProtocol.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kTable[] = "Tb_HelperPlacedPath";

// Runs `read` on the record; nothing is read where there is none, which only a regular file can be.
KivoStatus readRecord(const char* step, const std::function<void(sql::Session&)>& read) {
    const auto path = context().m_systemDBFolderPath + '/' + helper_protocol::kPlacedRecordFile;
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return kSuccess;
    return catchAndLog(step, kErrDBException, [&] {
        sql::Session session(path);
        return sql::run(step, &session, [&](sql::Session& record) {
            if (record.hasTable(kTable))
                read(record);
        });
    });
}

// The paths of the rows that the query selects.
Result<std::set<std::string>> placedPaths(const char* step, const std::string& query, const sql::Values& values) {
    Result<std::set<std::string>> result;
    result.status = readRecord(step, [&](sql::Session& record) {
        for (auto& found : record.selectColumn<std::string>(query, values))
            result.value.insert(std::move(found));
    });
    return result;
}

}  // namespace

Result<std::set<std::string>> CKivoDBWrapper::getHelperPlacedPaths(int userUid, const std::string& extName) const {
    return placedPaths("getHelperPlacedPaths",
                       "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID=? AND (ExtName=? OR ExtName='')",
                       {userUid, extName});
}

// The bytes are compared, as a text's substr() would count its characters.
Result<std::set<std::string>> CKivoDBWrapper::getHelperPlacedPathsStartingWith(int userUid, const std::string& extName,
                                                                               const std::string& prefix) const {
    return placedPaths("getHelperPlacedPathsStartingWith",
                       "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID=? AND (ExtName=? OR ExtName='') AND "
                       "substr(CAST(FilePath AS BLOB),1,?)=CAST(? AS BLOB)",
                       {userUid, extName, prefix.size(), prefix});
}

Result<std::set<std::string>> CKivoDBWrapper::getHelperPlacedPathsOfOthers(int userUid,
                                                                           const std::string& extName) const {
    return placedPaths("getHelperPlacedPathsOfOthers",
                       "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID<>? AND (ExtName=? OR ExtName='')",
                       {userUid, extName});
}

// The helper keeps the bits of the unsigned ids in SQLite's signed integers.
Result<std::map<std::string, platform::ItemIdentity>> CKivoDBWrapper::getHelperPlacedItems(
    int userUid, const std::string& extName) const {
    Result<std::map<std::string, platform::ItemIdentity>> result;
    result.status = readRecord("getHelperPlacedItems", [&](sql::Session& record) {
        record.forEachRow("SELECT FilePath, Device, Inode, Born FROM Tb_HelperPlacedPath WHERE UserUID=? AND "
                          "(ExtName=? OR ExtName='')",
                          {userUid, extName}, [&](const sql::Row& row) {
                              std::string path;
                              std::int64_t device = 0;
                              std::int64_t inode = 0;
                              std::int64_t born = 0;
                              row.read(path, device, inode, born);
                              result.value[std::move(path)] = {static_cast<dev_t>(static_cast<std::uint64_t>(device)),
                                                               static_cast<ino_t>(static_cast<std::uint64_t>(inode)),
                                                               born};
                          });
    });
    return result;
}

// Only the helper writes the record, so this goes to it, unless the record holds none of the rows that it takes away:
// a call for an extension that the helper placed nothing for sends it nothing. Where the record cannot be read, it
// goes.
KivoStatus CKivoDBWrapper::forgetHelperPlacedPaths(int userUid, const std::string& extName) {
    bool hasRows = false;
    const auto read = readRecord("forgetHelperPlacedPaths", [&](sql::Session& record) {
        hasRows = !record
                       .selectColumn<std::string>(
                           "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID=? AND ExtName=? LIMIT 1",
                           {userUid, extName})
                       .empty();
    });
    if (read == kSuccess && !hasRows)
        return kSuccess;
    return sql::queue("forgetHelperPlacedPaths", {CHelperPlacedPath::deletion(userUid, extName)});
}

}  // namespace CORVANE_KIVO
