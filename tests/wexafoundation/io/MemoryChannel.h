/*
 * Keeps the bytes in a string in place of a descriptor: writes append to it and reads go on from
 * position. Lowering largestTransfer makes both move fewer bytes than asked, as a real channel
 * may. Closing is merely counted, so a closed channel can still be read.
 */
#pragma once

#include <string>
#include <vector>

#include "wexafoundation/io/Channel.h"

namespace wexafoundation {

// Reads what has been written to it, and notes the size of each transfer.
class MemoryChannel : public IWexaChannel {
public:
    static constexpr int kId = 42;

    explicit MemoryChannel(std::string initial = "") : bytes(std::move(initial)) {}

    ssize_t Read(void* buffer, size_t size) override {
        // At the end of the string this copies nothing, and the 0 returned marks the end of the
        // data.
        const size_t count = bytes.copy(static_cast<char*>(buffer), std::min(size, largestTransfer), position);
        position += count;
        return note(count);
    }

    ssize_t Write(const void* buffer, size_t size) override {
        const size_t count = std::min(size, largestTransfer);
        bytes.append(static_cast<const char*>(buffer), count);
        return note(count);
    }

    void Close() override { ++closings; }
    int OSHandle() const override { return kNoHandle; }
    int GetChannelId() const override { return kId; }

    std::string bytes;
    size_t position = 0;
    size_t largestTransfer = SIZE_MAX;
    std::vector<size_t> transfers;
    int closings = 0;

private:
    ssize_t note(size_t count) {
        transfers.push_back(count);
        return static_cast<ssize_t>(count);
    }
};

}  // namespace wexafoundation
