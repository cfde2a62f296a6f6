// Splitting and joining path texts. Trailing slashes do not count, and a null argument throws WexaNullPtr.
#pragma once

namespace wexafoundation {

class IWexaString;

namespace IWexaPath {

// The last component; empty for the root.
IWexaString* Filename(const IWexaString* path);
// What stands before the last component; empty for a bare name.
IWexaString* Directory(const IWexaString* path);
// An absolute `second` replaces `first`.
IWexaString* Concat(const IWexaString* first, const IWexaString* second);

// The extension is what follows the last dot of the last component, even a leading one; null when there is no dot.
// From here on a path that does not fit Posix::kPathCapacity throws.
IWexaString* Extension(const IWexaString* path);
IWexaString* AppendExtension(const IWexaString* path, const IWexaString* extension);
IWexaString* DeleteExtension(const IWexaString* path);

// The resolved path. One that does not exist is only joined to the working folder.
IWexaString* AbsolutePath(const IWexaString* path);

}  // namespace IWexaPath
}  // namespace wexafoundation
