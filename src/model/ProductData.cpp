#include "model/ProductData.h"

#include <algorithm>
#include <sstream>

#include "foundation/Log.h"

namespace CORVANE_KIVO {

void ProductPcdInfo::getLocale(std::string_view commaList) {
    std::istringstream list{std::string(commaList)};
    for (std::string next; std::getline(list, next, ',');) {
        if (std::ranges::find(locales, next) == locales.end())
            locales.push_back(next);
        locale = next;
    }
    logTrace("CORVANE_KIVO::CKivoProductEnumerator::getLocale: the latest installed locale of \"%s\" is \"%s\"",
             specifier.c_str(), locale.c_str());
}

std::string ProductData::joinedLocales() const {
    std::string joined;
    for (const auto& locale : m_locales)
        joined += (&locale == m_locales.data() ? "" : ",") + locale;
    return joined;
}

}  // namespace CORVANE_KIVO
