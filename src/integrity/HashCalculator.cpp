#include "integrity/HashCalculator.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "files/Entries.h"
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/ShaHashCalculator.h"
#include "integrity/CryptoUtils.h"
#include "platform/CallersFile.h"
#include "platform/FileDescriptor.h"
#include "platform/PathWalk.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::utils::CHashCalculator {
namespace {

using Digest = IShaHashCalculator::Digest;
using FileList = std::pair<MoroStatus, std::vector<HashedFile>>;

constexpr size_t kBlockSize = 64 << 10;
constexpr size_t kHashEndLength = 6;

std::unique_ptr<IShaHashCalculator> sha256() {
    return CShaHashCalculatorFactory::createShaHashCalculator(ShaAlgo::Sha256);
}

// Logs the exception in flight. Only for use inside a catch block.
MoroStatus failureAt(const std::string& path, const char* operation, KivoStatus status) {
    const auto message = CaughtException::current().message(operation) + " for filepath " + path;
    return {logAndReturn(status, "%s", message.c_str()), 0, message};
}

// The content as long as it was when the file was opened: one that grows meanwhile is not read on for ever.
Digest digestOfContent(const platform::FileDescriptor& file, off_t size, const std::string& path,
                       const std::stop_token& stop) {
    const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    auto digest = sha256()->computeShaOfBlocks([&] {
        const auto wanted = static_cast<size_t>(std::min<off_t>(size, kBlockSize));
        const auto count = stop.stop_requested() || wanted == 0 ? 0 : file.read(block.get(), wanted);
        if (count < 0)
            Poco::File::handleLastError(path);
        size -= count;
        return std::string_view(block.get(), count);
    });
    return stop.stop_requested() ? Digest{{kErrHashTimedOut}, {}} : digest;
}

Digest computeShaHashOfFile(const std::string& path, const std::stop_token& stop) {
    constexpr char kOperation[] = "computeShaHashOfFile";
    try {
        struct stat facts {};
        const auto file = platform::openRegularFile(path, platform::kAnySize, &facts);
        if (!file && (errno == EINVAL || errno == ELOOP))
            return {{logAndReturn(kErrNotAFile, "%s, %s is not a regular file", kOperation, path.c_str())}, {}};
        if (!file)
            Poco::File::handleLastError(path);
        return digestOfContent(file, facts.st_size, path, stop);
    } catch (const Poco::FileAccessDeniedException&) {
        return {failureAt(path, kOperation, kErrAccessDenied), {}};
    } catch (const Poco::Exception&) {
        return {failureAt(path, kOperation, kErrPocoException), {}};
    } catch (...) {
        return {failureAt(path, kOperation, kErrGenericException), {}};
    }
}

// Looks at the disk itself: the file operations trim a path, and a name may end in a blank.
class TreeWalk {
public:
    explicit TreeWalk(std::stop_token stop) : m_stop(std::move(stop)) {}

    FileList run(const std::string& path) {
        std::error_code error;
        m_root = std::filesystem::canonical(path, error).string();
        m_coming = {path};
        MoroStatus status;
        while (!m_coming.empty() && !status.failed()) {
            const auto next = std::move(m_coming.back());
            m_coming.pop_back();
            status = visit(next);
        }
        return {std::move(status), std::move(m_files)};
    }

private:
    MoroStatus visit(const std::string& path) {
        if (m_stop.stop_requested())
            return {kErrHashTimedOut};
        try {
            struct stat facts {};
            if (::lstat(path.c_str(), &facts) != 0)
                Poco::File::handleLastError(path);
            if (S_ISLNK(facts.st_mode))
                return visitLink(path);
            return S_ISDIR(facts.st_mode) ? visitFolder(path) : visitFile(path);
        } catch (...) {
            return failureAt(path, "CHashCalculator::computeShaHashRecursive", kErrListFolderFailed);
        }
    }

    // The entries come next, in their order, before what followed the folder.
    MoroStatus visitFolder(const std::string& folder) {
        const auto entries = entriesOf(folder);
        const auto first = m_coming.size();
        for (const auto& entry : entries) {
            if (!CFileUtils::getFileName(entry).starts_with('.'))
                m_coming.push_back(entry);
        }
        std::reverse(m_coming.begin() + static_cast<std::ptrdiff_t>(first), m_coming.end());
        return {};
    }

    MoroStatus visitFile(const std::string& path) {
        auto [status, hash] = computeShaHashOfFile(path, m_stop);
        if (!status.failed())
            m_files.push_back({CFileUtils::getFileName(path), std::move(hash)});
        return status;
    }

