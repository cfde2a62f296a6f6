#include "foundation/Exceptions.h"

#include <Poco/Exception.h>

#include "foundation/Log.h"
#include "foundation/PlatformUtils.h"

namespace CORVANE_KIVO {

CaughtException CaughtException::current() {
    auto lastError = utils::CPlatformUtils::GetLastSystemApiErrorString(-1);
    try {
        throw;
    } catch (const Poco::FileException& exception) {
        return {Kind::PocoFile, exception.displayText(), std::move(lastError)};
    } catch (const Poco::Exception& exception) {
        return {Kind::Poco, exception.displayText(), std::move(lastError)};
    } catch (const std::exception& exception) {
        return {Kind::Standard, exception.what(), std::move(lastError)};
    } catch (...) {
        return {Kind::Other, {}, std::move(lastError)};
    }
}

KivoStatus CaughtException::status() const {
    if (isPoco())
        return kErrPocoException;
    return kind == Kind::Standard ? kErrStdException : kErrUnknownException;
}

std::string CaughtException::message(std::string_view where, const ExceptionWording& wording) const {
    return std::string(where) + (isPoco() ? wording.poco + text : wording.other + lastError);
}

std::string logException(std::string_view where, const ExceptionWording& wording) {
    auto message = CaughtException::current().message(where, wording);
    logError("%s", message.c_str());
    return message;
}

}  // namespace CORVANE_KIVO
