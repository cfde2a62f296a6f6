// A file that the host names, such as a package to install or a file to hash. Its path is the host's own, so it is
// resolved as the system resolves it for this process, links, "." and ".." included; the paths that others can change
// take the walk of PathWalk.h instead. The file is opened once and then read only through that descriptor, whatever
// lies at the path afterwards.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/FileDescriptor.h"

namespace platform {

// `path` made absolute against the current folder, and otherwise as it stands.
std::string absoluteFromHere(const std::string& path);

class CallersFile {
public:
    // Opened by its absolute form, made against the current folder now. Only a regular file is taken: anything else
    // fails with EISDIR for a folder and EINVAL otherwise, without waiting for a pipe's writer. Other failures leave
    // open(2)'s errno.
    static std::optional<CallersFile> open(const std::string& path);

    // As the host gave it, for what the host is told.
    const std::string& path() const { return m_path; }
    const std::string& absolutePath() const { return m_absolutePath; }
    const FileDescriptor& descriptor() const { return m_file; }

    // A path that leads this process, and only this one, to the open file.
    std::string ownPath() const { return m_file.ownPath(); }

    // The name that the system now gives the open file, through no link: for a process that cannot be handed the
    // descriptor. Empty when the file has none.
    std::string resolvedPath() const;

private:
    CallersFile(std::string path, std::string absolutePath, FileDescriptor file)
        : m_path(std::move(path)), m_absolutePath(std::move(absolutePath)), m_file(std::move(file)) {}

    std::string m_path;
    std::string m_absolutePath;
    FileDescriptor m_file;
};

}  // namespace platform
