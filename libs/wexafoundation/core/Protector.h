// Turns a failure in a place that must not throw into a logged fatal error and the end of the process.
// `where` is the full signature of the operation that failed.
#pragma once

#include <exception>

#include "wexafoundation/core/Exception.h"

namespace wexafoundation::WexaProtector {

[[noreturn]] void Terminate(const char* where, const char* what) noexcept;
[[noreturn]] void Unexpected(const char* where, const IWexaException& exception) noexcept;
[[noreturn]] void Unexpected(const char* where, const std::exception& exception) noexcept;
[[noreturn]] void Unexpected(const char* where) noexcept;

// Runs the action and answers its result; whatever it throws goes to the matching Unexpected.
template <class Action>
auto Guard(const char* where, Action action) noexcept {
    try {
        return action();
    } catch (const IWexaException& exception) {
        Unexpected(where, exception);
    } catch (const std::exception& exception) {
        Unexpected(where, exception);
    } catch (...) {
        Unexpected(where);
    }
}

}  // namespace wexafoundation::WexaProtector
