/*
 * Fixes the exact paths and placeholders that are built for plugins, and the rule by which a
 * package's one plugin folder is found. The path checks depend on the account ann, whose name and
 * home appear in the expected texts.
 */
#include "files/HyloUtils.h"
#include "foundation/Locations.h"
#include "support/ContextTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace CORVANE_KIVO::utils::CHyloUtils;
using namespace support;

using HyloUtilsTest = ContextTest;

TEST_F(HyloUtilsTest, NamesThePlacesThatHostsUse) {
    EXPECT_EQ(getPluginStorageDataFolderBasePath().value,
              at("/Users/ann/Library/Application Support/Corvane/HYLO/PluginsStorage"));
    EXPECT_EQ(getPluginStorageTempDataBasePath().value,
              utils::CFileUtils::getSystemTempFolderPath().value + "Corvane/HYLO/PluginsStorage");
    EXPECT_EQ(getAddonFilePath("/plugin", "fast.addon"), "/plugin/mac/arm64/fast.addon");
    EXPECT_EQ(getPluginManifestPath("/plugin"), "/plugin/manifest.json");
    EXPECT_EQ(getInstallFolderPathWithPlaceholder(true, true), "$systemPlugins/External/");
    // Of the three combinations this one alone puts the user's name into the path.
    EXPECT_EQ(getInstallFolderPathWithPlaceholder(false, true), "$systemPlugins/ann/External/");
    EXPECT_EQ(getInstallFolderPathWithPlaceholder(false, false), "$localPlugins/External/");
}

TEST_F(HyloUtilsTest, FindsTheOnePluginFolderOfAPackage) {
    // A manifest at the top wins over one in a subfolder. Otherwise exactly one visible direct
    // subfolder must hold it, in whatever case: two are ambiguous, and a folder named
    // manifest.json does not count.
    const struct {
        std::vector<std::string> files;
        const char* folder;  // null for none
    } cases[] = {
        {{"manifest.json", "a/manifest.json"}, ""},
        {{"a/Manifest.JSON", "b/deeper/manifest.json", ".hidden/manifest.json", "readme"}, "/a"},
        {{"a/manifest.json", "b/manifest.json"}, nullptr},
        {{"a/manifest.json/file"}, nullptr},
        {{}, nullptr},
    };
    int number = 0;
    for (const auto& [files, folder] : cases) {
        // Each case gets a package of its own, as files left by an earlier one would change the
        // count.
        const auto package = at("/tmp/package" + std::to_string(++number));
        for (const auto& file : files)
            writeFile((package + '/').append(file));
        const auto [status, found] = findHyloPluginFolder(package);
        EXPECT_EQ(status, folder ? kSuccess : kErrPluginFolderNotFound) << package;
        EXPECT_EQ(found, folder ? package + folder : "");
    }
}

}  // namespace
