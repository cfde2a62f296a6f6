/*
 * Pins the texts and numbers that enumerations are stored and reported as, in both directions. The
 * helper walks an enumeration by number and joins its texts, so that a single comparison shows a
 * renamed, moved or added entry. Reading back is checked separately, with emphasis on values that
 * are close to a known text but not equal to it.
 */
#include <gmock/gmock.h>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO::CUtility {
namespace {

using testing::ElementsAre;

// The texts of the numbers from 0 to `last`, each followed by a comma.
template <typename Enum>
std::string textsUpTo(int last, std::string (*textOf)(Enum)) {
    // The comma after each text keeps empty ones visible: the texts "", "a" and "" become ",a,,".
    std::string texts;
    for (int number = 0; number <= last; ++number)
        texts += textOf(static_cast<Enum>(number)) + ',';
    return texts;
}

TEST(EnumerationsTest, NumbersKeepTheTextsThatAreStoredAndReported) {
    // Most of these ranges run past the known numbers, so the fallback text is pinned too. Here
    // numbers 5 and 6 both give Unknown.
    EXPECT_EQ(textsUpTo(6, getExtensionStateString),
              "Enabled,Disabled,DisabledUninstall,DisabledSignOut,Uninstalling,Unknown,Unknown,");
    EXPECT_EQ(textsUpTo(4, getExtensionTypeString), "PAVO,FENN,HYLO,Unknown,Unknown,");
    EXPECT_EQ(textsUpTo(3, getExtensionPackageTypeString), ".tarn,.orvx,.hlox,Unknown,");
    EXPECT_EQ(textsUpTo(4, getProductStateString),
              "Unknown,Installed,Removed,UninstalledKeepPreference,UninstallDeletePreference,");
    EXPECT_EQ(textsUpTo(2, getDBTypeString), "MORO.db,MoroSys.db,Unknown,");
    EXPECT_EQ(textsUpTo(3, getPlatformString), "All,Mac,Windows,Unknown,");
    EXPECT_EQ(textsUpTo(3, getBitTypeString), "All,32,64,Unknown,");
    // The last two numbers share the text 2, so a stored 2 cannot tell them apart when it is read
    // back.
    EXPECT_EQ(textsUpTo(3, getStringFromMigratedState), "0,1,2,2,");
    EXPECT_EQ(textsUpTo(5, getSpecialTypeString), "normal,normal,normal,normal,hybrid,normal,");
    // Numbers 0 and 6 have empty texts, hence the comma at the start and the two at the end.
    EXPECT_EQ(textsUpTo(6, getMigrationTriggerString), ",appLaunch,appInstall,dbRecovery,ffSwitch,appInstallForced,,");
    EXPECT_EQ(textsUpTo(12, getPluginsInfoFileUpdateReasonString),
              ",DBRecovery,OrvoMigration,Install,Update,Uninstall,SetState,RefreshProductList,PPUninstall,"
              "RefreshPluginInfo,SyncOnSignIn,MigrationExtension,,");
    EXPECT_EQ(getPackageName("ORVAPR") + getPackageName("orva"), "Corvane Orvo (Prerelease)");
}

TEST(EnumerationsTest, StoredValuesAreReadBackExactly) {
    EXPECT_EQ(getExtensionState("DisabledSignOut"), ExtensionState::DisabledSignOut);
    // The comparison is exact: a different case gives Unknown, not the nearest state.
    EXPECT_EQ(getExtensionState("enabled"), ExtensionState::Unknown);
    EXPECT_EQ(getExtensionType("FENN"), ExtensionType::Fenn);
    EXPECT_EQ(getExtensionType("Unknown"), ExtensionType::Unknown);
    EXPECT_EQ(getExtensionPackageType(".hlox"), ExtensionPackageType::Hlox);
    EXPECT_EQ(getProductState("Uninstalled"), ProductState::Unknown);
    EXPECT_EQ(getMigratedStateFromString("2"), KivoMigratedState::Failed);
    // The text is not parsed as a number, or "01" would count as 1.
    EXPECT_EQ(getMigratedStateFromString("01"), KivoMigratedState::NotMigrated);

    std::vector<int> destinations;
    for (int stored = -1; stored <= 5; ++stored)
        destinations.push_back(toInt(getExtensionDestType(stored)));
    // Of the numbers -1 to 5 just 0, 2 and 4 are kept as they are; the others become 9.
    EXPECT_THAT(destinations, ElementsAre(9, 0, 9, 2, 9, 4, 9));
}

TEST(EnumerationsTest, ARequestForKindsIsSpeltOut) {
    EXPECT_THAT(getExtensionTypesString(getExpectedExtensionTypes({})), ElementsAre("HYLO", "FENN", "PAVO"));
    // PAVO appears twice in the answer: duplicates are not removed, and the matcher fixes the
    // order as well.
    EXPECT_THAT(getExtensionTypesString(getExpectedExtensionTypes({ExtensionType::Pavo, ExtensionType::Tarn})),
                ElementsAre("PAVO", "FENN", "PAVO"));
}

}  // namespace
}  // namespace CORVANE_KIVO::CUtility
