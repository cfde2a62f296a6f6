#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

#include "foundation/MoroStatus.h"

namespace platform {
class CallersFile;
}

namespace CORVANE_KIVO {

// A temporary folder that is deleted with this object. An empty one stands for no folder.
class UnpackedFolder {
public:
    UnpackedFolder() = default;
    explicit UnpackedFolder(std::string path) : m_path(std::move(path)) {}
    UnpackedFolder(UnpackedFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    UnpackedFolder& operator=(UnpackedFolder&& other) noexcept {
        std::swap(m_path, other.m_path);
        return *this;
    }
    ~UnpackedFolder();

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

namespace CExtensionUnpackager {

// The modes of the files of an ordinary package and of a Hylo plug-in, unpacked and placed.
inline constexpr mode_t kTarnFileMode = 0755;
inline constexpr mode_t kHyloFileMode = 0744;

// Unpacks a package in one pass of the system's unzip tool, each file with `fileMode` and each folder with 0755,
// whatever the umask and the archive's own modes. A link in it that is absolute or leads out of the folder fails the
// whole, and nothing is written through a link. A package whose directory cannot be read is refused with
// kErrArchiveSizesUntrue before anything is written, and one that does not fit with kErrNotEnoughSpace; one whose
// content runs past what its entries declare is refused with kErrArchiveSizesUntrue before anything past the declared
// sizes is written. A failure leaves no folder, and the package's path in the return data; `type` chooses the status
// of any other.
Result<UnpackedFolder> decompressExtPackage(const std::string& packagePath, ExtensionType type = ExtensionType::Unknown,
                                            mode_t fileMode = kTarnFileMode);

// The same for the host's own package, read through the descriptor that it was opened with.
Result<UnpackedFolder> decompressExtPackage(const platform::CallersFile& package,
                                            ExtensionType type = ExtensionType::Unknown,
                                            mode_t fileMode = kTarnFileMode);

}  // namespace CExtensionUnpackager
}  // namespace CORVANE_KIVO
