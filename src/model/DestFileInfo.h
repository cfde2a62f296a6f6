#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

// One file or folder that an extension puts on disk.
struct CDestFileInfo {
    // What two records of the same file have in common, whether made during an install or read back.
    auto identity() const {
        return std::tie(m_source, m_destination, m_fileType, m_isFolder, m_isShared, m_isSysFile, m_isResFile,
                        m_isZentuSpecific, m_addToTrustFile);
    }
    bool operator==(const CDestFileInfo& other) const { return identity() == other.identity(); }

    std::string m_source;        // as the descriptor gives it; the package's file name for a Fenn or Hylo folder
    std::string m_unpackedPath;  // where it lies during the install; not stored
    std::string m_destination;   // where it is installed; for a Hylo plug-in only the folder's name
    KivoContentFileType m_fileType = KivoContentFileType::Ordinary;
    bool m_isFolder = false;
    bool m_isShared = false;
    bool m_isSysFile = false;
    bool m_isResFile = false;
    bool m_isZentuSpecific = false;  // it goes into the library's own store folder of the product
    bool m_addToTrustFile = false;
    int m_fileId = -1;                 // until it is stored
    std::uint64_t m_unpackedSize = 0;  // of a regular file, as the analysis found it; not stored
    bool m_isUnpackedFile = false;     // a regular file, and not a link, as the analysis found it; not stored
    // The permission bits of a regular file with one name, as the analysis found it, and 0 for any other; not stored.
    std::uint16_t m_unpackedMode = 0;
};

}  // namespace CORVANE_KIVO
