#include "HyloFixture.h"
#include "database/DatabaseManager.h"
#include "integrity/DbService.h"
#include "integrity/HashManager.h"
#include "support/SigningTool.h"

namespace engine {
namespace {

class HyloHybridTest : public HyloFixture {
protected:
    explicit HyloHybridTest(Road road = Road::User) {
        addProduct(hostWithSupport(20, "NTVA", "True"));
        take(road);
        m_hashes.addService(ServiceEnum::Database,
                            std::make_shared<DbService>(std::make_shared<DatabaseManager>(database())));
        hashManager = &m_hashes;
        installSource = "PluginMarketPlace";
    }

    // The SAP code is the host code too.
    static Host hostWithSupport(int id, const std::string& code, const std::string& support) {
        return {id,
                code,
                code,
                "25.0.0",
                {{"hylohostcode", code}, {"minmoroversion", "3.0"}, {"hylohybridsupport", support}}};
    }

    std::string hybrid(const std::string& version, ZipEntries entries, const std::string& app = "NTVA",
                       const std::string& addon = "core.hyloaddon") const {
        const auto more = R"(,"requiredPermissions":{"enableAddon":true},"addon":{"name":")" + addon + "\"}";
        entries.push_back({"manifest.json", manifest("sketch", version, app, more)});
        return package("hybrid.hlox", entries);
    }

    // Checks the installed folder against the hash that was stored for it.
    KivoStatus audit(const std::string& folderName) {
        const auto extension = CExtensionFactory::createExtension(handle);
        const auto original = extension->getOriginalHash(hashManager);
        return original.status.failed() ? original.status.status
                                        : extension->validateAllFilesHash(original.hash, folderName).first.status;
    }

