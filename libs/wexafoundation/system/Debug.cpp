#include "wexafoundation/system/Debug.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwctype>
#include <memory>

#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation {
namespace {

constexpr int kDeepestFrame = 48;

void MapUnits(char16_t* units, int count, wint_t (*map)(wint_t)) {
    for (int i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(map(units[i]));
}

}  // namespace

namespace WexaDebug {

void UndecorateSymbol(const char* symbol, IWexaStringAppender& out) {
    const std::unique_ptr<char, WexaMalloc::Deleter> readable(abi::__cxa_demangle(symbol, nullptr, nullptr, nullptr));
    out.AppendAscii(readable ? readable.get() : symbol);
}

IWexaString* UndecorateSymbol(const char* symbol) {
    return CopyUndecoratedSymbol(symbol).AutoRelease();
}

WexaRef<IWexaString> CopyUndecoratedSymbol(const char* symbol) {
    impl::UTF16BuilderT text;
    UndecorateSymbol(symbol, text);
    return text.CreateString();
}

void TypeName(const std::type_info& type, IWexaStringAppender& out) {
    UndecorateSymbol(type.name(), out);
}

IWexaString* TypeName(const std::type_info& type) {
    return UndecorateSymbol(type.name());
}

[[gnu::noinline]] int CaptureStackTrace(void** frames, int maxFrames, int skip) {
    std::array<void*, kDeepestFrame> stack;
    const int first = std::clamp(skip, 0, kDeepestFrame) + 1;
    const int wanted = std::min(first + std::clamp(maxFrames, 0, kDeepestFrame), kDeepestFrame);
    const int count = ::backtrace(stack.data(), wanted) - first;
    if (count <= 0)
        return 0;
    std::copy_n(stack.begin() + first, count, frames);
    return count;
}

void PrintStackTrace(void* const* frames, int count, IWexaStringAppender& out) {
    if (!frames || count < 1)
        return;
    const std::unique_ptr<char*[], WexaMalloc::Deleter> lines(::backtrace_symbols(frames, count));
    for (int i = 0; lines && i < count; ++i)
        out.AppendFormat("%s\n", lines[i]);
}

}  // namespace WexaDebug

int WexaStrSNPrintf_np(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

void WexaStrToLower_np(char16_t* units, int count) {
    MapUnits(units, count, ::towlower);
}

void WexaStrToUpper_np(char16_t* units, int count) {
    MapUnits(units, count, ::towupper);
}

}  // namespace wexafoundation
