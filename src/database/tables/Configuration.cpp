// The named values of Tb_ConfigParam. Numbers are kept as their decimal texts.
#include "KivoSettings.h"
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "privileged/records/SystemRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kLibraryVersionKey[] = "KivoCoreLibVersion";
constexpr char kLumoConfigVersionKey[] = "lumoconfigversion";
constexpr char kCapsTimeKey[] = "pdbTimeV2";
constexpr char kMigrationStatusPrefix[] = "MigrationStatus_";
constexpr char kMigrationVersionPrefix[] = "MigrationVersion_";
constexpr char kProdStateCounterKey[] = "ProdStateCounter";
constexpr int kLastProdStateCounter = 20000;  // followed by 1

std::string t2eMigrationCounterKey(int userId, DbType dbType) {
    return "T2EMigrationCounter_" + std::to_string(userId) + '_' + std::to_string(toInt(dbType));
}

// False for an absent key, which leaves the value as it was.
template <typename Value>
bool load(sql::Session& session, const std::string& key, Value& value) {
    return session.selectOne("SELECT ParamValue FROM Tb_ConfigParam WHERE ParamName=?", {key}, value);
}

void store(sql::Session& session, const std::string& key, const sql::Value& value) {
    session.execute("INSERT INTO Tb_ConfigParam(ParamName,ParamValue) VALUES(?,?) "
                    "ON CONFLICT(ParamName) DO UPDATE SET ParamValue=excluded.ParamValue",
                    {key, value});
}

KivoStatus readKey(const sql::Step& step, sql::Session* source, const std::string& key, std::string& value) {
    return sql::run(step.withSmallError().withoutReturnData(), source,
                    [&](sql::Session& session) { load(session, key, value); });
}

KivoStatus writeKey(const sql::Step& step, sql::Session* target, const std::string& key, const std::string& value) {
    return sql::runInTransaction(step.withWording(sql::kTightWording).withSmallError().withoutReturnData(), target,
                                 [&](sql::Session& session) { store(session, key, value); });
}

// 0 when there is none.
int prodStateCounterOf(sql::Session& session) {
    int counter = 0;
    load(session, kProdStateCounterKey, counter);
    return counter;
}

}  // namespace

KivoStatus CKivoDBWrapper::getConfigValueByKey(const std::string& key, std::string& value) const {
    return readKey(sql::Step("getConfigValueByKey()").withSuffix(" failed!"), getActiveUserDBSessions(), key, value);
}

KivoStatus CKivoDBWrapper::updateConfigValueByKey(const std::string& key, const std::string& value) {
    return writeKey(sql::Step("updateConfigValueByKey()").withSuffix(" failed!"), getActiveUserDBSessions(), key,
                    value);
}

KivoStatus CKivoDBWrapper::getKivoVersionFromDB(std::string& version) const {
    if (context().m_isRunningAsRoot)
        return kSuccess;
    return readKey("getKivoVersionFromDB", getActiveUserDBSessions(), kLibraryVersionKey, version);
}

KivoStatus CKivoDBWrapper::updateKivoVersion() {
    logTrace("CKivoDBWrapper::updateKivoVersion ");
    return writeKey("updateKivoVersion()", getActiveUserDBSessions(), kLibraryVersionKey, settings::kLibraryVersion);
}

KivoStatus CKivoDBWrapper::getCapsLastModifiedTime(std::string& time) const {
    return readKey("getCapsLastModifiedTime", getActiveUserDBSessions(), kCapsTimeKey, time);
}

KivoStatus CKivoDBWrapper::saveCapsLastModifiedTime(const std::string& time) {
    return writeKey("saveCapsLastModifiedTime", getActiveUserDBSessions(), kCapsTimeKey, time);
}

KivoStatus CKivoDBWrapper::getMigratedState(const std::string& key, KivoMigratedState& state) const {
    std::string text;
    const auto status = getConfigValueByKey(kMigrationStatusPrefix + key, text);
    state = CUtility::getMigratedStateFromString(text);
    return status;
}

KivoStatus CKivoDBWrapper::setMigratedState(const std::string& key, KivoMigratedState state) {
    return updateConfigValueByKey(kMigrationStatusPrefix + key, CUtility::getStringFromMigratedState(state));
}

KivoStatus CKivoDBWrapper::getMigratedVersion(const std::string& key, std::string& version) const {
    return getConfigValueByKey(kMigrationVersionPrefix + key, version);
}

