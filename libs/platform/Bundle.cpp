#include "platform/Bundle.h"

#include <filesystem>

#include "platform/PropertyList.h"
#include "platform/System.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr char kExecutableFolder[] = "Contents/MacOS";

// Programs and plug-ins, frameworks and flat bundles each keep their description in another place.
std::optional<std::string> describedText(const fs::path& bundle, const char* key) {
    if (bundle.empty())
        return std::nullopt;
    for (const char* place : {"Contents/Info.plist", "Resources/Info.plist", "Info.plist"}) {
        if (const auto description = PropertyList::load(bundle / place))
            return description->textOf(key);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> bundleVersion(const std::string& bundle) {
    auto version = describedText(bundle, kBundleVersionKey);
    return version && !version->empty() ? version : std::nullopt;
}

std::optional<std::string> bundleExecutable(const std::string& bundle) {
    const fs::path folder = bundle;
    const fs::path name = describedText(folder, "CFBundleExecutable").value_or((folder / "").parent_path().stem());
    if (name.has_parent_path())
        return std::nullopt;
    for (const auto& file : {folder / kExecutableFolder / name, folder / name}) {
        if (std::error_code error; fs::is_regular_file(file, error))
            return file;
    }
    return std::nullopt;
}

std::string mainBundle() {
    const auto folder = fs::path(executablePath()).parent_path();
    const auto bundle = folder.parent_path().parent_path();
    return bundle / kExecutableFolder == folder ? bundle : folder;
}

}  // namespace platform
