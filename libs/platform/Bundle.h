// Bundles: folders that hold a program or a plug-in and describe it in an "Info.plist".
#pragma once

#include <optional>
#include <string>

namespace platform {

// The key of the version that a bundle shows to people.
inline constexpr char kBundleVersionKey[] = "CFBundleShortVersionString";

// Nothing when the bundle states no version, or an empty one.
std::optional<std::string> bundleVersion(const std::string& bundle);

// The file that the bundle runs; nothing when it has none.
std::optional<std::string> bundleExecutable(const std::string& bundle);

// The bundle of the running program or, for a program outside a bundle, the folder that holds its file.
std::string mainBundle();

}  // namespace platform