KivoStatus CKivoDBWrapper::setMigratedVersion(const std::string& key, const std::string& version) {
    return updateConfigValueByKey(kMigrationVersionPrefix + key, version);
}

KivoStatus CKivoDBWrapper::getT2EMigrationCounterValue(int userId, DbType dbType, std::string& value) const {
    return getConfigValueByKey(t2eMigrationCounterKey(userId, dbType), value);
}

KivoStatus CKivoDBWrapper::incrementT2EMigrationCounter(int userId, DbType dbType, unsigned long& counter) {
    const auto key = t2eMigrationCounterKey(userId, dbType);
    const auto step = sql::Step("CKivoDBWrapper::incrementT2EMigrationCounter")
                          .withWording(sql::kReaderWording)
                          .withOnlySQLiteReturnData();
    const auto status = sql::runInTransaction(step, m_userSession.get(), [&](sql::Session& session) {
        counter = 0;
        load(session, key, counter);
        store(session, key, ++counter);
    });
    if (status >= 0)
        logDebug("CKivoDBWrapper::incrementT2EMigrationCounter, counter value for %s is set to %lu", key.c_str(),
                 counter);
    return status;
}

KivoStatus CKivoDBWrapper::setT2EMigrationCounterValueOnSuccess(int userId, DbType dbType, std::string& value) {
    value = "0";
    return updateConfigValueByKey(t2eMigrationCounterKey(userId, dbType), value);
}

KivoStatus CKivoDBWrapper::getLumoConfigVersion(std::string& version) const {
    return readSystem("getLumoConfigVersion",
                      [&](sql::Session& session) { load(session, kLumoConfigVersionKey, version); });
}

KivoStatus CKivoDBWrapper::setLumoConfigVersion(const std::string& version) {
    logInfo("setLumoConfigVersion %s", version.c_str());
    const auto step = sql::Step("setLumoConfigVersion").withWording(sql::kReaderWording);
    return readSystem(step, [&](sql::Session& session) {
        if (std::string stored; load(session, kLumoConfigVersionKey, stored) && stored == version)
            return kSuccess;
        return writeSystem(step, {CConfigParam::insertion(kLumoConfigVersionKey, version)},
                           [&](sql::Session& target) { store(target, kLumoConfigVersionKey, version); });
    });
}

KivoStatus CKivoDBWrapper::setSystemProdStateCounter(bool advance) {
    const auto step =
        sql::Step("CKivoDBWrapper::setSystemProdStateCounter").withSuffix("").withWording(sql::kSpacedWording);
    return sql::runInTransaction(step, m_systemSession.get(), [&](sql::Session& session) {
        if (int counter = 0; !load(session, kProdStateCounterKey, counter) || advance)
            store(session, kProdStateCounterKey, counter % kLastProdStateCounter + 1);
    });
}

MoroStatus CKivoDBWrapper::setUserProdStateCounter() {
    logInfo("CKivoDBWrapper::setUserProdStateCounter");
    if (!m_userSession)
        return {logAndReturn(kErrDBNoSession, "m_userSession is null, therefore return")};

    MoroStatus result;
    const auto step =
        sql::Step("CKivoDBWrapper::setUserProdStateCounter").withSuffix("").withWording("SQLite Exception :");
    result.status = readSystem(step, [&](sql::Session& system) {
        try {
            if (const int counter = prodStateCounterOf(system); counter != 0) {
                store(*m_userSession, kProdStateCounterKey, counter);
                return kSuccess;
            }
        } catch (...) {
            result.message = CaughtException::current().text;
            throw;
        }
        result.message = "System's prodStateCounter not found in table";
        return logAndReturn(kErrEntryNotFound, "CKivoDBWrapper::setProdStateCounter, %s", result.message.c_str());
    });
    return result;
}

KivoStatus CKivoDBWrapper::isProdStateCounterMismatch(bool& mismatch) const {
    logInfo("CKivoDBWrapper::isProdStateCounterMismatch");
    if (!m_userSession)
        return kErrDBNoSession;
    return readSystem(
        sql::Step("CKivoDBWrapper::isProdStateCounterMismatch").withSuffix(" failed."),
        [&](sql::Session& system) { mismatch = prodStateCounterOf(system) != prodStateCounterOf(*m_userSession); });
}

}  // namespace CORVANE_KIVO
