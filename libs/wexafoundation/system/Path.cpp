#include "wexafoundation/system/Path.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "wexafoundation/system/Environment.h"
#include "wexafoundation/system/Posix.h"

namespace wexafoundation::IWexaPath {
namespace {

using WexaAssert::NotNull;

constexpr size_t kNone = std::u16string_view::npos;

std::u16string_view Units(const IWexaString* path) {
    return {NotNull(path)->CharactersPtr(), static_cast<size_t>(path->Length())};
}

IWexaString* ToWexaString(std::u16string_view units) {
    return IWexaString::String(units.data(), units.size());
}

// Without trailing slashes, except that the root stays.
std::u16string_view Trimmed(const IWexaString* path) {
    const auto units = Units(path);
    const size_t last = units.find_last_not_of(u'/');
    return units.substr(0, last == kNone ? 1 : last + 1);
}

std::u16string_view TrimmedIfItFits(const IWexaString* path) {
    Posix::Makepath(path);
    return Trimmed(path);
}

size_t FindExtensionDot(std::u16string_view path) {
    const size_t last = path.find_last_of(u"./");
    return last != kNone && path[last] == u'.' ? last : kNone;
}

}  // namespace

IWexaString* Filename(const IWexaString* path) {
    const auto units = Trimmed(path);
    const size_t slash = units.rfind(u'/');
    return ToWexaString(slash == kNone ? units : units.substr(slash + 1));
}

IWexaString* Directory(const IWexaString* path) {
    const auto units = Trimmed(path);
    const size_t slash = units.rfind(u'/');
    if (slash == kNone)
        return IWexaString::String();
    return ToWexaString(units.substr(0, slash == 0 ? 1 : slash));
}

IWexaString* Concat(const IWexaString* first, const IWexaString* second) {
    const auto head = Units(first);
    if (Units(second).starts_with(u'/') || head.empty())
        return second->Copy().AutoRelease();
    return head.ends_with(u'/') ? first->Concat(second) : IWexaString::Format("%@/%@", first, second);
}

IWexaString* Extension(const IWexaString* path) {
    const auto units = TrimmedIfItFits(path);
    const size_t dot = FindExtensionDot(units);
    return dot == kNone ? nullptr : ToWexaString(units.substr(dot + 1));
}

IWexaString* AppendExtension(const IWexaString* path, const IWexaString* extension) {
    return IWexaString::Format("%@.%@", ToWexaString(TrimmedIfItFits(path)), NotNull(extension));
}

IWexaString* DeleteExtension(const IWexaString* path) {
    const auto units = TrimmedIfItFits(path);
    return ToWexaString(units.substr(0, FindExtensionDot(units)));
}

IWexaString* AbsolutePath(const IWexaString* path) {
    const auto text = Posix::Makepath(path);
    if (std::array<char, PATH_MAX> resolved; ::realpath(text.c_str(), resolved.data()))
        return IWexaString::UTF8String(resolved.data());
    if (errno != ENOENT)
        PosixError::Throw(errno, "realpath('%s') failed", text.c_str());
    return Concat(IWexaEnvironment::Instance()->WorkingDirectory(), path);
}

}  // namespace wexafoundation::IWexaPath
