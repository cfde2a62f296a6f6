// The exported functions that return the texts of one installed extension.
#include "api/Export.h"
#include "database/KivoDBWrapper.h"
#include "foundation/LibraryContext.h"
#include "foundation/text/Fields.h"
#include "foundation/text/Texts.h"
#include "manager/ExtensionQueries.h"

using namespace CORVANE_KIVO;

namespace {

using Basic = CStructDBExtBasicInfo;
using Localized = CStructDBExtL10nInfo;

// A text that the descriptor gives and that its resources may give again for each locale.
struct Translatable {
    std::string Basic::*basic;
    std::string Localized::*localized;

    const std::string& of(const Basic& row, const Localized& translations) const {
        return (translations.*localized).empty() ? row.*basic : translations.*localized;
    }
};

constexpr Translatable kDisplayName{&Basic::ExtName, &Localized::NameResStr};
constexpr Translatable kLicense{&Basic::EULA, &Localized::EULAResStr};
constexpr Translatable kDescText{&Basic::DescText, &Localized::DescResStr};
constexpr Translatable kDescFilePath{&Basic::DescSource, &Localized::DescSourceResStr};
constexpr Translatable kDescHref{&Basic::DescHref, &Localized::DescHrefResStr};
constexpr Translatable kUIAccess{&Basic::UIAccess, &Localized::UIAccessResStr};
constexpr Translatable kAuthor{&Basic::AuthorName, &Localized::AuthorResStr};

enum class Needs { Record, InstalledProduct };

// A read that fails before it has met a product counts as one that found nothing.
Result<Basic> readRow(int extId, Needs needs) {
    Basic row;
    std::vector<int> productIds;
    bool isStored = false;
    const auto status = database().getExtBasicInfoById(extId, row, productIds, &isStored);
    if (productIds.empty() && (status < 0 || needs == Needs::InstalledProduct))
        return {kErrExtensionNotFound};
    if (status < 0)
        return {status};
    return {isStored ? kSuccess : kErrExtensionNotFound, std::move(row)};
}

Result<std::string> readText(ExtIdDbInfo handle, std::string Basic::*column) {
    database().setExtensionDBSession(handle.isSystem);
    const auto row = readRow(handle.extID, Needs::Record);
    return {row.status, row.value.*column};
}

Result<std::string> readText(ExtIdDbInfo handle, Translatable text) {
    database().setExtensionDBSession(handle.isSystem);
    Localized translations;
    if (const auto status = database().getExtL10nInfoByLocale(handle.extID, context().m_locale, translations);
        status < 0 && status != kErrDBNotFound)
        return {status};
    if (const auto& translated = translations.*text.localized; !translated.empty())
        return {kSuccess, translated};
    const auto row = readRow(handle.extID, Needs::InstalledProduct);
    return {row.status, row.value.*text.basic};
}

KivoStatus exportText(const char* name, ExtIdDbInfo handle, auto text, unsigned long size, char* buffer,
                      unsigned long* length) {
    return Export(name).runForText(size, buffer, length, [&] { return readText(handle, text); });
}

std::string jsonArray(const std::vector<int>& ids) {
    std::string items;
    for (const int id : ids)
        items += (items.empty() ? "" : ",") + std::to_string(id);
    return '[' + items + ']';
}

// Written by hand, since the members have a fixed order that is not that of their names.
std::string metadataJson(const Basic& row, const Localized& translations, const std::vector<int>& requiredIds,
                         const std::vector<int>& dependentIds) {
    const std::pair<std::string, std::string> texts[] = {
        {"name", row.ExtName},
        {"displayName", kDisplayName.of(row, translations)},
        {"version", row.ExtVersion},
        {"author", kAuthor.of(row, translations)},
        {"status", row.Enabled ? "enabled" : "disabled"},
        {"descriptionContent", kDescText.of(row, translations)},
        {"descriptionFilePath", kDescFilePath.of(row, translations)},
        {"descriptionUrl", kDescHref.of(row, translations)},
        {"uiAccess", kUIAccess.of(row, translations)},
    };
    std::string json = "{";
    for (const auto& [name, text] : texts)
        json += '"' + name + "\":" + CUtility::toJsonString(text) + ',';
    return json + "\"requiredExtensionList\":" + jsonArray(requiredIds) +
           ",\"dependentExtensionList\":" + jsonArray(dependentIds) + '}';
}

}  // namespace

KivoStatus KivoGetExtensionName(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, &Basic::ExtName, size, buffer, length);
}

KivoStatus KivoGetExtensionVersion(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, &Basic::ExtVersion, size, buffer, length);
}

KivoStatus KivoGetExtensionDisplayName(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, kDisplayName, size, buffer, length);
}

KivoStatus KivoGetExtensionLicense(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, kLicense, size, buffer, length);
}

KivoStatus KivoGetExtensionDescText(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, kDescText, size, buffer, length);
}

KivoStatus KivoGetExtensionDescFilePath(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, kDescFilePath, size, buffer, length);
}

KivoStatus KivoGetExtensionDescHref(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, kDescHref, size, buffer, length);
}

KivoStatus KivoGetExtensionUIAccess(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, kUIAccess, size, buffer, length);
}

KivoStatus KivoGetExtensionAuthor(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return exportText(__func__, handle, kAuthor, size, buffer, length);
}

KivoStatus KivoGetExtensionDescLocalizedText(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                             unsigned long* length) {
    return Export(__func__).requireEither(buffer, length).run([&] {
        database().setExtensionDBSession(handle.isSystem);
        const auto text = ExtensionQueries::getExtensionLocalizedDescription(handle.extID);
        if (text.failed() && text.status != kErrExtensionNotFound)
            return text.status;
        if (text.failed() || !buffer)
            return returnText(text, size, buffer, length);
        if (size == 0)
            return kErrBufferTooSmall;
        fillField({buffer, size}, std::string_view(text.value).substr(0, size - 1));
        return kSuccess;
    });
}

KivoStatus KivoGetExtensionMetadata(ExtIdDbInfo handle, unsigned long size, char* buffer, unsigned long* length) {
    return Export(__func__).requireEither(buffer, length).run([&] {
        database().setExtensionDBSession(handle.isSystem);
        const auto row = readRow(handle.extID, Needs::InstalledProduct);
        if (row.failed())
            return returnText({row.status}, size, buffer, length);

        Localized translations;
        if (database().getExtL10nInfoByLocale(handle.extID, context().m_locale, translations) < 0)
            translations = {};
        std::vector<int> requiredIds;
        if (const auto status = database().getRequiredExtensions(handle.extID, requiredIds); status < 0)
            return status;
        std::vector<int> dependentIds;
        if (const auto status = database().getDependentExtensions(handle.extID, dependentIds); status < 0)
            return status;
        return returnText({kSuccess, metadataJson(row.value, translations, requiredIds, dependentIds)}, size, buffer,
                          length);
    });
}
