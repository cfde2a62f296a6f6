// Reads the states of the mappings between extensions and products.
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::clauses;

// Each mapping of one extension, once for each of its status rows.
constexpr char kOfExtension[] = "Tb_ExtProductMap JOIN Tb_ExtStatus USING (ExtID) WHERE ExtID=?";

// The state of one of the mappings that `rows`, a FROM clause, selects. Without any the state is left alone.
KivoStatus readState(sql::Session& session, const std::string& rows, const sql::Values& values, ExtensionState& state) {
    std::string text;
    if (!session.selectOne("SELECT State FROM " + rows + " LIMIT 1", values, text))
        return kErrDBNotFound;
    state = CUtility::getExtensionState(text);
    return kSuccess;
}

KivoStatus unknownIfNotFound(KivoStatus status, ExtensionState& state) {
    if (status == kErrDBNotFound)
        state = ExtensionState::Unknown;
    return status;
}

KivoStatus readListedState(sql::Session& session, int prodId, int extId, const char* userClause, int userId,
                           ExtensionState& state) {
    return readState(session, std::string(kOfExtension) + " AND ProdID=?" + userClause + kInListedState,
                     {extId, prodId, userId}, state);
}

}  // namespace

KivoStatus CKivoDBWrapper::getExtensionStateByIdAndUserId(int extId, int userId, ExtensionState& state) const {
    return read("getExtensionStateById", [&](sql::Session& session) {
        return readState(session, std::string(kOfExtension) + kOfUser, {extId, userId}, state);
    });
}

KivoStatus CKivoDBWrapper::getExtensionStateById(int extId, bool& isEnabled) const {
    auto state = ExtensionState::Unknown;
    const auto status = getExtensionStateById(extId, state);
    if (status >= 0)
        isEnabled = state == ExtensionState::Enabled;
    return status;
}

KivoStatus CKivoDBWrapper::getExtensionStateById(int extId, ExtensionState& state) const {
    return unknownIfNotFound(getExtensionStateByIdAndUserId(extId, getCurrentUserId(), state), state);
}

KivoStatus CKivoDBWrapper::getUninstallingStateCountByExtDBId(int extId, unsigned long& count) const {
    count = 0;
    return read("getUninstallingStateCountByExtDBId", [&](sql::Session& session) {
        session.selectOne(std::string("SELECT COUNT(*) FROM ") + kOfExtension + " AND State=?" + kOfUser,
                          {extId, CUtility::getExtensionStateString(ExtensionState::Uninstalling), getCurrentUserId()},
                          count);
        return count > 0 ? kSuccess : kErrDBNotFound;
    });
}

Result<ExtensionState> CKivoDBWrapper::getExtState(int extId) const {
    if (!m_session)
        return {logAndReturn(kErrDBNoSession, "m_userSession is null, therefore return")};
    Result<ExtensionState> result;
    result.status = read("getExtState", [&](sql::Session& session) {
        return readState(session, "Tb_ExtProductMap WHERE ExtID=?", {extId}, result.value);
    });
    return result;
}

KivoStatus CKivoDBWrapper::getExtProductState(int extId, int prodId, ExtensionState& state) const {
    return read("getExtProductState", [&](sql::Session& session) {
        return unknownIfNotFound(
            readState(session, "Tb_ExtProductMap WHERE ExtID=? AND ProdID=?", {extId, prodId}, state), state);
    });
}

KivoStatus CKivoDBWrapper::isExtProductMapExists(int extId, int prodId) const {
    return read("isExtProductMapExists", [&](sql::Session& session) {
        const int count =
            session.count("SELECT COUNT(*) FROM Tb_ExtProductMap WHERE ExtID=? AND ProdID=?", {extId, prodId});
        return count > 0 ? kSuccess : kErrDBNotFound;
    });
}

KivoStatus CKivoDBWrapper::getExtensionStatebyProductId(int prodId, int extId, ExtensionState& state) const {
    return read("getExtensionStatebyProductId", [&](sql::Session& session) {
        return readListedState(session, prodId, extId, kOfUser, getCurrentUserId(), state);
    });
}

KivoStatus CKivoDBWrapper::getExtensionStateByProductIdForOtherUsers(int prodId, int extId,
                                                                     ExtensionState& state) const {
    return read("getExtensionStatebyProductId", [&](sql::Session& session) {
        return readListedState(session, prodId, extId, kOfOtherUsers, getCurrentUserId(), state);
    });
}

KivoStatus CKivoDBWrapper::getExtensionsOfCurrentUserByState(ExtensionState state,
                                                             std::vector<ExtIdDbInfo>& handles) const {
    return sql::run("getDisabledSignOutExtensionsOfCurrentUser", m_userSession.get(), [&](sql::Session& session) {
        for (const int extId : session.selectColumn<int>(
                 std::string("SELECT ExtID FROM ") + kMappedExtensions +
                     " WHERE State=? AND UserID=? AND ExtDestType=?",
                 {CUtility::getExtensionStateString(state), context().m_userDBUser.id, KivoExtensionDestType::User}))
            handles.push_back({false, extId});
    });
}

Result<int> CKivoDBWrapper::getCountOfMixedPavoInDisabledSignOut() const {
    if (!m_userSession)
        return {logAndReturn(kErrDBNoSession, "m_userSession is null, therefore return")};
    Result<int> result;
    result.status = sql::run("getCountOfMixedPavoInDisabledSignOut", m_userSession.get(), [&](sql::Session& session) {
        result.value = session.count(
            "SELECT COUNT(*) FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID) WHERE ExtDestType=? AND State=?",
            {KivoExtensionDestType::Mixed, CUtility::getExtensionStateString(ExtensionState::DisabledSignOut)});
    });
    return result;
}

}  // namespace CORVANE_KIVO
