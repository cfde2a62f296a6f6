/*
 * Starts the process-wide logger in a folder below the test's root and terminates it on
 * destruction. What was logged is read back from the file itself, and a file that cannot be read
 * throws.
 */
#include "support/CapturedLog.h"

#include "platform/Root.h"
#include "support/Files.h"
#include "support/LogFiles.h"

namespace support {

using CORVANE_KIVO::Utils::CLogger;

CapturedLog::CapturedLog(Priority priority) {
    const auto folder = makeFolder(platform::realPath("/var/log"));
    m_path = folder + '/' + CLogger::kFileName;
    CLogger::getInstance()->initialize(folder, "test");
    CLogger::getInstance()->setLevel(priority);
}

CapturedLog::~CapturedLog() {
    CLogger::getInstance()->terminate();
}

std::string CapturedLog::text() const {
    return contentOf(m_path);
}

std::vector<std::string> CapturedLog::lines() const {
    return logLinesOf(m_path);
}

}  // namespace support
