/*
 * Reads a folder of XML files into one record of localised texts for each locale, and passes such
 * records to and from the database. A single table ties each resource id of the descriptor to the
 * field that takes its text. The ids have to be collected from the descriptor first, because the
 * reading of a file skips any string whose id is not among them.
 */
#include "descriptors/ResourceFileParser.h"

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "database/KivoDBWrapper.h"
#include "files/Entries.h"
#include "files/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/Xml.h"

namespace CORVANE_KIVO::CResourceFileParser {
namespace {

// The two member pointers let one table serve both directions: resourceIdsOf reads ids through
// `id`, and readString writes texts through `text`.
struct Field {
    std::string_view name;
    std::string CExtPavoInfo::*id;
    std::string CStructDBExtL10nInfo::*text;
};

// The order counts: where two fields share an id, the earlier row gets the text and the later
// field stays empty.
constexpr Field kFields[] = {
    {"NameResStr", &CExtPavoInfo::m_nameResId, &CStructDBExtL10nInfo::NameResStr},
    {"AuthorResStr", &CExtPavoInfo::m_authorResId, &CStructDBExtL10nInfo::AuthorResStr},
    {"DescResStr", &CExtPavoInfo::m_descResId, &CStructDBExtL10nInfo::DescResStr},
    {"DescHrefResStr", &CExtPavoInfo::m_descHrefResId, &CStructDBExtL10nInfo::DescHrefResStr},
    {"DescSourceResStr", &CExtPavoInfo::m_descSourceResId, &CStructDBExtL10nInfo::DescSourceResStr},
    {"EULAResStr", &CExtPavoInfo::m_eulaResId, &CStructDBExtL10nInfo::EULAResStr},
    {"UIAccessResStr", &CExtPavoInfo::m_uiAccessResId, &CStructDBExtL10nInfo::UIAccessResStr},
};

// The file's name less as many characters as ".xml" has, whatever they are.
std::string localeOf(const std::string& path) {
    // "en_US.xml" gives "en_US". A name of exactly four characters gives an empty locale, and a
    // shorter one is kept whole, since the subtraction would wrap around.
    constexpr size_t kSuffixSize = std::string_view(".xml").size();
    const auto name = utils::CFileUtils::getFileName(path);
    return name.size() < kSuffixSize ? name : name.substr(0, name.size() - kSuffixSize);
}

void readString(const Poco::XML::Element& string, const ResourceIdMap& ids, CStructDBExtL10nInfo& resource) {
    const auto& platform = string.getAttribute("plat");
    const auto id = ids.find(string.getAttribute("name"));
    // A string without a platform applies everywhere; one marked for a platform other than "mac"
    // is passed over.
    if (id == ids.end() || !(platform.empty() || platform == "mac"))
        return;
    // The last "val" wins, and a string without any clears the field, even if an earlier string
    // with the same id had filled it.
    const auto values = xml::childElements(string, "val");
    if (const auto* field = std::ranges::find(kFields, id->second, &Field::name); field != std::end(kFields))
        resource.*field->text = values.empty() ? "" : values.back()->innerText();
}

KivoStatus readResourceFile(const std::string& path, const ResourceIdMap& ids, ResourceMap& resources) {
    try {
        const auto document = xml::parseFile(path);
        const auto locale = localeOf(path);
        // The record starts empty, so of two files with the same locale, such as "de.txt" and
        // "de.xml", the later replaces the earlier instead of adding to it. A file that fails to
        // parse has thrown before this and leaves no record.
        auto& resource = resources[locale] = {};
        resource.Locale = locale;
        for (const auto* set : xml::childElements(*document->documentElement(), "set")) {
            for (const auto* string : xml::childElements(*set, "str"))
                readString(*string, ids, resource);
        }
        return kSuccess;
    } catch (const Poco::Exception& exception) {
        return logAndReturn(kErrResourceParseFailed,
                            "CResourceFileParser::parseResourceFiles: Failed to parse xml, Poco::Exception : %s",
                            exception.displayText().c_str());
    }
}

}  // namespace

ResourceIdMap resourceIdsOf(const CExtPavoInfo& info) {
    ResourceIdMap ids;
    for (const auto& field : kFields)
        ids.emplace(info.*field.id, field.name);
    return ids;
}

KivoStatus parseResourceFiles(const std::string& folder, const ResourceIdMap& ids, ResourceMap& resources) {
    resources.clear();
    // This stays outside the try block, so a folder that cannot be opened throws to the caller,
    // while trouble with a single entry becomes kErrListFolderFailed.
    auto entries = entriesOf(folder);
    std::ranges::sort(entries);
    try {
        for (const auto& entry : entries) {
            if (Poco::File(entry).isDirectory())
                continue;
            if (const auto status = readResourceFile(entry, ids, resources); status < 0)
                return status;
        }
        return kSuccess;
    } catch (const Poco::Exception& exception) {
        addReturnData(kReturnSourcePath, exception.displayText());
        return logAndReturn(
            kErrListFolderFailed,
            "CResourceFileParser::parseResourceFiles: Error occurred when iterating directory, Poco::Exception : %s",
            exception.displayText().c_str());
    }
}

KivoStatus getResourceFromDB(int extId, const std::string& locale, CStructDBExtL10nInfo& resource) {
    resource.Locale = locale;
    return database().getExtL10nInfoByLocale(extId, locale, resource);
}

KivoStatus saveResourceToDB(int extId, const ResourceMap& resources) {
    return database().saveExtL10nInfo(extId, resources);
}

}  // namespace CORVANE_KIVO::CResourceFileParser
