#pragma once

#include <string>

namespace CORVANE_KIVO {

// The texts of an extension in one locale, under the names of their columns in Tb_ExtL10nInfo.
struct CStructDBExtL10nInfo {
    std::string Locale;
    std::string NameResStr;
    std::string AuthorResStr;
    std::string DescResStr;
    std::string DescHrefResStr;
    std::string DescSourceResStr;
    std::string EULAResStr;
    std::string UIAccessResStr;
};

}  // namespace CORVANE_KIVO
