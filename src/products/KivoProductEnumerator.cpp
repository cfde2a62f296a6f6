#include "products/KivoProductEnumerator.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include "analytics/KivoAnalytics.h"
#include "foundation/Exceptions.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/Xml.h"
#include "foundation/text/MoroString.h"
#include "foundation/text/Versions.h"
#include "products/TrevoWrapper.h"

namespace CORVANE_KIVO::CKivoProductEnumerator {
namespace {

using Poco::XML::Element;

constexpr size_t kVersionParts = 3;

// Of several children of one name the last counts.
std::string textOf(const Element& parent, std::string_view name) {
    const auto children = xml::childElements(parent, name);
    return children.empty() ? "" : children.back()->innerText();
}

bool isVisible(const Element& product) {
    return std::ranges::none_of(xml::childElements(product, "IsVisibleProduct"),
                                [](const Element* flag) { return flag->innerText() == "false"; });
}

// The folder that holds the application's bundle.
std::string installPathOf(const std::string& launchFile) {
    const auto bundle = launchFile.substr(0, launchFile.rfind(".app"));
    return bundle.substr(0, bundle.rfind('/'));
}

// Nothing for a product whose version has no parts, which the others must not share.
std::optional<ProductPcdInfo> recordOf(const Element& product) {
    ProductPcdInfo record;
    record.sapCode = textOf(product, "SAPCode");
    const auto version = textOf(product, "CodexVersion");
    try {
        record.version = CUtility::formatVersion(version);
    } catch (const Poco::RangeException&) {
        logError("CKivoProductEnumerator::parseProductList: product %s has the version \"%s\" without parts, skipped",
                 record.sapCode.c_str(), version.c_str());
        return std::nullopt;
    }
    record.specifier = record.sapCode + '-' + record.version;
    record.installPath = installPathOf(textOf(product, "LaunchString"));
    record.locale = textOf(product, "InstallLanguage");
    record.platform = textOf(product, "Platform");
    record.displayName = textOf(product, "DisplayName");
    record.isUWP = MoroString(textOf(product, "IsUWPProduct")).toBool();
    for (const auto* package : xml::childElements(product, "WindowsPackage")) {
        for (const auto* familyName : xml::childElements(*package, "PackageFamilyName"))
            record.packageFamilyName = familyName->innerText();
    }
    record.state = ProductState::Installed;
    return record;
}

// Only for use inside a catch block.
void logParseException() {
    constexpr char kStart[] = "CKivoProductEnumerator::parseProductList Failed to";
    const auto exception = CaughtException::current();
    if (exception.kind == CaughtException::Kind::Other)
        logError("%s Unknown Exception! Last Error : %s", kStart, exception.lastError.c_str());
    else
        logError("%s %s : \"%s\"!", kStart, exception.isPoco() ? "Poco::Exception" : "std::exception",
                 exception.text.c_str());
}

std::string tidyVersion(std::string version) {
    std::erase(version, '"');
    Poco::trimInPlace(version);
    const Poco::StringTokenizer parts(version, ".", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    if (parts.count() <= kVersionParts)
        return version;
    return Poco::cat(std::string("."), parts.begin(), parts.begin() + kVersionParts);
}

void trevoFailureAnalytics(const std::string& status) {
    const auto analytics = getAnalyticsInstance();
    analytics->setSessionUuid(context().m_sessionId);
    analytics->sendTrevoError(analyticsSource(), status);
}

}  // namespace

KivoStatus getProductInfoList(std::vector<ProductPcdInfo>& records) {
    std::string list;
    if (const auto status = CTrevoWrapper().getAllInstalledProducts(list); status != kTrevoSuccess) {
        logError("getAllInstalledProducts() failed, TREVO status is %d!", status);
        trevoFailureAnalytics(std::to_string(status));
        return kErrPPListEmptyInDAVU;
    }

    logDebug("product list xml\n%s", list.c_str());
    if (const auto status = parseProductList(list, records); status < 0)
        return logFailure(status, "parseProductList() failed, status is %d!");
    for (auto& record : records) {
        record.version = tidyVersion(record.version);
        record.getLocale(std::exchange(record.locale, {}));
    }
    return kSuccess;
}

KivoStatus parseProductList(const std::string& xml, std::vector<ProductPcdInfo>& records) {
    records.clear();
    try {
        const auto document = xml::parse(xml);
        const auto& root = *document->documentElement();
        if (root.nodeName() != "ProductsInfo")
            return logAndReturn(kErrEntryNotFound, "\"ProductInfo\" node not found!");
        for (const auto* product : xml::childElements(root, "ProductInfo")) {
            if (!product->hasChildNodes() || !isVisible(*product))
                continue;
            if (auto record = recordOf(*product))
                records.push_back(std::move(*record));
        }
        return kSuccess;
    } catch (...) {
        logParseException();
        return kErrXmlParseFailed;
    }
}

}  // namespace CORVANE_KIVO::CKivoProductEnumerator
