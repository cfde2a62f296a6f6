// The library's own enumerations, and the texts under which all enumerations are stored and reported. A change to a
// value or a text changes the databases and the analytics events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

enum class ExtensionPackageType : std::int32_t { Tarn = 0, Orvx = 1, Hlox = 2, Unknown = 3 };

enum class ProductState : std::int32_t {
    Unknown = 0,
    Installed = 1,
    Removed = 2,
    UninstalledKeepPreference = 3,
    UninstallDeletePreference = 4,
};

enum class KivoPlatform : std::int32_t { All = 0, Mac = 1, Windows = 2 };

enum class KivoProductBitType : std::int32_t { All = 0, Bit32 = 1, Bit64 = 2 };

// Where an extension's files went.
enum class KivoExtensionDestType : std::int32_t { Machine = 0, User = 2, Mixed = 4, Undecided = 9 };

// The type of a descriptor's file entry and of an installed file.
enum class KivoContentFileType : std::int32_t {
    NotSet = -1,
    Ordinary = 0,
    Fxrs = 1,  // a nested Fenn package
    Plugin = 2,
    HyloFolder = 3,
};

enum class UpdatePluginsInfoFileReason : std::int32_t {
    DBRecovery = 1,
    OrvoMigration = 2,
    Install = 3,
    Update = 4,
    Uninstall = 5,
    SetState = 6,
    RefreshProductList = 7,
    PPUninstall = 8,
    RefreshPluginInfo = 9,
    SyncOnSignIn = 10,
    MigrationExtension = 11,
    DuplicateRepair = 12,  // it has no text
};

// The number of an enumerator, for a column, a log line or a JSON value.
template <typename Enum>
constexpr int toInt(Enum value) {
    return static_cast<int>(value);
}

constexpr DbType dbTypeOf(bool isSystem) {
    return isSystem ? DbType::System : DbType::User;
}

namespace CUtility {

// A value without a text gives "Unknown". A text is matched exactly; any other gives the enumeration's Unknown.
std::string getExtensionStateString(ExtensionState state);
ExtensionState getExtensionState(std::string_view text);
std::string getExtensionTypeString(ExtensionType type);
ExtensionType getExtensionType(std::string_view text);
std::string getExtensionPackageTypeString(ExtensionPackageType type);
ExtensionPackageType getExtensionPackageType(std::string_view text);
std::string getProductStateString(ProductState state);
ProductState getProductState(std::string_view text);
std::string getPlatformString(KivoPlatform platform);
std::string getBitTypeString(KivoProductBitType bitType);

// The name of the database's file.
std::string getDBTypeString(DbType type);

// A value without a text gives the empty text.
std::string getMigrationTriggerString(MigrationTrigger trigger);
std::string getPluginsInfoFileUpdateReasonString(UpdatePluginsInfoFileReason reason);

// An unknown state is stored as Failed; an unknown text reads as NotMigrated.
std::string getStringFromMigratedState(KivoMigratedState state);
KivoMigratedState getMigratedStateFromString(std::string_view text);

// "hybrid" or "normal".
std::string getSpecialTypeString(KivoExtensionSpecialType type);

// A number that is no destination type gives Undecided.
KivoExtensionDestType getExtensionDestType(int storedValue);

// The kinds that a request for a list means: none stands for all three, Tarn for Fenn and Pavo. Duplicates stay.
std::vector<ExtensionType> getExpectedExtensionTypes(const std::vector<ExtensionType>& types);
std::vector<std::string> getExtensionTypesString(const std::vector<ExtensionType>& types);

// The package name of a product of the Orvo family; empty for any other code.
std::string getPackageName(std::string_view productCode);

}  // namespace CUtility
}  // namespace CORVANE_KIVO
