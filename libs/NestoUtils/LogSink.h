// Where the utilities report their steps and problems.
#pragma once

namespace nesto {
class Logger;
}

namespace NestoUtils {

using LogFunction = void (*)(int level, const char* module, const char* component, const char* field1,
                             const char* field2, const char* format, ...);

// Lets the host receive the reports of calls that bring no logger of their own: through a LogFunction or, without
// one, through a nesto::Logger. Either may be null. Call it before other threads use the utilities. Always true.
__attribute__((visibility("default"))) bool SetLogger(void* logFunction, void* logger);

// Reports in the name of one component: to `logger` or, when that is null, to what SetLogger has installed.
class Reporter {
public:
    constexpr explicit Reporter(const char* component) : m_component(component) {}

    [[gnu::format(printf, 3, 4)]] void trace(nesto::Logger* logger, const char* format, ...) const;
    [[gnu::format(printf, 3, 4)]] void debug(nesto::Logger* logger, const char* format, ...) const;
    [[gnu::format(printf, 3, 4)]] void info(nesto::Logger* logger, const char* format, ...) const;
    [[gnu::format(printf, 3, 4)]] void warn(nesto::Logger* logger, const char* format, ...) const;
    [[gnu::format(printf, 3, 4)]] void error(nesto::Logger* logger, const char* format, ...) const;

private:
    const char* m_component;
};

inline constexpr Reporter kFileUtilsLog("FileUtils");
inline constexpr Reporter kStringUtilsLog("StringUtils");

}  // namespace NestoUtils
