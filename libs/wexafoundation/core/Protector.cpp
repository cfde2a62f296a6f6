#include "wexafoundation/core/Protector.h"

#include "wexafoundation/system/Debug.h"
#include "wexafoundation/system/Log.h"
#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation::WexaProtector {

void Terminate(const char* where, const char* what) noexcept {
    WexaLog::Fatal("Fatal error in %s\n - %s", where, what);
    std::terminate();
}

void Unexpected(const char* where, const IWexaException& exception) noexcept {
    impl::UTF16BuilderT<> description;
    exception.Describe(description);
    WexaLog::Fatal("Fatal error in %s\n%S", where, description.Units());
    std::terminate();
}

void Unexpected(const char* where, const std::exception& exception) noexcept {
    const auto className = WexaDebug::CopyUndecoratedSymbol(typeid(exception).name());
    WexaLog::Fatal("Fatal error in %s\n%@ - %s", where, className.get(), exception.what());
    std::terminate();
}

void Unexpected(const char* where) noexcept {
    WexaLog::Fatal("Fatal error in %s", where);
    std::terminate();
}

}  // namespace wexafoundation::WexaProtector
