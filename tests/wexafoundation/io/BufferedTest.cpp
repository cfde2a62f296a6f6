/*
 * Checks that buffered readers and writers pass bytes on unchanged and with few transfers. A
 * MemoryChannel stands underneath and notes the size of each transfer, so the tests see when the
 * buffer is used and when it is passed by.
 */
#include "wexafoundation/io/Buffered.h"
#include "wexafoundation/io/ChannelTest.h"
#include "wexafoundation/io/MemoryChannel.h"

namespace wexafoundation {
namespace {

using testing::ElementsAre;
using BufferedTest = ChannelTest;

// The period of 251 does not divide the buffer sizes used here, apart from 0 and 1, so a block
// that is lost or repeated shifts the pattern and shows.
std::string pattern(size_t size) {
    std::string bytes;
    while (bytes.size() < size)
        bytes += static_cast<char>(bytes.size() % 251);
    return bytes;
}

TEST_F(BufferedTest, SmallReadsShareOneTransferAndLargeOnesGoPastTheBuffer) {
    auto* channel = MakeAutoReleased<MemoryChannel>(pattern(20000));
    auto* reader = IWexaBufferedReader::Reader(channel, 8192);
    std::string bytes;
    for (const size_t size : {3, 8189, 10000, 5000})
        bytes += receive(reader, size);
    EXPECT_EQ(bytes, channel->bytes);
    // The first fill serves the reads of 3 and 8189 exactly. The read of 10000 exceeds the buffer
    // and goes straight to the channel; the last one gets the 1808 bytes left, then a 0 for the
    // end.
    EXPECT_THAT(channel->transfers, ElementsAre(8192, 10000, 1808, 0));
}

TEST_F(BufferedTest, SmallWritesShareOneTransferAndLargeOnesGoPastTheBuffer) {
    auto* channel = MakeAutoReleased<MemoryChannel>();
    auto* writer = IWexaBufferedWriter::Writer(channel, 8192);
    for (const size_t size : {4000, 4000, 500, 9000, 1})
        send(writer, pattern(size));
    // After 8000 bytes, 500 more do not fit, so the buffer is sent first. The 500 must also leave
    // before the 9000 to keep the order. The last byte is still in the buffer, as nothing has
    // flushed it.
    EXPECT_THAT(channel->transfers, ElementsAre(8000, 500, 9000));
}

TEST_F(BufferedTest, NothingIsLostToShortTransfersWhateverTheBufferSize) {
    const auto bytes = pattern(30000);
    for (const size_t size : {0, 1, 100, 8191, 8192}) {
        auto* channel = MakeAutoReleased<MemoryChannel>();
        channel->largestTransfer = 77;
        auto* writer = IWexaBufferedWriter::Writer(channel, size);
        send(writer, bytes.substr(0, 90));
        send(writer, bytes.substr(90, 29900));
        send(writer, bytes.substr(29990));
        // Closing sends what is still buffered; without it the reader would miss the tail.
        writer->Close();
        auto* reader = IWexaBufferedReader::Reader(channel, size);
        // The two operands of a plus may be evaluated in either order, so the first read needs its
        // own statement.
        const auto head = receive(reader, 5);
        EXPECT_EQ(head + receive(reader, 40000), bytes) << size;
    }
}

TEST_F(BufferedTest, AFullReadPastTheEndNamesTheChannel) {
    std::array<char, 10> bytes;
    try {
        IWexaBufferedReader::Reader(MakeAutoReleased<MemoryChannel>("four"), 16)->ReadFully(bytes.data(), bytes.size());
        FAIL();
    } catch (const WexaEndOfFile& end) {
        EXPECT_EQ(textOf(end.What()), "<End Of File>");
        EXPECT_EQ(end.ChannelId(), MemoryChannel::kId);
    }
}

TEST_F(BufferedTest, RefusesWhatItCannotDo) {
    auto* channel = MakeAutoReleased<MemoryChannel>("unread");
    auto* reader = IWexaBufferedReader::Reader(channel, 16);
    auto* writer = IWexaBufferedWriter::Writer(channel, 16);
    EXPECT_EQ(failureOf([&] { send(reader, "x"); }), "WexaUnsupportedOperation: Write() not supported");
    EXPECT_EQ(failureOf([&] { receive(writer); }), "WexaUnsupportedOperation: Read() not supported");
    // SIZE_MAX taken as a signed number is -1.
    EXPECT_EQ(failureOf([&] { IWexaBufferedReader::Reader(channel, SIZE_MAX); }), "WexaIllegalArgument: size < 0");
    EXPECT_THROW(IWexaBufferedWriter::Writer(nullptr, 16), WexaNullPtr);

    reader->Close();
    writer->Close();
    writer->Close();
    // Reader and writer each closed the shared channel once; the writer's second Close did not
    // reach it.
    EXPECT_EQ(channel->closings, 2);
    EXPECT_EQ(failureOf([&] { receive(reader); }), "WexaIllegalState: Channel Closed");
    EXPECT_EQ(failureOf([&] { send(writer, "x"); }), "WexaIllegalState: Channel Closed");
    EXPECT_EQ(failureOf([&] { writer->Flush(); }), "WexaIllegalState: Channel Closed");
}

}  // namespace
}  // namespace wexafoundation
