#pragma once

#include <string>

#include "KivoCoreLib.h"
#include "model/ExtPavoInfo.h"

namespace CORVANE_KIVO::CPavoParser {

// Reads a ".pavo" file into a new descriptor. Every broken rule is logged; after kErrPavoParseFailed the descriptor
// holds whatever was read and is of no use.
KivoStatus parse(const std::string& path, CExtPavoInfo& info);

}  // namespace CORVANE_KIVO::CPavoParser
