// The pairs of folders between which one call found that the process lacks the rights and the helper acts instead.
#pragma once

#include <string>

namespace CORVANE_KIVO::HelperFolders {

// While one lives on a thread, the pairs that the thread notes are kept; they are let go when the outermost one ends,
// so that the next call tries again with its own rights. Without one nothing is kept.
class Memory {
public:
    Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    ~Memory();
};

// The folders of the two items, as they are kept.
std::string pairOf(const std::string& source, const std::string& destination);

// Notes that the process was refused an act from the folder of `source` into that of `destination`. True the first time
// in the call, when the refusal is worth a log line.
bool noteRefused(const std::string& pair);

// Notes that the helper did the act that the process was refused there.
void noteHelped(const std::string& pair);

// Whether the helper did such an act there in this call, so that the process need not be refused again.
bool isHelped(const std::string& pair);

}  // namespace CORVANE_KIVO::HelperFolders
