/*
 * Encrypts and decrypts texts with one Poco cipher, which the constructor builds from the key and
 * the initialisation vector and which both directions then share. Each direction passes its Poco
 * call as a lambda to a common wrapper, which logs, prepares OpenSSL and turns whatever the call
 * throws into a status. The constructor has no such wrapper, so its exceptions reach the caller.
 */
#include "integrity/MoroCipher.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/OpenSSLInitializer.h>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO::utils {
namespace {

using Poco::Crypto::Cipher;

// The verb also builds the method name in messages: "decrypt" gives
// "MoroPocoCipher::decryptString".
struct Direction {
    const char* verb;
    const char* resultName;
    KivoStatus failure;
};

constexpr Direction kEncryption{"encrypt", "encrypted string", kErrEncryptFailed};
constexpr Direction kDecryption{"decrypt", "decryptedString", kErrDecryptFailed};

// Only for use inside a catch block.
MoroStatus failureOf(const Direction& direction) {
    const auto exception = CaughtException::current();
    const std::string verb = direction.verb;
    const auto start = "\"MoroPocoCipher::" + verb + "String: Failed to " + verb + " string \"";
    // Asked first because a Poco::Exception is a std::exception as well. The status is the
    // direction's in all three cases; the second code tells the kind of exception.
    if (exception.isPoco())
        return {direction.failure, kErrPocoException, start + " Poco::Exception - " + exception.text};
    if (exception.kind == CaughtException::Kind::Standard)
        return {direction.failure, kErrStdException, start + " std::exception - " + exception.text};
    return {direction.failure, kErrGenericException, start + kSmallErrorWording.other + exception.lastError};
}

template <typename Work>
std::pair<MoroStatus, std::string> transform(const Direction& direction, const std::string& input, Work work) {
    logTrace("MoroPocoCipher::%sString: inputString: %s", direction.verb, input.c_str());
    try {
        // Lives until the try block is left, so OpenSSL stays initialised while the work runs.
        const Poco::Crypto::OpenSSLInitializer openSsl;
        auto output = work();
        logTrace("MoroPocoCipher::%sString: %s: %s", direction.verb, direction.resultName, output.c_str());
        return {{}, std::move(output)};
    } catch (...) {
        auto failure = failureOf(direction);
        // Logged before the move below, which takes the message away.
        logError("%s", failure.message.c_str());
        return {std::move(failure), std::string()};
    }
}

Cipher::ByteVec bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

MoroPocoCipher::MoroPocoCipher(std::string_view key, std::string_view initialisationVector,
                               const std::string& cipherName) {
    const Poco::Crypto::CipherKey cipherKey(cipherName, bytesOf(key), bytesOf(initialisationVector));
    // The sizes are what the named cipher demands: aes-256-cbc wants 32 and 16 bytes, so a key of
    // 31 throws here. std::cmp_not_equal compares the unsigned and signed sizes by value.
    if (std::cmp_not_equal(key.size(), cipherKey.keySize()) ||
        std::cmp_not_equal(initialisationVector.size(), cipherKey.ivSize()))
        throw Poco::InvalidArgumentException("The key or the initialisation vector does not fit", cipherName);
    // The factory hands over ownership of a raw pointer. The shared_ptr fixes its deleter here,
    // where Cipher is a complete type, so the header can do with a forward declaration.
    m_cipher.reset(Poco::Crypto::CipherFactory::defaultFactory().createCipher(cipherKey));
}

std::pair<MoroStatus, std::string> MoroPocoCipher::decryptString(const std::string& stored) {
    return transform(kDecryption, stored, [&] { return m_cipher->decryptString(stored, Cipher::ENC_BASE64); });
}

std::pair<MoroStatus, std::string> MoroPocoCipher::encryptString(const std::string& plain) {
    return transform(kEncryption, plain, [&] { return m_cipher->encryptString(plain, Cipher::ENC_BASE64); });
}

}  // namespace CORVANE_KIVO::utils
