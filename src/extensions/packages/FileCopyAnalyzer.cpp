// The course of an analysis: which entries count, nested Fenn packages, and what waits for the destination type.
#include "extensions/packages/FileCopyAnalyzer.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

#include <Poco/Exception.h>
#include <Poco/String.h>

#include "NestoUtils/files/Links.h"
#include "descriptors/ManifestConverter.h"
#include "files/FileOperation.h"
#include "files/PackageFiles.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "foundation/text/StringUtil.h"
#include "foundation/text/Versions.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO {
namespace {

using DestType = KivoExtensionDestType;

constexpr char kFennManifest[] = "FXRS/manifest.xml";
constexpr mode_t kPanelMode = 0755;

bool isNamed(const CProduct& product, const std::string& name) {
    const auto is = [&](const std::string& other) { return Poco::icompare(product.m_name, other) == 0; };
    return is(name) || (Poco::icompare(name, "Pelloro") == 0 && (is("Pelloro32") || is("Pelloro64")));
}

CDestFileInfo withTokenReplaced(CDestFileInfo record, std::string_view token, const std::string& folder) {
    record.m_destination.replace(0, token.size(), folder);
    return record;
}

}  // namespace

// A disabled extension is recorded in full, since an enable restores it from its records.
bool CFileCopyAnalyzer::Run::wantsExpandedRecord(const CDestFileInfo& record) const {
    return record.m_isResFile || !isInPlace() || (flags.isUpdate && flags.staysDisabled);
}

bool CFileCopyAnalyzer::Run::wantsRecord(const CDestFileInfo& record) const {
    return flags.isUpdate || wantsExpandedRecord(record);
}

// What the destination's token stands for is known here only; links are left to the destination list and the copy.
// Items that are in place already are not placed, and an enable judges its own folders.
KivoStatus CFileCopyAnalyzer::Run::checkPlace(const CInstallPlaces& places, const std::string& tokenFolder,
                                              const CDestFileInfo& record, bool isMachineWide) {
    const auto status = places.check(tokenFolder, record.m_destination, record.m_isZentuSpecific);
    return status < 0 || !isMachineWide || isInPlace() ? status : machineFolders.check(tokenFolder, record);
}

KivoStatus CFileCopyAnalyzer::Run::addChecked(const CDestFileInfo& record) {
    const auto status = isInPlace() ? kSuccess : list.checkNoFolderIsLost(record);
    return status < 0 ? status : list.addFileAndFolderInfo(record);
}

void CFileCopyAnalyzer::Run::notePlacedLink(const std::string& destination, std::string target,
                                            const std::string& folder) {
    linkTargets.insert_or_assign(utils::CStringUtil::toLower(destination), std::move(target));
    placedLinks.push_back({destination, folder});
}

// A link that stays in the package where it was unpacked may still climb out of the folder where it is placed, through
// the other links placed beside it too.
KivoStatus CFileCopyAnalyzer::Run::checkLinks() const {
    for (const auto& link : placedLinks) {
        const auto& destination = link.destination;
        const auto& folder = link.folder;
        const auto linkAt = [&](const std::string& below) -> const std::string* {
            const auto found = linkTargets.find(utils::CStringUtil::toLower(folder + below));
            return found == linkTargets.end() ? nullptr : &found->second;
        };
        const auto path = NestoUtils::Links::componentsOf(std::string_view(destination).substr(folder.size()));
        if (!destination.starts_with(folder) || !NestoUtils::Links::staysWithin(path, linkAt)) {
            addReturnData(kReturnSourcePath, destination);
            return logAndReturn(kErrUnpackTarnFailed,
                                "CFileCopyAnalyzer::analyzeFileDestination: the link \"%s\" leads out of \"%s\"!",
                                destination.c_str(), folder.c_str());
        }
    }
    return kSuccess;
}

KivoStatus CFileCopyAnalyzer::Run::addDeferred(const CDestFileInfo& record) {
    const auto status = addChecked(record);
    if (status < 0) {
        logError("CFileCopyAnalyzer::analyzeFileDestination: addFileAndFolderInfo() failed for \"%s\", status is %d!",
                 record.m_destination.c_str(), status);
    }
    return status;
}

CFileCopyAnalyzer::CFileCopyAnalyzer(CExtPavoInfo pavoInfo, std::shared_ptr<CVirtualProduct> virtualProduct,
                                     Products products, std::string unpackedFolder, bool forOtherUser,
                                     std::string otherUserHome, const std::vector<CDestFileInfo>& installedFiles)
    : m_pavoInfo(std::move(pavoInfo)),
      m_virtualProduct(std::move(virtualProduct)),
      m_products(std::move(products)),
      m_unpackedFolder(std::move(unpackedFolder)),
      m_forOtherUser(forOtherUser),
      m_otherUserHome(std::move(otherUserHome)),
      m_known(installedFiles, m_pavoInfo.m_name),
      m_places(m_products, {m_otherUserHome}) {
    if (!m_unpackedFolder.empty() && !m_unpackedFolder.ends_with('/'))
        m_unpackedFolder += '/';
}

