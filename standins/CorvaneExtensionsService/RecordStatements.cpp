#include "RecordStatements.h"

#include <map>
#include <sstream>

namespace helper {
namespace {

enum Type { kInsert = 0, kUpdate = 1, kDelete = 2 };

constexpr int kAnyId = -1;
constexpr int kAnyUser = -999;
constexpr int kNextFileId = -1;
constexpr int kVirtualProductId = 0;

// Members are written as one text, with spaces between their names.
using Members = std::string;

// The SQL for one table, whose members are named as their columns, but for letter case and the renamed ones.
class Table {
public:
    Table(int id, std::string name, std::map<std::string, std::string> renamed = {})
        : m_id(id), m_name(std::move(name)), m_renamed(std::move(renamed)) {}

    RecordStatement insert(const Members& members, Marker marker = {}) const {
        return insertWith("INSERT", members, marker);
    }

    RecordStatement replace(const Members& members) const { return insertWith("REPLACE", members, {}); }

    RecordStatement insertIfAbsent(const Members& members, Marker marker) const {
        return insertWith("INSERT OR IGNORE", members, marker);
    }

    RecordStatement update(const Members& members, const std::string& condition, Marker marker = {},
                           Type type = kUpdate) const {
        const auto assignments = listOf(members, [&](const auto& member) { return columnOf(member) + "=:" + member; });
        return {m_id, type, "UPDATE " + m_name + " SET " + assignments + " WHERE " + condition, marker};
    }

    RecordStatement remove(const std::string& condition, Marker marker = {}) const {
        return {m_id, kDelete, "DELETE FROM " + m_name + " WHERE " + condition, marker};
    }

    // Holds for every row. Hopping from one ExtID to the next lets the condition after it use the primary key, so that
    // ten thousand such records do not each scan the table.
    std::string everyExtension() const {
        return "ExtID IN (WITH RECURSIVE ids(id) AS (SELECT MIN(ExtID) FROM " + m_name +
               " UNION ALL SELECT (SELECT MIN(ExtID) FROM " + m_name +
               " WHERE ExtID>id) FROM ids WHERE id IS NOT NULL) SELECT id FROM ids)";
    }

private:
    template <typename Describe>
    static std::string listOf(const Members& members, Describe describe) {
        std::string list;
        std::istringstream names(members);
        for (std::string member; names >> member;)
            list += (list.empty() ? "" : ",") + describe(member);
        return list;
    }

    std::string columnOf(const std::string& member) const {
        const auto renamed = m_renamed.find(member);
        return renamed == m_renamed.end() ? member : renamed->second;
    }

    RecordStatement insertWith(const std::string& verb, const Members& members, Marker marker) const {
        const auto columns = listOf(members, [&](const auto& member) { return columnOf(member); });
        const auto values = listOf(members, [](const auto& member) { return ":" + member; });
        return {m_id, kInsert, verb + " INTO " + m_name + "(" + columns + ") VALUES(" + values + ")", marker};
    }

