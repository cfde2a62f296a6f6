#include "wexafoundation/service/NCException.h"

namespace wexafoundation::ncomm {

NCException::NCException(const IWexaString* reasonCode, const IWexaString* why)
    : WexaException(why), m_reasonCode(reasonCode ? reasonCode->Copy() : WexaRef<IWexaString>()) {}

void NCException::Throw(const IWexaString* reasonCode, const IWexaString* why) {
    throw NCException(reasonCode, why);
}

}  // namespace wexafoundation::ncomm
