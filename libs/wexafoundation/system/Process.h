// Starting programs, without a shell and with no descriptors but the standard three. The arguments are strings, and
// a path that names no regular file throws.
#pragma once

namespace wexafoundation {

class IWexaList;
class IWexaString;

namespace IWexaProcess {

// Waits for the program and answers its exit code: 71 when it could not be run, 128 plus the signal's number when a
// signal ended it.
int Execute(const IWexaString* path, const IWexaList* arguments);

// Answers at once, with 0 unless no process could be made. The program is no child of the caller and may outlive it.
int Detach(const IWexaString* path, const IWexaList* arguments);

// Hands the path to the system's "open" tool, and throws when that fails.
void Open(IWexaString* path);

}  // namespace IWexaProcess
}  // namespace wexafoundation
