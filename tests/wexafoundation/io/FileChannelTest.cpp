/*
 * Checks file channels, memory mappings, anonymous pipes and the standard channels against real
 * files and descriptors. Each test puts its files under the fixture's directory and compares
 * either the content that results or the text of the failure, which ends with a suffix made from
 * the system's error number.
 */
#include "wexafoundation/io/ChannelTest.h"
#include "wexafoundation/io/FileChannel.h"
#include "wexafoundation/io/Pipe.h"
#include "wexafoundation/values/Data.h"

namespace wexafoundation {
namespace {

using File = IWexaFileChannel;
using support::contentOf;
using support::writeFile;
using testing::StartsWith;
using FileChannelTest = ChannelTest;

TEST_F(FileChannelTest, TheModeDecidesWhatAWriteDoes) {
    // The file holds "abcd" before each case. Plain writing replaces bytes from the start and
    // keeps the rest, appending goes to the end, and truncating empties the file first.
    const std::pair<int, std::string> cases[] = {
        {File::kWrite, "XYcd"},
        {File::kWrite | File::kAppend | File::kCreate | 512, "abcdXY"},
        {File::kRead | File::kWrite | File::kTruncate | File::kNoCache, "XY"},
    };
    for (const auto& [mode, content] : cases) {
        const auto path = writeFile(at("/file"), "abcd");
        const auto file = File::Create(string(path), mode);
        EXPECT_EQ(file->WriteData(IWexaData::Data("XY", 2)), 2);
        file->Flush();
        EXPECT_EQ(contentOf(path), content);
    }
    // Mode 0 opens the file for reading, so the open succeeds and the write is what fails.
    EXPECT_EQ(failureOf([] { send(File::Create(stringAt("/file"), 0).get(), "x"); }),
              "WexaSysError: write() failed" + suffix(EBADF));
}

TEST_F(FileChannelTest, MakesAFileOnlyWhenAskedTo) {
    const auto open = [](int mode) { return failureOf([&] { File::Create(stringAt("/new"), File::kWrite | mode); }); };
    EXPECT_THAT(open(0), StartsWith("WexaFileNotFound: open('" + at("/new") + "', "));
    // The exclusive flag creates the file without kCreate beside it. The file it leaves behind
    // makes the next open fail.
    EXPECT_EQ(open(File::kCreateExclusive), "no failure");
    EXPECT_EQ(support::modeOf(at("/new")), 0755u);
    EXPECT_THAT(open(File::kCreate | File::kCreateExclusive), StartsWith("WexaFileExists"));
}

TEST_F(FileChannelTest, SeeksAndTruncates) {
    const auto file = File::Create(string(writeFile(at("/file"), "0123456789")), File::kRead | File::kWrite);
    // Four before the end of ten bytes is 6, and two back from there is 4. Reading two bytes then
    // returns to 6.
    EXPECT_EQ(file->Position(-4, File::Offset::FromEnd), 6);
    EXPECT_EQ(file->Position(-2, File::Offset::FromCurrent), 4);
    EXPECT_EQ(receive(file, 2), "45");
    EXPECT_EQ(file->Position(), 6);
    file->Truncate(3);
    EXPECT_EQ(file->Size(), 3);
    // Position 6 lies beyond the three bytes left, so the read needs a new start.
    file->Position(1, File::Offset::FromStart);
    EXPECT_EQ(receive(file), "12");
    file->Close();
    EXPECT_EQ(file->OSHandle(), File::kNoHandle);
}

TEST_F(FileChannelTest, OnlyASharedMappingChangesTheFile) {
    const auto path = writeFile(at("/file"), "abc");
    const auto file = File::Create(string(path), File::kRead | File::kWrite);
    // The private mapping must come first: it leaves "abc" in the file for the second round, whose
    // shared mapping changes it for good.
    for (const auto& [mode, content] : {std::pair{File::MapMode::Private, "abc"}, {File::MapMode::ReadWrite, "Xbc"}}) {
        auto* mapping = file->Map(mode, 0, 3);
        // The copy is made before the byte is changed and must not share the mapping's memory.
        const auto copy = mapping->Copy();
        *const_cast<unsigned char*>(mapping->BytePtr()) = 'X';
        EXPECT_EQ(contentOf(path), content);
        EXPECT_TRUE(copy->Equals(IWexaData::Data("abc", 3)));
    }
    auto* readOnly = file->Map(File::MapMode::ReadOnly, 0, 3);
    EXPECT_EQ(readOnly->Copy().get(), readOnly);
    // A mapping has to start at a multiple of the page size, which 1 is not.
    EXPECT_EQ(failureOf([&] { file->Map(File::MapMode::ReadOnly, 1, 2); }),
              "WexaSysError: mmap() failed" + suffix(EINVAL));
}

TEST_F(FileChannelTest, AnAnonymousPipeGoesOneWayAndRaisesNoSignal) {
    auto* pipe = IWexaPipe::Pipe();
    auto* duplicate = IWexaChannel::Wrap(pipe->WriteChannel()->OSHandle(), true);
    send(duplicate, "one");
    duplicate->Flush();
    // Closing the duplicate leaves the pipe's own descriptor open, so "two" can still be sent.
    duplicate->Close();
    send(pipe->WriteChannel(), "two");
    EXPECT_EQ(receive(pipe->ReadChannel()), "onetwo");
    // By default SIGPIPE would end the process here; the failure must arrive as an exception
    // instead.
    EXPECT_EQ(failureOf([&] { send(pipe->ReadChannel(), "back"); }), "WexaEndOfFile: send() failed" + suffix(EPIPE));
}

TEST_F(FileChannelTest, TheStandardChannelsAreImmortal) {
    int descriptor = 0;
    for (const auto* channel : {IWexaChannel::StdInput(), IWexaChannel::StdOutput(), IWexaChannel::StdError()}) {
        EXPECT_EQ(channel->OSHandle(), descriptor++);
        EXPECT_EQ(channel->RetainCount(), IWexaType::kImmortalRetainCount);
    }
}

}  // namespace
}  // namespace wexafoundation
