/*
 * Keeps one hash for each plug-in id and version in the system database. Both writing methods call
 * getPluginHash() first: saving uses the answer to choose between update and insert, and removing
 * uses it to refuse when nothing is stored. Each write is described twice, as a record and as a
 * statement, and the two have to stay equivalent.
 */
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {

KivoStatus CKivoDBWrapper::getPluginHash(const std::string& pluginId, const std::string& version,
                                         std::string& hash) const {
    // The COUNT(*) makes the query give a row even without a match, so a missing hash shows as a
    // count of 0. The callers below see it as kErrDBNotFound.
    return readSystem("getPluginHash", [&](sql::Session& session) {
        return sql::selectCounted(session, "SELECT COUNT(*), Hash FROM Tb_ExtHash WHERE PluginId=? AND PluginVersion=?",
                                  {pluginId, version}, hash);
    });
}

KivoStatus CKivoDBWrapper::savePluginHash(const std::string& pluginId, const std::string& version,
                                          const std::string& hash) {
    std::string formerHash;
    const auto status = getPluginHash(pluginId, version, formerHash);
    // Not finding a hash is the normal case for a first save. Any other failure stops here, since
    // it would leave open whether to insert or update.
    if (status < 0 && status != kErrDBNotFound)
        return logFailure(status, "CKivoDBWrapper::savePluginHash: getPluginHash failed, error is %d");

    // Steers both the kind of record and the statement, so that they cannot disagree.
    const bool isStored = status >= 0;
    return writeSystem(sql::Step("savePluginHash").withWording(sql::kSpacedWording),
                       {CExtHash::row(pluginId, version, hash, insertOrUpdate(isStored))}, [&](sql::Session& session) {
                           if (isStored)
                               session.execute("UPDATE Tb_ExtHash SET Hash=? WHERE PluginID=? AND PluginVersion=?",
                                               {hash, pluginId, version});
                           else
                               session.execute("INSERT INTO Tb_ExtHash VALUES(?, ?, ?)", {pluginId, version, hash});
                       });
}

// Unlike savePluginHash(), this treats a missing hash as a failure and writes nothing then. The
// hash that is read serves only as proof that the row exists.
KivoStatus CKivoDBWrapper::removePluginHash(const std::string& pluginId, const std::string& version) {
    std::string hash;
    if (const auto status = getPluginHash(pluginId, version, hash); status < 0)
        return logFailure(status, "CKivoDBWrapper::removePluginHash: getPluginHash failed, status is %d");

    return writeSystem(
        sql::Step("removePluginHash").withWording(sql::kSpacedWording), {CExtHash::deletion(pluginId, version)},
        [&](sql::Session& session) {
            session.execute("DELETE FROM Tb_ExtHash WHERE PluginID=? AND PluginVersion=?", {pluginId, version});
        });
}

}  // namespace CORVANE_KIVO
