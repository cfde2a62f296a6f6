#include "platform/FolderCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/EntryActs.h"
#include "platform/FolderTrail.h"
#include "platform/ItemIdentity.h"
#include "platform/PathWalk.h"
#include "platform/SideBySide.h"

namespace platform {
namespace {

constexpr size_t kLongestName = 255;

using entry_acts::openAt;

std::optional<std::pair<dev_t, ino_t>> folderIdentityOf(const FileDescriptor& folder) {
    struct stat facts {};
    if (::fstat(folder.get(), &facts) != 0)
        return std::nullopt;
    if (!S_ISDIR(facts.st_mode)) {
        errno = S_ISLNK(facts.st_mode) ? ELOOP : ENOTDIR;
        return std::nullopt;
    }
    return std::pair(facts.st_dev, facts.st_ino);
}

// The kernel copies by itself where it can, and the plain loop takes over where it stops. The size that the source had
// when it was examined saves the call that would only find its end.
bool copyContent(const FileDescriptor& input, const FileDescriptor& output, off_t size) {
    off_t copied = 0;
    while (copied < size) {
        const auto step = ::copy_file_range(input.get(), nullptr, output.get(), nullptr, size - copied, 0);
        if (step <= 0)
            return input.copyTo(output);
        copied += step;
    }
    return true;
}

// What a copy writes before it has its name, and how it then takes it without replacing anything. A copy that fails
// takes away the name that it made.
class Draft {
public:
    Draft(int folder, const std::string& name, Staging staging) : m_folder(folder), m_name(name) {
        if (staging == Staging::Direct) {
            open(name);
            return;
        }
        m_file = openAt(folder, ".", O_WRONLY | O_TMPFILE, S_IRUSR | S_IWUSR);
        if (!m_file && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            m_isHidden = true;
            open(draftName());
        }
    }
    // A file that is written already, and takes its name as an unnamed one does.
    Draft(int folder, const std::string& name, FileDescriptor written)
        : m_folder(folder), m_name(name), m_file(std::move(written)) {}
    // A link, made under a hidden name of the form that the next placement clears after a kill, and renamed.
    Draft(int folder, const std::string& name, const std::string& target)
        : m_folder(folder), m_name(name), m_isHidden(true) {
        if (auto hidden = draftName(); ::symlinkat(target.c_str(), folder, hidden.c_str()) == 0)
            m_ownName = std::move(hidden);
    }
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    ~Draft() {
        if (!m_isKept && !m_ownName.empty())
            ::unlinkat(m_folder, m_ownName.c_str(), 0);
    }

    const FileDescriptor& file() const { return m_file; }
    // The name that it has in the folder until it takes its own, empty while it has none.
    const std::string& ownName() const { return m_ownName; }

