#include <functional>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "privileged/records/ExtensionRecords.h"

namespace CORVANE_KIVO {
namespace {

// A table with one row for each item of a list that belongs to an extension.
template <typename Item>
struct ListTable {
    bool hasRows(sql::Session& session, int extId) const {
        return session.count("SELECT count(*) FROM " + std::string(name) + " WHERE ExtID=?", {extId}) > 0;
    }

    const char* name;
    const char* operation;  // as a failure is logged
    const char* insert;
    sql::Values (*values)(int extId, const Item&);
    CWriteRecord (*insertion)(int extId, const Item&);
    CWriteRecord (*deletion)(int extId);
    bool alwaysSendsDeletion = false;  // the helper is asked to delete whether or not the file has rows
};

constexpr ListTable<CPavoProductInfo> kRequirements{
    .name = "Tb_ExtProductInfo",
    .operation = "saveExtProductInfo",
    .insert = "INSERT INTO Tb_ExtProductInfo(ProdName,FamilyName,MinVersion,MaxVersion,Required,Platform,Bit,ExtID) "
              "VALUES(?,?,?,?,?,?,?,?)",
    .values = [](int extId, const CPavoProductInfo& product) -> sql::Values {
        return {product.m_name,     product.m_familyName, product.m_minVersion, product.m_maxVersion,
                product.m_required, product.m_platform,   product.m_bit,        extId};
    },
    .insertion = CExtProductInfo::insertion,
    .deletion = CExtProductInfo::deletion,
    .alwaysSendsDeletion = true,
};

constexpr ListTable<CExtContentFile> kFileEntries{
    .name = "Tb_ExtFileInfo",
    .operation = kRequirements.operation,
    .insert = "INSERT INTO Tb_ExtFileInfo(ExtID,FileSrc,FileDest,Platform,Shared,SysFile,WinExt,IsResFile,FileType,"
              "MinVersion,MaxVersion,Locale,AddToTrustFile,Products) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
    .values = [](int extId, const CExtContentFile& entry) -> sql::Values {
        return {extId,
                entry.m_source,
                entry.m_destination,
                entry.m_platform,
                entry.m_shared,
                entry.m_systemFile,
                entry.m_winExtension,
                entry.m_isResourceFile,
                entry.m_fileType,
                entry.m_minVersion,
                entry.m_maxVersion,
                entry.m_lang,
                entry.m_addToTrustFile,
                entry.productList()};
    },
    .insertion = CExtFileInfo::insertion,
    .deletion = CExtFileInfo::deletion,
};

constexpr ListTable<CExtensionFileToken> kTokens{
    .name = "Tb_CustomTokenInfo",
    .operation = "saveCustomTokenInfo",
    .insert = "INSERT INTO Tb_CustomTokenInfo VALUES(?,?,?)",
    .values = [](int extId, const CExtensionFileToken& token) -> sql::Values {
        return {extId, token.m_name, token.m_definition};
    },
    .insertion =
        [](int extId, const CExtensionFileToken& token) {
            return CCustomToken::insertion(extId, token.m_name, token.m_definition);
        },
    .deletion = CCustomToken::deletion,
};

constexpr ListTable<CStructDBExtL10nInfo> kLocalisedTexts{
    .name = "Tb_ExtL10nInfo",
    .operation = "saveExtL10nInfo",
    .insert = "INSERT INTO Tb_ExtL10nInfo VALUES(?,?,?,?,?,?,?,?,?)",
    .values = [](int extId, const CStructDBExtL10nInfo& texts) -> sql::Values {
        return {extId,
                texts.Locale,
                texts.NameResStr,
                texts.AuthorResStr,
                texts.DescResStr,
                texts.DescHrefResStr,
                texts.DescSourceResStr,
                texts.EULAResStr,
                texts.UIAccessResStr};
    },
    .insertion = CExtL10nInfo::insertion,
    .deletion = CExtL10nInfo::deletion,
};

template <typename Item>
KivoStatus replaceDirectly(const ListTable<Item>& table, sql::Session* current, int extId, auto& items) {
    return sql::runInTransaction(table.operation, current, [&](sql::Session& session) {
        std::vector<sql::Values> rows;
        rows.reserve(items.size());
        for (const Item& item : items)
            rows.push_back(table.values(extId, item));
        session.execute("DELETE FROM " + std::string(table.name) + " WHERE ExtID=?", {extId});
        session.executeForEach(table.insert, rows);
    });
}

template <typename Item>
KivoStatus replaceThroughHelper(const ListTable<Item>& table, sql::Session* current, int extId, auto& items) {
    if (!current && !table.alwaysSendsDeletion)
        return kErrDBNoSession;
    return sql::queue(table.operation, [&] {
        WriteRecords records;
        if (table.alwaysSendsDeletion || table.hasRows(*current, extId))
            records.push_back(table.deletion(extId));
        for (const Item& item : items)
            records.push_back(table.insertion(extId, item));
        return records;
    });
}

KivoStatus replaceRows(const auto& table, sql::Session* current, bool isForHelper, int extId, auto&& items) {
    return isForHelper ? replaceThroughHelper(table, current, extId, items)
                       : replaceDirectly(table, current, extId, items);
}

}  // namespace

KivoStatus CKivoDBWrapper::saveExtProductInfoList(int extId, const std::vector<CPavoProductInfo>& requirements) {
    return replaceRows(kRequirements, m_session, LaunchTezuForSystemDB(), extId, requirements);
}

KivoStatus CKivoDBWrapper::saveExtFileInfo(int extId, const std::vector<CExtContentFileList>& groups) {
    std::vector<std::reference_wrapper<const CExtContentFile>> entries;
    for (const auto& group : groups)
        entries.insert(entries.end(), group.m_files.begin(), group.m_files.end());
    return replaceRows(kFileEntries, m_session, LaunchTezuForSystemDB(), extId, entries);
}

KivoStatus CKivoDBWrapper::saveCustomTokenInfo(int extId, const std::vector<CExtensionFileToken>& tokens) {
    return replaceRows(kTokens, m_session, LaunchTezuForSystemDB(), extId, tokens);
}

KivoStatus CKivoDBWrapper::saveExtL10nInfo(int extId,
                                           const std::map<std::string, CStructDBExtL10nInfo>& textsByLocale) {
    std::vector<std::reference_wrapper<const CStructDBExtL10nInfo>> texts;
    texts.reserve(textsByLocale.size());
    for (const auto& [locale, localised] : textsByLocale)
        texts.emplace_back(localised);
    return replaceRows(kLocalisedTexts, m_session, LaunchTezuForSystemDB(), extId, texts);
}

// A requirement is named by its product, platform and processor width; the extension's other rows stay as they are.
KivoStatus CKivoDBWrapper::saveExtProductInfo(int extId, const CPavoProductInfo& requirement) {
    constexpr char kWhere[] = " WHERE ExtID=? AND ProdName=? AND Platform=? AND Bit=?";
    constexpr char kUpdate[] = "UPDATE Tb_ExtProductInfo SET FamilyName=?,MinVersion=?,MaxVersion=?,Required=?";
    const sql::Values key{extId, requirement.m_name, requirement.m_platform, requirement.m_bit};
    return sql::runInTransaction(kRequirements.operation, m_session, [&](sql::Session& session) {
        if (session.count(std::string("SELECT COUNT(*) FROM Tb_ExtProductInfo") + kWhere, key) == 0) {
            session.execute(kRequirements.insert, kRequirements.values(extId, requirement));
            return;
        }
        sql::Values values{requirement.m_familyName, requirement.m_minVersion, requirement.m_maxVersion,
                           requirement.m_required};
        values.insert(values.end(), key.begin(), key.end());
        session.execute(std::string(kUpdate) + kWhere, values);
    });
}

KivoStatus CKivoDBWrapper::getDisplayNameOfExtension(int extId, const std::string& locale,
                                                     std::string& displayName) const {
    return read("getDisplayNameOfExtension", [&](sql::Session& session) {
        return sql::selectCounted(session, "SELECT COUNT(*),NameResStr FROM Tb_ExtL10nInfo WHERE ExtID=? AND Locale=?",
                                  {extId, locale}, displayName);
    });
}

KivoStatus CKivoDBWrapper::saveExtDependencyInfo(int extId, const std::string& requiredName) {
    return write("saveExtDependencyInfo", {CExtDependencyInfo::insertion(extId, requiredName)},
                 [&](sql::Session& session) {
                     session.execute("INSERT INTO Tb_ExtDependencyInfo VALUES(?,?)", {extId, requiredName});
                 });
}

KivoStatus CKivoDBWrapper::saveExtDependency(int extId, int requiredExtId) {
    logTrace("CKivoDBWrapper::saveExtDependency :for ext %d to %d", extId, requiredExtId);
    return write("saveExtDependency", {CExtDependency::insertion(extId, requiredExtId)}, [&](sql::Session& session) {
        session.execute("INSERT INTO Tb_ExtDependency VALUES(?,?)", {extId, requiredExtId});
    });
}

KivoStatus CKivoDBWrapper::getExtDependencyCount(int extId, int& count) const {
    return read("getExtDependencyCount", [&](sql::Session& session) {
        count = session.count("SELECT count(*) FROM Tb_ExtDependencyInfo WHERE ExtID=?", {extId});
    });
}

}  // namespace CORVANE_KIVO
