// The source names by which hosts introduce themselves, where the library treats one differently.
#pragma once

namespace CORVANE_KIVO {

inline constexpr char kSourceInstallerAgent[] = "Moroa";
inline constexpr char kSourceCustomHook[] = "CustomHook";
inline constexpr char kSourceDoubleClick[] = "doubleClick";
inline constexpr char kSourceMarketPlace[] = "PluginMarketPlace";

// As the source of an install it stands for the name of the host.
inline constexpr char kSourceUnknown[] = "Unknown";

}  // namespace CORVANE_KIVO
