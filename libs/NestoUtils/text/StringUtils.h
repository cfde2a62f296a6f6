// Everyday work on texts, which are byte strings throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "NestoUtils/LogSink.h"

namespace StringUtils {

// The native encoding is UTF-8, so these copy. A null text is an empty one.
std::string NativeToUTF8(const char* text);
std::string NativeToUTF8(const std::string& text);
std::string UTF8ToNative(const char* text);
std::string UTF8ToNative(const std::string& text);

// The canonical composition (NFC); empty for a text that is not valid UTF-8.
std::string UTF8ToNFCNative(const char* text);
std::string UTF8ToNFCNative(const std::string& text);

// Whether any character has a code of 256 or more.
bool IsMultiByte(std::wstring_view text);

std::string IntToNativeString(int value);
std::string IntToUTF8(int value);
std::string LongToNativeString(long long value);
std::string LongToUTF8(long value);
std::string DoubleToNativeString(double value);  // six decimals
std::string PtrToNativeStr(const void* pointer);

// These read the decimal number that a text begins with, or 0.
int UTF8ToInt(const std::string& text);
int NativeStringToInt(const std::string& text);
long long UTF8ToLong(const std::string& text);

// These also read a hexadecimal number after "0x" or "0X".
long long NativeStringToLong(const std::string& text);
std::uintptr_t NativeStrToPtr(const std::string& text);

// The result is cut to 4095 bytes.
[[gnu::format(printf, 1, 2)]] std::string StdStringFromStringWithFormat(const char* format, ...);

// Only ASCII letters change.
std::string ToLower(std::string text);
std::string ToUpper(std::string text);

// Removes from both ends every byte that occurs in `characters`.
std::string Trim(std::string_view text, std::string_view characters);

// Replace every occurrence, and never search what was inserted. An empty `find` changes nothing.
void Replace(std::string& text, std::string_view find, std::string_view with);
std::string StringFindAndReplace(std::string_view text, std::string_view find, std::string_view with);

// Keeps empty pieces, also the last one; only an empty text has no piece. An empty separator never occurs.
std::vector<std::string> SplitStrings(std::string_view text, std::string_view separator);

// Cuts again and again at the first separator of the list that occurs in the rest, wherever the others stand: with
// "," and ";" the text "a;b,c" gives "a;b" and "c". A separator at the end adds no empty piece.
std::vector<std::string> SplitStrings(std::string_view text, const std::vector<std::string>& separators);

std::string CombineStrings(const std::vector<std::string>& parts, std::string_view separator);

// Adds an item in single quotes, its own quotes doubled, to a comma-separated list.
std::string& AppendQuotedString(std::string& list, std::string_view item);

// Copies a C string. One that does not fit is cut and terminated, and the result is false.
bool StringCopy(char* destination, int destinationSize, const char* source, int sourceLength,
                nesto::Logger* logger = nullptr);

// A new random UUID in upper case.
std::string GUIDString();

// Such as "Error 2 No such file or directory"; -1 stands for the current errno.
std::string GetLastErrorString(int error);

}  // namespace StringUtils
