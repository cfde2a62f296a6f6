#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/MoroStatus.h"

namespace Poco::Crypto {
class Cipher;
}

namespace CORVANE_KIVO::utils {

// Turns a text into the form in which it is stored, and back. A failure comes with an empty text.
class MoroCipher {
public:
    virtual ~MoroCipher() = default;

    virtual std::pair<MoroStatus, std::string> decryptString(const std::string& stored) = 0;
    virtual std::pair<MoroStatus, std::string> encryptString(const std::string& plain) = 0;
};

// Stores the cipher text as Base64, in lines of 72 characters. For one thread at a time.
class MoroPocoCipher final : public MoroCipher {
public:
    // The bytes are used as they are. Throws a Poco::Exception for an unknown cipher, or a key that does not fit it.
    MoroPocoCipher(std::string_view key, std::string_view initialisationVector, const std::string& cipherName);

    std::pair<MoroStatus, std::string> decryptString(const std::string& stored) override;
    std::pair<MoroStatus, std::string> encryptString(const std::string& plain) override;

private:
    std::shared_ptr<Poco::Crypto::Cipher> m_cipher;
};

}  // namespace CORVANE_KIVO::utils
