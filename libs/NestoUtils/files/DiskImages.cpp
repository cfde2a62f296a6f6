#include "NestoUtils/files/DiskImages.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "NestoUtils/files/FileContents.h"
#include "NestoUtils/text/StringUtils.h"
#include "platform/Bundle.h"
#include "platform/FileDescriptor.h"
#include "platform/PropertyList.h"
#include "platform/Root.h"
#include "platform/StandardizedPath.h"
#include "platform/SystemTools.h"
#include "platform/Translocation.h"
#include "platform/Volumes.h"

namespace NestoUtils::FileUtils {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

constexpr char kImagePath[] = "image-path";
constexpr char kEntities[] = "system-entities";
constexpr char kMountPoint[] = "mount-point";

std::span<const PropertyList> itemsOf(const PropertyList& dictionary, const char* key) {
    const auto* items = dictionary.arrayOf(key);
    return items ? std::span(*items) : std::span<const PropertyList>();
}

std::optional<std::string> mountPointIn(const std::string& listingText, const std::string& image) {
    const auto listing = PropertyList::parse(listingText).value_or(PropertyList());
    const auto images = itemsOf(listing, "images");
    const auto wanted = platform::standardizedPath(image);
    const auto attached = std::ranges::find_if(images, [&](const PropertyList& other) {
        const auto path = other.textOf(kImagePath);
        return path && platform::standardizedPath(*path) == wanted;
    });
    if (attached == images.end())
        return std::nullopt;
    for (const auto& entity : itemsOf(*attached, kEntities)) {
        if (auto mountPoint = entity.textOf(kMountPoint))
            return mountPoint;
    }
    return std::nullopt;
}

std::optional<DmgMount> mountAt(const std::string& mountPoint, bool mountedNow) {
    return mountPoint.empty() ? std::nullopt : std::optional(DmgMount{mountPoint, mountedNow});
}

bool haveEqualBytes(const fs::path& a, const fs::path& b) {
    const auto first = platform::FileDescriptor::open(a, O_RDONLY);
    const auto second = platform::FileDescriptor::open(b, O_RDONLY);
    constexpr size_t kBlockSize = 64 * 1024;
    for (std::string left(kBlockSize, '\0'), right = left; left == right;) {
        const auto count = first.read(left.data(), kBlockSize);
        if (count < 0 || count != second.read(right.data(), kBlockSize))
            return false;
        if (count == 0)
            return true;
    }
    return false;
}

// The pairs still to compare wait on a list rather than on the stack, however deep the trees.
bool haveEqualContents(const fs::path& a, const fs::path& b) {
    std::vector<std::pair<fs::path, fs::path>> coming{{a, b}};
    while (!coming.empty()) {
        const auto [first, second] = std::move(coming.back());
        coming.pop_back();
        std::error_code error;
        const auto type = fs::symlink_status(first, error).type();
        if (error || type != fs::symlink_status(second, error).type())
            return false;
        if (type == fs::file_type::symlink) {
            if (fs::read_symlink(first, error) != fs::read_symlink(second, error))
                return false;
        } else if (type == fs::file_type::regular) {
            if (!haveEqualBytes(first, second))
                return false;
        } else {
            const auto names = GetNamesAtPath(first);
            if (!names || names != GetNamesAtPath(second))
                return false;
            for (const auto& name : *names)
                coming.emplace_back(first / name, second / name);
        }
    }
    return true;
}

// A translocated program no longer runs from its volume, so it is known there by its contents.
bool holdsProgram(const platform::Volume& volume, const fs::path& program) {
    if (!platform::machinePath(volume.mountPoint).starts_with("/Volumes/"))
        return false;
    if (platform::systemTranslocates())
        return haveEqualContents(program, volume.mountPoint / program.filename());
    return program.native().starts_with(volume.mountPoint + '/');
}

}  // namespace

std::optional<DmgMount> MountDmgAtPath(const std::string& image, const std::string& mountPoint, nesto::Logger* logger) {
    if (platform::attachDiskImage(image, mountPoint))
        return mountAt(mountPoint, true);

    kFileUtilsLog.error(logger, "NOTE Failed to mount the package dmg. checking if already mounted...");
    const auto listing = platform::listDiskImages(platform::Capture::Output);
    if (!listing || listing->exitCode != 0) {
        kFileUtilsLog.error(logger, "Error Failed to find the already mounted location ....");
        return std::nullopt;
    }
    return mountAt(mountPointIn(listing->output, image).value_or(""), false);
}

bool UnmountDmgAtPath(const std::string& mountPoint, nesto::Logger* logger) {
    if (platform::detachDiskImage(mountPoint))
        return true;
    kFileUtilsLog.error(logger, "Error Failed to unmount");
    return false;
}

std::optional<std::string> GetDmgPathFromMountPath(const std::string& mountPoint) {
    if (mountPoint.empty())
        return std::nullopt;
    kFileUtilsLog.info(nullptr, "DMGMount path is %s ", mountPoint.c_str());

    const auto run = platform::listDiskImages(platform::Capture::OutputAndErrors);
    const auto listing = PropertyList::parse(run ? run->output : "").value_or(PropertyList());
    for (const auto& image : itemsOf(listing, "images")) {
        for (const auto& entity : itemsOf(image, kEntities)) {
            if (entity.textOf(kMountPoint) == mountPoint || entity.textOf("dev-entry") == mountPoint)
                return image.textOf(kImagePath);
        }
    }
    return std::nullopt;
}

bool GetSelfDmgPath(const std::string& sourcePath, std::string& image, std::string& mountPoint) {
    fs::path program = platform::mainBundle();
    kFileUtilsLog.info(nullptr, "getSelfDmgPath sourcePathValue: %s appPath: %s ", sourcePath.c_str(), program.c_str());
    if (!sourcePath.empty())
        program = sourcePath / program.filename();

    image.clear();
    const auto volumes = platform::mountedVolumes();
    const auto volume = std::ranges::find_if(volumes, [&](const auto& other) { return holdsProgram(other, program); });
    if (volume == volumes.end() || !volume->removable)
        return false;
    mountPoint = volume->mountPoint;
    image = GetDmgPathFromMountPath(mountPoint).value_or("");
    return !image.empty();
}

std::optional<std::string> GetMountPathForTranslocatedApp(const std::string& path) {
    const auto translocation = platform::Translocation::load();
    if (!translocation)
        return std::nullopt;
    if (!translocation->isTranslocated(path)) {
        kFileUtilsLog.info(nullptr, "Specified path %s is not translocated", path.c_str());
        return std::nullopt;
    }
    kFileUtilsLog.info(nullptr, "Specified path %s is translocated", path.c_str());

    const auto url = translocation->originalUrl(path);
    if (!url)
        return std::nullopt;
    kFileUtilsLog.info(nullptr, "Original path for translocated path is %s", url->c_str());
    return StringUtils::StringFindAndReplace(*url, "file://", "");
}

}  // namespace NestoUtils::FileUtils
