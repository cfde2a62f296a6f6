#include "files/PackageFiles.h"

#include <Poco/String.h>

#include "files/Entries.h"
#include "files/FileOperation.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO::CUtility {
namespace {

// The item itself, so that a link never stands for a file that lies elsewhere.
bool isRegularFile(const std::string& path) {
    const auto facts = examine(path);
    return facts && S_ISREG(facts->st_mode);
}

}  // namespace

std::string findPavoFile(const std::string& folder) {
    if (CFileOperation::exist(folder) < 0)
        return {};
    for (const auto& entry : entriesOf(folder)) {
        if (Poco::toLower(entry).ends_with(".pavo") && isRegularFile(entry))
            return entry;
    }
    return {};
}

KivoStatus findManifestFile(const std::string& folder, const std::string& name, std::string& path) {
    auto candidate = platform::resolveIgnoringCase(folder, name);
    if (folder.empty() || CFileOperation::exist(candidate) < 0 || !isRegularFile(candidate))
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