KivoStatus CFileCopyAnalyzer::analyzeFileDestination(CopyFlags flags, DestType& destType,
                                                     std::vector<CDestFileInfo>& records) {
    Run run{flags, CDestinationList(records, m_known, false), {}, machineFolders()};
    const auto status = analyze(run, destType);
    m_machineTokenFolders = run.machineFolders.tokenOwners();
    return status;
}

KivoStatus CFileCopyAnalyzer::analyzeBeforeUpdate(DestType& destType, std::vector<CDestFileInfo>* records) {
    std::vector<CDestFileInfo> own;
    Run run{{.isUpdate = true},
            CDestinationList(records ? *records : own, m_known, !context().m_isRunningAsRoot),
            {},
            machineFolders()};
    return analyze(run, destType);
}

KivoStatus CFileCopyAnalyzer::analyze(Run& run, DestType& destType) {
    m_nestedFolders.clear();
    destType = DestType::Undecided;
    for (const auto& group : m_pavoInfo.m_contentFileLists) {
        for (const auto& file : group.m_files) {
            if (const auto status = analyzeOneFile(run, file); status < 0) {
                return logAndReturn(
                    status,
                    "CFileCopyAnalyzer::analyzeFileDestination: analyzeOneFile() failed for \"%s\", status is %d!",
                    file.m_source.c_str(), status);
            }
        }
    }

    destType = !run.hasUserFile ? DestType::Machine : run.hasMachineFile ? DestType::Mixed : DestType::User;
    if (destType == DestType::Machine && m_forOtherUser)
        return kErrCannotInstallForAll;
    if (const auto status = addStoreFiles(run, destType); status < 0)
        return status;
    if (const auto status = addFennFiles(run, destType); status < 0)
        return status;
    if (const auto status = run.list.checkRecordsAgree(); status < 0)
        return status;
    return run.checkLinks();
}

KivoStatus CFileCopyAnalyzer::analyzeOneFile(Run& run, const CExtContentFile& file) {
    const auto products = fileShouldBeCopied(file);
    if (!products)
        return kSuccess;

    Entry entry{file, m_unpackedFolder + file.m_source, products->empty()};
    try {
        if (const auto status = findSource(run, entry); status < 0)
            return status;
        if (file.m_fileType == KivoContentFileType::Fxrs)
            return analyzeFXRSFile(run, file, entry.sourcePath);
        const auto status = entry.isForVirtualProduct ? analyzeOrdinaryFileForVirtualProduct(run, entry)
                                                      : analyzeOrdinaryFile(run, entry, *products);
        run.hasMachineFile |= entry.destType == DestType::Machine;
        run.hasUserFile |= entry.destType == DestType::User;
        return status;
    } catch (const Poco::PathSyntaxException& exception) {
        addReturnData(kReturnSourcePath, entry.sourcePath);
        return logAndReturn(
            kErrInvalidPath,
            "CFileCopyAnalyzer::analyzeOneFile: Path \"%s\" has invalid syntax, Poco::PathSyntaxException %s",
            entry.sourcePath.c_str(), exception.displayText().c_str());
    }
}

// Sets the entry's source path, which has no trailing "/" and is spelled as on disk.
KivoStatus CFileCopyAnalyzer::findSource(Run& run, Entry& entry) const {
    const auto& source = entry.file.m_source;
    if (source.size() >= PATH_MAX || CUtility::hasDotDotComponent(source))
        throw Poco::PathSyntaxException(source);
    if (m_unpackedFolder.empty())
        return kSuccess;

    auto path = m_unpackedFolder.substr(0, m_unpackedFolder.size() - 1);
    for (const auto& name : std::filesystem::path(source).relative_path()) {
        if (!name.empty() && name != ".")
            path += '/' + name.native();
    }
    entry.sourcePath = run.sources.of(path);
    if (CFileOperation::exist(entry.sourcePath) == kSuccess)
        return kSuccess;
    addReturnData(kReturnSourcePath, entry.sourcePath);
    return logAndReturn(kErrPathNotFound, "CFileCopyAnalyzer::analyzeOneFile: Content file %s not found.",
                        source.c_str());
}

std::optional<Products> CFileCopyAnalyzer::fileShouldBeCopied(const CExtContentFile& file) const {
    if (file.m_platform == KivoPlatform::Windows)
        return std::nullopt;

    Products found;
    const auto consider = [&](const std::shared_ptr<CProduct>& product) {
        if (productVersionIsInRange(*product, file.m_minVersion, file.m_maxVersion) &&
            !localesFor(file, *product).empty())
            found.push_back(product);
    };
    if (file.m_products.empty())
        std::ranges::for_each(m_products, consider);
    for (const auto& name : file.m_products) {
        for (const auto& product : m_products) {
            if (isNamed(*product, name))
                consider(product);
        }
    }
    const bool isForVirtualProduct = m_products.empty() && file.m_lang.empty();
    return isForVirtualProduct || !found.empty() ? std::optional(std::move(found)) : std::nullopt;
}

