#pragma once

#include "wexafoundation/core/Exception.h"

namespace wexafoundation::ncomm {

// The peer's error response. What() is its explanation.
class NCException : public WexaException {
public:
    NCException(const IWexaString* reasonCode, const IWexaString* why);

    [[noreturn]] static void Throw(const IWexaString* reasonCode, const IWexaString* why);
    template <class... Arguments>
    [[noreturn]] static void Throw(const IWexaString* reasonCode, const char* format, Arguments... arguments) {
        Throw(reasonCode, IWexaString::CreateWithFormat(format, arguments...).get());
    }

    virtual IWexaString* ReasonCode() const { return m_reasonCode; }

private:
    WexaRef<IWexaString> m_reasonCode;
};

}  // namespace wexafoundation::ncomm
