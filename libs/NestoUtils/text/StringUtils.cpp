#include "NestoUtils/text/StringUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <Poco/String.h>
#include <Poco/UUIDGenerator.h>

#include "platform/Unicode.h"

namespace StringUtils {
namespace {

using NestoUtils::kStringUtilsLog;

constexpr auto npos = std::string_view::npos;

int baseOf(std::string_view number) {
    return number.starts_with("0x") || number.starts_with("0X") ? 16 : 10;
}

// Leaves the piece in front of the separator in `piece` and answers what follows it.
std::string_view cutAtFirstListed(std::string_view& piece, const std::vector<std::string>& separators) {
    const auto whole = piece;
    for (const auto& separator : separators) {
        const auto position = separator.empty() ? npos : whole.find(separator);
        if (position == npos)
            continue;
        piece = whole.substr(0, position);
        if (const auto rest = whole.substr(position + separator.size()); !rest.empty())
            return rest;
    }
    return {};
}

}  // namespace

std::string NativeToUTF8(const char* text) {
    return text ? text : "";
}

std::string NativeToUTF8(const std::string& text) {
    return text;
}

std::string UTF8ToNative(const char* text) {
    return text ? text : "";
}

std::string UTF8ToNative(const std::string& text) {
    return text;
}

std::string UTF8ToNFCNative(const char* text) {
    return UTF8ToNFCNative(UTF8ToNative(text));
}

std::string UTF8ToNFCNative(const std::string& text) {
    return platform::precomposed(text).value_or("");
}

bool IsMultiByte(std::wstring_view text) {
    return std::ranges::any_of(text, [](wchar_t character) { return static_cast<uint32_t>(character) > UINT8_MAX; });
}

std::string IntToNativeString(int value) {
    return std::to_string(value);
}

std::string IntToUTF8(int value) {
    return std::to_string(value);
}

std::string LongToNativeString(long long value) {
    return std::to_string(value);
}

std::string LongToUTF8(long value) {
    return std::to_string(value);
}

std::string DoubleToNativeString(double value) {
    return std::to_string(value);
}

std::string PtrToNativeStr(const void* pointer) {
    // "%p" would write a null pointer as a word.
    return StdStringFromStringWithFormat("0x%jx", uintmax_t{reinterpret_cast<std::uintptr_t>(pointer)});
}

int UTF8ToInt(const std::string& text) {
    return static_cast<int>(UTF8ToLong(text));
}

int NativeStringToInt(const std::string& text) {
    return UTF8ToInt(text);
}

long long UTF8ToLong(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

long long NativeStringToLong(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, baseOf(text));
}

std::uintptr_t NativeStrToPtr(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, baseOf(text));
}

std::string StdStringFromStringWithFormat(const char* format, ...) {
    std::array<char, 4096> buffer{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    return buffer.data();
}

std::string ToLower(std::string text) {
    Poco::toLowerInPlace(text);
    return text;
}

std::string ToUpper(std::string text) {
    Poco::toUpperInPlace(text);
    return text;
}

std::string Trim(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    return first == npos ? "" : std::string(text.substr(first, text.find_last_not_of(characters) - first + 1));
}

void Replace(std::string& text, std::string_view find, std::string_view with) {
    text = StringFindAndReplace(text, find, with);
}

std::string StringFindAndReplace(std::string_view text, std::string_view find, std::string_view with) {
    return CombineStrings(SplitStrings(text, find), with);
}

std::vector<std::string> SplitStrings(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    for (auto end = separator.empty() ? npos : text.find(separator); end != npos; end = text.find(separator)) {
        pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end + separator.size());
    }
    pieces.emplace_back(text);
    return pieces;
}

std::vector<std::string> SplitStrings(std::string_view text, const std::vector<std::string>& separators) {
    std::vector<std::string> pieces;
    do {
        auto piece = text;
        text = cutAtFirstListed(piece, separators);
        pieces.emplace_back(piece);
    } while (!text.empty());
    return pieces;
}

std::string CombineStrings(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (&part != &parts.front())
            text += separator;
        text += part;
    }
    return text;
}

std::string& AppendQuotedString(std::string& list, std::string_view item) {
    return list += (list.empty() ? "'" : ",'") + StringFindAndReplace(item, "'", "''") + '\'';
}

bool StringCopy(char* destination, int destinationSize, const char* source, int sourceLength, nesto::Logger* logger) {
    if (!destination || !source) {
        kStringUtilsLog.warn(logger, "srcPtr or dstPtr is NULL");
        return false;
    }
    if (destinationSize <= 0 || sourceLength == 0) {
        kStringUtilsLog.warn(logger, "destination or source length is zero");
        return false;
    }
    if (std::snprintf(destination, static_cast<size_t>(destinationSize), "%s", source) >= destinationSize) {
        kStringUtilsLog.warn(logger, "Failed to Copy SrcStr to DestStr, error: destination buffer is small");
        return false;
    }
    return true;
}

std::string GUIDString() {
    return ToUpper(Poco::UUIDGenerator::defaultGenerator().createRandom().toString());
}

std::string GetLastErrorString(int error) {
    const int number = error == -1 ? errno : error;
    return "Error " + std::to_string(number) + ' ' + std::generic_category().message(number);
}

}  // namespace StringUtils
