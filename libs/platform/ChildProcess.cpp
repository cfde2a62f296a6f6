#include "platform/ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

// How a child starts: in a session of its own, with default signals and three descriptors.
class Launch {
public:
    Launch(Capture capture, const FileDescriptor& pipe, int input) {
        ::posix_spawn_file_actions_init(&m_actions);
        if (capture != Capture::Nothing)
            ::posix_spawn_file_actions_adddup2(&m_actions, pipe.get(), STDOUT_FILENO);
        else
            openNullDevice(STDOUT_FILENO);
        if (capture == Capture::OutputAndErrors)
            ::posix_spawn_file_actions_adddup2(&m_actions, STDOUT_FILENO, STDERR_FILENO);
        else
            openNullDevice(STDERR_FILENO);
        if (input >= 0)
            ::posix_spawn_file_actions_adddup2(&m_actions, input, STDIN_FILENO);
        else
            openNullDevice(STDIN_FILENO);
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);

        sigset_t signals;
        ::posix_spawnattr_init(&m_attributes);
        ::sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&m_attributes, &signals);
        ::sigfillset(&signals);
        ::posix_spawnattr_setsigdefault(&m_attributes, &signals);
        ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;
    ~Launch() {
        ::posix_spawnattr_destroy(&m_attributes);
        ::posix_spawn_file_actions_destroy(&m_actions);
    }

    std::optional<pid_t> start(const std::string& program, const std::vector<std::string>& arguments) const {
        std::vector<char*> words{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments)
            words.push_back(const_cast<char*>(argument.c_str()));
        words.push_back(nullptr);

        pid_t child = 0;
        errno = ::posix_spawn(&child, program.c_str(), &m_actions, &m_attributes, words.data(), environ);
        return errno == 0 ? std::optional(child) : std::nullopt;
    }

private:
    void openNullDevice(int descriptor) {
        ::posix_spawn_file_actions_addopen(&m_actions, descriptor, "/dev/null", O_RDWR, 0);
    }

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

int waitForExit(pid_t child) {
    int status = 0;
    const bool ended = retryOnInterrupt([&] { return ::waitpid(child, &status, 0); }) == child;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<ProcessResult> runProcess(const std::string& program, const std::vector<std::string>& arguments,
                                        Capture capture, int input) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return std::nullopt;
    const FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    const auto child = Launch(capture, writeEnd, input).start(program, arguments);
    if (!child)
        return std::nullopt;
    writeEnd.close();

    auto output = readEnd.readToEnd().value_or("");
    return ProcessResult{waitForExit(*child), std::move(output)};
}

std::optional<int> runProcessReading(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::function<bool(std::string_view)>& take, int input) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return std::nullopt;
    const FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    const auto child = Launch(Capture::Output, writeEnd, input).start(program, arguments);
    if (!child)
        return std::nullopt;
    writeEnd.close();

    constexpr size_t kPiece = 64 * 1024;
    std::string buffer(kPiece, '\0');
    for (;;) {
        const auto got = readEnd.read(buffer.data(), buffer.size());
        if (got <= 0)
            break;
        if (!take(std::string_view(buffer.data(), got))) {
            ::kill(*child, SIGKILL);
            break;
        }
    }
    return waitForExit(*child);
}

}  // namespace platform
