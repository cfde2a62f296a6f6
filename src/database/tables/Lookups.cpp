// Finds an extension's record by what a caller knows of it.
#include <algorithm>

#include "database/BothDatabases.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/Log.h"
#include "foundation/text/Texts.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::clauses;

// The ids in those `rows` of the user that meet the condition, which binds the values.
std::vector<int> selectIds(sql::Session& session, int userId, const char* rows, const char* condition,
                           sql::Values values) {
    // The user id is bound last because kOfUser comes at the end of the statement. As that text
    // follows the condition directly, a condition containing OR needs parentheses of its own.
    values.emplace_back(userId);
    return session.selectColumn<int>(std::string("SELECT ExtID FROM ") + rows + " WHERE " + condition + kOfUser,
                                     values);
}

// Turns an empty list into no value, so that callers need not touch front() of an empty vector.
std::optional<int> firstOf(const std::vector<int>& extIds) {
    return extIds.empty() ? std::nullopt : std::optional(extIds.front());
}

// Whether every mapping of the extension waits for its host to let it go, as an updated plug-in's old version does.
bool isRetiring(sql::Session& session, int extId) {
    // The first half rules out an extension without mappings, which is thus not retiring. With two
    // mappings of which one is Uninstalling, 2 = 1 fails; with both, 2 = 2 holds and the query
    // gives 1.
    return session.count("SELECT COUNT(*) > 0 AND COUNT(*) = SUM(State=?) FROM Tb_ExtProductMap WHERE ExtID=?",
                         {CUtility::getExtensionStateString(ExtensionState::Uninstalling), extId}) > 0;
}

// A retiring record is answered only when there is no other.
std::optional<int> findByName(sql::Session& session, int userId, const std::string& name) {
    // The ids are tested in the order of the query and testing stops at the first that is not
    // retiring. For 4 retiring and 9 live the answer is 9; for 4 alone it is 4.
    const auto extIds = selectIds(session, userId, kExtensions, "ExtName=?", {name});
    const auto live = std::ranges::find_if(extIds, [&](int extId) { return !isRetiring(session, extId); });
    return live == extIds.end() ? firstOf(extIds) : std::optional(*live);
}

// Takes the first match without looking at the state, so a mapping that is Uninstalling can be the
// answer here.
std::optional<int> findForProduct(sql::Session& session, int userId, const std::string& pavoId, int prodId) {
    return firstOf(selectIds(session, userId, kMappedExtensions, "ExtIDInFile=? AND ProdID=?", {pavoId, prodId}));
}

// Writes 0 for a failed search, so extId never keeps a stale id from the caller.
KivoStatus yieldId(std::optional<int> found, int& extId) {
    extId = found.value_or(0);
    return found ? kSuccess : kErrDBNotFound;
}

}  // namespace

// Searches with the user id that belongs to each database, which need not be the same number in
// both.
KivoStatus CKivoDBWrapper::getExtensionHandle(const std::string& name, ExtIdDbInfo& handle) const {
    logTrace("CKivoDBWrapper::getExtensionHandle, of %s", name.c_str());
    return sql::findHandle(*this, "getExtensionHandle", handle,
                           [&](const sql::Database& db) { return findByName(db.session, db.userId, name); });
}

// Uses the caller's userId in place of the database's own, whichever database is being searched.
KivoStatus CKivoDBWrapper::getExtensionHandleByUserID(int userId, const std::string& name, ExtIdDbInfo& handle) const {
    return sql::findHandle(*this, "getExtensionHandle", handle,
                           [&](const sql::Database& db) { return findByName(db.session, userId, name); });
}

KivoStatus CKivoDBWrapper::getExtensionHandleByPavoIdAndVersion(const std::string& pavoId, const std::string& version,
                                                                ExtIdDbInfo& handle) const {
    return sql::findHandle(*this, "getProdIdsAndFilePathForExtension", handle, [&](const sql::Database& db) {
        // Clears an id the caller may have left in the handle and notes which database is being
        // searched.
        handle = {db.isSystem, 0};
        return firstOf(
            selectIds(db.session, db.userId, kExtensions, "ExtIDInFile=? AND ExtVersion=?", {pavoId, version}));
    });
}

