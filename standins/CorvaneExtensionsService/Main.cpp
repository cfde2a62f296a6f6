// A stand-in for the privileged helper. The command returns once a helper is listening, with the exit code 0. When it
// had to start one it prints its process id; that helper stays in the background and writes what it refuses or fails
// at to /var/log/CorvaneExtensionsService.log below the root, and when it ends, how many requests it answered.
//
// It authenticates nobody, and so it runs only below a KIVO_ROOT of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Connection.h"
#include "Server.h"
#include "platform/Root.h"

namespace {

using platform::FileDescriptor;

// Whoever started the helper may be waiting for the end of its output.
void leaveStandardStreams() {
    const std::filesystem::path logPath = platform::realPath("/var/log/CorvaneExtensionsService.log");
    std::error_code ignored;
    std::filesystem::create_directories(logPath.parent_path(), ignored);
    const auto log = FileDescriptor::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW);
    const auto nothing = FileDescriptor::open("/dev/null", O_RDWR);
    ::dup2(nothing.get(), STDIN_FILENO);
    ::dup2(nothing.get(), STDOUT_FILENO);
    ::dup2(log ? log.get() : nothing.get(), STDERR_FILENO);
}

void serveInBackground(helper::Server& server) {
    const pid_t child = ::fork();
    if (child < 0)
        throw std::system_error(errno, std::generic_category(), "cannot fork");
    if (child > 0) {
        std::printf("%d\n", child);
        return;
    }
    leaveStandardStreams();
    server.run();
    std::fprintf(stderr, "served %s\n", helper::requestsServed().c_str());
}

}  // namespace

int main() {
    try {
        if (!platform::isRootRelocated())
            throw std::runtime_error("KIVO_ROOT must name a folder other than /");
        ::umask(S_IWGRP | S_IWOTH);
        if (helper::Server server; server.listen())
            serveInBackground(server);
        return EXIT_SUCCESS;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "CorvaneExtensionsService: %s\n", failure.what());
        return EXIT_FAILURE;
    }
}
