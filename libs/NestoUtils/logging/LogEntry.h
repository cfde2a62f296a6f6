// What travels from a logger through the core to its targets.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace nesto {

// A target writes the lines whose level is at least its own.
enum class Log_Level : int32_t { Trace = 10, Debug = 20, Info = 30, Warn = 40, Error = 50, Fatal = 60, None = 70 };

// Who speaks. A null text stands for an empty one.
struct LogOrigin {
    const char* sessionId = nullptr;
    const char* domain = nullptr;
    const char* subDomain = nullptr;
    const char* component = nullptr;
};

// All of a line but its message.
struct LogEntry {
    Log_Level level = Log_Level::Info;
    LogOrigin origin;
    const char* field1 = nullptr;
    const char* field2 = nullptr;
    uint64_t timestampMs = 0;  // since the epoch; 0 means now
};

// A block of lines that introduces a log. An empty begin or end line is left out.
struct stLogHeader {
    std::string beginLine;
    std::map<std::string, std::string> fields;  // label and value
    std::string endLine;
    bool merge = false;  // joins the target's default header for good, instead of standing in for it once
};

}  // namespace nesto
