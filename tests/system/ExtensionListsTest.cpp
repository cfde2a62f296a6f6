#include <unistd.h>

#include <array>
#include <memory>

#include "support/Zip.h"
#include "system/RecordsTest.h"

using namespace CORVANE_KIVO;
using namespace support;
using testing::ElementsAre;

namespace {

constexpr char kPainterSpecifier[] = "PNTR-25.2.0";

class ExtensionListsTest : public RecordsTest {
protected:
    static std::string installedJson(KivoStatus expected = kSuccess) {
        std::string json(kLongTextSize, '\0');
        EXPECT_EQ(KivoGetInstalledExtensionMetadata(json.data()), expected);
        return json.substr(0, json.find('\0'));
    }

    static unsigned long counted(const std::function<KivoStatus(unsigned long*)>& call) {
        unsigned long count = 999;
        EXPECT_EQ(call(&count), kSuccess);
        return count;
    }

    // The entries of a list that has exactly `count`: with less room the call must fail and write nothing.
    template <typename Entry>
    static std::vector<Entry> listed(unsigned long count, const auto& call) {
        std::vector<Entry> entries(count);
        EXPECT_EQ(call(count - 1, entries.data()), kErrBufferTooSmall);
        EXPECT_THAT(entries, testing::Each(Entry{}));
        EXPECT_EQ(call(count, entries.data()), kSuccess);
        return entries;
    }
};

TEST_F(ExtensionListsTest, TheRecordHoldsBothRowsTheRequirementsAndTheHosts) {
    store({{false, 1},
           std::string(300, 'n'),
           {0, kPelloro, kPainter},
           "Disabled",
           {{"ExtIDInFile", "id"},
            {"Icon", "icon"},
            {"SpecialType", "4"},
            {"ShowFiles", "1"},
            {"DescText", "abc"},
            {"DescHref", "link"},
            {"DescSource", "file"},
            {"UIAccess", "menu"},
            {"Account", "me"},
            {"StoreName", "shop"}}});
    const auto require = [&](int id) {
        query(annsDB, "INSERT INTO Tb_ExtDependency VALUES (1," + std::to_string(id) + ')');
    };
    query(annsDB, "INSERT INTO Tb_ExtL10nInfo VALUES (1,'en_US','name*','Ann*','text*','link*','file*','','menu*')");
    for (int id = 2; id <= 33; ++id)
        require(id);

    asUser(ann, [&] {
        KivoExtensionMetaData r;
        ASSERT_EQ(KivoGetExtensionMetadataStruct({false, 1}, &r), kSuccess);
        EXPECT_THAT(r.name, testing::Each('n'));
        const std::vector<std::string> texts{r.localizedName,
                                             r.version,
                                             r.author,
                                             r.localizedAuthor,
                                             r.icon,
                                             r.descriptionHref,
                                             r.localizedDescriptionHref,
                                             r.descriptionSource,
                                             r.localizedDescriptionSource,
                                             r.uiAccess,
                                             r.localizedUIAccess,
                                             r.account,
                                             r.descriptorId,
                                             r.storeName,
                                             r.hosts};
        EXPECT_THAT(texts, ElementsAre("name*", "1.2.3", "Ann", "Ann*", "icon", "link", "link*", "file", "file*",
                                       "menu", "menu*", "me", "id", "shop", "PLRO | PNTR"));
        EXPECT_EQ(std::tie(r.extensionId, r.state, r.type, r.specialType),
                  std::tuple(1, ExtensionState::Disabled, ExtensionType::Hylo, KivoExtensionSpecialType::Hybrid));
        EXPECT_EQ(std::tie(r.isMultilingual, r.isPreinstalled, r.showFiles, r.reserved),
                  std::tuple(false, false, true, false));
        EXPECT_EQ(std::tie(r.descriptionLength, r.localizedDescriptionLength), std::tuple(3u, 5u));
        EXPECT_EQ(std::tie(r.requiredExtensionIds[0], r.requiredExtensionIds[31]), std::tuple(2, 33));

        require(34);
        EXPECT_EQ(KivoGetExtensionMetadataStruct({false, 1}, &r), kErrBufferTooSmall);
        EXPECT_EQ(KivoGetExtensionMetadataStruct({true, 1}, &r), kErrDBNotFound);
        EXPECT_STREQ(r.descriptorId, "id");
    });
}

TEST_F(ExtensionListsTest, AllRecordsComeFromBothDatabasesUpToTheFirstThatFails) {
    store({{true, 1}, "system"});
    store({{false, 1}, "user"});
    const auto count = [] { return counted([](auto* found) { return KivoGetCountOfExtensions(found); }); };
    asRoot([&] { EXPECT_EQ(count(), 1u); });
    asUser(ann, [&] {
        EXPECT_EQ(count(), 2u);
        std::vector<KivoExtensionMetaData> records(3);
        EXPECT_EQ(KivoGetExtensions(1, records.data()), kErrBufferTooSmall);
        EXPECT_STREQ(records[0].name, "");
        EXPECT_EQ(KivoGetExtensions(2, records.data()), kSuccess);
        EXPECT_STREQ(records[0].name, "system");

        records[1] = {};
        store({.handle = {false, 2}, .name = "very last", .userId = 7});
        EXPECT_EQ(KivoGetExtensions(3, records.data()), kErrDBNotFound);
        EXPECT_STREQ(records[1].name, "user");
    });
}

TEST_F(ExtensionListsTest, TheInstalledListNamesEachExtensionOnceWithItsStateAndSource) {
    store({{true, 1}, "both", {kPainter}, "Uninstalling", {{"InstallSource", "Moroa"}}});
    store({{true, 2}, "shipped", {kPainter}, "Enabled", {{"PreInstalled", "1"}}});
    store({{false, 1}, "both"});
    store({{false, 2}, "own", {0}, "DisabledUninstall", {{"InstallSource", "Moroa"}, {"ExtType", "PAVO"}}});
    const std::string system =
        R"({"host":[{"SAPCode":"PNTR","version":"25.2.0"}],"id":"id.both","installSource":"Valk","name":"both",)"
        R"("reasonCode":"","state":"enabled","type":"HYLO","versionString":"1.2.3"})";
    const std::string own =
        R"({"host":[],"id":"id.own","installSource":"Moroa","name":"own",)"
        R"("reasonCode":"orphanDisabled","state":"disabled","type":"TARN","versionString":"1.2.3"})";
    asRoot([&] { EXPECT_EQ(installedJson(), '[' + system + ']'); });
    asUser(ann, [&] {
        EXPECT_EQ(installedJson(), '[' + system + ',' + own + ']');
        store({{false, 3}, std::string(kLongTextSize, 'n')});
        EXPECT_EQ(installedJson(kErrBufferTooSmall), "");
    });
}

TEST_F(ExtensionListsTest, AFailedReadIsNeverAShortListOrACountOfNone) {
    store({{false, 1}, "own"});
    query(systemDB, "DROP TABLE Tb_ExtStatus; DROP TABLE Tb_ExtFileMap");
    asUser(ann, [&] {
        EXPECT_EQ(installedJson(kErrDBException), "");
        unsigned long count = 7;
        EXPECT_EQ(KivoGetInstalledFilesCount({true, 1}, &count), kErrDBException);
        EXPECT_EQ(KivoGetInstalledPluginsCountForSovan(&count), kErrDBException);
        EXPECT_EQ(count, 7u);
    });
}

TEST_F(ExtensionListsTest, FilesAndDependenciesAreThoseOfTheHandlesDatabase) {
    static constexpr ExtIdDbInfo kHandle{true, 1};
    store({kHandle, "middle"});
    query(systemDB, "INSERT INTO Tb_ExtDependency VALUES (1,2),(1,3),(4,1);"
                    "INSERT INTO Tb_FilePath (FileID,FileSrc,FilePath,IsFolder) VALUES (1,'','/a',1),(2,'','/a/b',0);"
                    "INSERT INTO Tb_ExtFileMap VALUES (1,1),(1,2)");
    asUser(ann, [&] {
        EXPECT_EQ(counted([](auto* count) { return KivoGetInstalledFilesCount(kHandle, count); }), 1u);
        EXPECT_EQ(counted([](auto* count) { return KivoGetInstalledFilesCount({false, 1}, count); }), 0u);
        EXPECT_EQ(counted([](auto* count) { return KivoGetRequiredExtensionsCount(kHandle, count); }), 2u);
        EXPECT_EQ(counted([](auto* count) { return KivoGetDependentExtensionsCount(kHandle, count); }), 1u);
        EXPECT_EQ(KivoGetRequiredExtensionList({false, 1}, 0, std::array<long, 1>().data()), kSuccess);
        EXPECT_THAT(listed<long>(2, [](auto... room) { return KivoGetRequiredExtensionList(kHandle, room...); }),
                    ElementsAre(2, 3));
        EXPECT_THAT(listed<long>(1, [](auto... room) { return KivoGetDependentExtensionList(kHandle, room...); }),
                    ElementsAre(4));
    });
}

TEST_F(ExtensionListsTest, AProductsExtensionsAreListedWithAndWithoutThoseBeingRemoved) {
    store({{true, 1}, "system"});
    store({{false, 1}, "going", {kPainter}, "Uninstalling"});
    store({{false, 2}, "own"});
    store({{false, 3}, "elsewhere", {kPelloro}});
    asUser(ann, [&] {
        EXPECT_EQ(counted([](auto* count) { return KivoGetExtensionCountOfProduct(kPainterSpecifier, count); }), 3u);
        EXPECT_THAT(listed<ExtIdDbInfo>(
                        3, [](auto... room) { return KivoGetExtensionsListOfProduct(kPainterSpecifier, room...); }),
                    ElementsAre(ExtIdDbInfo{true, 1}, ExtIdDbInfo{false, 1}, ExtIdDbInfo{false, 2}));

        // Acting as root hides the user's database until the next count.
        KivoSetIsFromDir(false);
        EXPECT_EQ(counted([](auto* count) { return KivoGetCountOfExtensions(count); }), 1u);
        EXPECT_EQ(
            counted([](auto* count) { return KivoGetExtensionCountByProductSpecifier(kPainterSpecifier, count); }), 2u);
        EXPECT_THAT(
            listed<ExtIdDbInfo>(
                2, [](auto... room) { return KivoGetExtensionListByProductSpecifier(kPainterSpecifier, room...); }),
            ElementsAre(ExtIdDbInfo{true, 1}, ExtIdDbInfo{false, 2}));
    });
}

TEST_F(ExtensionListsTest, ACountAsRootOpensADatabaseForTheUser) {
    store({{true, 1}, "system"});
    asRoot([&] {
        EXPECT_EQ(
            counted([](auto* count) { return KivoGetExtensionCountByProductSpecifier(kPainterSpecifier, count); }), 1u);
        EXPECT_EQ(KivoUpdateConfigValueByKey("key", "value"), kSuccess);
    });
}

TEST_F(ExtensionListsTest, HostsOfTheOrvoFamilyAreToldOnlyAfterTheirMigration) {
    store({{false, 1}, "three", {kPelloro, kPainter, kOrvo}});
    store({{false, 2}, "orvo", {kOrvo}});
    store({{false, 3}, "pathless"});
    query(annsDB, "INSERT INTO Tb_FilePath (FileID,FileSrc,FilePath) VALUES (1,'','folder'),(2,'','');"
                  "INSERT INTO Tb_ExtFileMap VALUES (1,1),(2,1),(3,2)");
    const auto hosts = [](const char* id, KivoStatus expected = kSuccess) {
        const auto info = std::make_unique<Kivo_HostInfo>();
        EXPECT_EQ(KivoGetHostInfoForExtensions(id, "1.2.3", info.get()), expected) << id;
        std::vector<std::string> found;
        found.reserve(info->hostCount);
        for (int i = 0; i < info->hostCount; ++i)
            found.push_back(std::string(info->specifiers[i]) + '|' + info->selkAppIds[i] + '|' + info->installPaths[i]);
        return found;
    };
    asUser(ann, [&] {
        EXPECT_THAT(hosts("id.three"),
                    ElementsAre("PLRO-21.0.0||folder", "PNTR-25.2.0|painter|$localPlugins/External/folder"));
        hosts("id.orvo", kErrNoSupportedProduct);
        hosts("id.pathless", kErrInvalidPluginState);
        hosts("id.none", kErrDBNotFound);
        ASSERT_EQ(KivoUpdateConfigValueByKey("MigrationStatus_ORVA", "1"), kSuccess);
        EXPECT_THAT(hosts("id.orvo"), ElementsAre("ORVA-50.0.0|orvo|$localPlugins/External/folder"));
    });
}

TEST_F(ExtensionListsTest, TheMarketPlacesPlugInsAreItsPanelsAndHyloPlugIns) {
    const std::array<const char*, 4> rows[] = {
        {"hybrid", "PluginMarketPlace", "HYLO", "4"}, {"panel", "PluginMarketPlace", "FENN", "3"},
        {"pavo", "PluginMarketPlace", "PAVO", "0"},   {"layout", "PluginMarketPlace", "FENN", "2"},
        {"clicked", "doubleClick", "HYLO", "0"},
    };
    for (int id = 0; const auto& [name, source, type, special] : rows)
        store({.handle = {false, ++id},
               .name = name,
               .columns = {{"InstallSource", source}, {"ExtType", type}, {"SpecialType", special}}});
    asUser(ann, [&] {
        EXPECT_EQ(counted([](auto* count) { return KivoGetInstalledPluginsCountForSovan(count); }), 2u);
        unsigned long count = 0;
        EXPECT_EQ(KivoGetInstalledPluginIdsForSovan(&count, nullptr), kErrBufferTooSmall);
        ASSERT_EQ(count, 2u);
        char first[kPluginIdSize];
        char second[kPluginIdSize];
        EXPECT_EQ(KivoGetInstalledPluginIdsForSovan(&count, nullptr), kErrMissingArgument);
        EXPECT_EQ(KivoGetInstalledPluginIdsForSovan(&count, std::array<char*, 2>{first}.data()), kErrMissingArgument);
        ASSERT_EQ(KivoGetInstalledPluginIdsForSovan(&count, std::array{&*first, &*second}.data()), kSuccess);
        EXPECT_STREQ(first, "id.hybrid");
        EXPECT_STREQ(second, "id.panel");
    });
}

TEST_F(ExtensionListsTest, APackagesAgreementIsComparedWithTheHandles) {
    store({.handle = {true, 1}, .name = "same", .columns = {{"EULA", "terms"}}});
    store({.handle = {false, 1}, .name = "other", .columns = {{"EULA", "older terms"}}});
    const auto package =
        writeZip(at("/packages/new.tarn"),
                 {{"new.pavo", "<velmor-extension id='new' name='new' version='1.0.0'><author name='Ann'/>"
                               "<license-agreement><![CDATA[terms]]></license-agreement>"
                               "<products><product name='Painter' version='25'/></products></velmor-extension>"}});
    // Root's alone, which ann may read only where she has no user id of her own.
    const auto secret = writeFile(at("/packages/secret.tarn"), contentOf(package), 0600);
    const bool isUnreadable = ::geteuid() == 0;
    asUser(ann, [&] {
        bool isUpdated = true;
        EXPECT_EQ(KivoIsEULAUpdated(package.c_str(), {true, 1}, &isUpdated), kSuccess);
        EXPECT_FALSE(isUpdated);
        EXPECT_EQ(KivoIsEULAUpdated(package.c_str(), {false, 1}, &isUpdated), kSuccess);
        EXPECT_TRUE(isUpdated);
        EXPECT_EQ(KivoIsEULAUpdated(at("/none.tarn").c_str(), {false, 1}, &isUpdated), kErrPathNotFound);
        EXPECT_FALSE(isUpdated);
        EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), at("/none.tarn").c_str());
        if (isUnreadable) {
            EXPECT_EQ(KivoIsEULAUpdated(secret.c_str(), {false, 1}, &isUpdated), kErrPackageNotReadable);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), secret.c_str());
        }
        isUpdated = true;
        EXPECT_EQ(KivoIsEULAUpdated(package.c_str(), {false, 2}, &isUpdated), kErrExtensionNotFound);
        EXPECT_FALSE(isUpdated);
    });
}

