/*
 * Stores and reads the list of files that belong to an extension. Paths live once in Tb_FilePath
 * and are shared through Tb_ExtFileMap, so saving first has findPathRows() match the list against
 * the stored paths and choose ids for the new ones. The outcome is then expressed either as
 * records by recordsOfFiles() or as statements by storeFiles(), and both must describe the same
 * change. Saving replaces the extension's former mappings, while rows of Tb_FilePath are only
 * added.
 */
#include <functional>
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
    // Points into the caller's list, which must outlive the row and must not be resized meanwhile.
    const CDestFileInfo* file;
    // Empty until the path is met in the table or, failing that, given a new id; findPathRows()
    // returns no row without one.
    std::optional<int> fileId = {};
    bool isNew = false;
};

// One row for each distinct path, in the order of the list. The index of the table cannot serve a search that ignores
// case, so the table is read once for the whole list, which is found by the hashes of its paths in lower case rather
// than by copies of them. A new path gets the id that the table would hand out.
std::vector<PathRow> findPathRows(sql::Session& session, const std::vector<CDestFileInfo>& files) {
    const std::hash<std::string> hashOf;
    std::vector<PathRow> rows;
    // Maps a hash to an index in `rows` and not to a pointer, because `rows` may reallocate while
    // it grows.
    std::unordered_multimap<size_t, size_t> positions;
    const auto find = [&](const std::string& lowered) -> PathRow* {
        const auto [first, last] = positions.equal_range(hashOf(lowered));
        for (auto position = first; position != last; ++position) {
            // Equal hashes do not prove equal paths, so the lowered texts are compared as well;
            // otherwise a collision would merge two files.
            if (toLower(rows[position->second].file->m_destination) == lowered)
                return &rows[position->second];
        }
        return nullptr;
    };
    for (const auto& file : files) {
        // Of paths that differ only in case the first in the list wins, and the later ones are
        // dropped along with their source and flags.
        if (auto lowered = toLower(file.m_destination); !find(lowered)) {
            positions.emplace(hashOf(lowered), rows.size());
            rows.push_back({&file});
        }
    }

    int lastId = 0;
    // The order by FileID matters twice: lastId ends as the highest id in use, and where stored
    // paths differ only in case the lowest id is kept.
    session.forEachRow("SELECT FileID,lower(FilePath) FROM Tb_FilePath ORDER BY FileID", {}, [&](const sql::Row& row) {
        std::string path;
        row.read(lastId, path);
        if (auto* listed = find(path); listed && !listed->fileId)
            listed->fileId = lastId;
    });

    for (auto& row : rows) {
        // Must be decided before the id is filled in, since the missing id is what marks a new
        // path. With 7 as the highest stored id, two new paths get 8 and 9; an empty table starts
        // at 1.
        row.isNew = !row.fileId;
        if (row.isNew)
            row.fileId = ++lastId;
        logTrace("CKivoDBWrapper::saveInstalledFiles: insert into tb_extFileMap path is: %s and fileid %d",
                 row.file->m_destination.c_str(), *row.fileId);
    }
    return rows;
}

void recordsOfFiles(sql::Session& session, int extId, const std::vector<CDestFileInfo>& files, const RecordSink& add) {
    // The deletion record is added only when there are mappings to delete, and it comes ahead of
    // the insertions so that it cannot remove them.
    if (session.count("SELECT count(*) FROM Tb_ExtFileMap WHERE ExtID=?", {extId}) > 0)
        add(CExtFileMap::deletion(extId, kAnyId));
    for (const auto& [file, fileId, isNew] : findPathRows(session, files)) {
        // The path goes in before the mapping that refers to its id.
        if (isNew)
            add(CFilePath::insertion(*file));
        add(CExtFileMap::insertion(extId, *fileId));
    }
}

// The values of a few rows at a time, so that those of a large install are never held all at once.
constexpr size_t kRowsAtOnce = 1024;

