// How the library names itself and its sessions to the outside.
#pragma once

#include <string>

namespace CORVANE_KIVO::CUtility {

// A version 4 UUID as 36 lower-case characters.
std::string getRandomUuid();

// Such as "Moroa/7.1/Mac-12.3.1". It keeps the source name and version of its first call until the process ends.
std::string getUserAgentValue();

}  // namespace CORVANE_KIVO::CUtility
