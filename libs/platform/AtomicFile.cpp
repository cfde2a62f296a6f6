#include "platform/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <Poco/UUIDGenerator.h>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

bool inheritAccess(const FileDescriptor& file, const std::string& replacedPath) {
    struct stat facts {};
    if (::lstat(replacedPath.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return true;
    // Only the superuser may give a file away; any other writer becomes its owner.
    [[maybe_unused]] const int refused = ::fchown(file.get(), facts.st_uid, facts.st_gid);
    return ::fchmod(file.get(), facts.st_mode & ACCESSPERMS) == 0;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view content) {
    const auto draft =
        path.substr(0, path.rfind('/') + 1) + '.' + Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    auto file = FileDescriptor::open(draft, O_WRONLY | O_CREAT | O_EXCL);
    if (!file)
        return false;
    const bool written = inheritAccess(file, path) && file.writeAll(content) && ::fsync(file.get()) == 0 &&
                         file.close() && std::rename(draft.c_str(), path.c_str()) == 0;
    if (!written)
        ::unlink(draft.c_str());
    return written;
}

}  // namespace platform
