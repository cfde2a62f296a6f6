#include "NestoUtils/text/Base64.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

#include <Poco/Base64Encoder.h>

namespace StringUtils {
namespace {

using NestoUtils::kStringUtilsLog;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupSize = 4;
constexpr int kBitsPerCharacter = 6;

bool isSkipped(char character) {
    return (character < '0' || character > 'z') && character != '+' && character != '/';
}

// Punctuation that lies between the digits and the letters is not skipped, and counts as 0.
uint32_t valueOf(char character) {
    const auto position = kAlphabet.find(character);
    return position == std::string_view::npos ? 0 : static_cast<uint32_t>(position);
}

bool appendGroup(std::string_view group, std::string& bytes) {
    const auto characters = std::min(group.find('='), kGroupSize);
    if (group.size() < kGroupSize || characters < 2 || (characters == 2 && group.back() != '='))
        return false;
    uint32_t bits = 0;
    for (const char character : group)
        bits = bits << kBitsPerCharacter | valueOf(character);
    for (size_t i = 1; i < characters; ++i)
        bytes += static_cast<char>(bits >> (kGroupSize - 1 - i) * CHAR_BIT);
    return true;
}

}  // namespace

bool EncodeDataInBase64(const char* data, int length, std::string& out, nesto::Logger* logger) {
    if (!data || length <= 0) {
        kStringUtilsLog.warn(logger, "Invalid arguments to utilEncodeDataInBase64.");
        return false;
    }
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder.rdbuf()->setLineLength(0);
    encoder.write(data, length);
    encoder.close();
    out += text.view();
    return true;
}

bool DecodeBase64Data(const char* text, int length, std::string& out, nesto::Logger* logger) {
    if (!text || length == 0) {
        kStringUtilsLog.warn(logger, "Invalid arguments to utilDecodeBase64Data.");
        return false;
    }
    std::string kept = text;
    std::erase_if(kept, isSkipped);

    std::string bytes;
    for (size_t start = 0; start < kept.size(); start += kGroupSize) {
        if (!appendGroup(std::string_view(kept).substr(start, kGroupSize), bytes)) {
            kStringUtilsLog.warn(logger, "Failed to decode from base 64.");
            return false;
        }
    }
    out = std::move(bytes);
    return true;
}

bool DecodeBase64Data(const char* text, int length, std::unique_ptr<unsigned char[]>* buffer, int& size,
                      nesto::Logger* logger) {
    std::string bytes;
    if (!DecodeBase64Data(text, length, bytes, logger))
        return false;
    size = static_cast<int>(bytes.size());
    if (buffer && !bytes.empty()) {
        *buffer = std::make_unique<unsigned char[]>(bytes.size());
        std::ranges::copy(bytes, buffer->get());
    }
    return true;
}

bool GUIDToBase64(std::string& guid, nesto::Logger* logger) {
    auto digits = guid;
    std::erase_if(digits, [](char character) { return character == '{' || character == '}' || character == '-'; });
    std::string bytes;
    for (size_t start = 0; start < digits.size(); start += 2)
        bytes += static_cast<char>(std::strtol(digits.substr(start, 2).c_str(), nullptr, 16));

    std::string text;
    if (!EncodeDataInBase64(bytes.data(), static_cast<int>(bytes.size()), text, logger)) {
        kStringUtilsLog.warn(logger, "Failed to convert GUID to Base64");
        return false;
    }
    std::ranges::replace(text, '/', '_');
    std::ranges::replace(text, '+', '-');
    guid = text.substr(0, text.size() - std::string_view("==").size());
    return true;
}

}  // namespace StringUtils
