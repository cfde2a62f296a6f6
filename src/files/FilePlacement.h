// What one install writes and takes away, held so that a failure can leave the destinations as they were. Each copy
// is made beside its destination under another name and renamed into place; what stood there, and what the install
// retires, is only renamed aside. Keeping deletes what was set aside; rolling back removes what was placed, puts the
// rest back and removes the folders and files that the install made. What a killed process left beside a destination
// is cleared the next time something is placed there.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

class CFilePlacement {
public:
    CFilePlacement() = default;
    CFilePlacement(const CFilePlacement&) = delete;
    CFilePlacement& operator=(const CFilePlacement&) = delete;
    ~CFilePlacement() { rollBack(); }

    // Until then, and after keep() or rollBack(), every call acts at once and is not undone.
    void open();
    bool isOpen() const { return m_isOpen; }

    // Copies a file or a whole folder onto the destination.
    KivoStatus place(const std::string& source, const std::string& destination);

    // Makes the folder with its missing parents.
    KivoStatus makeDirectory(const std::string& path);

    // Takes an item away; a missing one is success.
    KivoStatus retire(const std::string& path);

    // Counts what was set aside in the folder as gone.
    KivoStatus directoryIsEmpty(const std::string& path, bool& isEmpty) const;

    // An item that the install wrote by other means, and that a rollback deletes.
    void adopt(const std::string& path);

    void keep();
    void rollBack();

private:
    struct Written {
        std::string path;
        bool isMadeFolder = false;  // which goes only when it is empty again
    };
    struct SetAside {
        std::string path;
        std::string aside;
        std::string holder;  // the hidden folder that holds it, for a name too long to bear the marks
    };

    KivoStatus setAside(const std::string& path);
    void clearLeftBeside(const std::string& path);
    static void putBack(const std::string& left, const std::string& item);
    static void putBackHeld(const std::string& holder, const std::string& folder);
    void clear();

    bool m_isOpen = false;
    std::vector<Written> m_written;  // in the order they were made
    std::vector<SetAside> m_setAside;
    std::set<std::string> m_clearedFolders;
};

// Whether each file system that the destinations lie on has room for what is copied there. `copies` pairs a source
// with its destination; a source that is a folder counts with all that it holds.
KivoStatus checkRoomFor(const std::vector<std::pair<std::string, std::string>>& copies);

}  // namespace CORVANE_KIVO