// Inserts up to `count` rows in batches; rowAt() may return no value to skip an index. With 2500
// rows and none skipped, the batches hold 1024, 1024 and 452.
void insertEach(sql::Session& session, const std::string& statement, size_t count,
                const std::function<std::optional<sql::Values>(size_t)>& rowAt) {
    std::vector<sql::Values> rows;
    for (size_t index = 0; index < count; ++index) {
        if (auto row = rowAt(index))
            rows.push_back(std::move(*row));
        // Tested even if the present index was skipped, as otherwise a skipped last row would
        // leave the pending ones unwritten.
        if (rows.size() == kRowsAtOnce || (index + 1 == count && !rows.empty())) {
            session.executeForEach(statement, rows);
            rows.clear();
        }
    }
}

// An empty list leaves the extension without files, because the old mappings are deleted first and
// nothing follows.
void storeFiles(sql::Session& session, int extId, const std::vector<CDestFileInfo>& files) {
    session.execute("DELETE FROM Tb_ExtFileMap WHERE ExtID=?", {extId});

    const auto rows = findPathRows(session, files);
    insertEach(session,
               "INSERT INTO Tb_FilePath(FileID,FileSrc,FilePath,FileType,IsFolder,IsShared,IsSysFile,IsResFile,"
               "IsZentuSpecific,AddToTrustFile) VALUES(?,?,?,?,?,?,?,?,?,?)",
               rows.size(), [&](size_t index) -> std::optional<sql::Values> {
                   const auto& [file, fileId, isNew] = rows[index];
                   // A known path keeps its stored row unchanged, including source, type and
                   // flags; only the mapping is written for it.
                   if (!isNew)
                       return std::nullopt;
                   return sql::Values{*fileId,
                                      file->m_source,
                                      file->m_destination,
                                      file->m_fileType,
                                      file->m_isFolder,
                                      file->m_isShared,
                                      file->m_isSysFile,
                                      file->m_isResFile,
                                      file->m_isZentuSpecific,
                                      file->m_addToTrustFile};
               });
    // No columns are named, so the values have to follow the column order of the table: extension,
    // then file.
    insertEach(session, "INSERT INTO Tb_ExtFileMap VALUES(?,?)", rows.size(), [&](size_t index) {
        return std::optional(sql::Values{extId, *rows[index].fileId});
    });
}

}  // namespace

KivoStatus CKivoDBWrapper::saveInstalledFiles(int extId, const std::vector<CDestFileInfo>& files) {
    logTrace("Save installed files for ext : %d", extId);
    // Checked here because the first lambda dereferences m_session itself instead of being handed
    // a session.
    if (!m_session)
        return kErrDBNoSession;
    return write(
        "saveInstalledFiles", [&](const RecordSink& add) { recordsOfFiles(*m_session, extId, files, add); },
        [&](sql::Session& session) { storeFiles(session, extId, files); });
}

// Replaces `files`, and does so only after all rows are read, so an interrupted read does not
// leave half a list.
KivoStatus CKivoDBWrapper::getInstalledFiles(int extId, bool longestFirst, std::vector<CDestFileInfo>& files) const {
    return read("getInstalledFiles", [&](sql::Session& session) {
        std::string query = "SELECT FileSrc,FilePath,FileType,IsFolder,IsShared,IsSysFile,IsResFile,IsZentuSpecific,"
                            "AddToTrustFile,Tb_FilePath.FileID FROM Tb_FilePath,Tb_ExtFileMap "
                            "WHERE Tb_FilePath.FileID=Tb_ExtFileMap.FileID AND ExtID=?";
        // A file's path is longer than that of the folder holding it, so contents come before
        // their folder: "/a/b/c" with 6 characters precedes "/a/b" with 4.
        if (longestFirst)
            query += " ORDER BY length(FilePath) DESC";

        std::vector<CDestFileInfo> stored;
        session.forEachRow(query, {extId}, [&](const sql::Row& row) {
            auto& file = stored.emplace_back();
            // The fields follow the column order of the query; change both together.
            row.read(file.m_source, file.m_destination, file.m_fileType, file.m_isFolder, file.m_isShared,
                     file.m_isSysFile, file.m_isResFile, file.m_isZentuSpecific, file.m_addToTrustFile, file.m_fileId);
        });
        files = std::move(stored);
    });
}

}  // namespace CORVANE_KIVO
