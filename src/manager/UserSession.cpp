#include "manager/UserSession.h"

#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/text/Fields.h"
#include "manager/DatabaseSetUp.h"
#include "manager/ExtensionManager.h"
#include "manager/FolderLayout.h"
#include "manager/Sources.h"

namespace CORVANE_KIVO {
namespace {

// The identity that signed in last, also in an earlier process.
constexpr char kLastIdentityKey[] = "corvaneId";

bool hasUserChanged(const std::string& sigraGuid) {
    database().setExtensionDBSession(false);
    std::string last;
    database().getConfigValueByKey(kLastIdentityKey, last);
    return last != sigraGuid;
}

}  // namespace

KivoStatus UserSession::initUser(bool addIfMissing, bool useHomeDirectory) {
    logTrace("CExtensionManager::initUser");
    const auto name = FolderLayout::getUserName(useHomeDirectory);
    if (name.failed())
        return logAndReturn(name.status, "CExtensionManager::getUserName: failed to get token value for userName");
    if (name.value == "root") {
        logInfo("CExtensionManager::initUser: Fetched user is root no need to add to db");
        return kSuccess;
    }

    m_userName = name.value;
    for (const auto type : {DbType::User, DbType::System}) {
        if (!context().currentUser(type).isMissing)
            continue;
        logDebug("CExtensionManager::initUser, Add user with SIGRA GUID length %d to DB", sigraGuidLength());
        database().setExtensionDBSession(type == DbType::System);
        int userId = -1;
        if (const auto status = addUserInDBIfRequired(addIfMissing, type, userId); status < 0)
            return logFailure(status, "CExtensionManager::initUser: addUserInDBIfRequired failed, status = %d!");
    }
    return kSuccess;
}

KivoStatus UserSession::updateUser(const UserLoginInfo& info, bool& userChanged) {
    logTrace("CExtensionManager::updateUser");
    if (const auto& client = manager().networkManager())
        client->setSigraCredentials({std::string(textOfField(info.accessToken)),
                                     std::string(textOfField(info.proxyUserName)), info.proxyPassword});
    // What waits for the helper was meant for the identity that leaves, whose counter lets it try again later.
    if (m_sigraGuid != textOfField(info.sigraGuid))
        manager().accountMigration().dropPending();
    m_sigraGuid = textOfField(info.sigraGuid);
    m_profileGuid = textOfField(info.profileGuid);
    m_accountType = textOfField(info.accountType);
    for (const auto type : {DbType::User, DbType::System})
        context().currentUser(type) = {.isMissing = true};

    userChanged = hasUserChanged(m_sigraGuid);
    database().updateConfigValueByKey(kLastIdentityKey, m_sigraGuid);
    const auto status = initUser(/*addIfMissing=*/false, /*useHomeDirectory=*/false);
    if (status < 0)
        logError("CExtensionManager::updateUser, failed for user %s having SIGRA %d with status %d", m_userName.c_str(),
                 sigraGuidLength(), status);
    return status;
}

void UserSession::resetUser() {
    if (const auto& client = manager().networkManager())
        client->resetSigraCredentials();
    m_sigraGuid.clear();
    m_profileGuid.clear();
    m_accountType.clear();
    manager().accountMigration().dropPending();
}

void UserSession::setUpForExtensionListing() {
    DatabaseSetUp::createUserDBAndSession();
    context().m_isRunningAsRoot = false;
    initUser(/*addIfMissing=*/false, /*useHomeDirectory=*/true);
}

KivoStatus UserSession::addUserInDBIfRequired(bool mayAdd, DbType type, int& userId) const {
    logDebug("Check for user in DB with name %s and sigraguid length %d", m_userName.c_str(), sigraGuidLength());
    auto& row = context().currentUser(type);
    const auto status = database().getUserId(m_userName, userId, m_sigraGuid);
    if (status >= 0) {
        logInfo("User already there in DB with machine name %s and Sigra Guid length %d", m_userName.c_str(),
                sigraGuidLength());
        row = {userId};
        return status;
    }
    if (status != kErrDBNotFound)
        return logAndReturn(status, "CExtensionManager::initUser: getUserId( username %s ) failed, status = %d!",
                            m_userName.c_str(), status);

    row.isMissing = true;
    if (mayAdd && !context().m_isRunningAsRoot) {
        if (const auto added = addUserToDB(userId); added < 0)
            return logFailure(added, "CExtensionManager::initUser, addUserToDB failed with status %d");
        row = {userId};
    }
    logInfo("User %s with Sigra length %d in DB not present", m_userName.c_str(), sigraGuidLength());
    return kSuccess;
}

KivoStatus UserSession::addUserToDB(int& userId) const {
    const auto logAttempt = [this] {
        logDebug("CExtensionManager::addUserToDB, Add machine name %s and Sigra GUID length %d to DB",
                 m_userName.c_str(), sigraGuidLength());
    };
    logAttempt();
    const auto status = database().addUser(m_userName, userId, m_sigraGuid);
    if (status >= 0) {
        logDebug("CExtensionManager::addUserToDB , m_currentUserId : %d", userId);
        return status;
    }

    logAttempt();
    const auto& source = context().m_sourceName;
    if (status != kErrNoUserGuid || source == kSourceDoubleClick || source == kSourceMarketPlace)
        return status;
    logInfo("CExtensionManager::addUserToDB might not be required, source is: %s", source.c_str());
    return kSuccess;
}

}  // namespace CORVANE_KIVO
