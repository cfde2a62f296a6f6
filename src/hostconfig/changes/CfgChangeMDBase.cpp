#include "hostconfig/changes/CfgChangeMDBase.h"

#include <Poco/DOM/Element.h>

#include "files/FileOperation.h"
#include "files/HomeOwner.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO {
namespace {

struct Family {
    const char* name;
    const char* userFolderToken;
};

constexpr Family kWebDesign{"Pelloro", "$pelloro/configuration"};
constexpr Family kAnimation{"Vantor", "$vantor"};
constexpr char kTokenWebDesignFolder[] = "$pelloro";

const Family& familyOf(CfgType type) {
    return type == CfgType::ToolPanel ? kAnimation : kWebDesign;
}

}  // namespace

void CCfgChangeMDBase::parse(const Poco::XML::Element& change) {
    m_xmlLang = change.getAttribute("xml:lang");
}

KivoStatus CCfgChangeMDBase::install(const ChangeOwner& owner, HostFiles& files) const {
    if (const auto status = check(); status < 0)
        return status;
    const auto products = productsOf(owner);
    if (products.empty())
        return kErrProductNotFound;
    for (const auto& product : products) {
        for (const auto& locale : product->m_locales) {
            if (const auto status = installFor(*product, locale, owner, files); status < 0)
                return status;
        }
    }
    return kSuccess;
}

KivoStatus CCfgChangeMDBase::unInstall(const ChangeOwner& owner, HostFiles& files) const {
    if (CUtility::hasDotDotComponent(hostFile().path()))
        return kSuccess;
    for (const auto& product : productsOf(owner)) {
        for (const auto& locale : product->m_locales) {
            if (const auto status = unInstallFor(*product, locale, owner, files); status < 0)
                return status;
        }
    }
    return kSuccess;
}

void CCfgChangeMDBase::nameEntries(const ChangeOwner& owner, HostFiles& files) const {
    for (const auto& product : productsOf(owner)) {
        for (const auto& locale : product->m_locales) {
            if (!appliesTo(locale))
                continue;
            if (const auto path = getModifyFilePath(*product, locale, owner); !path.failed())
                name(files.namers(path.value));
        }
    }
}

KivoStatus CCfgChangeMDBase::check() const {
    const auto path = hostFile().path();
    return CUtility::hasDotDotComponent(path) ? reportMissingFile(path) : kSuccess;
}

std::string CCfgChangeMDBase::getSourceFilePath(const CProduct& product) const {
    std::string folder;
    product.getTokenValue(kTokenWebDesignFolder, folder);
    return platform::resolveIgnoringCase(folder, "configuration/" + hostFile().shippedPath());
}

Products CCfgChangeMDBase::productsOf(const ChangeOwner& owner) const {
    return owner.productsOf(familyOf(m_cfgType).name);
}

// The token names the folder of one locale, as ".../<locale>/Configuration".
Result<std::string> CCfgChangeMDBase::getLocaleUserPath(const CProduct& product, const std::string& locale) const {
    const auto* token = familyOf(m_cfgType).userFolderToken;
    std::string folder;
    product.getTokenValue(token, folder);
    const auto last = folder.rfind('/');
    if (!folder.starts_with('/') || last == 0) {
        addReturnData(kReturnToken, token);
        return {kErrTokenNotFound};
    }
    if (!locale.empty()) {
        const auto start = folder.rfind('/', last - 1) + 1;
        folder.replace(start, last - start, locale);
    }
    return {kSuccess, std::move(folder)};
}

Result<std::string> CCfgChangeMDBase::getModifyFilePath(const CProduct& product, const std::string& locale,
                                                        const ChangeOwner& owner) const {
    auto folder = getLocaleUserPath(product, locale);
    if (folder.failed())
        return folder;
    if (owner.otherHome)
        CUtility::replaceUserHomeFolder(folder.value, *owner.otherHome);
    return {kSuccess, platform::resolveIgnoringCase(folder.value, hostFile().path())};
}

// A copy that merely cannot be examined is not replaced.
KivoStatus CCfgChangeMDBase::ensureUserCopy(const CProduct& product, const std::string& path) const {
    if (const auto presence = CFileOperation::exist(path); presence != kErrPathNotFound)
        return presence;
    const auto source = getSourceFilePath(product);
    if (CFileOperation::exist(source) < 0)
        return reportMissingFile(source);
    if (const auto status = CFileOperation::makeDirectory(path.substr(0, path.rfind('/'))); status < 0)
        return status;
    return CFileOperation::copyFile(source, path, true);
}

KivoStatus CCfgChangeMDBase::installFor(const CProduct& product, const std::string& locale, const ChangeOwner& owner,
                                        HostFiles& files) const {
    if (!appliesTo(locale))
        return kSuccess;
    const auto path = getModifyFilePath(product, locale, owner);
    if (path.failed())
        return logAndReturn(path.status, "CCfgChangeMDBase::install: %s has no configuration folder",
                            product.m_name.c_str());
    if (!files.isOpen(path.value)) {
        const ActingAsHomeOwner asOwner(path.value);
        if (const auto status = ensureUserCopy(product, path.value); status < 0)
            return status;
    }
    FileEntries entries(owner.record, path.value);
    return handleInstallFile(path.value, entries, files);
}

KivoStatus CCfgChangeMDBase::unInstallFor(const CProduct& product, const std::string& locale, const ChangeOwner& owner,
                                          HostFiles& files) const {
    if (!appliesTo(locale))
        return kSuccess;
    const auto path = getModifyFilePath(product, locale, owner);
    if (path.failed())
        return kSuccess;
    if (!files.isOpen(path.value)) {
        const ActingAsHomeOwner asOwner(path.value);
        if (CFileOperation::exist(path.value) < 0)
            return kSuccess;
    }
    return handleUnInstallFile(path.value, FileEntries(owner.record, path.value), files);
}

}  // namespace CORVANE_KIVO
