#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

// Whether the system is new enough to run a downloaded program from a random read-only place.
bool systemTranslocates();

// The system's security library, which knows where such a program came from. It is loaded while this object lives.
class Translocation {
public:
    // Nothing on a system that is too old to translocate, or that lacks the library or one of its functions.
    static std::optional<Translocation> load();

    // False also when the library cannot tell.
    bool isTranslocated(const std::string& url) const;

    std::optional<std::string> originalUrl(const std::string& url) const;

private:
    Translocation() = default;

    std::shared_ptr<void> m_library;
    bool (*m_isTranslocated)(const char* url, bool* answer) = nullptr;
    char* (*m_createOriginalUrl)(const char* url) = nullptr;  // the caller frees the text
};

}  // namespace platform
