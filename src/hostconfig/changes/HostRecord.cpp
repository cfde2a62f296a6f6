#include "hostconfig/changes/HostRecord.h"

#include <algorithm>

#include "foundation/Log.h"
#include "platform/Root.h"

namespace CORVANE_KIVO {

// An element without an id is never taken back, so it is never put back either.
bool FileEntries::mayAdd(const std::string& entry) const {
    return !m_record || m_record->m_use == HostRecord::Use::Apply || !entry.empty();
}

void FileEntries::added(const std::string& entry) {
    if (m_record && m_record->collects())
        m_record->m_entries[m_path].insert(entry);
}

void FileEntries::found(const std::string& entry) {
    if (m_record && m_record->collects() && m_record->others(m_path).contains(entry))
        m_record->m_entries[m_path].insert(entry);
}

bool FileEntries::mayRemove(const std::string& entry) const {
    if (!m_record)
        return true;
    return m_record->holds(m_path, entry) && !isHeldByOthers(entry);
}

bool FileEntries::isHeldByOthers(const std::string& entry) const {
    if (!m_record)
        return false;
    const auto& others = m_record->others(m_path);
    const auto other = others.find(entry);
    return other != others.end() && other->second;
}

bool HostRecord::holds(const std::string& path, const std::string& entry) const {
    const auto file = m_entries.find(path);
    return file != m_entries.end() && file->second.contains(entry);
}

bool HostRecord::namesFileWithin(const std::string& folder) const {
    return std::ranges::any_of(m_entries, [&](const auto& file) { return platform::isWithin(file.first, folder); });
}

// A failed read counts every entry as another's, so that nothing is taken away on a guess.
const std::map<std::string, bool>& HostRecord::others(const std::string& path) {
    auto [found, isNew] = m_others.try_emplace(path);
    if (isNew) {
        auto read = database().getHostEntriesOfOthers(path, m_self);
        if (read.failed()) {
            logError("HostRecord: the entries of other extensions in %s cannot be read, status = %d", path.c_str(),
                     read.status);
            for (const auto& entry : m_entries[path])
                read.value[entry] = true;
        }
        found->second = std::move(read.value);
    }
    return found->second;
}

}  // namespace CORVANE_KIVO
