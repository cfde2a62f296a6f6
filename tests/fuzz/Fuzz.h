// What the fuzz targets share. Each target defines LLVMFuzzerTestOneInput; libFuzzer drives it, or Replay.cpp runs it
// once over each file of its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view bytesOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process's own, made at the first call and removed when the process exits.
const std::string& folder();

// Writes the input to a file below folder(), making its parents, and returns its path.
std::string writeInput(const std::string& relativePath, std::string_view bytes);

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
