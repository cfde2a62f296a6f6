#include "foundation/Enumerations.h"

#include <algorithm>

namespace CORVANE_KIVO::CUtility {
namespace {

constexpr std::string_view kUnknown = "Unknown";

template <typename Value>
struct Entry {
    Value value;
    std::string_view text;
};

constexpr Entry<ExtensionState> kExtensionStates[] = {
    {ExtensionState::Enabled, "Enabled"},
    {ExtensionState::Disabled, "Disabled"},
    {ExtensionState::DisabledUninstall, "DisabledUninstall"},
    {ExtensionState::DisabledSignOut, "DisabledSignOut"},
    {ExtensionState::Uninstalling, "Uninstalling"},
};

constexpr Entry<ExtensionType> kExtensionTypes[] = {
    {ExtensionType::Pavo, "PAVO"},
    {ExtensionType::Fenn, "FENN"},
    {ExtensionType::Hylo, "HYLO"},
};

constexpr Entry<ExtensionPackageType> kPackageTypes[] = {
    {ExtensionPackageType::Tarn, ".tarn"},
    {ExtensionPackageType::Orvx, ".orvx"},
    {ExtensionPackageType::Hlox, ".hlox"},
};

constexpr Entry<ProductState> kProductStates[] = {
    {ProductState::Installed, "Installed"},
    {ProductState::Removed, "Removed"},
    {ProductState::UninstalledKeepPreference, "UninstalledKeepPreference"},
    {ProductState::UninstallDeletePreference, "UninstallDeletePreference"},
};

constexpr Entry<KivoPlatform> kPlatforms[] = {
    {KivoPlatform::All, "All"},
    {KivoPlatform::Mac, "Mac"},
    {KivoPlatform::Windows, "Windows"},
};

constexpr Entry<KivoProductBitType> kBitTypes[] = {
    {KivoProductBitType::All, "All"},
    {KivoProductBitType::Bit32, "32"},
    {KivoProductBitType::Bit64, "64"},
};

constexpr Entry<DbType> kDatabaseFiles[] = {
    {DbType::User, "MORO.db"},
    {DbType::System, "MoroSys.db"},
};

constexpr Entry<MigrationTrigger> kMigrationTriggers[] = {
    {MigrationTrigger::AppLaunch, "appLaunch"},
    {MigrationTrigger::AppInstall, "appInstall"},
    {MigrationTrigger::DbRecovery, "dbRecovery"},
    {MigrationTrigger::FfSwitch, "ffSwitch"},
    {MigrationTrigger::AppInstallForced, "appInstallForced"},
};

constexpr Entry<UpdatePluginsInfoFileReason> kUpdateReasons[] = {
    {UpdatePluginsInfoFileReason::DBRecovery, "DBRecovery"},
    {UpdatePluginsInfoFileReason::OrvoMigration, "OrvoMigration"},
    {UpdatePluginsInfoFileReason::Install, "Install"},
    {UpdatePluginsInfoFileReason::Update, "Update"},
    {UpdatePluginsInfoFileReason::Uninstall, "Uninstall"},
    {UpdatePluginsInfoFileReason::SetState, "SetState"},
    {UpdatePluginsInfoFileReason::RefreshProductList, "RefreshProductList"},
    {UpdatePluginsInfoFileReason::PPUninstall, "PPUninstall"},
    {UpdatePluginsInfoFileReason::RefreshPluginInfo, "RefreshPluginInfo"},
    {UpdatePluginsInfoFileReason::SyncOnSignIn, "SyncOnSignIn"},
    {UpdatePluginsInfoFileReason::MigrationExtension, "MigrationExtension"},
};

constexpr Entry<KivoMigratedState> kMigratedStates[] = {
    {KivoMigratedState::NotMigrated, "0"},
    {KivoMigratedState::Migrated, "1"},
    {KivoMigratedState::Failed, "2"},
};

constexpr Entry<std::string_view> kPackageNames[] = {
    {"ORVA", "Corvane Orvo"},
    {"ORVAPR", "Corvane Orvo (Prerelease)"},
    {"ORVADV", "Corvane Orvo (Dev)"},
};

template <typename Value, size_t size>
std::string textOf(const Entry<Value> (&table)[size], Value value, std::string_view otherwise = kUnknown) {
    const auto entry = std::ranges::find(table, value, &Entry<Value>::value);
    return std::string(entry == std::end(table) ? otherwise : entry->text);
}

template <typename Value, size_t size>
Value valueOf(const Entry<Value> (&table)[size], std::string_view text, Value otherwise = Value::Unknown) {
    const auto entry = std::ranges::find(table, text, &Entry<Value>::text);
    return entry == std::end(table) ? otherwise : entry->value;
}

}  // namespace

std::string getExtensionStateString(ExtensionState state) {
    return textOf(kExtensionStates, state);
}

ExtensionState getExtensionState(std::string_view text) {
    return valueOf(kExtensionStates, text);
}

std::string getExtensionTypeString(ExtensionType type) {
    return textOf(kExtensionTypes, type);
}

ExtensionType getExtensionType(std::string_view text) {
    return valueOf(kExtensionTypes, text);
}

std::string getExtensionPackageTypeString(ExtensionPackageType type) {
    return textOf(kPackageTypes, type);
}

ExtensionPackageType getExtensionPackageType(std::string_view text) {
    return valueOf(kPackageTypes, text);
}

std::string getProductStateString(ProductState state) {
    return textOf(kProductStates, state);
}

ProductState getProductState(std::string_view text) {
    return valueOf(kProductStates, text);
}

std::string getPlatformString(KivoPlatform platform) {
    return textOf(kPlatforms, platform);
}

std::string getBitTypeString(KivoProductBitType bitType) {
    return textOf(kBitTypes, bitType);
}

std::string getDBTypeString(DbType type) {
    return textOf(kDatabaseFiles, type);
}

std::string getMigrationTriggerString(MigrationTrigger trigger) {
    return textOf(kMigrationTriggers, trigger, "");
}

std::string getPluginsInfoFileUpdateReasonString(UpdatePluginsInfoFileReason reason) {
    return textOf(kUpdateReasons, reason, "");
}

std::string getStringFromMigratedState(KivoMigratedState state) {
    return textOf(kMigratedStates, state, textOf(kMigratedStates, KivoMigratedState::Failed));
}

KivoMigratedState getMigratedStateFromString(std::string_view text) {
    return valueOf(kMigratedStates, text, KivoMigratedState::NotMigrated);
}

std::string getSpecialTypeString(KivoExtensionSpecialType type) {
    return type == KivoExtensionSpecialType::Hybrid ? "hybrid" : "normal";
}

KivoExtensionDestType getExtensionDestType(int storedValue) {
    using enum KivoExtensionDestType;
    const auto type = static_cast<KivoExtensionDestType>(storedValue);
    return type == Machine || type == User || type == Mixed ? type : Undecided;
}

std::vector<ExtensionType> getExpectedExtensionTypes(const std::vector<ExtensionType>& types) {
    using enum ExtensionType;
    if (types.empty())
        return {Hylo, Fenn, Pavo};
    std::vector<ExtensionType> expected;
    for (const auto type : types) {
        expected.push_back(type == Tarn ? Fenn : type);
        if (type == Tarn)
            expected.push_back(Pavo);
    }
    return expected;
}

std::vector<std::string> getExtensionTypesString(const std::vector<ExtensionType>& types) {
    std::vector<std::string> texts(types.size());
    std::ranges::transform(types, texts.begin(), getExtensionTypeString);
    return texts;
}

std::string getPackageName(std::string_view productCode) {
    return textOf(kPackageNames, productCode, "");
}

}  // namespace CORVANE_KIVO::CUtility
