#include "products/config/LumoConfigQueries.h"

#include <algorithm>

#include <Poco/Exception.h>

#include "foundation/Log.h"
#include "foundation/Xml.h"
#include "foundation/text/Versions.h"

namespace CORVANE_KIVO::CUtility {
namespace {

using Poco::XML::Element;

enum class Source { File, Text };

// Where a query finds its answer, and how it logs that it does not.
struct Query {
    std::string elementPath;
    void (*logMissing)();
    const char* failedWith;
};

// What `read` makes of the element; nothing when the document cannot be parsed or has no such element.
template <typename Read>
auto ask(const Query& query, Source kind, const std::string& source, Read read)
    -> std::optional<std::invoke_result_t<Read, const Element&>> {
    try {
        const auto document = kind == Source::File ? xml::parseFile(source) : xml::parse(source);
        if (const auto* element = dynamic_cast<const Element*>(document->getNodeByPath(query.elementPath)))
            return read(*element);
        query.logMissing();
    } catch (const Poco::Exception& exception) {
        logError("CUtility::%s %s", query.failedWith, exception.displayText().c_str());
    }
    return std::nullopt;
}

std::string versionOf(const Element& root) {
    const auto version = xml::findAttribute(root, "version");
    if (!version)
        logError("can't find the attribute node: Version");
    return version.value_or("");
}

bool fits(const ProductCfgInfo& entry, const ProductPcdInfo& product) {
    if (compareVersion(entry.minVersion, product.version) > 0)
        return false;
    // The parser stores every data key in lower case.
    const auto bits = entry.data.find("bit");
    return entry.platform != ProductCfgInfo::kWindows || bits == entry.data.end() ||
           entry.platform + bits->second == product.platform;
}

}  // namespace

std::string parseLumoConfigVersion(const std::string& source, bool isFile) {
    const Query query{"Configuration", [] { logError("can't find the root node: Configuration"); },
                      "parseLumoConfigVersion failed with Poco::Exception"};
    return ask(query, isFile ? Source::File : Source::Text, source, versionOf).value_or("");
}

Result<std::string> getVersionFromLumoConfigVerFile(const std::string& text) {
    const Query query{
        "configuration/version",
        [] { logError("CUtility::getVersionFromLumoConfigVerFile can't find the  node: configuration/version"); },
        "getVersionFromLumoConfigVerFile failed with Poco::Exception :"};
    const auto version = ask(query, Source::Text, text, [](const Element& element) { return element.innerText(); });
    return {version ? kSuccess : kErrLumoConfigParseFailed, version.value_or("")};
}

bool parseLumoConfigProductsForMigration(const std::string& path, const std::string& sapCode) {
    const Query query{"/Configuration/MigrationPPList", [] { logInfo("can't find the root node: MigrationPPList"); },
                      "parseLumoConfigProductsForMigration failed with Poco::Exception :"};
    const auto isListed = [&](const Element& list) {
        return list.getAttribute("all") == "true" ||
               std::ranges::any_of(xml::childElements(list, "product"), [&](const Element* product) {
                   return xml::findAttribute(*product, "code") == sapCode;
               });
    };
    return ask(query, Source::File, path, isListed).value_or(false);
}

std::string getConfigurablePropertyByKey(const std::string& path, const std::string& key) {
    const Query query{"/Configuration/Properties/" + key, [] { logError("can't find the root node: Properties"); },
                      "getConfigurablePropertyByKey failed with Poco::Exception :"};
    const auto valueOf = [](const Element& property) {
        return property.hasChildNodes() ? property.firstChild()->nodeValue() : "";
    };
    return ask(query, Source::File, path, valueOf).value_or("");
}

std::optional<ProductCfgInfo> getLumoConfigForProduct(const std::vector<ProductCfgInfo>& entries,
                                                      const ProductPcdInfo& product) {
    const ProductCfgInfo* best = nullptr;
    for (const auto& entry : entries) {
        if (fits(entry, product) && (!best || compareVersion(entry.minVersion, best->minVersion) >= 0))
            best = &entry;
    }
    return best ? std::optional(*best) : std::nullopt;
}

}  // namespace CORVANE_KIVO::CUtility
