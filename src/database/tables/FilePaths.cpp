#include <unordered_set>

#include "database/BothDatabases.h"
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kDeletePath[] = "DELETE FROM Tb_FilePath WHERE FileID=?";

struct Mapping {
    int extId;
    int fileId;
};
using Mappings = std::vector<Mapping>;

// One pass over the table. Deleting by file id alone would make one for each file.
Mappings mappingsOf(sql::Session& session, const std::vector<int>& fileIds) {
    const std::unordered_set<int> wanted(fileIds.begin(), fileIds.end());
    Mappings mappings;
    session.forEachRow("SELECT ExtID,FileID FROM Tb_ExtFileMap", {}, [&](const sql::Row& row) {
        Mapping mapping{};
        row.read(mapping.extId, mapping.fileId);
        if (wanted.contains(mapping.fileId))
            mappings.push_back(mapping);
    });
    return mappings;
}

WriteRecords withDeletionsOf(const Mappings& mappings) {
    WriteRecords records;
    for (const auto& [extId, fileId] : mappings)
        records.push_back(CExtFileMap::deletion(extId, fileId));
    return records;
}

void deleteMappings(sql::Session& session, const Mappings& mappings) {
    std::vector<sql::Values> rows;
    for (const auto& [extId, fileId] : mappings)
        rows.push_back({extId, fileId});
    session.executeForEach("DELETE FROM Tb_ExtFileMap WHERE ExtID=? and FileID=?", rows);
}

KivoStatus countRows(sql::Session& session, const std::string& table, int extId, std::uint64_t& count) {
    session.selectOne("SELECT COUNT(*) FROM " + table + " WHERE ExtID=?", {extId}, count);
    return count > 0 ? kSuccess : kErrDBNotFound;
}

// An extension with several paths is known by the one of its smallest id, for reads and renames alike: SQLite takes
// the other columns from the row of the MIN().
std::string firstPathOf(const std::string& columns) {
    return "SELECT COUNT(*),MIN(FileID)," + columns +
           " FROM Tb_ExtFileMap JOIN Tb_FilePath USING (FileID) WHERE ExtID=?";
}

}  // namespace

bool CKivoDBWrapper::doesFileMapExistForOtherExtensions(int fileId, int extId) const {
    return sql::ask(
        "doesFileMapExistForOtherExtensions, SQLiteException : ", m_session, true, [&](sql::Session& session) {
            return session.count("select count(*) from Tb_ExtFileMap where FileID=? AND ExtID<>?", {fileId, extId}) > 0;
        });
}

KivoStatus CKivoDBWrapper::getEnabledExtIdListbyFileId(int fileId, std::vector<int>& extIds) const {
    return read("getEnabledExtIdListbyFileId", [&](sql::Session& session) {
        extIds.clear();
        extIds =
            session.selectColumn<int>("SELECT DISTINCT ExtID FROM Tb_ExtProductMap JOIN Tb_ExtFileMap USING (ExtID) "
                                      "WHERE FileID=? AND State='Enabled'",
                                      {fileId});
    });
}

KivoStatus CKivoDBWrapper::getSharedFiles(int extId, SharedFiles& shared) const {
    return read("getSharedFiles", [&](sql::Session& session) {
        shared = {};
        for (const auto& [fileId, isEnabled] : session.selectRows<int, bool>(
                 "SELECT FileID,ExtID IN (SELECT ExtID FROM Tb_ExtProductMap WHERE State='Enabled') FROM Tb_ExtFileMap "
                 "WHERE ExtID<>? AND FileID IN (SELECT FileID FROM Tb_ExtFileMap WHERE ExtID=?)",
                 {extId, extId})) {
            shared.mapped.insert(fileId);
            if (isEnabled)
                shared.enabled.insert(fileId);
        }
    });
}

KivoStatus CKivoDBWrapper::removeInstalledFileFromFileMapTbl(int extId, int fileId) {
    return removeInstalledFilesFromFileMapTbl(extId, {fileId});
}

KivoStatus CKivoDBWrapper::removeInstalledFilesFromFileMapTbl(int extId, const std::vector<int>& fileIds) {
    Mappings mappings;
    for (const int fileId : fileIds) {
        if (namesOneRow(extId) && namesOneRow(fileId))
            mappings.push_back({extId, fileId});
    }
    const auto records = [&] {
        logTrace(":CKivoDBWrapper::removeInstalledFileFromFileMapTbl, run with elevated rights");
        return withDeletionsOf(mappings);
    };
    return write("removeInstalledFileFromFileMapTbl", records,
                 [&](sql::Session& session) { deleteMappings(session, mappings); });
}

