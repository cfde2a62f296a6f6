// What an install of one extension is about to make, noted before it makes it, so that a repeat of an install that a
// kill ended knows it for its own.
#pragma once

#include <string>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// Kept beside the caller's own database until the install's records, which then name what it made, are committed. A
// repeat that finds a noted folder with no record takes it for one of its own making and records it as a clean install
// would, so that the removal takes it, only where it is still a folder of the process's own account that no other
// account may write. A noted copy of the package, one that an install kept or the earlier version's that an update
// replaced, goes once no record names it.
class InstallNote {
public:
    explicit InstallNote(const std::string& extensionName);

    // The noted folders that are still the process's own.
    std::vector<std::string> ownFolders() const;
    std::vector<std::string> packageCopies() const;

    // Notes these as well as what is noted already. Nothing is written where all are noted already.
    KivoStatus addFolders(const std::vector<std::string>& folders) const;
    KivoStatus addPackageCopy(const std::string& path) const;

    void remove() const;

private:
    struct Entry {
        char kind;
        std::string path;
    };
    std::vector<Entry> read() const;
    std::vector<std::string> pathsOf(char kind) const;
    KivoStatus add(char kind, const std::vector<std::string>& paths) const;

    std::string m_path;
};

}  // namespace CORVANE_KIVO
