#include "wexafoundation/system/Environment.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Accounts.h"
#include "platform/Root.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/collections/Map.h"
#include "wexafoundation/system/Monitor.h"
#include "wexafoundation/system/Path.h"
#include "wexafoundation/system/Posix.h"

namespace wexafoundation {
namespace {

using WexaAssert::NotNull;

IWexaString* ToWexaString(const std::string& text) {
    return IWexaString::UTF8String(text.c_str());
}

std::FILE* Redirect(const IWexaString* path, const char* mode, std::FILE* stream, const char* streamName) {
    const char* file = NotNull(path)->UTF8String();
    if (!std::freopen(file, NotNull(mode), stream))
        PosixError::Throw(errno, "freopen('%s', '%s', %s) failed", file, mode, streamName);
    return stream;
}

}  // namespace

namespace impl {

class OSXEnv : public IWexaEnvironment {
public:
    int ProcessId() const override { return ::getpid(); }

    IWexaList* ProcessArguments() override {
        const WexaSynchronized lock(this);
        if (!m_arguments) {
            const auto arguments = IWexaMutableList::Create(0);
            // A host that takes its options out of the vector leaves it shorter than the count.
            char** const vector = Posix::NSGetArgv();
            for (int i = 0; i < Posix::NSGetArgc() && vector[i]; ++i)
                arguments->Add(IWexaString::UTF8String(vector[i]));
            m_arguments = arguments->Copy();
        }
        return m_arguments;
    }

    IWexaString* MainExecutable() const override {
        std::array<char, Posix::kPathCapacity> path;
        size_t size = path.size();
        Posix::NSGetExecutablePath(path.data(), size);
        return IWexaString::UTF8String(path.data());
    }

    std::FILE* RedirectStdInput(const IWexaString* path, const char* mode) override {
        return Redirect(path, mode, stdin, "stdin");
    }

    std::FILE* RedirectStdOutput(const IWexaString* path, const char* mode) override {
        return Redirect(path, mode, stdout, "stdout");
    }

    std::FILE* RedirectStdError(const IWexaString* path, const char* mode) override {
        return Redirect(path, mode, stderr, "stderr");
    }

    IWexaString* Get(const IWexaString* name, IWexaString* defaultValue) const override {
        const WexaSynchronized lock(this);
        const char* value = std::getenv(NotNull(name)->UTF8String());
        return value ? IWexaString::UTF8String(value) : defaultValue;
    }

    void Set(const IWexaString* name, const IWexaString* value) override {
        const WexaSynchronized lock(this);
        const char* variable = NotNull(name)->UTF8String();
        if (value)
            Posix::Setenv(variable, value->UTF8String(), true);
        else
            ::unsetenv(variable);
    }

    IWexaMutableMap* Snapshot() const override {
        const WexaSynchronized lock(this);
        auto* variables = IWexaMutableMap::Map(0);
        for (char** entry = Posix::NSGetEnviron(); *entry; ++entry) {
            if (const char* sign = std::strchr(*entry, '='))
                variables->Add(IWexaString::UTF8String(*entry, sign - *entry), IWexaString::UTF8String(sign + 1));
        }
        return variables;
    }

    IWexaString* WorkingDirectory() const override {
        std::array<char, Posix::kPathCapacity> path;
        return IWexaString::UTF8String(Posix::Getcwd(path.data(), path.size()));
    }

    void SetWorkingDirectory(const IWexaString* path) override { Posix::Chdir(NotNull(path)->UTF8String()); }

    IWexaString* TempDirectory() const override {
        return Get(Literal("TMPDIR"), ToWexaString(platform::realPath("/tmp")));
    }

    IWexaString* NullDevice() const override { return Literal("/dev/null"); }

    IWexaString* UserName() const override {
        if (const auto account = platform::startingAccount())
            return ToWexaString(account->login);
        const char* login = ::getlogin();
        return login ? IWexaString::UTF8String(login) : IWexaString::String();
    }

    IWexaString* UserHome() const override {
        const auto account = platform::startingAccount();
        return ToWexaString(account ? account->home : platform::realPath("/var/empty"));
    }

    IWexaString* GetAppDataDirectory(const IWexaString* subfolder) const override {
        return BelowHome(Literal("Library/Application Support"), subfolder);
    }

    IWexaString* GetCachesDirectory(const IWexaString* subfolder) const override {
        return BelowHome(Literal("Library/Caches"), subfolder);
    }

private:
    IWexaString* BelowHome(const IWexaString* folder, const IWexaString* subfolder) const {
        auto* path = IWexaPath::Concat(UserHome(), folder);
        return subfolder ? IWexaPath::Concat(path, subfolder) : path;
    }

    WexaRef<IWexaList> m_arguments;
};

}  // namespace impl

IWexaEnvironment* IWexaEnvironment::Instance() {
    static const Immortal<impl::OSXEnv> environment;
    return environment.get();
}

}  // namespace wexafoundation