KivoStatus CKivoDBWrapper::removeFilePath(int fileId) {
    const auto records = [&] {
        if (!namesOneRow(fileId))
            return WriteRecords{};
        return WriteRecords{CFilePath::deletion(fileId), CExtFileMap::deletion(kAnyId, fileId)};
    };
    return write("removeFilePath", records, [&](sql::Session& session) {
        session.execute(kDeletePath, {fileId});
        session.execute("DELETE FROM Tb_ExtFileMap WHERE FileID=?", {fileId});
    });
}

KivoStatus CKivoDBWrapper::removeFilePaths(const std::vector<int>& fileIds) {
    if (!m_session)
        return kErrDBNoSession;
    // Handed over one by one, as a removal may take many thousands; the table is read before the first goes.
    const auto records = [&](const RecordSink& add) {
        const auto mappings = mappingsOf(*m_session, fileIds);
        for (const int fileId : fileIds) {
            if (namesOneRow(fileId))
                add(CFilePath::deletion(fileId));
        }
        for (const auto& [extId, fileId] : mappings)
            add(CExtFileMap::deletion(extId, fileId));
    };
    // One statement for each table, however many the rows: SQLite reads the ids from one bound array.
    std::string idArray = "[";
    for (const int fileId : fileIds)
        idArray.append(idArray.size() > 1 ? "," : "").append(std::to_string(fileId));
    idArray.push_back(']');
    return write("removeFilePath", records, [&](sql::Session& session) {
        session.execute("DELETE FROM Tb_FilePath WHERE FileID IN (SELECT value FROM json_each(?))", {idArray});
        session.execute("DELETE FROM Tb_ExtFileMap WHERE FileID IN (SELECT value FROM json_each(?))", {idArray});
    });
}

bool CKivoDBWrapper::doesFileExistInFilePathTbl(const std::string& path) const {
    return sql::ask("doesFileExistInFilePathTbl, SQLiteException :", m_session, false, [&](sql::Session& session) {
        return session.count("select count(*) from Tb_FilePath where lower(FilePath) = lower(?)", {path}) > 0;
    });
}

KivoStatus CKivoDBWrapper::getInstalledFilesCount(int extId, int& count) const {
    return read("getInstalledFilesCount", [&](sql::Session& session) {
        count = session.count(
            "SELECT count(*) FROM Tb_FilePath JOIN Tb_ExtFileMap USING (FileID) WHERE ExtID=? AND IsFolder=0", {extId});
    });
}

KivoStatus CKivoDBWrapper::getAllCreatedFolders(std::vector<std::string>& folders) const {
    return sql::readBoth(*this, "getAllCreatedFolders", [&](const sql::Database& db) {
        if (db.isSystem)
            folders.clear();
        db.session.forEachRow("SELECT FilePath FROM Tb_FilePath WHERE IsFolder=1", {},
                              [&](const sql::Row& row) { row.read(folders.emplace_back()); });
    });
}

KivoStatus CKivoDBWrapper::getFilePathByExtId(int extId, std::string& path) const {
    return read("getFilePathByExtId", [&](sql::Session& session) {
        int fileId = 0;
        return sql::selectCounted(session, firstPathOf("FilePath"), {extId}, fileId, path);
    });
}

KivoStatus CKivoDBWrapper::setFilePathByExtId(const std::string& newPath, int extId) {
    CDestFileInfo file;
    const auto found = read("setFilePathByExtId", [&](sql::Session& session) {
        return sql::selectCounted(session,
                                  firstPathOf("FileSrc,FileType,IsFolder,IsShared,IsSysFile,IsResFile,IsZentuSpecific,"
                                              "AddToTrustFile"),
                                  {extId}, file.m_fileId, file.m_source, file.m_fileType, file.m_isFolder,
                                  file.m_isShared, file.m_isSysFile, file.m_isResFile, file.m_isZentuSpecific,
                                  file.m_addToTrustFile);
    });
    if (found != kSuccess)
        return found;
    file.m_destination = newPath;
    // The helper has no record that changes one column of a path row: the row is written anew under its id.
    return write("setFilePathByExtId", {CFilePath::deletion(file.m_fileId), CFilePath::insertion(file, file.m_fileId)},
                 [&](sql::Session& session) {
                     session.execute("UPDATE Tb_FilePath SET FilePath=? WHERE FileID=?", {newPath, file.m_fileId});
                 });
}

KivoStatus CKivoDBWrapper::getFileInfoCountByExtId(std::uint64_t& count, int extId) const {
    return read("getFileInfoCountByExtId",
                [&](sql::Session& session) { return countRows(session, "Tb_ExtFileInfo", extId, count); });
}

KivoStatus CKivoDBWrapper::getFilePathCountByExtId(std::uint64_t& count, int extId) const {
    return read("getFilePathCountByExtId",
                [&](sql::Session& session) { return countRows(session, "Tb_ExtFileMap", extId, count); });
}

}  // namespace CORVANE_KIVO
