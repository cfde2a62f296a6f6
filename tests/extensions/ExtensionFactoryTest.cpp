#include <map>
#include <typeindex>

#include "Tarn/TarnTest.h"
#include "database/KivoDBWrapper.h"
#include "extensions/Hylo/HyloHybridExtension.h"
#include "extensions/Tarn/CfgChangeExtension.h"
#include "extensions/Tarn/FennExtension.h"
#include "extensions/Tarn/FolviaAllUserExtension.h"
#include "extensions/Tarn/FolviaCurUserExtension.h"

namespace engine {
namespace {

using namespace testing;

// The most derived class of an object, or "none".
std::string kindOf(const CExtensionBase* extension) {
    static const std::map<std::type_index, std::string> kinds{
        {typeid(COrdinaryExtension), "ordinary"},
        {typeid(CCfgChangeExtension), "changes"},
        {typeid(CFolviaAllUserExtension), "all users"},
        {typeid(CFolviaCurUserExtension), "current user"},
        {typeid(CFennExtension), "panel"},
        {typeid(CHyloExtension), "hylo"},
        {typeid(CHyloHybridExtension), "hybrid"},
    };
    return extension ? kinds.at(typeid(*extension)) : "none";
}

class ExtensionFactoryTest : public TarnTest {
protected:
    // A descriptor for Painter; `body` follows its files.
    static ZipEntry pavo(
        const std::string& attributes = "", const std::string& body = "",
        const std::string& files = "<files><file source='a.txt' destination='$painter_user'/></files>") {
        return {"package.pavo", "<velmor-extension name='Ext' version='1.0' " + attributes +
                                    "><products><product name='Painter' version='25'/></products>" + files + body +
                                    "</velmor-extension>"};
    }

