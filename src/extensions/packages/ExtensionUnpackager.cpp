#include "extensions/packages/ExtensionUnpackager.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "NestoUtils/files/ZipCatalogue.h"
#include "NestoUtils/files/ZipUnpacker.h"
#include "files/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "platform/CallersFile.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

namespace CORVANE_KIVO {
namespace {

namespace fs = std::filesystem;

constexpr char kUnzipTool[] = "/usr/bin/unzip";
constexpr int kWaitStatusPerExitCode = 256;
constexpr mode_t kFolderMode = 0755;

// A folder may have been shut to its owner since it was unpacked. The folders to open wait on a list rather than on
// the stack, however deep the tree.
void openUp(const fs::path& top) {
    std::vector<fs::path> coming{top};
    while (!coming.empty()) {
        const auto folder = std::move(coming.back());
        coming.pop_back();
        std::error_code error;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            if (!entry->is_symlink(error) && entry->is_directory(error))
                coming.push_back(entry->path());
        }
    }
}

// The package as this process reads it, and as the tool does. The host's package is open already, and the tool reads
// it through the descriptor that it is handed.
struct Source {
    std::string name;
    std::string path;
    std::string pathForTool;
    int descriptor = -1;
};

Source sourceOf(const std::string& packagePath) {
    std::error_code error;
    auto absolute = fs::absolute(packagePath, error);
    return {packagePath, packagePath, error ? std::string() : absolute.string()};
}

Source sourceOf(const platform::CallersFile& package) {
    return {package.path(), package.ownPath(), "/dev/stdin", package.descriptor().get()};
}

// What the archive declares, held against the room in the temporary folder before anything is written.
Result<NestoUtils::Zip::Catalogue> readDeclaredSizes(const Source& package, const std::string& folder) {
    const char* packagePath = package.name.c_str();
    auto catalogue = NestoUtils::Zip::readCatalogue(package.path);
    if (!catalogue)
        return {logAndReturn(kErrArchiveSizesUntrue,
                             "CExtensionUnpackager::unpackage: the directory of \"%s\" cannot be read!", packagePath)};
    if (!catalogue->isDirectoryInPlace)
        return {logAndReturn(kErrArchiveSizesUntrue,
                             "CExtensionUnpackager::unpackage: the directory of \"%s\" lies outside it, or it or its "
                             "entries take more than %llu bytes!",
                             packagePath, static_cast<unsigned long long>(NestoUtils::Zip::kMostDirectoryBytes))};
    if (!catalogue->isConsistent)
        return {
            logAndReturn(kErrArchiveSizesUntrue,
                         "CExtensionUnpackager::unpackage: entry %llu of \"%s\" claims more than the package holds!",
                         static_cast<unsigned long long>(catalogue->entries), packagePath)};
    const auto room = platform::freeSpaceAt(folder);
    if (room && room->bytes < catalogue->unpackedBytes)
        return {logAndReturn(kErrNotEnoughSpace,
                             "CExtensionUnpackager::unpackage: \"%s\" needs %llu bytes, the temporary folder has %llu!",
                             packagePath, static_cast<unsigned long long>(catalogue->unpackedBytes),
                             static_cast<unsigned long long>(room->bytes))};
    return {kSuccess, std::move(*catalogue)};
}

// The tool takes an archive's name for a pattern, and tries it with ".zip" when it fails, so it is given a link.
class ArchiveLink {
public:
    ArchiveLink(const Source& package, const std::string& folder) : m_link(folder + ".link") {
        std::error_code error;
        if (!package.pathForTool.empty())
            fs::create_symlink(package.pathForTool, m_link.path(), error);
    }

    const std::string& path() const { return m_link.path(); }

private:
    UnpackedFolder m_link;
};

// A file as it stands: a write changes its change time, which its owner cannot set.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changed = 0;  // in nanoseconds
    std::int64_t modified = 0;

    bool operator==(const FileVersion&) const = default;
};

std::optional<FileVersion> versionOf(const Source& package) {
    constexpr std::int64_t kNanoseconds = 1'000'000'000;
    struct stat facts {};
    if ((package.descriptor >= 0 ? ::fstat(package.descriptor, &facts) : ::stat(package.path.c_str(), &facts)) != 0)
        return std::nullopt;
    return FileVersion{facts.st_dev, facts.st_ino, facts.st_size,
                       facts.st_ctim.tv_sec * kNanoseconds + facts.st_ctim.tv_nsec,
                       facts.st_mtim.tv_sec * kNanoseconds + facts.st_mtim.tv_nsec};
}

