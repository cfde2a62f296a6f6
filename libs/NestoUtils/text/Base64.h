// Base64 with the standard alphabet and padding. A failure is reported and leaves the outputs as they were.
#pragma once

#include <memory>
#include <string>

#include "NestoUtils/LogSink.h"

namespace StringUtils {

// Appends to `out`. There must be at least one byte.
bool EncodeDataInBase64(const char* data, int length, std::string& out, nesto::Logger* logger = nullptr);

// Decodes up to the text's terminating zero; `length` only must not be 0. White space is skipped.
bool DecodeBase64Data(const char* text, int length, std::string& out, nesto::Logger* logger = nullptr);

// The same into a new array, which is made only when `buffer` is not null and there is at least one byte.
bool DecodeBase64Data(const char* text, int length, std::unique_ptr<unsigned char[]>* buffer, int& size,
                      nesto::Logger* logger = nullptr);

// Replaces a GUID, with or without braces, by its 22 characters of URL-safe Base64.
bool GUIDToBase64(std::string& guid, nesto::Logger* logger = nullptr);

}  // namespace StringUtils