    int m_id;
    std::string m_name;
    std::map<std::string, std::string> m_renamed;
};

std::vector<RecordStatement> makeStatements() {
    const Table products(0, "Tb_ProductInfo",
                         {{"Locale", "LocaleInfo"}, {"HyloPluginFolder", "HyloPluginInstallFolder"}});
    const Table users(1, "Tb_UserInfo");
    const Table productTokens(2, "Tb_LumoConfig");
    const Table extensions(3, "Tb_ExtBasicInfo");
    const Table texts(4, "Tb_ExtL10nInfo");
    const Table requirements(5, "Tb_ExtProductInfo");
    const Table fileEntries(6, "Tb_ExtFileInfo");
    const Table paths(7, "Tb_FilePath");
    const Table fileMap(8, "Tb_ExtFileMap");
    const Table productMap(9, "Tb_ExtProductMap");
    const Table parameters(10, "Tb_ConfigParam");
    const Table customTokens(11, "Tb_CustomTokenInfo");
    const Table dependencies(12, "Tb_ExtDependency", {{"RequiredID", "RequiredExtID"}});
    const Table dependencyNames(13, "Tb_ExtDependencyInfo");
    const Table statuses(14, "Tb_ExtStatus", {{"Status", "Enabled"}});
    const Table fileTypes(16, "Tb_NonTarnFileType");
    const Table hashes(18, "Tb_ExtHash", {{"PluginHash", "Hash"}});
    const Table hostEntries(19, "Tb_ExtCfgEntry");
    const Table helperPlaced(20, "Tb_HelperPlacedPath");

    const Members product =
        "ProdName DisplayName FamilyName ProdVersion Specifier AppPath Locale SuiteID HyloPluginFolder ISUWP ProdState "
        "HyloPluginDataFolder";
    const Members extension =
        "FilePath ExtName ExtIDInFile ExtVersion AuthorName ExtDestType Multilingual PreInstalled SignatureType "
        "NeedRestart ShowFiles SpecialType ForceQuit InstalledTime Icon DescText DescHref DescSource UpdateURL "
        "UpdateMethod EULA UIAccess ConfigChanges HelpChanges Publisher StoreName Account ExtType InstallSource";
    const Members path =
        "FileSrc FilePath FileType IsFolder IsShared IsSysFile IsResFile IsZentuSpecific AddTotrustFile";

    const std::string byExtension = "ExtID=:ExtID";
    const std::string byProduct = "ProdID=:ProdID";
    const std::string andProduct = " AND " + byProduct;
    const std::string andFile = " AND FileID=:FileID";
    const std::string byPlugin = "PluginId=:PluginId AND PluginVersion=:PluginVersion";

    // Only one id of a record stands for "any", so that one made from a missing extension's -1 cannot empty a table.
    return {
        products.insertIfAbsent("ProdID " + product, {"ProdID", kVirtualProductId}),
        products.insert("ProdID " + product),
        products.update(product, byProduct),
        products.remove(byProduct, {"ProdState", "Invalid"}),
        products.update("ProdState", byProduct, {}, kDelete),

        users.insert("userName sigraGuid"),

        productTokens.replace("ProdID KeyName KeyValue"),
        productTokens.update("KeyValue", "KeyName=:KeyName" + andProduct),

        extensions.insert("ExtID " + extension),
        extensions.update(extension, byExtension),
        extensions.remove(byExtension),

        texts.insert("ExtID Locale NameResStr AuthorResStr DescResStr DescHrefResStr DescSourceResStr EULAResStr "
                     "UIAccessResStr"),
        texts.remove(byExtension),

        requirements.insert("ExtID ProdName FamilyName MinVersion MaxVersion Required LeftOpen RightOpen Platform Bit"),
        requirements.remove(byExtension),

        fileEntries.insert("ExtID FileSrc FileDest Platform Shared SysFile WinExt IsResFile FileType MinVersion "
                           "MaxVersion Locale Products AddTotrustFile"),
        fileEntries.remove(byExtension),

        paths.insert(path, {"FileID", kNextFileId}),
        paths.insert("FileID " + path),
        paths.remove("FileID=:FileID"),

        fileMap.insert("ExtID FileID"),
        fileMap.remove(byExtension, {"FileID", kAnyId}),
        fileMap.remove(fileMap.everyExtension() + andFile, {"ExtID", kAnyId}),
        fileMap.remove(byExtension + andFile),

        productMap.insert("ExtID ProdID State"),
        productMap.update("State", byExtension, {"ProdID", kAnyId}),
        productMap.update("State", byProduct, {"ExtID", kAnyId}),
        productMap.update("State", byExtension + andProduct),
        productMap.remove(byExtension, {"ProdID", kAnyId}),
        productMap.remove(byProduct, {"ExtID", kAnyId}),
        productMap.remove(byExtension + andProduct),

        parameters.replace("ParamName ParamValue"),

        customTokens.insert("ExtID TokenName TokenValue"),
        customTokens.remove(byExtension),

        dependencies.insert("ExtID RequiredID"),
        dependencies.remove(byExtension),

        dependencyNames.insert("ExtID ExtName"),
        dependencyNames.remove(byExtension),

        statuses.insert("ExtID UserID Status"),
        statuses.remove(byExtension, {"UserID", kAnyUser}),
        statuses.remove(byExtension + " AND UserID=:UserID"),

        fileTypes.replace("Type ProdID Destination ProdName Version"),
        fileTypes.update("Destination ProdName", "Type=:Type" + andProduct),

        hashes.replace("PluginId PluginVersion PluginHash"),
        hashes.update("PluginHash", byPlugin),
        hashes.remove(byPlugin),

        hostEntries.insertIfAbsent("ExtID HostFile Entry", {}),
        hostEntries.remove(byExtension),

        // The helper writes that record itself, from its own acts; a batch may only take an account's rows away.
        helperPlaced.remove("UserUID=:UserUID AND ExtName=:ExtName"),
    };
}

}  // namespace

const std::vector<RecordStatement>& recordStatements() {
    static const auto kStatements = makeStatements();
    return kStatements;
}

}  // namespace helper
