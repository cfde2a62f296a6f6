#include <optional>
#include <unordered_map>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "foundation/text/StringUtil.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

using utils::CStringUtil::toLower;

// A path of the list with the id of its row.
struct PathRow {
    const CDestFileInfo* file;
    std::optional<int> fileId = {};
    bool isNew = false;
};

// One row for each distinct path, in the order of the list. The index of the table cannot serve a search that ignores
// case, so the table is read once for the whole list. A new path gets the id that the table would hand out.
std::vector<PathRow> findPathRows(sql::Session& session, const std::vector<CDestFileInfo>& files) {
    std::vector<PathRow> rows;
    std::unordered_map<std::string, size_t> positions;
    for (const auto& file : files) {
        if (positions.try_emplace(toLower(file.m_destination), rows.size()).second)
            rows.push_back({&file});
    }

    int lastId = 0;
    session.forEachRow("SELECT FileID,lower(FilePath) FROM Tb_FilePath ORDER BY FileID", {}, [&](const sql::Row& row) {
        std::string path;
        row.read(lastId, path);
        if (const auto listed = positions.extract(path))
            rows[listed.mapped()].fileId = lastId;
    });

    for (auto& row : rows) {
        row.isNew = !row.fileId;
        if (row.isNew)
            row.fileId = ++lastId;
        logTrace("CKivoDBWrapper::saveInstalledFiles: insert into tb_extFileMap path is: %s and fileid %d",
                 row.file->m_destination.c_str(), *row.fileId);
    }
    return rows;
}

WriteRecords recordsOfFiles(sql::Session& session, int extId, const std::vector<CDestFileInfo>& files) {
    WriteRecords records;
    if (session.count("SELECT count(*) FROM Tb_ExtFileMap WHERE ExtID=?", {extId}) > 0)
        records.push_back(CExtFileMap::deletion(extId, kAnyId));
    for (const auto& [file, fileId, isNew] : findPathRows(session, files)) {
        if (isNew)
            records.push_back(CFilePath::insertion(*file));
        records.push_back(CExtFileMap::insertion(extId, *fileId));
    }
    return records;
}

void storeFiles(sql::Session& session, int extId, const std::vector<CDestFileInfo>& files) {
    session.execute("DELETE FROM Tb_ExtFileMap WHERE ExtID=?", {extId});

    std::vector<sql::Values> paths;
    std::vector<sql::Values> mappings;
    for (const auto& [file, fileId, isNew] : findPathRows(session, files)) {
        if (isNew)
            paths.push_back({*fileId, file->m_source, file->m_destination, file->m_fileType, file->m_isFolder,
                             file->m_isShared, file->m_isSysFile, file->m_isResFile, file->m_isZentuSpecific,
                             file->m_addToTrustFile});
        mappings.push_back({extId, *fileId});
    }
    session.executeForEach("INSERT INTO Tb_FilePath(FileID,FileSrc,FilePath,FileType,IsFolder,IsShared,IsSysFile,"
                           "IsResFile,IsZentuSpecific,AddToTrustFile) VALUES(?,?,?,?,?,?,?,?,?,?)",
                           paths);
    session.executeForEach("INSERT INTO Tb_ExtFileMap VALUES(?,?)", mappings);
}

}  // namespace

KivoStatus CKivoDBWrapper::saveInstalledFiles(int extId, const std::vector<CDestFileInfo>& files) {
    logTrace("Save installed files for ext : %d", extId);
    if (!m_session)
        return kErrDBNoSession;
    return write(
        "saveInstalledFiles", [&] { return recordsOfFiles(*m_session, extId, files); },
        [&](sql::Session& session) { storeFiles(session, extId, files); });
}

KivoStatus CKivoDBWrapper::getInstalledFiles(int extId, bool longestFirst, std::vector<CDestFileInfo>& files) const {
    return read("getInstalledFiles", [&](sql::Session& session) {
        std::string query = "SELECT FileSrc,FilePath,FileType,IsFolder,IsShared,IsSysFile,IsResFile,IsZentuSpecific,"
                            "AddToTrustFile,Tb_FilePath.FileID FROM Tb_FilePath,Tb_ExtFileMap "
                            "WHERE Tb_FilePath.FileID=Tb_ExtFileMap.FileID AND ExtID=?";
        if (longestFirst)
            query += " ORDER BY length(FilePath) DESC";

        std::vector<CDestFileInfo> stored;
        session.forEachRow(query, {extId}, [&](const sql::Row& row) {
            auto& file = stored.emplace_back();
            row.read(file.m_source, file.m_destination, file.m_fileType, file.m_isFolder, file.m_isShared,
                     file.m_isSysFile, file.m_isResFile, file.m_isZentuSpecific, file.m_addToTrustFile, file.m_fileId);
        });
        files = std::move(stored);
    });
}

}  // namespace CORVANE_KIVO