bool CFileCopyAnalyzer::productVersionIsInRange(const CProduct& product, const std::string& minVersion,
                                                const std::string& maxVersion) {
    return (minVersion.empty() || CUtility::compareVersion(product.m_version, minVersion) >= 0) &&
           (maxVersion.empty() || CUtility::compareMaxVersion(maxVersion, product.m_version) >= 0);
}

// A product without locales is served in the library's.
std::vector<std::string> CFileCopyAnalyzer::localesFor(const CExtContentFile& file, const CProduct& product) {
    auto locales = product.m_locales.empty() ? std::vector{context().m_locale} : product.m_locales;
    if (!file.m_lang.empty())
        std::erase_if(locales, [&](const std::string& locale) { return locale != file.m_lang; });
    return locales;
}

KivoStatus CFileCopyAnalyzer::analyzeFXRSFile(Run& run, const CExtContentFile& file, const std::string& sourcePath) {
    auto unpacked = CExtensionUnpackager::decompressExtPackage(sourcePath, ExtensionType::Unknown, kPanelMode);
    if (unpacked.failed()) {
        return logAndReturn(unpacked.status,
                            "CFileCopyAnalyzer::analyzeFXRSFile: decompressTarnFile() failed for \"%s\", status = %d!",
                            sourcePath.c_str(), unpacked.status);
    }
    const auto& folder = unpacked.value.path();

    std::string manifest;
    if (CUtility::findManifestFile(folder, kFennManifest, manifest) < 0) {
        return logAndReturn(kErrNestedManifestMissing,
                            "CFileCopyAnalyzer::analyzeFXRSFile: findManifestFile() failed for \"%s\"!",
                            folder.c_str());
    }
    std::string bundleId;
    std::string version;
    if (const auto status = CManifestConverter::getBundleIdAndVersion(manifest, bundleId, version); status < 0) {
        return logAndReturn(
            status, "CFileCopyAnalyzer::analyzeFXRSFile: getBundleIdAndVersion() failed for \"%s\", status = %d!",
            manifest.c_str(), status);
    }

    CDestFileInfo record{file.m_source, folder, std::string(FENN_FOLDER_TOKEN) + '/' + bundleId, file.m_fileType, true};
    if (std::ranges::find(run.m_fennFiles, record) == run.m_fennFiles.end()) {
        run.m_fennFiles.push_back(std::move(record));
        m_nestedFolders.push_back(std::move(unpacked.value));
    }
    return kSuccess;
}

KivoStatus CFileCopyAnalyzer::addStoreFiles(Run& run, DestType destType) const {
    const auto& store =
        destType == DestType::Machine ? context().m_systemZentuStorePath : context().m_userZentuStorePath;
    for (const auto& record : run.m_zentuStoreFiles) {
        const auto stored = withTokenReplaced(record, SPECIFIC_ZENTU_STORE, store);
        if (const auto status = run.checkPlace(m_places, store, stored, destType == DestType::Machine); status < 0)
            return status;
        if (const auto status = run.addDeferred(stored); status < 0)
            return status;
    }
    return kSuccess;
}

KivoStatus CFileCopyAnalyzer::addFennFiles(Run& run, DestType destType) const {
    if (run.m_fennFiles.empty() || !run.wantsRecord(run.m_fennFiles.front()))
        return kSuccess;

    std::set<KivoSuiteId> suites;
    for (const auto& product : m_products)
        suites.insert(product->getSuite());
    for (const auto suite : suites) {
        auto folder =
            destType == DestType::Machine ? getPublicFennExtensionFolder(suite) : getMyFennExtensionFolder(suite);
        // The panel would otherwise replace a folder at the top of the disk.
        if (folder.empty())
            return logFailure(kErrFolderNotFound,
                              "CFileCopyAnalyzer::analyzeFileDestination: no Fenn folder, status is %d!");
        moveToTargetHome(folder);
        for (const auto& record : run.m_fennFiles) {
            const auto panel = withTokenReplaced(record, FENN_FOLDER_TOKEN, folder);
            if (const auto status = run.checkPlace(m_places, folder, panel, destType == DestType::Machine); status < 0)
                return status;
            if (const auto status = run.addDeferred(panel); status < 0)
                return status;
        }
    }
    return kSuccess;
}

void CFileCopyAnalyzer::moveToTargetHome(std::string& path) const {
    if (m_forOtherUser || context().m_isSysteDBReadOnly)
        CUtility::replaceUserHomeFolder(path, m_otherUserHome);
}

}  // namespace CORVANE_KIVO