// The tool writes whatever an entry's stream holds, whatever the entry declares, and follows links on its way. So it
// only prints the content into a pipe, where it is held against each entry's size and checksum and stopped as soon as
// it runs past them, and written from there entry by entry.
KivoStatus unpackage(const Source& package, const std::string& folder, mode_t fileMode) {
    const auto [sizeStatus, catalogue] = readDeclaredSizes(package, folder);
    if (sizeStatus < 0)
        return sizeStatus;
    const ArchiveLink archive(package, folder);
    const auto checked = versionOf(package);
    NestoUtils::Zip::Unpacker unpacker(catalogue, folder, kFolderMode, fileMode);
    const auto refused = [&] {
        logError("CExtensionUnpackager::unpackage: %s!", unpacker.refusal()->c_str());
        return kErrFailed;
    };
    if (unpacker.refusal())
        return refused();
    NestoUtils::Zip::ContentCheck check(catalogue, &unpacker);
    const auto run = platform::runProcessReading(
        kUnzipTool, {"-p", "-qq", archive.path()}, [&](std::string_view bytes) { return check.take(bytes); },
        package.descriptor);
    if (!run) {
        logError("Can not fork process when unzip file");
        return kErrFailed;
    }
    const bool isTrueSoFar = check.take({});
    if (unpacker.refusal())
        return refused();
    if (*run != 0 && isTrueSoFar) {
        logError("Failed to decompress extension file: %d", *run * kWaitStatusPerExitCode);
        return kErrFailed;
    }
    const bool isComplete = check.finish();
    if (unpacker.refusal())
        return refused();
    if (!isComplete)
        return logAndReturn(kErrArchiveSizesUntrue,
                            "CExtensionUnpackager::unpackage: an entry unpacks to other bytes than it declares!");
    // What the tool printed is what the directory described only while the package stayed the same file: a write in
    // between changes its change time, which not even its owner can set back.
    if (!checked || versionOf(package) != checked)
        return logAndReturn(kErrArchiveSizesUntrue,
                            "CExtensionUnpackager::unpackage: \"%s\" changed while it was unpacked!",
                            package.name.c_str());
    return unpacker.finish() ? kSuccess : refused();
}

}  // namespace

UnpackedFolder::~UnpackedFolder() {
    // Not through CFileOperation: tidying up must neither start the helper nor change the return data. No other
    // account reaches the unpacked folder, which lies in the library's own 0700 temporary folder.
    if (m_path.empty() || platform::removeItem(m_path).error != platform::FileError::AccessDenied)
        return;
    openUp(m_path);
    platform::removeItem(m_path);
}

namespace {

Result<UnpackedFolder> unpackInto(const Source& package, ExtensionType type, mode_t fileMode) {
    const auto& packagePath = package.name;
    auto status = kErrFailed;
    if (auto [pathStatus, path] = utils::CFileUtils::getTimestampedTempFolderPath(); pathStatus >= 0) {
        UnpackedFolder folder(std::move(path));
        if (status = unpackage(package, folder.path(), fileMode); status >= 0)
            return {kSuccess, std::move(folder)};
    }
    const bool isHylo = type == ExtensionType::Hylo;
    logError("CExtensionUnpackager::%s: unpackage() failed for \"%s\"!",
             isHylo ? "decompressExtPackage" : "decompressTarnFile", packagePath.c_str());
    addReturnData(kReturnSourcePath, packagePath);
    // A package that is refused for its sizes says so; any other failure is the kind's.
    if (status == kErrNotEnoughSpace || status == kErrArchiveSizesUntrue)
        return {status};
    return {isHylo ? kErrUnpackHyloFailed : kErrUnpackTarnFailed};
}

}  // namespace

Result<UnpackedFolder> CExtensionUnpackager::decompressExtPackage(const std::string& packagePath, ExtensionType type,
                                                                  mode_t fileMode) {
    return unpackInto(sourceOf(packagePath), type, fileMode);
}

Result<UnpackedFolder> CExtensionUnpackager::decompressExtPackage(const platform::CallersFile& package,
                                                                  ExtensionType type, mode_t fileMode) {
    return unpackInto(sourceOf(package), type, fileMode);
}

}  // namespace CORVANE_KIVO
