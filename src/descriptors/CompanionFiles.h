// Two small XML files that may accompany a package.
#pragma once

#include <string>

#include "KivoCoreLib.h"
#include "model/ExtPavoInfo.h"

namespace CORVANE_KIVO {

// Reads which tool made the package. After kErrXmlParseFailed the record keeps what was read.
KivoStatus readMetaInfo(const std::string& path, CExtMetaInfo& metaInfo);

namespace CTodoFileParser {

// A file that is missing, unreadable or empty is a success. Like a failure, it leaves both outputs as they were.
KivoStatus parse(const std::string& path, std::string& userName, bool& userPreference);

}  // namespace CTodoFileParser
}  // namespace CORVANE_KIVO
