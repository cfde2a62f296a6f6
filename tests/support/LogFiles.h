// Reading the files that the logging core writes, and clearing up after it.
#pragma once

#include <string>
#include <vector>

namespace support {

// Each line of a log cut down to its level and message: "[ERROR] no such file". What lacks the segments of a log line,
// as the rest of a message with a line break does, comes as it is.
std::vector<std::string> logLinesOf(const std::string& path);

// Removes the semaphore sets of the logs below a folder. A process that is killed, or is the last to leave another
// user's set, leaves it on the machine.
void removeLogLocksBelow(const std::string& folder);

}  // namespace support
