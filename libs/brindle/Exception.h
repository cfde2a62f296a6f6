#pragma once

#include <exception>
#include <string>
#include <utility>

namespace brindle {

// The base of all that this library throws on its own account.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

namespace detail {

// Reports a broken precondition with an Exception that says "require failed".
[[noreturn]] void ThrowRequireException();

}  // namespace detail
}  // namespace brindle
