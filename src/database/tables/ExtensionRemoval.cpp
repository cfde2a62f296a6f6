#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <set>

#include <Poco/Exception.h>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/Enumerations.h"
#include "foundation/Log.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr std::array kTablesOfAnExtension{
    "Tb_ExtBasicInfo", "Tb_ExtProductMap",   "Tb_ExtStatus",         "Tb_ExtL10nInfo",   "Tb_ExtProductInfo",
    "Tb_ExtFileInfo",  "Tb_CustomTokenInfo", "Tb_ExtDependencyInfo", "Tb_ExtDependency", "Tb_ExtFileMap"};

WriteRecords recordsOfRemoval(sql::Session* session, int extId) {
    if (!namesOneRow(extId))
        return {};
    WriteRecords records{CExtBasicInfo::deletion(extId),
                         CExtProductMap::deletion(extId, kAnyId),
                         CExtStatus::deletion(extId, CExtStatus::kAnyUser),
                         CExtL10nInfo::deletion(extId),
                         CExtProductInfo::deletion(extId),
                         CExtFileInfo::deletion(extId),
                         CCustomToken::deletion(extId),
                         CExtDependency::deletion(extId),
                         CExtDependencyInfo::deletion(extId),
                         CExtFileMap::deletion(extId, kAnyId)};
    if (session && CKivoDBWrapper::hasHostEntryTable(*session))
        records.push_back(CExtCfgEntry::deletion(extId));
    return records;
}

void deleteRows(sql::Session& session, int extId) {
    for (const char* table : kTablesOfAnExtension)
        session.execute(std::string("DELETE FROM ") + table + " WHERE ExtID=?", {extId});
    if (CKivoDBWrapper::hasHostEntryTable(session))
        session.execute("DELETE FROM Tb_ExtCfgEntry WHERE ExtID=?", {extId});
}

void logRemoval(int extId) {
    logDebug("CKivoDBWrapper::removeExtension, ExtID: %d", extId);
}

// The files that none but these extensions map.
std::set<int> filesOfOnly(sql::Session& session, const std::set<int>& extIds) {
    std::set<int> own;
    std::set<int> others;
    for (const auto& [extId, fileId] : session.selectRows<int, int>("SELECT ExtID,FileID FROM Tb_ExtFileMap"))
        (extIds.contains(extId) ? own : others).insert(fileId);
    std::erase_if(own, [&](int fileId) { return others.contains(fileId); });
    return own;
}

}  // namespace

KivoStatus CKivoDBWrapper::removeExtension(int extId) {
    logRemoval(extId);
    return write(
        "removeExtension", [&] { return recordsOfRemoval(m_session, extId); },
        [&](sql::Session& session) { deleteRows(session, extId); });
}

KivoStatus CKivoDBWrapper::removeExtensionFromDatabaseAt(const std::string& path, ExtensionType type,
                                                         const std::string& pavoId) {
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing)))
        return kSuccess;
    std::unique_ptr<sql::Session> session;
    if (const auto status = openUserDatabaseAt(path, session); status < 0)
        return logAndReturn(status, "CKivoDBWrapper::removeExtensionFromDatabaseAt: %s cannot be opened, status = %d!",
                            path.c_str(), status);
    try {
        return session->transact([&] {
            const auto ids = session->selectColumn<int>(
                "SELECT ExtID FROM Tb_ExtBasicInfo WHERE ExtType=? AND ((ExtIDInFile<>'' AND ExtIDInFile=?) OR "
                "(ExtIDInFile='' AND ExtName=?))",
                {CUtility::getExtensionTypeString(type), pavoId, pavoId});
            const std::set<int> extIds(ids.begin(), ids.end());
            session->executeForEach("DELETE FROM Tb_FilePath WHERE FileID=?",
                                    sql::oneEach(filesOfOnly(*session, extIds)));
            for (const int extId : extIds) {
                logRemoval(extId);
                deleteRows(*session, extId);
            }
            return kSuccess;
        });
    } catch (const Poco::Exception& exception) {
        return logAndReturn(kErrDBException, "CKivoDBWrapper::removeExtensionFromDatabaseAt: %s, Poco::Exception %s",
                            path.c_str(), exception.displayText().c_str());
    }
}