TEST_F(ExtensionListsTest, ANullPointerIsRefused) {
    asUser(ann, [&] {
        ExtIdDbInfo handle{false, 1};
        unsigned long count = 1;
        bool flag = false;
        char text[1];
        const auto hosts = std::make_unique<Kivo_HostInfo>();
        const KivoStatus statuses[] = {
            KivoGetExtensionHandleByName(nullptr, &handle),
            KivoGetExtensionHandleByExtProdInfo(nullptr, "", &handle),
            KivoGetExtensionHandleByExtProdInfo("", nullptr, &handle),
            KivoGetExtensionHandleByPluginIdAndState(nullptr, &handle, ExtensionState::Unknown),
            KivoGetCountOfExtensions(nullptr),
            KivoGetExtensions(1, nullptr),
            KivoGetExtensionMetadataStruct(handle, nullptr),
            KivoGetInstalledExtensionMetadata(nullptr),
            KivoGetExtensionCountOfProduct(nullptr, &count),
            KivoGetExtensionCountOfProduct("", nullptr),
            KivoGetExtensionsListOfProduct(nullptr, 1, &handle),
            KivoGetExtensionsListOfProduct("", 1, nullptr),
            KivoGetExtensionCountByProductSpecifier(nullptr, &count),
            KivoGetExtensionCountByProductSpecifier("", nullptr),
            KivoGetExtensionListByProductSpecifier(nullptr, 1, &handle),
            KivoGetExtensionListByProductSpecifier("", 1, nullptr),
            KivoGetInstalledPluginsCountForSovan(nullptr),
            KivoGetInstalledPluginIdsForSovan(nullptr, nullptr),
            KivoGetInstalledFilesCount(handle, nullptr),
            KivoGetRequiredExtensionsCount(handle, nullptr),
            KivoGetRequiredExtensionList(handle, 1, nullptr),
            KivoGetDependentExtensionsCount(handle, nullptr),
            KivoGetDependentExtensionList(handle, 1, nullptr),
            KivoGetHostInfoForExtensions(nullptr, "", hosts.get()),
            KivoGetHostInfoForExtensions("", nullptr, hosts.get()),
            KivoGetHostInfoForExtensions("", "", nullptr),
            KivoIsEULAUpdated(nullptr, handle, &flag),
            KivoIsEULAUpdated("", handle, nullptr),
            KivoSetLoggingLevel(nullptr),
            KivoGetConfigValueByKey(nullptr, 1, text),
            KivoGetConfigValueByKey("", 1, nullptr),
            KivoUpdateConfigValueByKey(nullptr, ""),
            KivoUpdateConfigValueByKey("", nullptr),
        };
        EXPECT_THAT(statuses, testing::Each(kErrMissingArgument));
    });
}

}  // namespace
