#pragma once

#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "model/ProductData.h"
#include "products/config/ProductCfgInfo.h"

namespace CORVANE_KIVO::CWebLumoConfigParser {

// Reads the entries of a remote configuration file, except those for Windows, and its version in lower case.
//
// The first value of a key counts. One that names a locale is passed over unless that is the locale of the installed
// product whose specifier is the entry's name or, without such a product, `locale`.
//
// A failure is kErrLumoConfigParseFailed and leaves `entries` as they were; `version` may be set all the same.
KivoStatus parse(const std::string& path, const std::string& locale, const std::vector<ProductPcdInfo>& installed,
                 std::vector<ProductCfgInfo>& entries, std::string& version);

}  // namespace CORVANE_KIVO::CWebLumoConfigParser
