#include "NestoUtils/files/ZipUnpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "NestoUtils/files/Links.h"
#include "platform/Kernel.h"

namespace NestoUtils::Zip {
namespace {

using Links::componentsOf;
using Links::joined;

// The umask is read once for the archive; where it is unknown, each file's mode is set anew.
bool umaskNarrows(mode_t mode) {
    const auto mask = platform::fileCreationMask();
    return !mask || (mode & ~mode_t{0777}) != 0 || (mode & *mask) != 0;
}

}  // namespace

Unpacker::Unpacker(const Catalogue& catalogue, const std::string& folder, mode_t folderMode, mode_t fileMode)
    : m_declared(catalogue.declared),
      m_folderMode(folderMode),
      m_fileMode(fileMode),
      m_umaskNarrowsFiles(umaskNarrows(fileMode)),
      m_folderLength(folder.size()) {
    platform::FileDescriptor root;
    if (::mkdir(folder.c_str(), S_IRWXU) == 0)
        root = platform::FileDescriptor::open(folder, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (!root || !root.setMode(m_folderMode))
        refuse("the folder \"" + folder + "\" cannot be made: " + std::strerror(errno));
    else
        m_trail.emplace(std::move(root), O_PATH);
}

bool Unpacker::piece(size_t entry, std::string_view bytes) {
    if (m_refusal || (m_entry != entry && !begin(entry)))
        return false;
    if (m_file)
        return m_file.writeAll(bytes) || cannotMake();
    if (m_declared[entry].kind == EntryKind::Link)
        m_target.append(bytes);
    return true;
}

bool Unpacker::whole(size_t entry) {
    if (m_refusal || (m_entry != entry && !begin(entry)))
        return false;
    if (m_file && !m_file.close())
        return cannotMake();
    const auto& declared = m_declared[entry];
    return declared.kind != EntryKind::Link || declared.bytes == 0 || makeLink(m_target);
}

bool Unpacker::finish() {
    for (const auto& [link, target] : m_links) {
        if (!staysWithin(link))
            return refuse("the link \"" + link + "\" leads out of the package");
    }
    m_trail.reset();
    return !m_refusal;
}

bool Unpacker::replacing(const std::function<bool(int, const char*)>& make) {
    const int parent = m_trail->current().get();
    const char* name = m_components.back().c_str();
    if (make(parent, name) || (errno == EEXIST && ::unlinkat(parent, name, 0) == 0 && make(parent, name)))
        return true;
    return cannotMake();
}

bool Unpacker::begin(size_t entry) {
    m_entry = entry;
    m_target.clear();
    const auto& declared = m_declared[entry];
    if (declared.name.starts_with('/'))
        return refuseName("is absolute");
    if (declared.name.find('\0') != std::string::npos)
        return refuseName("holds a NUL");
    m_components = componentsOf(declared.name);
    if (m_folderLength + 1 + joined(m_components).size() >= PATH_MAX)
        return refuseName("is too long a name for a path");
    if (declared.kind == EntryKind::Folder)
        return reach(m_components);
    if (m_components.empty())
        return refuseName("names nothing");
    if (!reach({m_components.begin(), m_components.end() - 1}))
        return false;
    // A link is made once its target came whole; the tool makes an empty file of one without a target.
    if (declared.kind == EntryKind::Link && declared.bytes > 0)
        return declared.bytes < PATH_MAX || refuseName("is a link too long to make");
    const bool made = replacing([&](int parent, const char* name) {
        m_file = platform::FileDescriptor(
            ::openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_fileMode));
        return static_cast<bool>(m_file);
    });
    if (!made)
        return false;
    if (!m_links.empty())
        m_links.erase(joined(m_components));
    return !m_umaskNarrowsFiles || ::fchmod(m_file.get(), m_fileMode) == 0 || cannotMake();
}

bool Unpacker::reach(const std::vector<std::string>& folders) {
    size_t common = 0;
    while (common < m_folders.size() && common < folders.size() && m_folders[common] == folders[common])
        ++common;
    for (; m_folders.size() > common; m_folders.pop_back())
        m_trail->leave();
    for (; common < folders.size(); ++common) {
        const auto& name = folders[common];
        bool isReached = m_trail->enter(name);
        if (!isReached && errno == ENOENT && ::mkdirat(m_trail->current().get(), name.c_str(), S_IRWXU) == 0)
            isReached = m_trail->enter(name) && m_trail->current().setMode(m_folderMode);
        // A file or a link in the way fails as it fails the tool.
        if (!isReached)
            return refuse("the folder \"" + joined(folders) + "\" cannot be made: " + std::strerror(errno));
        m_folders.push_back(name);
    }
    return true;
}

bool Unpacker::makeLink(const std::string& target) {
    if (target.find('\0') != std::string::npos)
        return refuseName("leads to a name with a NUL");
    auto path = joined(m_components);
    m_links.insert_or_assign(path, target);
    if (!staysWithin(path))
        return refuse("the link \"" + path + "\" leads out of the package");
    return replacing([&](int parent, const char* name) { return ::symlinkat(target.c_str(), parent, name) == 0; });
}

// Follows the link as the system would, also through what does not exist, and never steps above the folder.
bool Unpacker::staysWithin(const std::string& link) const {
    return Links::staysWithin(componentsOf(link), [this](const std::string& path) {
        const auto found = m_links.find(path);
        return found == m_links.end() ? nullptr : &found->second;
    });
}

bool Unpacker::refuse(const std::string& why) {
    if (!m_refusal)
        m_refusal = why;
    return false;
}

bool Unpacker::refuseName(const std::string& why) {
    return refuse("the entry \"" + m_declared[*m_entry].name + "\" " + why);
}

bool Unpacker::cannotMake() {
    return refuseName(std::string("cannot be made: ") + std::strerror(errno));
}

}  // namespace NestoUtils::Zip
