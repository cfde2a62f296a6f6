/*
 * Shared fixture of the log tests. Nothing reaches the file until open() has set file and level
 * and registered the target. LoggingCore outlives each test, so the destructor must unregister the
 * target before it is destroyed.
 */
#pragma once

#include <string>
#include <vector>

#include "NestoUtils/logging/LogTargetDefault.h"
#include "NestoUtils/logging/Logger.h"
#include "NestoUtils/logging/LoggingCore.h"
#include "support/LogFiles.h"
#include "support/RootTest.h"

namespace nesto {

// A file target on "/logs/DAVU.log", and a logger that writes to it once it is opened.
class LogTest : public support::RootTest {
protected:
    ~LogTest() override { core.unregisterTarget(&target); }

    bool open(Log_Level level = Log_Level::Trace) {
        target.setLogFile("DAVU.log", folder.c_str());
        target.setLogLevel(level);
        return core.registerTarget(&target);
    }

    std::vector<std::string> lines() const { return support::logLinesOf(path); }

    // Stands before path, which is built from it during initialisation.
    const std::string folder = support::makeFolder(at("/logs"));
    const std::string path = folder + "/DAVU.log";
    LoggingCore& core = LoggingCore::getInstance();
    LogTargetDefault target{"test"};
    Logger logger{"test", "session", "domain", "sub", "part"};
};

}  // namespace nesto
