// The exported functions around the main operations: results, the log, flags, preferences and stored settings.
#include <algorithm>
#include <map>

#include <Poco/String.h>

#include "api/Export.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/Logger.h"
#include "foundation/ReturnData.h"
#include "manager/ExtensionManager.h"
#include "privileged/ElevateClient.h"
#include "products/config/DownloadLumoConfig.h"

using namespace CORVANE_KIVO;

namespace {

using Utils::LoggerPriority;

constexpr std::pair<std::string_view, LoggerPriority> kLoggingLevels[] = {
    {"all", LoggerPriority::Trace},
    {"info", LoggerPriority::Info},
    {"warning", LoggerPriority::Warning},
};

}  // namespace

const char* KivoGetMessage(KivoStatus status) {
    return Export(__func__).withoutProcessLock().run([&] { return status < 0 ? "fail" : "succeed"; });
}

const char* KivoGetReturnData(const char* key) {
    return Export(__func__).withoutProcessLock().run([&] {
        if (!key)
            logError("getReturnData: NULL pointer!");
        return key ? getReturnData(key) : nullptr;
    });
}

bool KivoIsProd() {
    return Export(__func__).withoutProcessLock().run([] {
        logInfo("KivoIsProd: KivoCoreLib is pointing to prod:%d", context().m_isProd);
        return context().m_isProd;
    });
}

// No update goes on after the call that began it, so taking a turn is all the waiting there is.
void KivoWaitUpdateComplete() {
    Export(__func__).run([] {});
}

int KivoSetLoggingLevel(const char* level) {
    return Export(__func__).withoutProcessLock().require(level).run([&] {
        for (const auto& [name, priority] : kLoggingLevels) {
            if (name == Poco::toLower(std::string(level))) {
                Utils::CLogger::getInstance()->setLevel(priority);
                return kSuccess;
            }
        }
        return kErrFailed;
    });
}

void KivoSetIsFromDir(bool isFromDir) {
    Export(__func__).withoutProcessLock().run([&] {
        // Hosts rely on this to have the next KivoGetExtensionCountByProductSpecifier look the user up.
        context().m_isRunningAsRoot = true;
        manager().preferences().m_isFromDir = isFromDir;
    });
}

void KivoSetIsEmptyPPList(bool isEmpty) {
    Export(__func__).withoutProcessLock().run([&] { manager().preferences().m_isPPListEmpty = isEmpty; });
}

void KivoSetPreferences(unsigned long count, const FeatureFlags* keys, const char* const* values) {
    Export(__func__).announce("KivoSetPreferences is called from MORO").run([&] {
        if (!keys)
            return logError("KivoSetPreferences failed: pPrefsKeys is NULL");
        if (!values || std::count(values, values + count, nullptr) > 0)
            return logError("KivoSetPreferences failed: pPrefsValues is NULL");
        std::map<FeatureFlags, std::string> flags;
        for (unsigned long i = 0; i < count; ++i)
            flags.emplace(keys[i], values[i]);
        manager().preferences().m_featureFlags = std::move(flags);
    });
}

KivoStatus KivoGetConfigValueByKey(const char* key, unsigned long size, char* buffer) {
    return Export(__func__).require(key, buffer).run([&] {
        std::string value;
        const auto status = database().getConfigValueByKey(key, value);
        return status < 0 ? status : copyText(value, buffer, size);
    });
}

KivoStatus KivoUpdateConfigValueByKey(const char* key, const char* value) {
    return Export(__func__).require(key, value).run([&] {
        return std::min(database().updateConfigValueByKey(key, value), kSuccess);
    });
}

void KivoDownloadLumoConfig() {
    Export(__func__).announce("KivoDownloadLumoConfig is called from MORO").run([] {
        // Only a start-up tells which service to ask and where the local copy lies.
        if (!database().isOpen(DbType::System))
            return logError("KivoDownloadLumoConfig: the library is not started, status = %d!", kErrDBNoSession);
        CDownloadLumoConfig().run();
    });
}

KivoStatus KivoTerminateTezuProcess() {
    Export(__func__).announce("KivoTerminateTezuProcess is called from MORO").run([] {
        CKivoElevateClient::getInstance().quitServer();
    });
    return kSuccess;
}