    // The folder as the unpacker leaves it.
    std::string unpacked(const ZipEntries& entries) {
        auto folder = makeFolder(at("/tmp/unpacked" + std::to_string(++m_folders)));
        for (const auto& entry : entries) {
            const auto path = std::string(folder).append("/").append(entry.name);
            if (entry.name.ends_with('/'))
                makeFolder(path);
            else
                writeFile(path, entry.content);
        }
        return folder;
    }

private:
    int m_folders = 0;
};

TEST_F(ExtensionFactoryTest, APackageGetsTheKindThatItsDescriptorNames) {
    struct Case {
        const char* what;
        ZipEntries entries;
        bool forAllUsers;
        KivoStatus status;
        ExtensionType type;
        const char* kind;
    };
    const ZipEntry file{"a.txt"};
    const Case cases[] = {
        {"descriptor beside a manifest",
         {pavo(), fennManifest("1.0"), file},
         false,
         kSuccess,
         ExtensionType::Pavo,
         "ordinary"},
        {"neither", {file, {"FXRS/other.xml"}}, false, kErrDescriptorMissing, ExtensionType::Fenn, "none"},
        {"panel", {fennManifest("1.0"), {"index.html"}}, false, kSuccess, ExtensionType::Fenn, "panel"},
        {"panel for all",
         {fennManifest("1.0"), {"index.html"}},
         true,
         kErrCannotInstallForAll,
         ExtensionType::Fenn,
         "none"},
        {"ordinary for all", {pavo(), file}, true, kSuccess, ExtensionType::Pavo, "ordinary"},
        {"changes",
         {pavo("", "<configuration-changes></configuration-changes>"), file},
         true,
         kSuccess,
         ExtensionType::Pavo,
         "changes"},
        {"current user",
         {pavo("plugin-manager-type='current-user'"), file},
         false,
         kSuccess,
         ExtensionType::Pavo,
         "current user"},
        {"all users",
         {pavo("plugin-manager-type='all-users'"), file},
         false,
         kSuccess,
         ExtensionType::Pavo,
         "all users"},
        {"all users for all",
         {pavo("plugin-manager-type='all-users'"), file},
         true,
         kErrCannotInstallForAll,
         ExtensionType::Pavo,
         "none"},
    };
    for (const auto& [what, entries, forAllUsers, status, type, kind] : cases) {
        SCOPED_TRACE(what);
        const auto folder = unpacked(entries);
        const auto before = treeOf(folder);
        auto decided = ExtensionType::Unknown;
        const auto [result, extension] =
            CExtensionFactory::createExtension(folder, decided, ExtensionPackageType::Tarn, forAllUsers);
        EXPECT_EQ(result, status);
        EXPECT_EQ(decided, type);
        EXPECT_EQ(kindOf(extension.get()), kind);
        // The descriptor that a panel's manifest was turned into is gone again.
        EXPECT_EQ(treeOf(folder), before);
    }

    // A descriptor may be named directly; a Hylo package is never refused for all users.
    const auto folder = unpacked({pavo(), file});
    auto type = ExtensionType::Unknown;
    EXPECT_EQ(kindOf(CExtensionFactory::createExtension(folder + "/package.pavo", type, {}, false).value.get()),
              "ordinary");
    type = ExtensionType::Hylo;
    const auto plugin = unpacked(
        {{"manifest.json",
          R"({"id":"sketch","name":"Sketch","version":"1.0","manifestVersion":6,"host":{"app":"PT","minVersion":"25"}})"}});
    EXPECT_EQ(kindOf(CExtensionFactory::createExtension(plugin, type, ExtensionPackageType::Hlox, true).value.get()),
              "hylo");
}

TEST_F(ExtensionFactoryTest, ADescriptorWithoutFilesTakesThePackagesTopLevelFiles) {
    const auto folder = unpacked({pavo("", "", ""), {"pic.brush"}, {"notes.txt"}, {"sub/deep.brush"}});
    auto type = ExtensionType::Unknown;
    const auto [status, extension] = CExtensionFactory::createExtension(folder, type, {}, false);
    ASSERT_EQ(status, kSuccess);

    const auto& descriptor = extension->getPavoInfo();
    ASSERT_THAT(descriptor.m_contentFileLists, SizeIs(1));
    std::vector<std::string> files;
    for (const auto& file : descriptor.m_contentFileLists.front().m_files)
        files.push_back(file.m_source + " to " + file.m_destination + " for " + file.productList());
    EXPECT_THAT(files,
                UnorderedElementsAre("pic.brush to $painter_user/Brushes for Painter", "notes.txt to $downloads for "));
    EXPECT_THAT(descriptor.m_products, SizeIs(2));

    // Without a type that anyone claims, the group stays empty but is there.
    catalogue().m_nonTarnFileTypes.clear();
    const auto [bare, empty] =
        CExtensionFactory::createExtension(unpacked({pavo("", "", ""), {"x.brush"}}), type, {}, false);
    ASSERT_EQ(bare, kSuccess);
    ASSERT_THAT(empty->getPavoInfo().m_contentFileLists, SizeIs(1));
    EXPECT_THAT(empty->getPavoInfo().m_contentFileLists.front().m_files, IsEmpty());
}

TEST_F(ExtensionFactoryTest, ARecordGetsTheKindOfItsSpecialTypeInItsOwnDatabase) {
    ASSERT_EQ(install(tarn({})), kSuccess);
    const auto recorded = handle;
    struct Case {
        const char* extType;
        int specialType;
        const char* configChanges;
        const char* kind;
    };
    const Case cases[] = {
        {"PAVO", 0, "", "ordinary"},  {"PAVO", 0, "<configuration-changes/>", "changes"},
        {"PAVO", 1, "", "all users"}, {"FENN", 2, "", "current user"},
        {"PAVO", 3, "", "panel"},     {"", 3, "", "panel"},
        {"HYLO", 0, "", "hylo"},      {"HYLO", 3, "", "hylo"},
        {"HYLO", 4, "", "hybrid"},    {"PAVO", 4, "", "none"},
        {"PAVO", 5, "", "none"},      {"PAVO", -1, "", "none"},
    };
    for (const auto& [extType, specialType, configChanges, kind] : cases) {
        SCOPED_TRACE(std::string(extType) + ", " + std::to_string(specialType));
        execute(DbType::User, "UPDATE Tb_ExtBasicInfo SET ExtType=?, SpecialType=?, ConfigChanges=?",
                {extType, specialType, std::string(configChanges)});
        database().setExtensionDBSession(true);
        EXPECT_EQ(kindOf(CExtensionFactory::createExtension(recorded).get()), kind);
        EXPECT_FALSE(database().isSystemSession());
    }

    // Failing, it still leaves the handle's database current.
    EXPECT_EQ(CExtensionFactory::createExtension({true, recorded.extID + 100}), nullptr);
    EXPECT_TRUE(database().isSystemSession());

    // A preinstalled extension is never removed.
    execute(DbType::User, "UPDATE Tb_ExtBasicInfo SET ExtType='PAVO', SpecialType=0, ConfigChanges='', PreInstalled=1");
    const auto files = treeOf(painterUser);
    const auto records = allRows(DbType::User);
    EXPECT_EQ(uninstall(recorded), kSuccess);
    EXPECT_EQ(treeOf(painterUser), files);
    EXPECT_EQ(allRows(DbType::User), records);
}

}  // namespace
}  // namespace engine
