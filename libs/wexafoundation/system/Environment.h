#pragma once

#include <cstdio>

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

class IWexaList;
class IWexaMutableMap;

// The surroundings of the process.
class IWexaEnvironment : public IWexaType {
public:
    static IWexaEnvironment* Instance();

    virtual int ProcessId() const = 0;
    // With the program's name first.
    virtual IWexaList* ProcessArguments() = 0;
    virtual IWexaString* MainExecutable() const = 0;

    // Reopen the standard stream on a file, with a mode as fopen takes it.
    virtual std::FILE* RedirectStdInput(const IWexaString* path, const char* mode) = 0;
    virtual std::FILE* RedirectStdOutput(const IWexaString* path, const char* mode) = 0;
    virtual std::FILE* RedirectStdError(const IWexaString* path, const char* mode) = 0;

    // The environment variables, which several threads may use through these three. Setting null removes one.
    virtual IWexaString* Get(const IWexaString* name, IWexaString* defaultValue) const = 0;
    virtual void Set(const IWexaString* name, const IWexaString* value) = 0;
    virtual IWexaMutableMap* Snapshot() const = 0;

    virtual IWexaString* WorkingDirectory() const = 0;
    virtual void SetWorkingDirectory(const IWexaString* path) = 0;
    virtual IWexaString* TempDirectory() const = 0;
    virtual IWexaString* NullDevice() const = 0;

    // Of the user who started the process. The subfolder may be null, and no folder is made.
    virtual IWexaString* UserName() const = 0;
    virtual IWexaString* UserHome() const = 0;
    virtual IWexaString* GetAppDataDirectory(const IWexaString* subfolder) const = 0;
    virtual IWexaString* GetCachesDirectory(const IWexaString* subfolder) const = 0;
};

}  // namespace wexafoundation
