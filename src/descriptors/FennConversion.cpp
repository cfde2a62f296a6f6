#include <filesystem>

#include <Poco/Exception.h>
#include <Poco/String.h>

#include "analytics/KivoAnalytics.h"
#include "descriptors/FennManifest.h"
#include "descriptors/ManifestConverter.h"
#include "files/FileOperation.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/Xml.h"
#include "foundation/text/Paths.h"
#include "foundation/text/Texts.h"
#include "foundation/text/Versions.h"
#include "platform/PathWalk.h"
#include "products/ProductCatalogue.h"

namespace CORVANE_KIVO::CManifestConverter {
namespace {

namespace fs = std::filesystem;
using Poco::XML::Element;

constexpr char kOldestManifestVersion[] = "2.0";

// The two operations log these faults differently, and those who search the log rely on it.
struct BundleIdWording {
    const char* missing;
    const char* empty;
};
constexpr BundleIdWording kLookupWording{"can't find the attribute node: ExtensionBundleId",
                                         "ExtensionBundleId is empty!"};
constexpr BundleIdWording kConversionWording{"can't find the attribute node: ExtensionBundleId ",
                                             "ExtensionBundleId is empty "};

// Gives the root of a manifest of a supported version to `work`.
template <typename Work>
KivoStatus withManifest(const char* operation, const std::string& path, Work work) {
    if (CFileOperation::exist(path) != kSuccess)
        return logAndReturn(kErrManifestNotFound, "can't find the the manifest file: %s", path.c_str());
    try {
        const auto document = xml::parseFile(path);
        const auto& root = *document->documentElement();
        if (root.nodeName() != "ExtensionManifest")
            return logAndReturn(kErrInvalidManifest, "can't find the root node: ExtensionManifest ");
        if (!root.hasAttribute("Version"))
            return logAndReturn(kErrUnsupportedManifestVersion, "can't find the attribute node: Version ");
        if (CUtility::compareVersion(root.getAttribute("Version"), kOldestManifestVersion) < 0)
            return logAndReturn(kErrUnsupportedManifestVersion, "Only support version >= %s ", kOldestManifestVersion);
        return work(root);
    } catch (const Poco::Exception& exception) {
        return logAndReturn(kErrManifestNotReadable, "CManifestConverter::%s failed with Poco::Exception : %s",
                            operation, exception.displayText().c_str());
    }
}

KivoStatus readBundleId(const Element& root, const BundleIdWording& wording, std::string& bundleId) {
    const auto id = xml::findAttribute(root, "ExtensionBundleId");
    if (!id || id->empty())
        return logAndReturn(kErrInvalidBundleId, "%s", id ? wording.empty : wording.missing);
    if (!CUtility::isPlainName(*id))
        return logAndReturn(kErrInvalidBundleId, "ExtensionBundleId is not a valid file name");
    bundleId = *id;
    return kSuccess;
}

KivoStatus readBundleVersion(const Element& root, std::string& bundleVersion) {
    const auto version = xml::findAttribute(root, "ExtensionBundleVersion");
    if (!version)
        return logAndReturn(kErrBundleVersionMissing, "can't find the attribute node: ExtensionBundleVersion ");
    bundleVersion = *version;
    return kSuccess;
}

// The event builder learns each value at once, so that the event of a later failure names the panel.
KivoStatus readIdentity(const Element& root, FennManifest& manifest) {
    if (const auto status = readBundleId(root, kConversionWording, manifest.bundleId); status < 0)
        return status;
    manifest.bundleName = xml::findAttribute(root, "ExtensionBundleName").value_or(manifest.bundleId);
    const auto analytics = getAnalyticsInstance();
    analytics->setAddonId(manifest.bundleId);
    analytics->setAddonName(manifest.bundleName);

    if (const auto status = readBundleVersion(root, manifest.bundleVersion); status < 0)
        return status;
    analytics->setAddonVersion(manifest.bundleVersion);
    return kSuccess;
}

FennManifest::LinkedText linkedTextOf(const Element& root, const char* name) {
    const auto* element = root.getChildElement(name);
    if (!element)
        return {};
    return {Poco::trim(element->innerText()), element->getAttribute("href")};
}

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// What a range such as "[14.0,15.9)" holds between its first character, its comma and its last character. Those
// may be any character, so the bounds are cut where no UTF-8 sequence is split.
std::pair<std::string, std::string> boundsOf(const std::string& range, size_t comma) {
    std::string minimum;
    if (comma > 0) {
        size_t first = 1;
        while (first < comma && isContinuationByte(range[first]))
            ++first;
        minimum = range.substr(first, comma - first);
    }
    auto maximum = range.substr(comma + 1);
    while (!maximum.empty() && isContinuationByte(maximum.back()))
        maximum.pop_back();
    if (!maximum.empty())
        maximum.pop_back();
    return {std::move(minimum), std::move(maximum)};
}

// A range that lacks one of its bounds sets neither.
FennManifest::CDependency dependencyOn(const std::string& id, const std::string& range) {
    const auto comma = range.find(',');
    if (comma == std::string::npos)
        return {id, range, ""};
    const auto [minimum, maximum] = boundsOf(range, comma);
    if (minimum.empty() || maximum.empty())
        return {id, "", ""};
    return {id, minimum, maximum};
}

FennManifest::CHost hostWithin(const std::string& range) {
    const auto comma = range.find(',');
    if (comma == std::string::npos)
        return {"", range, ""};
    const auto [minimum, maximum] = boundsOf(range, comma);
    return {"", minimum, CUtility::formatMaxVersion(maximum), range.front() == '(', range.back() == ')'};
}

KivoStatus readDependencies(const Element& root, std::vector<FennManifest::CDependency>& dependencies) {
    const auto* dispatchInfo = root.getChildElement("DispatchInfoList");
    if (!dispatchInfo)
        return kSuccess;
    for (const auto* extension : xml::childElements(*dispatchInfo, "Extension")) {
        const auto* list = extension->getChildElement("DependencyList");
        if (!list)
            continue;
        for (const auto* dependency : xml::childElements(*list, "Dependency")) {
            if (!dependency->hasAttribute("Id"))
                return logAndReturn(kErrDependencyIdMissing, "can't find the attribute Id node of Dependency ");
            dependencies.push_back(dependencyOn(dependency->getAttribute("Id"), dependency->getAttribute("Version")));
        }
    }
    return kSuccess;
}

// A missing node shares its status with a dependency's missing id.
KivoStatus readHosts(const Element& root, std::vector<FennManifest::CHost>& hosts) {
    const Poco::XML::Node* list = nullptr;
    for (const char* path : {"ExecutionEnvironment", "ExecutionEnvironment/HostList"}) {
        list = root.getNodeByPath(path);
        if (!list)
            return logAndReturn(kErrDependencyIdMissing, "can't find the node: ExtensionManifest/%s", path);
    }
    for (const auto* element : xml::childElements(*list, "Host")) {
        for (const char* attribute : {"Name", "Version"}) {
            if (!element->hasAttribute(attribute))
                return logAndReturn(kErrDependencyIdMissing, "can't find the attribute %s node of Host", attribute);
        }
        const auto host = hostWithin(element->getAttribute("Version"));
        for (const auto& productName : getProductNameByFXRSName(element->getAttribute("Name")))
            hosts.emplace_back(host).productName = productName;
    }
    return kSuccess;
}

KivoStatus readManifest(const Element& root, FennManifest& manifest) {
    if (const auto status = readIdentity(root, manifest); status < 0)
        return status;
    manifest.author = linkedTextOf(root, "Author").text;
    manifest.abstract = linkedTextOf(root, "Abstract");
    manifest.legal = linkedTextOf(root, "Legal");
    if (const auto status = readDependencies(root, manifest.dependencies); status < 0)
        return status;
    if (const auto status = readHosts(root, manifest.hosts); status < 0)
        return status;
    if (manifest.hosts.empty()) {
        addReturnData(kReturnDisplayName, manifest.bundleId);
        return logAndReturn(kErrNoSupportedProduct, "No products this FENN extension supports installed.");
    }
    return kSuccess;
}

// A link in the descriptor's place is refused rather than replaced.
void writeDescriptor(const std::string& path, const FennManifest& manifest) {
    const auto place = platform::Place::reach(path);
    const auto facts = place ? platform::factsOf(*place) : std::nullopt;
    if (!place || (facts && S_ISLNK(facts->st_mode)) || !platform::replaceFile(*place, toPavoText(manifest)))
        throw Poco::CreateFileException(path);
}

}  // namespace

KivoStatus getBundleIdAndVersion(const std::string& manifestPath, std::string& bundleId, std::string& bundleVersion) {
    return withManifest("getBundleIdAndVersion", manifestPath, [&](const Element& root) {
        const auto status = readBundleId(root, kLookupWording, bundleId);
        return status < 0 ? status : readBundleVersion(root, bundleVersion);
    });
}

KivoStatus generatePavoFromFennManifestFile(const std::string& manifestPath, std::string& pavoPath) {
    return withManifest("generatePavoFromFennManifestFile", manifestPath, [&](const Element& root) {
        FennManifest manifest;
        if (const auto status = readManifest(root, manifest); status < 0)
            return status;
        pavoPath = getFullPavoFileName(fs::absolute(manifestPath).parent_path().parent_path(), manifest.bundleId);
        writeDescriptor(pavoPath, manifest);
        return kSuccess;
    });
}

std::vector<std::string> getProductNameByFXRSName(const std::string& hostName) {
    std::vector<std::string> names;
    for (const auto& product : catalogue().m_productList) {
        if (product->m_fennHostName == hostName && !CUtility::strFound(names, product->m_name))
            names.push_back(product->m_name);
    }
    return names;
}

std::string getFullPavoFileName(const std::string& folder, const std::string& id) {
    return folder + (folder.ends_with('/') ? "" : "/") + id + ".pavo";
}

}  // namespace CORVANE_KIVO::CManifestConverter
