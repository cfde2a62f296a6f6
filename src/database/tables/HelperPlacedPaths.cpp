// What the privileged helper placed for the extensions of ordinary users. The helper keeps that record itself, in a
// database file of its own beside the system database; a batch may only take an account's rows away.
#include <sys/stat.h>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "privileged/HelperProtocol.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kTable[] = "Tb_HelperPlacedPath";

// The paths of the rows that the query selects: none where there is no record, which only a regular file can be.
Result<std::set<std::string>> placedPaths(const char* step, const std::string& query, const sql::Values& values) {
    Result<std::set<std::string>> result;
    const auto path = context().m_systemDBFolderPath + '/' + helper_protocol::kPlacedRecordFile;
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return result;
    result.status = catchAndLog(step, kErrDBException, [&] {
        sql::Session session(path);
        return sql::run(step, &session, [&](sql::Session& record) {
            if (!record.hasTable(kTable))
                return;
            for (auto& found : record.selectColumn<std::string>(query, values))
                result.value.insert(std::move(found));
        });
    });
    return result;
}

}  // namespace

Result<std::set<std::string>> CKivoDBWrapper::getHelperPlacedPaths(int userUid, const std::string& extName) const {
    return placedPaths("getHelperPlacedPaths", "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID=? AND ExtName=?",
                       {userUid, extName});
}

Result<std::set<std::string>> CKivoDBWrapper::getHelperPlacedPathsOfOthers(int userUid,
                                                                           const std::string& extName) const {
    return placedPaths("getHelperPlacedPathsOfOthers",
                       "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID<>? AND ExtName=?", {userUid, extName});
}

// Only the helper writes the record, so this goes to it in any case.
KivoStatus CKivoDBWrapper::forgetHelperPlacedPaths(int userUid, const std::string& extName) {
    return sql::queue("forgetHelperPlacedPaths", {CHelperPlacedPath::deletion(userUid, extName)});
}

}  // namespace CORVANE_KIVO