    // A plug-in may bring links to its own files, and such a link counts as the file that it names. One that leads
    // out of the tree, or to anything but a regular file, fails it: its hash would tell of a file that the tree's
    // owner need not be able to read. What is read is reached from the tree's folder without a link.
    MoroStatus visitLink(const std::string& link) {
        std::error_code error;
        const auto target = std::filesystem::canonical(link, error).string();
        const auto place = error || m_root.empty() || target == m_root || !platform::isWithin(target, m_root)
                               ? std::nullopt
                               : platform::Place::reach(m_root, target);
        const platform::FileDescriptor file(
            place ? ::openat(place->folder(), place->name().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                  : -1);
        struct stat facts {};
        if (!file || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode))
            return {logAndReturn(kErrNotAFile, "computeShaHashOfFile, %s leads to no file of its tree", link.c_str())};
        auto [status, hash] = digestOfContent(file, facts.st_size, link, m_stop);
        if (!status.failed())
            m_files.push_back({CFileUtils::getFileName(link), std::move(hash)});
        return status;
    }

    const std::stop_token m_stop;
    std::string m_root;
    std::vector<HashedFile> m_files;
    std::vector<std::string> m_coming;  // to visit, the next last: the tree's depth costs no stack
};

// The worker has ended when this returns. A result that comes too late counts as none.
FileList listWithin(std::chrono::milliseconds timeLimit, const std::string& folder) {
    try {
        std::stop_source stop;
        auto worker = std::async(std::launch::async, computeShaHashRecursive, folder, stop.get_token());
        if (worker.wait_for(timeLimit) == std::future_status::ready)
            return worker.get();
        stop.request_stop();
        return {{kErrHashTimedOut}, {}};
    } catch (...) {
        return {failureAt(folder, "CHashCalculator::computeShaHashAllFiles", kErrGenericException), {}};
    }
}

std::pair<HashResponse, HashedFilesProps> hashOfList(std::vector<HashedFile> files) {
    std::ranges::sort(files, {}, &HashedFile::hash);
    std::string hashes;
    HashedFilesProps props{static_cast<int>(files.size())};
    for (const auto& [name, hash] : files) {
        props.summary += (hashes.empty() ? "" : "_") + name + ':' + endOfHash(hash);
        hashes += hash;
    }

    const auto [status, hash] = computeShaHash(hashes);
    if (status.failed()) {
        logError("CHashCalculator::computeShaHashAllFiles, failed to compute hash, error is %s",
                 status.message.c_str());
    }
    return {HashResponse{status, CCryptoUtils::base64Encode(hash)}, std::move(props)};
}

}  // namespace

Digest computeShaHash(std::string_view text) {
    return sha256()->computeSha(text);
}

Digest computeShaHashSingleFile(const std::string& path) {
    if (const auto status = CFileOperation::exist(path); status < 0)
        return {{logFailure(status, "computeShaHashOfFile, CFileOperation::exist failed, error is %d")}, {}};
    return computeShaHashOfFile(path, {});
}

Digest computeShaHashSingleFile(const platform::CallersFile& file) try {
    struct stat facts {};
    if (::fstat(file.descriptor().get(), &facts) != 0)
        Poco::File::handleLastError(file.path());
    return digestOfContent(file.descriptor(), facts.st_size, file.path(), {});
} catch (...) {
    return {failureAt(file.path(), "computeShaHashOfFile", kErrGenericException), {}};
}

Digest computeEncodedHash(const std::string& path) {
    const auto [status, hash] = computeShaHashSingleFile(path);
    return {status, CCryptoUtils::base64Encode(hash)};
}

FileList computeShaHashRecursive(const std::string& path, const std::stop_token& stop) {
    if (const auto status = CFileOperation::exist(path); status < 0)
        return {{status}, {}};
    return TreeWalk(stop).run(path);
}

std::pair<HashResponse, HashedFilesProps> computeShaHashAllFiles(const std::string& folder,
                                                                 std::chrono::milliseconds timeLimit) {
    auto [status, files] = listWithin(timeLimit, folder);
    if (!status.failed())
        return hashOfList(std::move(files));

    logError("CHashCalculator::computeShaHashAllFiles, %s, status is %d",
             status.status == kErrHashTimedOut ? "operation timedout while calculating hashes"
                                               : "failed to compute Sha Hash All Files",
             status.status);
    return {{status}, {}};
}

std::string endOfHash(const std::string& hash) {
    return hash.substr(hash.size() - std::min(hash.size(), kHashEndLength));
}

}  // namespace CORVANE_KIVO::utils::CHashCalculator