Result<CKivoDBWrapper::HeldByRecords> CKivoDBWrapper::readExtensionAt(const std::string& path, ExtensionType type,
                                                                      const std::string& pavoId) {
    Result<HeldByRecords> result;
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing)))
        return result;
    std::unique_ptr<sql::Session> session;
    if (const auto status = openUserDatabaseAt(path, session); status < 0)
        return {logAndReturn(status, "CKivoDBWrapper::readExtensionAt: %s cannot be opened, status = %d!", path.c_str(),
                             status)};
    auto& held = result.value;
    try {
        const bool hasEntries = hasHostEntryTable(*session);
        for (const int extId : session->selectColumn<int>(
                 "SELECT ExtID FROM Tb_ExtBasicInfo WHERE ExtType=? AND ((ExtIDInFile<>'' AND ExtIDInFile=?) OR "
                 "(ExtIDInFile='' AND ExtName=?))",
                 {CUtility::getExtensionTypeString(type), pavoId, pavoId})) {
            for (auto& package : session->selectColumn<std::string>(
                     "SELECT FilePath FROM Tb_ExtBasicInfo WHERE ExtID=? AND FilePath<>''", {extId}))
                held.keptPackages.push_back(std::move(package));
            if (hasEntries) {
                for (auto& [file, entry] : session->selectRows<std::string, std::string>(
                         "SELECT HostFile,Entry FROM Tb_ExtCfgEntry WHERE ExtID=? AND HostFile<>''", {extId}))
                    held.hostEntries[file].insert(std::move(entry));
            }
            for (auto& [source, folder] : session->selectRows<std::string, std::string>(
                     "SELECT FileSrc,FilePath FROM Tb_FilePath WHERE IsFolder=1 AND FileID IN (SELECT FileID FROM "
                     "Tb_ExtFileMap WHERE ExtID=?)",
                     {extId}))
                held.folders.push_back(
                    {.m_source = std::move(source), .m_destination = std::move(folder), .m_isFolder = true});
        }
    } catch (const Poco::Exception& exception) {
        return {logAndReturn(kErrDBException, "CKivoDBWrapper::readExtensionAt: %s, Poco::Exception %s", path.c_str(),
                             exception.displayText().c_str())};
    }
    return result;
}

KivoStatus CKivoDBWrapper::removeExtensionForCurUser(int extId) {
    const int userId = getCurrentUserId();
    const auto records = [&] {
        return namesOneRow(extId) ? WriteRecords{CExtStatus::deletion(extId, userId)} : WriteRecords{};
    };
    return write("removeExtensionBasicInfo", records, [&](sql::Session& session) {
        session.execute("DELETE FROM Tb_ExtStatus WHERE ExtID=? and UserID=?", {extId, userId});
    });
}

KivoStatus CKivoDBWrapper::removeExtensionProductMapping(int productId, int extId) {
    if (!namesOneRow(productId) || !namesOneRow(extId))
        return m_session ? kSuccess : kErrDBNoSession;
    return write("removeExtensionProductMapping", {CExtProductMap::deletion(extId, productId)},
                 [&](sql::Session& session) {
                     session.execute("DELETE FROM Tb_ExtProductMap WHERE ProdID=? and ExtID=?", {productId, extId});
                 });
}

KivoStatus CKivoDBWrapper::removeExtensionsForProduct(int productId) {
    const auto records = [&] {
        return namesOneRow(productId) ? WriteRecords{CExtProductMap::deletion(kAnyId, productId)} : WriteRecords{};
    };
    return write("removeExtensionsForProduct", records, [&](sql::Session& session) {
        session.execute("DELETE FROM Tb_ExtProductMap WHERE ProdID=?", {productId});
    });
}

KivoStatus CKivoDBWrapper::deleteExtDependency(int extId) {
    const auto records = [&] {
        return namesOneRow(extId) ? WriteRecords{CExtDependency::deletion(extId)} : WriteRecords{};
    };
    return write("deleteExtDependency", records, [&](sql::Session& session) {
        session.execute("DELETE FROM Tb_ExtDependency WHERE ExtID=?", {extId});
    });
}

KivoStatus CKivoDBWrapper::removeProductExtension(int productId, int userId, std::vector<std::string>& packagePaths) {
    const auto step = sql::Step("removeProductExtension").withWording(sql::kWriterWording);
    std::set<int> extIds;
    std::set<int> fileIds;
    const auto status = read(step, [&](sql::Session& session) {
        packagePaths.clear();
        for (const auto& [extId, path] : session.selectRows<int, std::string>(
                 std::string("SELECT ExtID,FilePath FROM ") + sql::clauses::kMappedExtensions +
                     " WHERE UserID=? AND ProdID=? AND SpecialType<>?",
                 {userId, productId, KivoExtensionSpecialType::Fenn})) {
            logRemoval(extId);
            extIds.insert(extId);
            packagePaths.push_back(path);
        }
        fileIds = filesOfOnly(session, extIds);
    });
    if (status < 0)
        return status;

    const auto records = [&] {
        WriteRecords all;
        for (const int fileId : fileIds)
            all.push_back(CFilePath::deletion(fileId));
        for (const int extId : extIds)
            std::ranges::move(recordsOfRemoval(m_session, extId), std::back_inserter(all));
        return all;
    };
    return write(step, records, [&](sql::Session& session) {
        session.executeForEach("DELETE FROM Tb_FilePath WHERE FileID=?", sql::oneEach(fileIds));
        for (const int extId : extIds)
            deleteRows(session, extId);
    });
}

}  // namespace CORVANE_KIVO
