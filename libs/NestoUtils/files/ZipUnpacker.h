// Writes an archive's entries into a new folder from their content as the unzip tool prints it, entry after entry.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "NestoUtils/files/ZipCatalogue.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderTrail.h"

namespace NestoUtils::Zip {

// Each item is made relative to its parent folder's descriptor, never through a link and never over a folder, with
// the modes that it is given whatever the umask and the archive's own modes. Names lose their empty, "." and ".."
// components, as the tool has them; an absolute name, one with nothing left and one whose folders are in the way of
// each other are refused, as is one whose path in the folder would be longer than the system takes, which the unzip
// tool does not make either. A later entry of the same name replaces a file or a link. A link must stay within the
// folder, through the links before it and through what does not exist. What it refuses stops the content check that
// hands it the bytes; the folder stays for its owner to remove.
class Unpacker final : public ContentReceiver {
public:
    Unpacker(const Catalogue& catalogue, const std::string& folder, mode_t folderMode, mode_t fileMode);

    bool piece(size_t entry, std::string_view bytes) override;
    bool whole(size_t entry) override;

    // Once all entries came: whether every link still stays within, as the later ones may have changed where it leads.
    bool finish();

    // Why it stopped, for the log; nothing while it goes well.
    const std::optional<std::string>& refusal() const { return m_refusal; }

private:
    bool begin(size_t entry);
    bool reach(const std::vector<std::string>& folders);
    bool makeLink(const std::string& target);
    bool staysWithin(const std::string& link) const;
    // Makes an item of the current name in its parent with `make`, in place of a file or a link of that name.
    bool replacing(const std::function<bool(int parent, const char* name)>& make);
    bool refuse(const std::string& why);
    bool refuseName(const std::string& why);
    bool cannotMake();

    const std::deque<Declared>& m_declared;
    const mode_t m_folderMode;
    const mode_t m_fileMode;
    const bool m_umaskNarrowsFiles;  // whether a new file needs its mode set again after it is made
    size_t m_folderLength;
    std::optional<platform::FolderTrail> m_trail;  // to the folder of the current entry
    std::vector<std::string> m_folders;            // the names on that trail
    std::optional<size_t> m_entry;                 // the one begun
    std::vector<std::string> m_components;
    platform::FileDescriptor m_file;
    std::string m_target;
    std::unordered_map<std::string, std::string> m_links;  // the target of each link made, by its path in the folder
    std::optional<std::string> m_refusal;
};

}  // namespace NestoUtils::Zip
