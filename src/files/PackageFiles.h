// Finding the regular files that describe an unpacked package. Letter case does not matter to the search, and each
// path comes back as the disk spells it.
#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::CUtility {

// The first ".pavo" file directly in the folder; empty when there is none. Throws when the folder cannot be listed.
std::string findPavoFile(const std::string& folder);

// Sets `path` to the file of that relative name. Without one: kErrManifestNotReadable, and `path` stays as it was.
KivoStatus findManifestFile(const std::string& folder, const std::string& name, std::string& path);

// Empty when there is none.
std::string findMetaInfoFile(const std::string& folder);

}  // namespace CORVANE_KIVO::CUtility
