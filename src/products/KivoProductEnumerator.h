// The visible applications that the maker's installed-products library knows.
#pragma once

#include <string>
#include <vector>

#include "KivoCoreLib.h"
#include "model/ProductData.h"

namespace CORVANE_KIVO::CKivoProductEnumerator {

// Replaces the records. When the library cannot be asked they stay, and the status is kErrPPListEmptyInDAVU.
KivoStatus getProductInfoList(std::vector<ProductPcdInfo>& records);

// Replaces the records by those of the library's XML, with the whole comma-separated list of languages as their
// locale. A product whose version has no parts is passed over. After a failure they hold what was read before it.
KivoStatus parseProductList(const std::string& xml, std::vector<ProductPcdInfo>& records);

}  // namespace CORVANE_KIVO::CKivoProductEnumerator
