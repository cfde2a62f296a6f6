// Readable symbol names, call stacks, and the small text helpers of the foundation's formatting.
#pragma once

#include <typeinfo>

#include "wexafoundation/text/String.h"

namespace wexafoundation {
namespace WexaDebug {

// The symbol as it is written in source code; one that cannot be demangled stays as it is.
void UndecorateSymbol(const char* symbol, IWexaStringAppender& out);
IWexaString* UndecorateSymbol(const char* symbol);
WexaRef<IWexaString> CopyUndecoratedSymbol(const char* symbol);

void TypeName(const std::type_info& type, IWexaStringAppender& out);
IWexaString* TypeName(const std::type_info& type);

// Stores the return addresses of the calling thread, from the caller outwards but without the first `skip`, and
// answers their number. It looks no deeper than 48 frames.
int CaptureStackTrace(void** frames, int maxFrames, int skip);
// Appends a line for each frame.
void PrintStackTrace(void* const* frames, int count, IWexaStringAppender& out);

}  // namespace WexaDebug

// snprintf, for a format that is put together at run time.
int WexaStrSNPrintf_np(char* buffer, size_t size, const char* format, ...);

// Map each unit in place, by the C library's case mapping.
void WexaStrToLower_np(char16_t* units, int count);
void WexaStrToUpper_np(char16_t* units, int count);

}  // namespace wexafoundation
