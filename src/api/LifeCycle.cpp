// The exported functions that start and stop the library.
#include <iostream>

#include <Poco/Exception.h>

#include "analytics/GlimroWrapper.h"
#include "analytics/KivoAnalytics.h"
#include "api/Export.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Exceptions.h"
#include "foundation/Identity.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/Logger.h"
#include "foundation/ReturnData.h"
#include "manager/ExtensionManager.h"
#include "manager/StartUp.h"
#include "privileged/ElevateClient.h"

using namespace CORVANE_KIVO;

namespace {

void beginSession(const char* locale) {
    clearReturnDataList();
    context().m_locale = locale;
    context().m_sessionId = CUtility::getRandomUuid();
}

KivoStatus reportConfigVersion(char* configVersion) {
    std::string version;
    const auto status = database().getLumoConfigVersion(version);
    if (status < 0)
        return status;
    copyCutText(version, configVersion, kConfigVersionSize);
    logInfo("KivoInit: KivoCoreLibrary initialization finished with status = %d", status);
    return status;
}

void tearDown() {
    CExtensionManager::stopDownload();
    CKivoElevateClient::terminate();
    CKivoDBWrapper::terminate();
    CGlimroWrapper::terminate();
    CExtensionManager::terminate();
    Utils::CLogger::getInstance()->terminate();
}

// The message describes a failure.
MoroStatus runCustomHook(const std::string& mode, const KivoInitCallback* callbacks) {
    try {
        StartUp::initMoroCHWrapper(callbacks);
        getAnalyticsInstance()->sendInitMoroCHAnalytics(mode);
        const auto status = StartUp::processMoroCHRequest();
        if (status >= 0)
            return {status};
        return {status, 0,
                "initDatabaseWrapper : KivoCoreLibrary initialization failed with status = " + std::to_string(status)};
    } catch (const Poco::Exception& exception) {
        return {kErrPocoException, 0,
                "initDatabaseForCustomHook failed with Poco::Exception : " + exception.displayText() +
                    " with error code " + std::to_string(exception.code())};
    } catch (const std::exception& exception) {
        return {kErrStdException, 0,
                std::string("initDatabaseForCustomHook failed with std::exception ") + exception.what()};
    } catch (...) {
        return {kErrUnknownException, 0,
                "initDatabaseForCustomHook Failed to unknown exception, Last Error : " +
                    CaughtException::current().lastError};
    }
}

}  // namespace

void onKivoCoreLibAttach() {}

void onKivoCoreLibDetach() {}

KivoStatus KivoInit(const char* locale, const char* /*unused*/, const char* sourceName, const char* sourceVersion,
                    const char* sigraGuid, char* configVersion, char* errorText, const KivoInitCallback* callbacks) {
    Export call(__func__);
    const auto start = [&] {
        try {
            beginSession(locale);
            const auto result = StartUp::init(sourceName, sourceVersion, sigraGuid, callbacks);
            return result.failed() ? result.status : reportConfigVersion(configVersion);
        } catch (...) {
            if (const auto caught = CaughtException::current(); caught.kind != CaughtException::Kind::Other)
                copyCutText(caught.text, errorText, kLongTextSize);
            return call.logCaughtException();
        }
    };
    return call.require(locale, sourceName, sourceVersion, sigraGuid, configVersion, errorText).run([&] {
        // A second start-up must not tear down the first, which the host is still using.
        if (database().isOpen(DbType::System) || database().isOpen(DbType::User))
            return logFailure(kErrDBConnectFailed, "KivoInit: the library is started already, status = %d");
        const auto status = start();
        if (status < 0) {
            std::cout << "Kivoinit failed, so terminate all the intermediate resources" << std::endl;
            KivoTerminate();
        }
        return status;
    });
}

KivoStatus KivoTerminate() {
    Export(__func__).run(tearDown);
    return kSuccess;
}

KivoStatus initDatabaseForCustomHook(int isInstall, const KivoInitCallback* callbacks) {
    return Export(__func__).announce(nullptr).withoutProcessLock().run([&] {
        const std::string mode = isInstall ? "installHubro" : "updateHubro";
        const auto result = runCustomHook(mode, callbacks);
        if (result.failed())
            logError("%s", result.message.c_str());
        getAnalyticsInstance()->sendCompleteMoroCHAnalytics(mode, result.status, result.message);
        logInfo("initDatabaseWrapper: KivoCoreLibrary initialization finished with status = %d", result.status);
        return result.status;
    });
}

KivoStatus KivoQuitServer() {
    Export(__func__).announce(nullptr).withoutProcessLock().run([] { CKivoElevateClient::getInstance().quitServer(); });
    return kSuccess;
}
