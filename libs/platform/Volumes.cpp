/*
 * Lists the mounted volumes and answers questions about the one that holds a path. The list joins
 * the kernel's mount table, an entry for a relocated root and the volumes of the machine's
 * description, in that order, and the order matters because a later entry covers an earlier one at
 * the same mount point. Free space is asked of the file system directly, without the list.
 */
#include "platform/Volumes.h"

#include <linux/fs.h>
#include <mntent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <array>
#include <climits>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/FileDescriptor.h"
#include "platform/MachineDescription.h"
#include "platform/Root.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string folderName(const fs::path& mountPoint) {
    // "/" has no last component and serves as its own name.
    return mountPoint.has_filename() ? mountPoint.filename() : mountPoint;
}

std::optional<std::string> labelOf(const std::string& device) {
    std::error_code error;
    // The links here are named after the labels and point to the devices, so the device is found
    // by comparing files, not texts. If the folder cannot be read, the loop does not run.
    for (fs::directory_iterator link("/dev/disk/by-label", error), end; link != end; link.increment(error)) {
        if (fs::equivalent(link->path(), device, error))
            return link->path().filename();
    }
    return std::nullopt;
}

// A loop device holds an attached image. A partition is as removable as the disk above it.
bool isRemovable(const fs::path& device) {
    const std::string name = device.filename();
    // This entry is itself a link into the device tree, where a partition's folder lies in that of
    // its disk. For sda1, "/.." thus leads to sda.
    const auto facts = "/sys/class/block/" + name;
    return name.starts_with("loop") || readFile(facts + "/removable") == "1\n" ||
           readFile(facts + "/../removable") == "1\n";
}

Volume realVolume(const mntent& entry) {
    Volume volume{entry.mnt_dir, entry.mnt_fsname, entry.mnt_type, folderName(entry.mnt_dir)};
    // Both names of the kernel's SMB client become the one that the rest of the library compares
    // with.
    if (volume.type == "cifs" || volume.type == "smb3")
        volume.type = "smbfs";
    if (volume.source.starts_with("/dev/")) {
        volume.name = labelOf(volume.source).value_or(volume.name);
        volume.removable = isRemovable(volume.source);
    }
    return volume;
}

std::vector<Volume> realVolumes() {
    std::vector<Volume> volumes;
    const std::unique_ptr<FILE, int (*)(FILE*)> table(::setmntent("/proc/self/mounts", "r"), ::endmntent);
    mntent entry{};
    // The strings of entry point into this buffer and are overwritten by the next call, so
    // realVolume copies them at once.
    std::array<char, 4 * PATH_MAX> line;
    while (table && ::getmntent_r(table.get(), &entry, line.data(), static_cast<int>(line.size())))
        volumes.push_back(realVolume(entry));
    return volumes;
}

std::optional<Volume> describedVolume(const std::string& line) {
    std::istringstream fields(line);
    Volume volume;
    std::string fixity;
    std::string mountPoint;
    // The mount point comes last and takes the rest of the line, so it may hold spaces: "hfs
    // /dev/disk2 removable /Volumes/My Disk".
    if (!std::getline(fields >> volume.type >> volume.source >> fixity >> std::ws, mountPoint))
        return std::nullopt;
    volume.mountPoint = realPath(mountPoint);
    volume.name = folderName(mountPoint);
    volume.removable = fixity == "removable";
    return volume;
}

// Of two volumes at one mount point, the later one covers the earlier.
std::optional<Volume> innermostAround(const std::string& path, const std::vector<Volume>& volumes) {
    const Volume* found = nullptr;
    for (const auto& volume : volumes) {
        // The mount points around one path lie within each other, so the longest is the innermost:
        // for "/a/b/c", "/a" wins over "/". Equal lengths mean the same mount point, and >= lets
        // the later entry win.
        if (isWithin(path, volume.mountPoint) && (!found || volume.mountPoint.size() >= found->mountPoint.size()))
            found = &volume;
    }
    return found ? std::optional(*found) : std::nullopt;
}

}  // namespace

std::vector<Volume> mountedVolumes() {
    auto volumes = realVolumes();
    // A root that is just a folder gets a copy of the volume around it, moved to the root. A root
    // that is a mount point is in the list already.
    if (auto holder = innermostAround(root(), volumes); holder && holder->mountPoint != root()) {
        holder->mountPoint = root();
        volumes.push_back(*holder);
    }
    for (const auto& line : MachineDescription().values("volume")) {
        if (const auto volume = describedVolume(line))
            volumes.push_back(*volume);
    }
    return volumes;
}

std::optional<Volume> volumeOf(const std::string& path) {
    std::error_code error;
    // Links are resolved first, since a path may pass through one into another volume than its
    // text suggests.
    const auto resolved = fs::canonical(path, error);
    auto volume = error ? std::nullopt : innermostAround(resolved, mountedVolumes());
    // No system call has failed when the path exists but no volume holds it, so errno is set by
    // hand.
    if (!volume)
        errno = error ? error.value() : ENODEV;
    return volume;
}

std::optional<FreeSpace> freeSpaceAt(const std::string& path) {
    auto existing = fs::path(path).lexically_normal();
    struct stat facts {};
    while (::stat(existing.c_str(), &facts) != 0) {
        // Only a name that does not exist sends the search upwards. The root is its own parent,
        // which ends the loop.
        if (errno != ENOENT || existing == existing.parent_path())
            return std::nullopt;
        existing = existing.parent_path();
    }
    struct statvfs room {};
    if (::statvfs(existing.c_str(), &room) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for the superuser and counts in units of f_frsize:
    // 1000 blocks of 4096 bytes are 4096000 bytes. The cast makes the product 64 bits wide.
    return FreeSpace{static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize, facts.st_dev};
}

std::optional<bool> hasCaseSensitiveNames(const std::string& path) {
    const auto volume = volumeOf(path);
    if (!volume)
        return std::nullopt;
    for (const char* caseBlind : {"exfat", "hfs", "hfsplus", "msdos", "smbfs", "vfat"}) {
        if (volume->type == caseBlind)
            return false;
    }
    // The system's own file systems can be told to ignore case folder by folder.
    const auto folder = FileDescriptor::open(path, O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // A file system that does not know these flags fails the call and counts as case-sensitive.
    return ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_CASEFOLD_FL) == 0;
}

}  // namespace platform
