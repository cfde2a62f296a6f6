#include "integrity/CryptoUtils.h"

#include <sstream>

#include <Poco/Base64Encoder.h>

namespace CORVANE_KIVO::utils::CCryptoUtils {

std::string base64Encode(std::string_view bytes) {
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder.rdbuf()->setLineLength(0);
    encoder << bytes;
    encoder.close();
    return text.str();
}

}  // namespace CORVANE_KIVO::utils::CCryptoUtils
