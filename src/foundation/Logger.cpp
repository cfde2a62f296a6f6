#include "foundation/Logger.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

#include "NestoUtils/logging/LogTargetDefault.h"
#include "NestoUtils/logging/Logger.h"
#include "NestoUtils/logging/LoggingCore.h"

namespace CORVANE_KIVO::Utils {
namespace {

using nesto::Log_Level;

constexpr char kTargetIdentifier[] = "KivoCoreLib";
constexpr char kSubDomain[] = "DAVU";

constexpr std::array kLevelOfPriority{Log_Level::Fatal, Log_Level::Error, Log_Level::Warn,
                                      Log_Level::Info,  Log_Level::Debug, Log_Level::Trace};

// The open target's level. It has no destructor, so it outlives the logger when the process ends.
constinit std::atomic<Log_Level> threshold = Log_Level::None;

Log_Level levelOf(LoggerPriority priority) {
    const auto index = static_cast<size_t>(priority);
    return index < kLevelOfPriority.size() ? kLevelOfPriority[index] : Log_Level::Error;
}

}  // namespace

// The core's logger has no virtual destructor, so it is owned as a type that nothing derives from.
class CLogger::CoreLogger final : public nesto::Logger {
public:
    using Logger::Logger;
};

const std::shared_ptr<CLogger>& CLogger::getInstance() {
    static const auto instance = std::make_shared<CLogger>();
    return instance;
}

CLogger::CLogger() {
    // Made first, the core is destroyed last.
    nesto::LoggingCore::getInstance();
}

CLogger::~CLogger() {
    terminate();
}

void CLogger::initialize(const std::string& logFolder, const std::string& domain) {
    const std::lock_guard lock(m_mutex);
    if (m_target)
        return;
    m_logger = std::make_unique<CoreLogger>(kTargetIdentifier, nullptr, domain.c_str(), kSubDomain);
    m_target = std::make_unique<nesto::LogTargetDefault>(kTargetIdentifier);
    m_target->setLogFile(kFileName, logFolder.c_str());
    applyLevel(LoggerPriority::Warning);
    nesto::LoggingCore::getInstance().registerTarget(m_target.get());
}

void CLogger::terminate() {
    const std::lock_guard lock(m_mutex);
    threshold = Log_Level::None;
    nesto::LoggingCore::getInstance().unregisterTarget(m_target.get());
    m_target.reset();
    m_logger.reset();
}

void CLogger::setLevel(LoggerPriority priority) {
    const std::lock_guard lock(m_mutex);
    if (m_target)
        applyLevel(priority);
}

void CLogger::applyLevel(LoggerPriority priority) {
    m_target->setLogLevel(levelOf(priority));
    threshold = m_target->getLogLevel();
}

LoggerPriority CLogger::getLevel() const {
    const auto found = std::ranges::find(kLevelOfPriority, threshold.load());
    if (found == kLevelOfPriority.end())
        return LoggerPriority::Warning;
    return static_cast<LoggerPriority>(found - kLevelOfPriority.begin());
}

bool CLogger::shouldLog(LoggerPriority priority) {
    return threshold.load(std::memory_order_relaxed) <= levelOf(priority);
}

void CLogger::log(LoggerPriority priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog(priority, format, args);
    va_end(args);
}

void CLogger::vlog(LoggerPriority priority, const char* format, va_list args) {
    if (!shouldLog(priority))
        return;
    const int callersError = errno;
    try {
        const std::lock_guard lock(m_mutex);
        if (m_logger)
            m_logger->logit(levelOf(priority), nullptr, nullptr, format, args);
    } catch (const std::exception&) {
        // There is nowhere left to report that a line could not be written.
    }
    errno = callersError;
}

}  // namespace CORVANE_KIVO::Utils
