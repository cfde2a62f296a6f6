#include "files/TempFile.h"

#include <filesystem>

#include "files/FileOperation.h"
#include "foundation/Exceptions.h"
#include "platform/FileSystem.h"

namespace CORVANE_KIVO {

CTempFile::~CTempFile() {
    try {
        std::error_code ignored;
        // The temporary items lie in the acting user's private temporary folder, which no other account reaches.
        if (CFileOperation::exist(m_path) >= 0 && !std::filesystem::is_symlink(m_path, ignored))
            platform::removeItem(m_path);
    } catch (...) {
        logException("CTempFile::~CTempFile");
    }
}

}  // namespace CORVANE_KIVO
