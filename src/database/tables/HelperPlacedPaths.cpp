// What the privileged helper placed for the extensions of ordinary users, in the system database.
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/Tables.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kTable[] = "Tb_HelperPlacedPath";

}  // namespace

KivoStatus CKivoDBWrapper::recordHelperPlacedPaths(int userUid, const std::string& extName,
                                                   const std::set<std::string>& paths) {
    if (paths.empty())
        return kSuccess;
    const auto records = [&] {
        WriteRecords all;
        all.reserve(paths.size());
        for (const auto& path : paths)
            all.push_back(CHelperPlacedPath::insertion(userUid, extName, path));
        return all;
    };
    return writeSystem("recordHelperPlacedPaths", records, [&](sql::Session& session) {
        session.execute(sql::tables::kHelperPlacedPath);
        std::vector<sql::Values> rows;
        rows.reserve(paths.size());
        for (const auto& path : paths)
            rows.push_back({userUid, extName, path});
        session.executeForEach("INSERT OR IGNORE INTO Tb_HelperPlacedPath(UserUID,ExtName,FilePath) VALUES(?,?,?)",
                               rows);
    });
}

Result<std::set<std::string>> CKivoDBWrapper::getHelperPlacedPaths(int userUid, const std::string& extName) const {
    Result<std::set<std::string>> result;
    result.status = readSystem("getHelperPlacedPaths", [&](sql::Session& session) {
        if (!session.hasTable(kTable))
            return;
        for (auto& path : session.selectColumn<std::string>(
                 "SELECT FilePath FROM Tb_HelperPlacedPath WHERE UserUID=? AND ExtName=?", {userUid, extName}))
            result.value.insert(std::move(path));
    });
    return result;
}

KivoStatus CKivoDBWrapper::forgetHelperPlacedPaths(int userUid, const std::string& extName) {
    const bool isThere = sql::ask("forgetHelperPlacedPaths", m_systemSession.get(), false,
                                  [](sql::Session& session) { return session.hasTable(kTable); });
    if (!isThere && !LaunchTezu())
        return kSuccess;
    return writeSystem(
        "forgetHelperPlacedPaths", {CHelperPlacedPath::deletion(userUid, extName)}, [&](sql::Session& session) {
            session.execute("DELETE FROM Tb_HelperPlacedPath WHERE UserUID=? AND ExtName=?", {userUid, extName});
        });
}

}  // namespace CORVANE_KIVO