    // The descriptor is closed last, so that a write that the system could not finish fails the copy.
    bool takeName() {
        if (m_isHidden) {
            if (::renameat2(m_folder, m_ownName.c_str(), m_folder, m_name.c_str(), RENAME_NOREPLACE) != 0)
                return false;
            m_ownName = m_name;
        } else if (m_ownName.empty()) {
            if (!linkIn())
                return false;
            m_ownName = m_name;
        }
        m_isKept = !m_file || m_file.close();
        return m_isKept;
    }

private:
    // A thread that may link a descriptor itself (the superuser's may, unless it acts with another user's rights) saves
    // the way through the process's folder of descriptors, which the first refusal then takes for the rest of the
    // thread.
    bool linkIn() const {
        thread_local bool mayLinkDescriptors = true;
        if (mayLinkDescriptors && ::linkat(m_file.get(), "", m_folder, m_name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (mayLinkDescriptors && errno != ENOENT)
            return false;
        const bool isLinked =
            ::linkat(AT_FDCWD, m_file.ownPath().c_str(), m_folder, m_name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (isLinked)
            mayLinkDescriptors = false;
        return isLinked;
    }

    void open(const std::string& name) {
        m_file = openAt(m_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (m_file)
            m_ownName = name;
    }

    int m_folder;
    const std::string& m_name;
    FileDescriptor m_file;
    std::string m_ownName;    // the name that the copy made in the folder, if any
    bool m_isHidden = false;  // where the file system takes no unnamed file
    bool m_isKept = false;
};

FileResult copyLink(int source, int destination, const std::string& name) {
    const auto target = entry_acts::linkTarget(source, name.c_str());
    if (!target)
        return walkFailure(errno);
    return ::symlinkat(target->c_str(), destination, name.c_str()) == 0 ? FileResult() : walkFailure(errno);
}

FileResult rename(const HeldFolder& source, const HeldFolder& destination, const std::string& name) {
    return entry_acts::renameWithoutReplacing(source.get(), name.c_str(), destination.get(), name.c_str())
               ? FileResult()
               : walkFailure(errno);
}

// The mode is that of a copy, changed through a descriptor of the file only where it is not so already.
FileResult moveFile(const HeldFolder& source, const HeldFolder& destination, const FileToCopy& file,
                    const struct stat& facts) {
    const auto mode = file.mode & ACCESSPERMS;
    if (S_ISREG(facts.st_mode) && (facts.st_mode & ALLPERMS) != mode) {
        const auto moved = openAt(source.get(), file.name.c_str(), O_RDONLY | O_NONBLOCK);
        if (!moved || ::fchmod(moved.get(), mode) != 0)
            return walkFailure(errno);
    }
    return rename(source, destination, file.name);
}

// Takes names away from one folder on a thread of its own while the caller gives names in another, since the two
// folders' locks are not the same: `step(index)` runs, with the rights of `user`, for each index below the count that
// the caller has handed on, in order, and never for one beyond it. Where no thread starts, the steps run in finish().
class NamesTakenAway {
public:
    NamesTakenAway(FileUser user, std::function<void(size_t)> step) : m_user(std::move(user)), m_step(std::move(step)) {
        try {
            m_thread.emplace([this] { run(); });
        } catch (const std::system_error&) {
            // The names then go once all others have theirs.
        }
    }
    NamesTakenAway(const NamesTakenAway&) = delete;
    NamesTakenAway& operator=(const NamesTakenAway&) = delete;
    ~NamesTakenAway() { finish(); }

    // The thread is woken for a few names at a time: a wake for each would cost the caller a call of its own.
    void handOn(size_t count) {
        m_handed = count;
        if (count % kHandedPerWake == 0)
            m_handed.notify_one();
    }

    // Once it returns, each step that was handed on has run.
    void finish() {
        if (m_isFinished)
            return;
        m_isFinished = true;
        m_handed = m_handed.load() | kAllHanded;
        m_handed.notify_one();
        if (m_thread)
            m_thread.reset();
        else
            run();
    }

private:
    // The count of those handed on carries this mark once no more come.
    static constexpr size_t kAllHanded = size_t{1} << (sizeof(size_t) * 8 - 1);
    static constexpr size_t kHandedPerWake = 16;

    void run() {
        const ScopedFileUser asUser(m_user);
        for (size_t index = 0;; ++index) {
            auto now = m_handed.load();
            for (; index >= (now & ~kAllHanded) && (now & kAllHanded) == 0; now = m_handed.load())
                m_handed.wait(now);
            if (index >= (now & ~kAllHanded))
                return;
            m_step(index);
        }
    }

    FileUser m_user;
    std::function<void(size_t)> m_step;
    std::atomic<size_t> m_handed = 0;
    bool m_isFinished = false;
    std::optional<std::jthread> m_thread;  // last, so that it starts once all else is there
};

FileResult copyOne(const HeldFolder& source, const HeldFolder& destination, const FileToCopy& file, Staging staging) {
    if (!isPlainName(file.name))
        return walkFailure(EINVAL);
    // Two mounts of one file system rename nothing between them: the file is then looked at and copied.
    if (file.isMoved && file.isSeen && source.sharesFileSystemWith(destination)) {
        if (auto moved = rename(source, destination, file.name); moved || moved.code != EXDEV)
            return moved;
    }
    struct stat facts {};
    if (::fstatat(source.get(), file.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return walkFailure(errno);
    if (!S_ISLNK(facts.st_mode) && !S_ISREG(facts.st_mode))
        return walkFailure(EINVAL);
    // A file with a second name elsewhere would keep it after a move. Two mounts of one file system rename nothing
    // between them.
    if (file.isMoved && source.sharesFileSystemWith(destination) && facts.st_nlink == 1) {
        if (auto moved = moveFile(source, destination, file, facts); moved || moved.code != EXDEV)
            return moved;
    }
    if (S_ISLNK(facts.st_mode))
        return copyLink(source.get(), destination.get(), file.name);

    const auto input = openAt(source.get(), file.name.c_str(), O_RDONLY | O_NONBLOCK);
    if (!input)
        return walkFailure(errno);
    Draft draft(destination.get(), file.name, staging);
    if (!draft.file())
        return walkFailure(errno);
    if (!copyContent(input, draft.file(), facts.st_size) ||
        !entry_acts::setModeAndTimes(draft.file(), file.mode, facts) || !draft.takeName())
        return walkFailure(errno);
    return {};
}

// A file to copy on a user's behalf, opened with the user's rights and checked on its descriptor, or the link that
// stands under its name.
struct Source {
    FileDescriptor file;
    struct stat facts {};
    std::optional<std::string> linkTarget;
    int error = 0;
};

Source openSource(int folder, const std::string& name) {
    Source source;
    if (!isPlainName(name)) {
        source.error = EINVAL;
        return source;
    }
    source.file = openAt(folder, name.c_str(), O_RDONLY | O_NONBLOCK);
    if (!source.file) {
        source.error = errno;
        if (source.error == ELOOP) {
            source.linkTarget = entry_acts::linkTarget(folder, name.c_str());
            source.error = source.linkTarget ? 0 : errno;
        }
        return source;
    }
    if (::fstat(source.file.get(), &source.facts) != 0)
        source.error = errno;
    else if (!S_ISREG(source.facts.st_mode))
        source.error = EINVAL;
    // A second name may stand for a file that the user could not have named.
    else if (source.facts.st_nlink > 1)
        source.error = EMLINK;
    return source;
}

// A file of such a copy written unnamed, or a link, which has its name at once, and its identity.
struct Written {
    std::unique_ptr<Draft> draft;  // none for a link
    ItemIdentity identity;
    bool isSource = false;  // the user's own file became the copy
};

// A user's file that the user no longer needs becomes the copy itself where nobody else can write into it any more
// (takeUsersFile()). The signal that an open sends to the lease's holder is one that the process ignores.
bool becomesTheCopy(const Source& source, const FileToCopy& file) {
    return takeUsersFile(source.file.get(), source.facts, file.mode & source.facts.st_mode & ACCESSPERMS);
}

// A file is linked only within one mount, which two mounts of one file system are not.
bool sharesMount(const HeldFolder& one, const HeldFolder& other) {
    const auto mount = mountOf(one.get());
    return mount && mount == mountOf(other.get());
}

FileResult writeUnnamed(Source& source, const HeldFolder& destination, const FileToCopy& file, bool mayTakeSource,
                        Written& written) {
    if (source.error != 0)
        return walkFailure(source.error);
    if (source.linkTarget) {
        written.draft = std::make_unique<Draft>(destination.get(), file.name, *source.linkTarget);
        const auto& hidden = written.draft->ownName();
        const auto identity = hidden.empty() ? std::nullopt : identityOf(destination.get(), hidden.c_str());
        if (!identity)
            return walkFailure(errno);
        written.identity = *identity;
        return {};
    }
    if (mayTakeSource && becomesTheCopy(source, file)) {
        const auto identity = identityOf(source.file.get());
        if (!identity)
            return walkFailure(errno);
        written.identity = *identity;
        written.isSource = true;
        written.draft = std::make_unique<Draft>(destination.get(), file.name, std::move(source.file));
        return {};
    }
    written.draft = std::make_unique<Draft>(destination.get(), file.name, Staging::Unnamed);
    const auto& draft = written.draft->file();
    if (!draft || !copyContent(source.file, draft, source.facts.st_size) ||
        !entry_acts::setModeAndTimes(draft, file.mode & source.facts.st_mode, source.facts))
        return walkFailure(errno);
    const auto identity = identityOf(draft.get());
    if (!identity)
        return walkFailure(errno);
    written.identity = *identity;
    return {};
}

// The sources of a copy on a user's behalf are opened a few at a time, so that it changes whose rights it uses, and
// tells what it wrote, once for them.
constexpr size_t kSourcesOpenedTogether = 128;

// A thread of a copy on a user's behalf takes at least so many files.
constexpr size_t kFilesPerThread = 16;

// The first file whose step failed, or the count of the files.
size_t firstFailed(const std::vector<FileResult>& results) {
    return static_cast<size_t>(std::ranges::find_if(results, [](const FileResult& result) { return !result; }) -
                               results.begin());
}

// One group of a copy on a user's behalf: its files are written unnamed, then told, and only then named. Of the files
// before a failure, all are told and named; none after it is named.
class GroupOnBehalf {
public:
    GroupOnBehalf(std::span<const FileToCopy> files, const OnBehalf& onBehalf, bool mayTakeSources)
        : m_files(files),
          m_onBehalf(onBehalf),
          m_mayTakeSources(mayTakeSources),
          m_sources(files.size()),
          m_written(files.size()),
          m_results(files.size()) {}
    GroupOnBehalf(const GroupOnBehalf&) = delete;
    GroupOnBehalf& operator=(const GroupOnBehalf&) = delete;
    ~GroupOnBehalf() { giveBack(); }

    // Writes the files unnamed, then tells those before the first failure. Each thread opens its sources with the
    // user's rights, and writes its copies with its own. Only the user's own file may become the copy.
    void writeAndTell(const HeldFolder& source, const HeldFolder& destination) {
        sideBySide(m_files.size(), kFilesPerThread, [&](size_t first, size_t end) {
            {
                const ScopedFileUser asUser(m_onBehalf.user);
                for (auto index = first; index < end; ++index)
                    m_sources[index] = openSource(source.get(), m_files[index].name);
            }
            for (auto index = first; index < end; ++index) {
                const bool mayTake =
                    m_mayTakeSources && m_files[index].isMoved && m_sources[index].facts.st_uid == m_onBehalf.user.uid;
                m_results[index] =
                    writeUnnamed(m_sources[index], destination, m_files[index], mayTake, m_written[index]);
            }
        });
        const auto count = firstFailed(m_results);
        m_failure = count < m_files.size() ? m_results[count] : FileResult();
        m_identities.reserve(count);
        for (size_t index = 0; index < count; ++index)
            m_identities.push_back(m_written[index].identity);
        if (count > 0 && m_onBehalf.beforeNamed && !m_onBehalf.beforeNamed(m_files.first(count), m_identities)) {
            m_failure = walkFailure(errno);
            m_identities.clear();
        }
    }

    // Names the told files in order, up to the first that fails.
    FileResult name(const HeldFolder& source) {
        // A user's file that became the copy loses the user's name for it once the copy has its own, with the user's
        // rights, where that name still stands for it.
        std::optional<NamesTakenAway> usersNames;
        const auto told = static_cast<std::ptrdiff_t>(m_identities.size());
        if (std::ranges::any_of(m_written.begin(), m_written.begin() + told, &Written::isSource)) {
            usersNames.emplace(m_onBehalf.user, [&](size_t index) {
                const auto* name = m_files[index].name.c_str();
                if (m_written[index].isSource && identityOf(source.get(), name) == m_written[index].identity)
                    ::unlinkat(source.get(), name, 0);
            });
        }
        // The names of the copies go in one at a time: the folder takes them so in any case.
        FileResult naming;
        for (; m_named < m_identities.size(); ++m_named) {
            if (!m_written[m_named].draft->takeName()) {
                naming = walkFailure(errno);
                break;
            }
            if (usersNames)
                usersNames->handOn(m_named + 1);
        }
        if (usersNames)
            usersNames->finish();
        return naming ? m_failure : naming;
    }

    size_t named() const { return m_named; }
    // Whether each of its files was written and told, so that a group after it may follow.
    bool isToldWhole() const { return m_failure && m_identities.size() == m_files.size(); }

    // What got no name stays without one, and a user's file that became its copy goes back to the user as it was:
    // once, however the copy ends.
    void giveBack() {
        for (auto index = m_named; index < m_files.size(); ++index) {
            if (std::exchange(m_written[index].isSource, false))
                platform::giveBack(m_written[index].draft->file().get(), m_sources[index].facts);
        }
    }

    // The caller forgets what it was told of and that got no name.
    void tellNotNamed() const {
        if (m_onBehalf.notNamed && m_named < m_identities.size())
            m_onBehalf.notNamed(m_files.subspan(m_named, m_identities.size() - m_named));
    }

private:
    std::span<const FileToCopy> m_files;
    const OnBehalf& m_onBehalf;
    const bool m_mayTakeSources;
    std::vector<Source> m_sources;
    std::vector<Written> m_written;
    std::vector<FileResult> m_results;
    FileResult m_failure;                    // the first of the writing or the telling
    std::vector<ItemIdentity> m_identities;  // of the told files
    size_t m_named = 0;
};

// The groups go one after the other, and each next one is written and told on a thread of its own while the one before
// is named, so that the names, which go one at a time, are seldom kept waiting. The caller is told of one group at a
// time, on one thread at a time.
FileResult copyOnBehalf(const HeldFolder& source, const HeldFolder& destination, std::span<const FileToCopy> files,
                        const OnBehalf& onBehalf, size_t& placed) {
    const bool mayTakeSources = std::ranges::any_of(files, &FileToCopy::isMoved) && sharesMount(source, destination) &&
                                mayTakeNamesAway(source, onBehalf.user);
    const auto groupAt = [&](size_t start) {
        return std::make_unique<GroupOnBehalf>(
            files.subspan(start, std::min(kSourcesOpenedTogether, files.size() - start)), onBehalf, mayTakeSources);
    };
    auto group = groupAt(0);
    group->writeAndTell(source, destination);
    for (size_t start = 0; start < files.size(); start += kSourcesOpenedTogether) {
        std::unique_ptr<GroupOnBehalf> next;
        std::exception_ptr nextFailure;
        std::optional<std::jthread> writingNext;
        if (const auto nextStart = start + kSourcesOpenedTogether; nextStart < files.size() && group->isToldWhole()) {
            next = groupAt(nextStart);
            try {
                writingNext.emplace([&] {
                    try {
                        next->writeAndTell(source, destination);
                    } catch (...) {
                        nextFailure = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
                // It is then written once this one is named.
            }
        }
        std::exception_ptr failure;
        FileResult result;
        try {
            result = group->name(source);
            if (next && !writingNext && result)
                next->writeAndTell(source, destination);
        } catch (...) {
            failure = std::current_exception();
        }
        placed += group->named();
        writingNext.reset();
        if (!result || failure || nextFailure) {
            group->tellNotNamed();
            if (next)
                next->tellNotNamed();
            if (failure || nextFailure)
                std::rethrow_exception(failure ? failure : nextFailure);
            return result;
        }
        group = std::move(next);
    }
    return {};
}

}  // namespace

HeldFolder::HeldFolder(FileDescriptor folder, std::string path)
    : m_folder(std::move(folder)), m_path(std::move(path)) {}

std::optional<HeldFolder> HeldFolder::reach(const std::string& trusted, const std::string& path) {
    const auto place = Place::reach(trusted, path);
    if (!place)
        return std::nullopt;
    HeldFolder held(openAt(place->folder(), place->name().c_str(), O_PATH | O_DIRECTORY), path);
    const auto identity = held.m_folder ? folderIdentityOf(held.m_folder) : std::nullopt;
    if (!identity)
        return std::nullopt;
    held.m_identity = *identity;
    return held;
}

std::optional<HeldFolder> HeldFolder::reach(const std::string& path) {
    return reach(trustedFolderFor(path), path);
}

std::optional<HeldFolder> HeldFolder::open(const std::string& name) const {
    if (!isPlainName(name)) {
        errno = EINVAL;
        return std::nullopt;
    }
    HeldFolder held(openAt(get(), name.c_str(), O_PATH | O_DIRECTORY), m_path + '/' + name);
    const auto identity = held.m_folder ? folderIdentityOf(held.m_folder) : std::nullopt;
    if (!identity)
        return std::nullopt;
    held.m_identity = *identity;
    return held;
}

std::optional<HeldFolder> HeldFolder::make(const std::string& name, mode_t mode) const {
    if (!isPlainName(name)) {
        errno = EINVAL;
        return std::nullopt;
    }
    if (::mkdirat(get(), name.c_str(), S_IRWXU) != 0)
        return std::nullopt;
    auto made = open(name);
    if (made && made->m_folder.setMode(mode))
        return made;
    const int reason = errno;
    ::unlinkat(get(), name.c_str(), AT_REMOVEDIR);
    errno = reason;
    return std::nullopt;
}

std::optional<std::vector<std::string>> HeldFolder::names() const {
    return namesOf(false);
}

std::optional<std::vector<std::string>> HeldFolder::folderNames() const {
    return namesOf(true);
}

// The listing tells each entry's kind where the file system keeps it there.
std::optional<std::vector<std::string>> HeldFolder::namesOf(bool onlyFolders) const {
    const auto own = openAt(get(), ".", O_RDONLY | O_DIRECTORY);
    const auto entries = own ? listFolder(own) : std::nullopt;
    if (!entries)
        return std::nullopt;
    const auto isFolder = [&](const ListedEntry& entry) {
        struct stat facts {};
        if (entry.kind != DT_UNKNOWN)
            return entry.kind == DT_DIR;
        return ::fstatat(own.get(), entry.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode);
    };
    std::vector<std::string> names;
    for (const auto& entry : *entries) {
        if (!onlyFolders || isFolder(entry))
            names.push_back(entry.name);
    }
    return names;
}

FileResult HeldFolder::rename(const std::string& from, const std::string& to) const {
    if (!isPlainName(from) || !isPlainName(to))
        return walkFailure(EINVAL);
    return entry_acts::renameWithoutReplacing(get(), from.c_str(), get(), to.c_str()) ? FileResult()
                                                                                      : walkFailure(errno);
}

FileResult HeldFolder::moveTo(const std::string& name, const HeldFolder& destination,
                              const std::string& newName) const {
    if (!isPlainName(name) || !isPlainName(newName))
        return walkFailure(EINVAL);
    return entry_acts::renameWithoutReplacing(get(), name.c_str(), destination.get(), newName.c_str())
               ? FileResult()
               : walkFailure(errno);
}

bool HeldFolder::mayChange() const {
    return ::faccessat(get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

FileResult HeldFolder::remove(const std::string& name) const {
    if (!isPlainName(name))
        return walkFailure(EINVAL);
    return ::unlinkat(get(), name.c_str(), 0) == 0 || errno == ENOENT ? FileResult() : walkFailure(errno);
}

bool HeldFolder::isStillAt() const {
    const auto again = reach(m_path);
    return again && again->m_identity == m_identity;
}

bool HeldFolder::reopen() {
    auto again = reach(m_path);
    if (!again || again->m_identity != m_identity)
        return false;
    m_folder = std::move(again->m_folder);
    return true;
}

namespace {

// The kind of an entry, looked at where the listing does not tell it.
unsigned char kindOf(int folder, const ListedEntry& entry) {
    if (entry.kind != DT_UNKNOWN)
        return entry.kind;
    struct stat facts {};
    if (::fstatat(folder, entry.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return S_ISDIR(facts.st_mode) ? DT_DIR : S_ISLNK(facts.st_mode) ? DT_LNK : DT_REG;
}

// Goes down the tree by a trail, so that its depth costs no stack.
bool addLinksIn(const HeldFolder& top, std::vector<LinkInTree>& links) {
    FolderTrail trail(openAt(top.get(), ".", O_RDONLY | O_DIRECTORY));
    struct Level {
        std::vector<ListedEntry> entries;
        size_t next = 0;
        size_t prefixLength = 0;
    };
    std::vector<Level> levels;
    std::string prefix;
    while (true) {
        const auto& own = trail.current();
        if (!own)
            return false;
        if (levels.size() < trail.depth() + 1) {
            auto entries = listFolder(own);
            if (!entries)
                return false;
            levels.push_back({std::move(*entries), 0, prefix.size()});
        }
        auto& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            if (levels.empty())
                return true;
            trail.leave();
            continue;
        }
        const auto& entry = level.entries[level.next++];
        const auto kind = kindOf(own.get(), entry);
        prefix.resize(level.prefixLength);
        if (kind == DT_LNK) {
            auto target = entry_acts::linkTarget(own.get(), entry.name.c_str());
            if (!target)
                return false;
            links.push_back({prefix + entry.name, std::move(*target)});
        } else if (kind == DT_DIR) {
            if (!trail.enter(entry.name))
                return false;
            prefix += entry.name;
            prefix += '/';
        } else if (kind == DT_UNKNOWN) {
            return false;
        }
    }
}

}  // namespace

std::optional<std::vector<LinkInTree>> linksIn(const HeldFolder& folder) {
    std::vector<LinkInTree> links;
    if (!addLinksIn(folder, links))
        return std::nullopt;
    return links;
}

namespace {

bool isFolderOfShape(const FileDescriptor& folder, dev_t fileSystem, const TreeShape& shape) {
    struct stat facts {};
    return ::fstat(folder.get(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_dev == fileSystem &&
           (facts.st_mode & ALLPERMS) == shape.folderMode;
}

// Counts what it found of the shape, and fails at the first entry that is not in it. It goes down by a trail, so
// that the depth of the tree costs no stack.
bool matchShape(const FileDescriptor& top, dev_t fileSystem, const TreeShape& shape, size_t& found) {
    struct Level {
        std::vector<ListedEntry> entries;
        size_t next = 0;
        size_t prefixLength = 0;
    };
    FolderTrail trail(openAt(top.get(), ".", O_RDONLY | O_DIRECTORY));
    auto entries = trail.current() ? listFolder(trail.current()) : std::nullopt;
    if (!entries)
        return false;
    std::vector<Level> levels;
    levels.push_back({std::move(*entries), 0, 0});
    std::string prefix;
    while (!levels.empty()) {
        auto& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            trail.leave();
            continue;
        }
        const auto& folder = trail.current();
        if (!folder)
            return false;
        const auto& [name, kind] = level.entries[level.next++];
        prefix.resize(level.prefixLength);
        prefix += name;
        // The listing tells each entry's kind where the file system keeps it there.
        const bool isFolder = kind == DT_DIR || (kind == DT_UNKNOWN && shape.folders.contains(prefix));
        if (isFolder && shape.folders.contains(prefix)) {
            auto inner = trail.enter(name) && isFolderOfShape(trail.current(), fileSystem, shape)
                             ? listFolder(trail.current())
                             : std::nullopt;
            if (!inner)
                return false;
            ++found;
            prefix += '/';
            levels.push_back({std::move(*inner), 0, prefix.size()});
            continue;
        }
        struct stat facts {};
        const bool matches = !isFolder && (kind == DT_REG || kind == DT_UNKNOWN) && shape.files.contains(prefix) &&
                             ::fstatat(folder.get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(facts.st_mode) && facts.st_nlink == 1 && facts.st_dev == fileSystem &&
                             (facts.st_mode & ALLPERMS) == shape.fileMode;
        if (!matches)
            return false;
        ++found;
    }
    return true;
}

}  // namespace

bool hasShape(const HeldFolder& top, const TreeShape& shape) {
    const auto own = openAt(top.get(), ".", O_RDONLY | O_DIRECTORY);
    struct stat facts {};
    if (!own || ::fstat(own.get(), &facts) != 0 || !isFolderOfShape(own, facts.st_dev, shape))
        return false;
    size_t found = 0;
    return matchShape(own, facts.st_dev, shape, found) && found == shape.folders.size() + shape.files.size();
}

void giveBack(int descriptor, const struct stat& facts) {
    [[maybe_unused]] const bool isOwned = ::fchown(descriptor, facts.st_uid, facts.st_gid) == 0;
    [[maybe_unused]] const bool hasMode = ::fchmod(descriptor, facts.st_mode & ALLPERMS) == 0;
}

// Its extended attributes are gone when it is given back, as a copy would not have them either.
bool takeUsersFile(int descriptor, const struct stat& facts, mode_t mode) {
    const auto self = ::geteuid();
    if (::fchown(descriptor, self, static_cast<gid_t>(::setfsgid(-1))) != 0)
        return false;
    const auto isTaken = [&] {
        if (::fchmod(descriptor, mode) != 0)
            return false;
        std::array<char, 4096> names{};
        const auto size = ::flistxattr(descriptor, names.data(), names.size());
        if (size < 0 && errno != ENOTSUP)
            return false;
        for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
            if (::fremovexattr(descriptor, names.data() + at) != 0)
                return false;
        }
        if (::fcntl(descriptor, F_SETSIG, SIGURG) != 0 || ::fcntl(descriptor, F_SETLEASE, F_WRLCK) != 0)
            return false;
        ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
        struct stat now {};
        return ::fstat(descriptor, &now) == 0 && now.st_nlink == 1 && now.st_uid == self &&
               (now.st_mode & (S_ISUID | S_ISGID)) == 0;
    }();
    if (!isTaken)
        giveBack(descriptor, facts);
    return isTaken;
}

std::optional<std::uint64_t> mountOf(int descriptor) {
    struct statx facts {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_MNT_ID, &facts) != 0 || (facts.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    return facts.stx_mnt_id;
}

bool mayTakeNamesAway(const HeldFolder& folder, const FileUser& user) {
    struct stat facts {};
    if (::fstat(folder.get(), &facts) != 0 || (facts.st_mode & S_ISVTX) != 0)
        return false;
    const ScopedFileUser asUser(user);
    return ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= kLongestName &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

FileResult copyFiles(const HeldFolder& source, const HeldFolder& destination, std::span<const FileToCopy> files,
                     Staging staging, size_t& placed, const OnBehalf* onBehalf) {
    placed = 0;
    if (onBehalf)
        return files.empty() ? FileResult() : copyOnBehalf(source, destination, files, *onBehalf, placed);
    // A file that the caller has just found plain takes its name with one rename that replaces nothing.
    for (const auto& file : files) {
        if (const auto result = copyOne(source, destination, file, staging); !result)
            return result;
        ++placed;
    }
    return {};
}

}  // namespace platform
