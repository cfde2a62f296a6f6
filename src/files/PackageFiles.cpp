#include "files/PackageFiles.h"

#include <filesystem>

#include <Poco/String.h>

#include "files/Entries.h"
#include "files/FileOperation.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO::CUtility {
namespace {

bool leadsToRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::string findPavoFile(const std::string& folder) {
    if (CFileOperation::exist(folder) < 0)
        return {};
    for (const auto& entry : entriesOf(folder)) {
        if (Poco::toLower(entry).ends_with(".pavo") && leadsToRegularFile(entry))
            return entry;
    }
    return {};
}

KivoStatus findManifestFile(const std::string& folder, const std::string& name, std::string& path) {
    auto candidate = platform::resolveIgnoringCase(folder, name);
    if (folder.empty() || CFileOperation::exist(candidate) < 0 || !leadsToRegularFile(candidate))
        return kErrManifestNotReadable;
    path = std::move(candidate);
    return kSuccess;
}

std::string findMetaInfoFile(const std::string& folder) {
    std::string path;
    findManifestFile(folder, "metainfo", path);
    return path;
}

}  // namespace CORVANE_KIVO::CUtility
