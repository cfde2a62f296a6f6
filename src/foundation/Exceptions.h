// Where exceptions end: they are caught at the call into a library, logged, and turned into a result.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// What a log line puts between the name of a function and the text of the exception that it caught.
struct ExceptionWording {
    const char* poco;
    const char* other;
};

// The log has both spellings, and those who search it rely on them.
inline constexpr ExceptionWording kCapitalErrorWording{": Poco::Exception ", ": Generic Exception, Last Error : "};
inline constexpr ExceptionWording kSmallErrorWording{": Poco::Exception ", ": Generic Exception, Last error : "};

struct CaughtException {
    enum class Kind { PocoFile, Poco, Standard, Other };

    // Describes the exception in flight. Only for use inside a catch block.
    static CaughtException current();

    bool isPoco() const { return kind == Kind::PocoFile || kind == Kind::Poco; }

    // The status that the public interface has for this kind of exception.
    KivoStatus status() const;

    // `where`, the wording, and then POCO's display text or else the system's last error.
    std::string message(std::string_view where, const ExceptionWording& wording = kCapitalErrorWording) const;

    Kind kind = Kind::Other;
    std::string text;       // POCO's display text or the standard what(); empty for other kinds
    std::string lastError;  // the text of errno
};

// Logs the message of the exception in flight as an error and returns it. Only for use inside a catch block.
std::string logException(std::string_view where, const ExceptionWording& wording = kCapitalErrorWording);

// The result of `work`; when that throws, the exception is logged and the result is `onException`.
template <typename Work>
std::invoke_result_t<Work> catchAndLog(std::string_view where, std::invoke_result_t<Work> onException, Work&& work,
                                       const ExceptionWording& wording = kCapitalErrorWording) {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        logException(where, wording);
        return onException;
    }
}

}  // namespace CORVANE_KIVO
