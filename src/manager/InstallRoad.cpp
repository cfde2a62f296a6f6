#include "manager/InstallRoad.h"

#include <filesystem>

#include <Poco/File.h>
#include <Poco/String.h>

#include "analytics/KivoAnalytics.h"
#include "database/KivoDBWrapper.h"
#include "extensions/ExtensionFactory.h"
#include "files/FileOperation.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "manager/ExtensionManager.h"
#include "manager/Sources.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::InstallRoad {
namespace {

constexpr int kUnpackedPercent = 30;

// Not through Poco::Path, which would resolve a ".." behind a link differently from the system.
std::string absolutePathOf(const std::string& path) {
    return path.empty() ? path : std::filesystem::absolute(path).string();
}

KivoStatus refusePackage(KivoStatus status, const char* reason, const std::string& path) {
    addReturnData(kReturnSourcePath, path);
    return logAndReturn(status, "CExtensionManager::%s: %s", reason, path.c_str());
}

void describeInstalledProducts() {
    const auto& products = catalogue().m_productList;
    getAnalyticsInstance()->setSourceProductInfo({products.begin(), products.end()});
}

class Installation {
public:
    Installation(const InstallOrder& order, InstallFindings& findings)
        : m_order(order), m_findings(findings), m_folder(order.forAll ? order.forAll->folder : m_ownFolder) {}

    MoroStatus run() {
        for (const auto step : {&Installation::checkPackage, &Installation::unpack, &Installation::createExtension,
                                &Installation::askForCredentials, &Installation::prepare}) {
            if (auto result = (this->*step)(); result.failed())
                return result;
        }
        return install();
    }

private:
    MoroStatus checkPackage();
    MoroStatus unpack();
    MoroStatus createExtension();
    MoroStatus askForCredentials();
    MoroStatus prepare();
    MoroStatus install();

