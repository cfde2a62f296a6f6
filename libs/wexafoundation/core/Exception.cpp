#include "wexafoundation/core/Exception.h"

#include "wexafoundation/system/Debug.h"
#include "wexafoundation/system/Log.h"
#include "wexafoundation/system/StackTrace.h"
#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation {

void IWexaException::Throw(const IWexaString* reason) {
    throw WexaException(reason);
}

void IWexaException::Throw(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const auto reason = IWexaString::CreateWithFormatV(format, arguments);
    va_end(arguments);
    throw WexaException(reason);
}

IWexaString* IWexaException::What() const {
    return IWexaString::String();
}

IWexaStackTrace* IWexaException::Trace() const {
    return nullptr;
}

void IWexaException::Describe(IWexaStringAppender& out) const {
    WexaDebug::TypeName(typeid(*this), out);
    out.AppendFormat(": %@", What());
    if (const auto* trace = Trace())
        out.AppendFormat("\nTrace: %@", trace);
}

void IWexaException::Log(WexaLogLevel level) const {
    impl::UTF16BuilderT<> text;
    Describe(text);
    WexaLog::Log(level, "%S", text.Units());
}

IWexaString* IWexaException::ClassName() const {
    return WexaDebug::TypeName(typeid(*this));
}

WexaException::WexaException(const IWexaString* reason, int skip) noexcept
    : m_reason(reason ? reason->Copy() : WexaRef<IWexaString>()), m_trace(IWexaStackTrace::Create(skip + 1)) {}

WexaException::WexaException(const WexaException& other) noexcept = default;

WexaException::~WexaException() = default;

IWexaString* WexaException::What() const {
    return m_reason;
}

IWexaStackTrace* WexaException::Trace() const {
    return m_trace;
}

void WexaOutOfRange::Throw(long index, WexaRange range) {
    Throw("Index out of bounds %ld  [%ld:%ld]", index, range.start, range.End());
}

void WexaOutOfRange::Throw(long index, long count) {
    Throw(index, WexaRange{0, count});
}

void WexaOutOfMemory::Throw() {
    throw WexaOutOfMemory(Literal("Out of memory"));
}

void WexaNullPtr::Throw() {
    throw WexaNullPtr(IWexaString::String());
}

void WexaBadCast::Throw(const std::type_info& target, const IWexaType* object) {
    const auto targetName = WexaDebug::CopyUndecoratedSymbol(target.name());
    throw WexaBadCast(IWexaString::CreateWithFormat("Cannot cast <%&> to <%@>", object, targetName.get()).get());
}

void WexaNotYetImplemented::Throw(const char* function) {
    throw WexaNotYetImplemented(IWexaString::CreateWithFormat("function not implemented: %s", function).get());
}

}  // namespace wexafoundation
