// What the configuration changes of each extension added to the hosts' own files.
#include "database/BothDatabases.h"
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/Tables.h"
#include "foundation/Enumerations.h"
#include "foundation/Log.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kTable[] = "Tb_ExtCfgEntry";

// Stands for the record itself, so that an install that added nothing is told from one that kept no record.
constexpr char kNoFile[] = "";

constexpr size_t kRowsAtOnce = 1000;

}  // namespace

bool CKivoDBWrapper::hasHostEntryTable(sql::Session& session) {
    return session.hasTable(kTable);
}

Result<HostEntries> CKivoDBWrapper::getHostEntries(int extId) const {
    Result<HostEntries> result{kErrDBNotFound};
    const auto status = read("getHostEntries", [&](sql::Session& session) {
        if (!hasHostEntryTable(session))
            return;
        // Row by row, since the rows of a large record would take several times its size.
        std::string file;
        std::string entry;
        session.forEachRow("SELECT HostFile,Entry FROM Tb_ExtCfgEntry WHERE ExtID=?", {extId},
                           [&](const sql::Row& row) {
                               row.read(file, entry);
                               result.status = kSuccess;
                               if (file != kNoFile)
                                   result.value[file].insert(std::move(entry));
                           });
    });
    if (status < 0)
        result.status = status;
    return result;
}

// The helper cannot make a table, so a system database from before the record keeps none until the installer adds it;
// its extensions are then taken back as they always were.
KivoStatus CKivoDBWrapper::saveHostEntries(int extId, const HostEntries& entries, bool replace) {
    if (!m_session)
        return kErrDBNoSession;
    if (LaunchTezuForSystemDB() && !hasHostEntryTable(*m_session)) {
        logWarning("CKivoDBWrapper::saveHostEntries: the system database keeps no record of host entries");
        return kSuccess;
    }
    const auto records = [&] {
        WriteRecords all;
        if (replace)
            all.push_back(CExtCfgEntry::deletion(extId));
        all.push_back(CExtCfgEntry::insertion(extId, kNoFile, ""));
        for (const auto& [file, ofFile] : entries)
            for (const auto& entry : ofFile)
                all.push_back(CExtCfgEntry::insertion(extId, file, entry));
        return all;
    };
    return write("saveHostEntries", records, [&](sql::Session& session) {
        session.execute(sql::tables::kExtCfgEntry);
        if (replace)
            session.execute("DELETE FROM Tb_ExtCfgEntry WHERE ExtID=?", {extId});
        // A few rows at a time, since a large record would need several times its size in rows.
        constexpr char kInsert[] = "INSERT OR IGNORE INTO Tb_ExtCfgEntry(ExtID,HostFile,Entry) VALUES(?,?,?)";
        std::vector<sql::Values> rows{{extId, kNoFile, ""}};
        for (const auto& [file, ofFile] : entries) {
            for (const auto& entry : ofFile) {
                rows.push_back({extId, file, entry});
                if (rows.size() == kRowsAtOnce) {
                    session.executeForEach(kInsert, rows);
                    rows.clear();
                }
            }
        }
        session.executeForEach(kInsert, rows);
    });
}

Result<std::map<std::string, bool>> CKivoDBWrapper::getHostEntriesOfOthers(const std::string& file,
                                                                           ExtIdDbInfo self) const {
    Result<std::map<std::string, bool>> result;
    const auto enabled = CUtility::getExtensionStateString(ExtensionState::Enabled);
    result.status = sql::readBoth(*this, "getHostEntriesOfOthers", [&](const sql::Database& db) {
        if (!hasHostEntryTable(db.session))
            return;
        const int ownId = db.isSystem == self.isSystem ? self.extID : -1;
        for (const auto& [entry, isEnabled] : db.session.selectRows<std::string, int>(
                 "SELECT Entry,EXISTS(SELECT 1 FROM Tb_ExtProductMap WHERE Tb_ExtProductMap.ExtID=Tb_ExtCfgEntry.ExtID "
                 "AND State=?) FROM Tb_ExtCfgEntry WHERE HostFile=? AND ExtID<>?",
                 {enabled, file, ownId}))
            result.value[entry] = result.value[entry] || isEnabled != 0;
    });
    return result;
}

}  // namespace CORVANE_KIVO
