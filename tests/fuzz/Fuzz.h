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

// A folder of this process's own, made before the first input and removed when the process exits. It is the root of the
// machine as the library sees it, so that the targets write nothing outside it.
const std::string& folder();

// Writes the input to a file below folder(), making its parents, and returns its path.
std::string writeInput(const std::string& relativePath, std::string_view bytes);

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Makes folder() before the library can read its root; libFuzzer and Replay.cpp call it first.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