KivoStatus CKivoDBWrapper::getExtensionIdbyExtIdAndSpecifier(const std::string& specifier, const std::string& pavoId,
                                                             ExtIdDbInfo& handle) const {
    if (!m_session)
        return kErrDBNoSession;
    // Lives outside the lambda because the product is looked up in the system database but needed
    // in both. It relies on the system database being searched first; until then the id is 0.
    int prodId = 0;
    return sql::findHandle(*this, "getExtensionIdbyExtIdAndSpecifier", handle, [&](const sql::Database& db) {
        if (db.isSystem)
            prodId = sql::findProductId(db.session, specifier);
        else
            handle = {false, 0};
        // Runs for either database, with the product id found in the system one.
        return findForProduct(db.session, db.userId, pavoId, prodId);
    });
}

// The id is matched against ExtIDInFile, or against ExtName for records where that column is
// empty. Retiring records are not passed over as findByName() does.
KivoStatus CKivoDBWrapper::getExtensionHandleByPavoId(const std::string& pavoId, ExtIdDbInfo& handle) const {
    handle.extID = kEmptyHandle.extID;
    return sql::findHandle(*this, "getExtensionHandleByPavoId", handle, [&](const sql::Database& db) {
        const auto extIds =
            selectIds(db.session, db.userId, kExtensions,
                      "((ExtIDInFile<>'' AND ExtIDInFile=?) OR (ExtIDInFile='' AND ExtName=?))", {pavoId, pavoId});
        // Set only once the query has returned. Up to then extID holds the value of kEmptyHandle,
        // so the two values tell a search that ran from one that did not get that far.
        handle.extID = 0;
        return firstOf(extIds);
    });
}

// State belongs to a mapping and not to the extension, so one mapping in the wanted state is
// enough, whatever the others say.
KivoStatus CKivoDBWrapper::getExtensionHandleByPavoIdAndState(const std::string& pavoId, ExtensionState state,
                                                              ExtIdDbInfo& handle) const {
    handle.extID = kEmptyHandle.extID;
    return sql::findHandle(*this, "getExtensionHandleByPavoIdAndState", handle, [&](const sql::Database& db) {
        const auto extIds = selectIds(db.session, db.userId, kMappedExtensions, "ExtIDInFile=? AND State=?",
                                      {pavoId, CUtility::getExtensionStateString(state)});
        // Takes the last match, where the other lookups take the first; an extension with several
        // matching mappings may be listed more than once, which does no harm here.
        return extIds.empty() ? std::nullopt : std::optional(extIds.back());
    });
}

// This overload searches a single database and returns a bare id, so the caller has to know which
// database it refers to. Without a match extId becomes 0 and the status kErrDBNotFound.
KivoStatus CKivoDBWrapper::getExtensionHandle(const std::string& name, int& extId) const {
    return read("getExtensionHandle",
                [&](sql::Session& session) { return yieldId(findByName(session, getCurrentUserId(), name), extId); });
}

// The product id is taken as given and not checked against the product table.
KivoStatus CKivoDBWrapper::getExtensionHandleByPavoIdAndProductId(const std::string& pavoId, int prodId,
                                                                  int& extId) const {
    return read("getExtensionHandleByPavoIdAndProductId", [&](sql::Session& session) {
        return yieldId(findForProduct(session, getCurrentUserId(), pavoId, prodId), extId);
    });
}

KivoStatus CKivoDBWrapper::getExtensionIdbyPavoIdAndProductSpecifier(const std::string& specifier,
                                                                     const std::string& pavoId, int& extId) const {
    // Needed on top of the check for the session being read, because the lambda dereferences the
    // system session directly.
    if (!m_systemSession)
        return kErrDBNoSession;
    return read("getExtensionIdbyPavoIdAndProductSpecifier", [&](sql::Session& session) {
        // Two databases take part: the specifier is resolved in the system one, then the extension
        // is sought in the one that read() supplies.
        const int prodId = sql::findProductId(*m_systemSession, specifier);
        return yieldId(findForProduct(session, getCurrentUserId(), pavoId, prodId), extId);
    });
}

}  // namespace CORVANE_KIVO
