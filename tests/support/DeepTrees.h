// Trees deeper than a walk that recursed once per level would bear, and a thread on which it would not bear them.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace support {

// Runs `work` on a thread of its own with a stack of `stackSize` bytes, while the process may hold no more than 400
// descriptors, and throws again what it threw.
void onSmallStack(const std::function<void()>& work, size_t stackSize = 256 * 1024);

// Deep enough for a walk by paths that recursed once per level to overflow a stack of 64 KiB, and shallow enough for
// a path to name the bottom of the chain below the test's root.
inline constexpr int kDeepNamedChain = 1'000;

// Makes `top` and a chain of `depth` folders "d" below it, with the file "end" holding "x" at its bottom, the link
// "link" to it beside it if asked, and the file "side" beside each thousandth folder. Made by descriptor, since a path
// need not reach that deep.
void makeChain(const std::string& top, int depth, bool withLink = false);

// The facts of the file "end" at the bottom of the chain, and in `levels` how many folders "d" lead there.
std::optional<struct stat> bottomOfChain(const std::string& top, int& levels);

// The path of the chain's bottom file, where a path reaches it.
std::string endOfChain(const std::string& top, int depth);

}  // namespace support