    const InstallOrder& m_order;
    InstallFindings& m_findings;
    std::string m_absolutePath;
    std::optional<platform::CallersFile> m_ownPackage;
    const platform::CallersFile* m_package = nullptr;  // none for a kept copy
    ExtensionPackageType m_packageType = ExtensionPackageType::Unknown;
    UnpackedFolder m_ownFolder;
    UnpackedFolder& m_folder;
    std::unique_ptr<CExtensionBase> m_extension;
};

MoroStatus Installation::checkPackage() {
    KivoStatus status = kSuccess;
    if (m_order.isReinstall) {
        auto kept = validateExtensionPath(m_order.packagePath);
        status = kept.status;
        m_absolutePath = std::move(kept.value);
    } else {
        // Every account's pass reads the file that the first one opened, whatever has taken its name since.
        auto& package = m_order.forAll ? m_order.forAll->package : m_ownPackage;
        if (!package)
            std::tie(status, package) = openPackage(m_order.packagePath);
        if (package) {
            m_package = &*package;
            m_absolutePath = package->absolutePath();
        }
    }
    if (status < 0)
        return {logAndReturn(
            status, "CExtensionManager::installExtension, validateExtensionPath failed for file %s with status code %d",
            m_order.packagePath.c_str(), status)};

    m_packageType = packageTypeOf(m_order.packagePath);
    if (m_packageType == ExtensionPackageType::Unknown)
        return {refusePackage(kErrUnknownPackageType, "installExtension: Extension file is not a plugin file",
                              m_order.packagePath)};
    m_findings.type = m_packageType == ExtensionPackageType::Tarn ? ExtensionType::Unknown : ExtensionType::Hylo;
    logDebug("CExtensionManager::installExtension: basic validation on source path and source file done");
    return {};
}

MoroStatus Installation::unpack() {
    if (m_order.forAll && m_order.forAll->flags.isValidated) {
        logDebug("CExtensionManager::installExtension: extension has been unpacked, skip unzip step ...");
        return {};
    }
    const auto fileMode = m_findings.type == ExtensionType::Hylo ? CExtensionUnpackager::kHyloFileMode
                                                                 : CExtensionUnpackager::kTarnFileMode;
    auto [status, folder] = m_package
                                ? CExtensionUnpackager::decompressExtPackage(*m_package, m_findings.type, fileMode)
                                : CExtensionUnpackager::decompressExtPackage(m_absolutePath, m_findings.type, fileMode);
    if (status < 0)
        return {logAndReturn(status,
                             "CExtensionManager::installExtension: CExtensionUnpackager::decompressExtPackage() failed "
                             "for \"%s\", status is %d!",
                             m_absolutePath.c_str(), status)};
    m_folder = std::move(folder);
    logDebug("CExtensionManager::installExtension: extension decompressed");
    return {};
}

MoroStatus Installation::createExtension() {
    auto [status, extension] =
        CExtensionFactory::createExtension(m_folder.path(), m_findings.type, m_packageType, m_order.forAll != nullptr);
    if (status < 0) {
        describeInstalledProducts();
        return {status};
    }
    m_extension = std::move(extension);
    logDebug("CExtensionManager::installExtension: extension created");
    return {};
}

MoroStatus Installation::askForCredentials() {
    if (m_order.installSource != kSourceInstallerAgent || context().m_isRunningAsRoot)
        return {};
    MoroStatus result = m_extension->showForcefulPrompt(manager().initCallback().forcefulPrompt());
    if (result.failed())
        logFailure(result.status, "CExtensionManager::installExtension: showForcefulPrompt, status is %d");
    return result;
}

MoroStatus Installation::prepare() {
    m_extension->m_installSource =
        m_order.installSource == kSourceUnknown ? context().m_sourceName : m_order.installSource;
    m_extension->m_packageType = m_packageType;
    if (m_order.forAll) {
        m_extension->m_forAllFlag = m_order.forAll->flags;
        m_extension->m_user = m_order.forAll->user;
    }
    logDebug("CExtensionManager::installExtension: set extension properties");

    const auto analytics = getAnalyticsInstance();
    analytics->setActionSource(m_extension->m_installSource);
    analytics->setPavoInfo(m_extension->getPavoInfo());
    analytics->setExtProductInfo(m_extension->getPavoInfo().m_products);
    describeInstalledProducts();
    return {};
}

MoroStatus Installation::install() {
    const InstallRequest request{
        .packagePath = m_absolutePath,
        .unzippedFolder = m_folder.path(),
        .callback = m_order.callback,
        .progress = {m_order.callback, KivoUpdateProgressEvent::Install, kUnpackedPercent, 100 - kUnpackedPercent},
        .hashManager = &manager().hashManager(),
        .isManagerReinstall = m_order.isReinstall,
        .checksSignature = manager().preferences().getPrefValue(FeatureFlags::SignatureCheck) == "true",
        .package = m_package,
    };
    auto result = m_extension->install(request, m_findings.update);
    m_findings.handle = m_extension->getDBInfo();
    if (result.status == kErrAlreadyInstalled)
        return {};

    if (!result.failed())
        logDebug("CExtensionManager::installExtension: extension installed on disc");
    if (m_order.forAll)
        m_order.forAll->flags = m_extension->m_forAllFlag;
    logDebug("CExtensionManager::installExtension:getForAllFlag done");
    m_ownFolder = {};
    logDebug("CExtensionManager::installExtension:  Remove temp folder done");
    return result;
}

// Only for use inside a catch block.
MoroStatus reportException(const std::string& packagePath) {
    using enum CaughtException::Kind;
    const auto caught = CaughtException::current();
    const std::string kind = caught.kind == PocoFile   ? "Poco::FileException"
                             : caught.kind == Poco     ? "Poco::Exception"
                             : caught.kind == Standard ? "std::exception"
                                                       : "other exception";
    const auto message =
        caught.kind == Other ? "unknown exception, Last error : " + caught.lastError : kind + " : " + caught.text;
    logError("CExtensionManager::installExtension: catch %s for %s, %s!", kind.c_str(), packagePath.c_str(),
             message.c_str());
    return {caught.status(), 0, message};
}

Result<std::string> readAgreement(const platform::CallersFile& package) {
    const auto [unpacked, folder] = CExtensionUnpackager::decompressExtPackage(package);
    if (unpacked < 0)
        return {logAndReturn(unpacked, "CExtensionManager::validateEULAUpdated: decompressTarnFile() failed")};
    auto type = ExtensionType::Unknown;
    const auto [created, extension] =
        CExtensionFactory::createExtension(folder.path(), type, ExtensionPackageType::Unknown, false);
    if (created < 0)
        return {logAndReturn(created, "CExtensionManager::validateEULAUpdated: createExtension() failed")};
    return {kSuccess, extension->getPavoInfo().m_eulaText};
}

}  // namespace

