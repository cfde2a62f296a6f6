#pragma once

#include <string>
#include <string_view>

#include "KivoCoreLib.h"
#include "model/ExtPavoInfo.h"

namespace CORVANE_KIVO::CPavoParser {

// The block between these is cut out of the text before it is parsed, since it follows the hosts' own dialect of XML.
inline constexpr std::string_view kConfigChangesStart = "<configuration-changes>";
inline constexpr std::string_view kConfigChangesEnd = "</configuration-changes>";

// Reads a ".pavo" file into a new descriptor. Every broken rule is logged; after kErrPavoParseFailed the descriptor
// holds whatever was read and is of no use.
KivoStatus parse(const std::string& path, CExtPavoInfo& info);

}  // namespace CORVANE_KIVO::CPavoParser
