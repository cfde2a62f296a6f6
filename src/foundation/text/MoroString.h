#pragma once

#include <string>
#include <utility>

#include "foundation/text/StringUtil.h"

namespace CORVANE_KIVO {

// A text that is read without regard to the case of its ASCII letters.
class MoroString {
public:
    explicit MoroString(std::string value) : m_value(std::move(value)) {}

    std::string getValue() const { return m_value; }
    MoroString toLowercase() const { return MoroString(utils::CStringUtil::toLower(m_value)); }

    // True for "true" in any case, and for nothing else.
    bool toBool() const { return toLowercase().m_value == "true"; }

private:
    std::string m_value;
};

}  // namespace CORVANE_KIVO
