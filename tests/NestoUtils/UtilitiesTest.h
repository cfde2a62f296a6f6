#pragma once

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "NestoUtils/LogSink.h"
#include "support/RootTest.h"

namespace NestoUtils {

// Receives the utilities' reports as a host would.
class UtilitiesTest : public support::RootTest {
protected:
    UtilitiesTest() { SetLogger(reinterpret_cast<void*>(&receive), nullptr); }

    // The reports since the last call, each as "<level> <module>/<component>: <message>".
    static std::vector<std::string> takeReports() { return std::exchange(m_reports, {}); }

    // Puts a shell script in the place of a system tool. It writes its arguments, one a line, to the file returned.
    static std::string installTool(const std::string& machinePath, const std::string& script = "") {
        support::writeFile(at(machinePath), "#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$0.calls\"\n" + script, 0755);
        return at(machinePath) + ".calls";
    }

    [[gnu::format(printf, 6, 7)]] static void receive(int level, const char* module, const char* component, const char*,
                                                      const char*, const char* format, ...) {
        std::array<char, 1024> message;
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(message.data(), message.size(), format, arguments);
        va_end(arguments);
        m_reports.push_back(std::to_string(level) + ' ' + module + '/' + component + ": " + message.data());
    }

private:
    static inline std::vector<std::string> m_reports;
};

}  // namespace NestoUtils
