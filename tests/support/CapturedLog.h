#pragma once

#include <string>
#include <vector>

#include "foundation/Logger.h"

namespace support {

// Keeps the library's log open in a folder of the test's root for as long as it lives.
class CapturedLog {
public:
    using Priority = CORVANE_KIVO::Utils::LoggerPriority;

    explicit CapturedLog(Priority priority = Priority::Trace);
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog();

    // All that has been written so far, by any process.
    std::string text() const;

    // Each line cut down to its level and message: "[ERROR] no such file".
    std::vector<std::string> lines() const;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace support
