// Checks that downloaded and installed files are still what was published.
#pragma once

#include <string>
#include <vector>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::HashValidation {

// Whether the file has the hash that came with it. Every "no" is sent as a debug event.
bool isHashValid(const std::string& path, const std::string& encodedHash, const std::string& sessionId);

// Checks the installed files of each plug-in and sends one event for it. Only an unknown id stops the others from
// being checked. kErrPathNotFound when files are missing and nothing else is wrong; otherwise kErrHashMismatch.
KivoStatus performAllFilesHashValidation(const std::vector<std::string>& pluginIds, const std::string& sessionId);

}  // namespace CORVANE_KIVO::HashValidation
