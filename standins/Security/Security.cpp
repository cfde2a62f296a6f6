// Plays the translocation calls of the system's security library. A program counts as translocated when it lies in
// a folder named "AppTranslocation", and what follows that folder is where it came from.
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kMarker = "/AppTranslocation";

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool SecTranslocateIsTranslocatedURL(const char* url, bool* answer) {
    *answer = std::string_view(url).find(kMarker) != std::string_view::npos;
    return true;
}

__attribute__((visibility("default"))) char* SecTranslocateCreateOriginalPathForURL(const char* url) {
    const char* marker = std::strstr(url, kMarker.data());
    const std::string origin = marker ? marker + kMarker.size() : "";
    return origin.empty() ? nullptr : ::strdup(("file://" + origin).c_str());
}
}
