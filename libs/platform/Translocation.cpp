/*
 * Loads the system's security library at run time and wraps two of its functions, so that the
 * program also starts where they do not exist. An object comes only from load, which hands it out
 * once both functions are bound; the queries can therefore call them without a check.
 */
#include "platform/Translocation.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>

#include "platform/Root.h"
#include "platform/System.h"

namespace platform {
namespace {

constexpr char kSecurityLibrary[] = "/System/Library/Frameworks/Security.framework/Security";

template <typename Function>
bool bind(void* library, const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace

bool systemTranslocates() {
    const auto version = osVersion();
    // Pairs compare the major number first: 11.0 passes although 0 is less than 12, and 10.9 does
    // not.
    return std::pair(version.major, version.minor) >= std::pair(10, 12);
}

std::optional<Translocation> Translocation::load() {
    void* library = systemTranslocates() ? ::dlopen(realPath(kSecurityLibrary).c_str(), RTLD_LAZY) : nullptr;
    if (!library)
        return std::nullopt;
    Translocation translocation;
    // Taking ownership before the functions are looked up closes the library on the early return
    // too. Copies of the object share the handle, and the last one closes it.
    translocation.m_library.reset(library, ::dlclose);
    if (!bind(library, "SecTranslocateIsTranslocatedURL", translocation.m_isTranslocated) ||
        !bind(library, "SecTranslocateCreateOriginalPathForURL", translocation.m_createOriginalUrl))
        return std::nullopt;
    return translocation;
}

bool Translocation::isTranslocated(const std::string& url) const {
    bool answer = false;
    // The answer counts only when the call itself reports success.
    return m_isTranslocated(url.c_str(), &answer) && answer;
}

std::optional<std::string> Translocation::originalUrl(const std::string& url) const {
    const std::unique_ptr<char, void (*)(void*)> text(m_createOriginalUrl(url.c_str()), std::free);
    return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

}  // namespace platform