    const std::string annsPlugins = systemCorvane + "/HYLO/Plugins/ann/External";
    const ZipEntries addons{{"mac/arm64/core.hyloaddon", "arm"},
                            {"mac/x64/core.hyloaddon"},
                            {"mac/notes"},
                            {"win/x64/core.hyloaddon"},
                            {"icons/win"}};

private:
    HashManager m_hashes;
};

class HyloHybridLifeTest : public HyloHybridTest, public testing::WithParamInterface<Road> {
protected:
    HyloHybridLifeTest() : HyloHybridTest(GetParam()) {}
};
ON_ROADS(HyloHybridLifeTest, Road::User, Road::Root);

TEST_P(HyloHybridLifeTest, InstallsThisMachinesAddonsAndKeepsTheirHash) {
    const bool isSystem = GetParam() == Road::Root;
    const auto& plugins = isSystem ? systemPlugins : annsPlugins;

    ASSERT_EQ(install(hybrid("1.0", addons)), kSuccess);
    EXPECT_EQ(treeOf(plugins + "/sketch_1.0.0"),
              (Rows{"icons/", "icons/win", "mac/", "mac/arm64/", "mac/arm64/core.hyloaddon", "manifest.json"}));
    EXPECT_EQ(audit("sketch_1.0.0"), kSuccess);

    ASSERT_EQ(install(hybrid("2.0", addons)), kSuccess);
    EXPECT_FALSE(exists(plugins + "/sketch_1.0.0"));
    ASSERT_EQ(disable(handle), kSuccess);
    EXPECT_EQ(records(dbTypeOf(isSystem)),
              Rows{isSystem ? "sketch|2.0.0|Disabled|-1|sketch_2.0.0" : "sketch|2.0.0|Disabled|2|sketch_2.0.0"});
    ASSERT_EQ(enable(handle), kSuccess);
    EXPECT_EQ(audit("sketch_2.0.0"), kSuccess);
    writeFile(plugins + "/sketch_2.0.0/mac/arm64/core.hyloaddon", "swapped");
    EXPECT_EQ(audit("sketch_2.0.0"), kErrHashMismatch);

    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_FALSE(exists(plugins + "/sketch_2.0.0"));
    EXPECT_EQ(records(dbTypeOf(isSystem)), Rows{});
    std::string hash;
    EXPECT_EQ(database().getPluginHash("sketch", "2.0.0", hash), kErrDBNotFound);
}

TEST_F(HyloHybridTest, StoresNoHashForOtherSourcesAndFollowsALinkedProcessorFolder) {
    installSource = "Test";
    ASSERT_EQ(install(hybrid("1.0", {{"mac/x64/core.hyloaddon", "both"}, zipLink("mac/arm64", "x64")})), kSuccess);
    EXPECT_EQ(contentOf(annsPlugins + "/sketch_1.0.0/mac/arm64/core.hyloaddon"), "both");
    EXPECT_LT(audit("sketch_1.0.0"), 0);
}

TEST_F(HyloHybridTest, AFirstInstallThatFailsAfterItsCopyBeganLeavesNothing) {
    const auto before = treeOf(systemCorvane);
    refuseRecords(DbType::User);
    EXPECT_LT(install(hybrid("1.0", addons)), 0);
    EXPECT_EQ(treeOf(systemCorvane), before);
    expectNoRecord(DbType::User);
}

// Only what is installed needs room: the other platform's and processor's add-ons take none.
TEST_F(HyloHybridTest, AnInstallThatDoesNotFitChangesNothing) {
    if (const auto why = mountSmall(annsPlugins, "256k"); !why.empty())
        GTEST_SKIP() << why;
    const std::string big(200 * 1024, 'x');
    EXPECT_EQ(install(hybrid("1.0", {{"mac/arm64/core.hyloaddon", big}, {"mac/arm64/more.hyloaddon", big}})),
              kErrNotEnoughSpace);
    EXPECT_EQ(treeOf(annsPlugins), Rows{});
    EXPECT_EQ(
        install(hybrid(
            "1.0", {{"mac/arm64/core.hyloaddon"}, {"mac/x64/core.hyloaddon", big}, {"win/x64/core.hyloaddon", big}})),
        kSuccess);
}

TEST_F(HyloHybridTest, AUserReachesTheMachinesFolderThroughTheHelper) {
    SKIP_UNLESS_ROOT();
    const auto path = hybrid("1.0", addons);
    runAs(ann, [&] {
        ASSERT_EQ(install(path), kSuccess);
        EXPECT_EQ(ownerOf(annsPlugins + "/sketch_1.0.0/mac/arm64/core.hyloaddon"), superuser.uid);
        EXPECT_EQ(audit("sketch_1.0.0"), kSuccess);
        ASSERT_EQ(uninstall(handle), kSuccess);
    });
    EXPECT_EQ(treeOf(annsPlugins), Rows{});
}

TEST_F(HyloHybridTest, ChecksEveryNativeFileBeforeCopying) {
    installSigningTool();
    checksSignature = true;
    const ZipEntry core{"mac/arm64/core.hyloaddon", signedContent("core")};
    const struct {
        ZipEntries entries;
        const char* addon;
        KivoStatus status;
    } cases[] = {
        {{{core.name, signedContent("core", Signature::Untrusted)}}, "core.hyloaddon", kErrInvalidSignature},
        {{core, {"mac/arm64/lib.dylib", "unsigned"}}, "core.hyloaddon", kErrInvalidSignature},
        {{core, {"mac/arm64/.hidden.hyloaddon", "unsigned"}}, ".hidden.hyloaddon", kErrInvalidSignature},
        {{{core.name, signedContent("core", Signature::Trusted, {})}}, "core.hyloaddon", kErrNoSigningAuthority},
        {{core, {"mac/arm64/readme.txt"}, {"mac/x64/lib.dylib"}}, "core.hyloaddon", kSuccess}};
    for (const auto& [entries, addon, status] : cases) {
        SCOPED_TRACE(entries.back().name);
        EXPECT_EQ(install(hybrid("1.0", entries, "NTVA", addon)), status);
        EXPECT_EQ(exists(annsPlugins), status == kSuccess);
    }
}

TEST_F(HyloHybridTest, EveryHostMustLoadAddons) {
    addProduct(hostWithSupport(21, "NTVB", "false"));
    for (const char* app : {"PT", "NTVB"})
        EXPECT_EQ(install(hybrid("1.0", addons, app)), kErrHybridNotSupported) << app;
    EXPECT_FALSE(exists(annsPlugins));
}

TEST_F(HyloHybridTest, ForcefulPrompt) {
    ASSERT_EQ(install(hybrid("1.0", addons)), kSuccess);
    const auto extension = CExtensionFactory::createExtension(handle);
    EXPECT_EQ(extension->showForcefulPrompt([] { return kSuccess; }), MoroStatus{});
    EXPECT_EQ(extension->showForcefulPrompt([] { return kErrFailed; }),
              (MoroStatus{kErrFailed, kErrForcefulPromptFailed}));
    EXPECT_EQ(extension->showForcefulPrompt(nullptr).status, kErrMissingArgument);
}

}  // namespace
}  // namespace engine
