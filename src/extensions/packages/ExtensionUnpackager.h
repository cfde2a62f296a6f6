#pragma once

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

// Unpacks a package with the system's unzip tool. A link in it that is absolute or leads out of the folder fails the
// whole. A package whose directory cannot be read, or whose content runs past what its entries declare, is refused
// with kErrArchiveSizesUntrue before anything is written, and one that does not fit with kErrNotEnoughSpace. A
// failure leaves no folder, and the package's path in the return data; `type` chooses the status of any other.
Result<UnpackedFolder> decompressExtPackage(const std::string& packagePath,
                                            ExtensionType type = ExtensionType::Unknown);

// The same for the host's own package, read through the descriptor that it was opened with.
Result<UnpackedFolder> decompressExtPackage(const platform::CallersFile& package,
                                            ExtensionType type = ExtensionType::Unknown);

}  // namespace CExtensionUnpackager
}  // namespace CORVANE_KIVO