MoroStatus installExtension(const InstallOrder& order, InstallFindings& findings) try {
    logDebug("CExtensionManager::installExtension: started debugging log inside install extension method");
    return Installation(order, findings).run();
} catch (...) {
    return reportException(order.packagePath);
}

ExtensionPackageType packageTypeOf(const std::string& path) {
    using enum ExtensionPackageType;
    const auto lowered = Poco::toLower(path);
    for (const auto type : {Orvx, Hlox, Tarn}) {
        if (lowered.ends_with(CUtility::getExtensionPackageTypeString(type)))
            return type;
    }
    return Unknown;
}

Result<std::string> validateExtensionPath(const std::string& path) try {
    logDebug("CExtensionManager::validateExtensionPath: started debugging log inside validateExtensionPath extension "
             "method");
    const auto absolute = absolutePathOf(path);
    logDebug("CExtensionManager::validateExtensionPath: computed source file path");
    if (CFileOperation::exist(absolute) < 0)
        return {logAndReturn(kErrPathNotFound, "CExtensionManager::validateExtensionPath: Extension file not found: %s",
                             absolute.c_str())};
    if (!Poco::File(absolute).canRead())
        return {logAndReturn(kErrPackageNotReadable,
                             "CExtensionManager::validateExtensionPath: Extension file cannot be read: %s",
                             absolute.c_str())};
    return {kSuccess, absolute};
} catch (...) {
    logException("CExtensionManager::validateExtensionPath");
    return {kErrPathNotExaminable};
}

std::pair<KivoStatus, std::optional<platform::CallersFile>> openPackage(const std::string& path) {
    auto package = platform::CallersFile::open(path);
    if (package)
        return {kSuccess, std::move(package)};
    if (errno == EACCES || errno == EPERM)
        return {
            logAndReturn(kErrPackageNotReadable,
                         "CExtensionManager::validateExtensionPath: Extension file cannot be read: %s", path.c_str()),
            std::nullopt};
    addReturnData(kReturnSourcePath, path);
    return {logAndReturn(kErrPathNotFound, "CExtensionManager::validateExtensionPath: Extension file not found: %s",
                         path.c_str()),
            std::nullopt};
}

Result<bool> validateEULAUpdated(const std::string& packagePath, int extId) try {
    const auto package = platform::CallersFile::open(packagePath);
    if (!package) {
        const bool isUnreadable = errno == EACCES || errno == EPERM;
        // Hosts are told of an unreadable package by the absolute path that was tried, of the others as they named
        // them.
        return {refusePackage(isUnreadable ? kErrPackageNotReadable : kErrPathNotFound,
                              isUnreadable ? "validateEULAUpdated: extension file cannot be read"
                                           : "validateEULAUpdated: extension file not found",
                              isUnreadable ? absolutePathOf(packagePath) : packagePath)};
    }
    if (packageTypeOf(packagePath) != ExtensionPackageType::Tarn)
        return {refusePackage(kErrUnknownPackageType, "validateEULAUpdated: extension file is not a TARN file",
                              packagePath)};

    const auto offered = readAgreement(*package);
    if (offered.failed())
        return {offered.status};
    std::string stored;
    bool isStored = false;
    if (const auto status = database().getEULAbyExtensionHandle(extId, stored, &isStored); status < 0)
        return {logFailure(status,
                           "CExtensionManager::validateEULAUpdated: getEULAbyExtensionHandle() failed status = %d")};
    if (!isStored)
        return {logAndReturn(kErrExtensionNotFound, "CExtensionManager::validateEULAUpdated: no extension with id %d",
                             extId)};
    return {kSuccess, offered.value != stored};
} catch (...) {
    logException("CExtensionManager::validateEULAUpdated");
    return {kErrPathNotExaminable};
}

}  // namespace CORVANE_KIVO::InstallRoad
