/*
 * Walks a tree with a stack of steps, each holding a name, a descriptor that may be closed, and
 * the identity the folder had when it was entered. enter() pushes a step and then closes an older
 * one; leave() only pops, so the step that becomes last may be a closed one, which current() opens
 * again on demand. That can fail, so its result has to be tested before use.
 */
#include "platform/FolderTrail.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/EntryActs.h"

namespace platform {
namespace {

FileDescriptor openFolderIn(int folder, const std::string& name, int access, std::pair<dev_t, ino_t>& identity) {
    auto opened = entry_acts::openAt(folder, name.c_str(), access | O_DIRECTORY);
    struct stat facts {};
    if (!opened) {
        // Without a link's O_NOFOLLOW a folder would have opened; anything else is not one.
        if (errno == ENOTDIR && ::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(facts.st_mode))
            errno = ELOOP;
        return {};
    }
    // Taken from the descriptor and not by name, so that it belongs to the folder that was really
    // opened.
    if (::fstat(opened.get(), &facts) != 0)
        return {};
    identity = {facts.st_dev, facts.st_ino};
    return opened;
}

}  // namespace

FolderTrail::FolderTrail(FileDescriptor top, int access) : m_access(access) {
    struct stat facts {};
    std::pair<dev_t, ino_t> identity{};
    if (top && ::fstat(top.get(), &facts) == 0)
        identity = {facts.st_dev, facts.st_ino};
    m_steps.push_back({std::string(), std::move(top), identity});
}

bool FolderTrail::enter(const std::string& name) {
    const auto& folder = current();
    if (!folder)
        return false;
    Step step{name, {}, {}};
    step.folder = openFolderIn(folder.get(), name, m_access, step.identity);
    if (!step.folder)
        return false;
    m_steps.push_back(std::move(step));
    letGoOfOld();
    return true;
}

void FolderTrail::leave() {
    if (m_steps.size() > 1)
        m_steps.pop_back();
}

// The folder that falls out of the last ones stays open only on the spacing; once too many do, every other one goes.
void FolderTrail::letGoOfOld() {
    if (m_steps.size() <= kLastOpen + 1)
        return;
    // At depth 33 this is step 1: steps 2 to 33 are the last 32 and stay open.
    const auto leaving = m_steps.size() - 1 - kLastOpen;
    if (leaving % m_spacing != 0) {
        m_steps[leaving].folder.close();
        return;
    }
    if (leaving / m_spacing <= kMostWayPoints)
        return;
    // With a spacing of 64 this first happens at step 2112, the 33rd way point: 64, 192 and so on
    // up to 2112 close, and the 16 multiples of 128 stay. The top, step 0, is never reached.
    for (auto index = m_spacing; index <= leaving; index += 2 * m_spacing)
        m_steps[index].folder.close();
    m_spacing *= 2;
}

const FileDescriptor& FolderTrail::current() {
    if (m_steps.back().folder)
        return m_steps.back().folder;
    auto open = m_steps.size() - 1;
    while (open > 0 && !m_steps[open].folder)
        --open;
    const auto last = m_steps.size() - 1;
    FileDescriptor passing;
    for (auto index = open + 1; index <= last; ++index) {
        const int above = passing ? passing.get() : m_steps[index - 1].folder.get();
        std::pair<dev_t, ino_t> identity{};
        auto folder = openFolderIn(above, m_steps[index].name, m_access, identity);
        if (folder && identity != m_steps[index].identity) {
            // Closed before errno is set, so that closing cannot replace ESTALE.
            folder = {};
            errno = ESTALE;
        }
        if (!folder)
            return m_steps.back().folder;
        // Those that the walk will soon come back up to stay open.
        if (index + kLastOpen > last) {
            m_steps[index].folder = std::move(folder);
            passing = {};
        } else {
            // With the walk at step 100, those below 69 only serve to open the next one.
            passing = std::move(folder);
        }
    }
    return m_steps.back().folder;
}

}  // namespace platform
