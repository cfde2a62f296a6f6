/*
 * Checks that CallersFile::open settles once which file is meant, so that later changes of the
 * working directory or of names do not alter what is read, and that it refuses what is not a
 * regular file, with the reason in errno.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/CallersFile.h"
#include "platform/FileSystem.h"
#include "support/RootTest.h"

namespace platform {
namespace {

using namespace support;

using CallersFileTest = RootTest;

// The host's path leads where the system takes it, and what was opened is what is read and copied, even once another
// file has taken its name.
TEST_F(CallersFileTest, FollowsTheHostsPathAndReadsWhatItOpened) {
    writeFile(at("/private/dl/package"), "first");
    makeLink(at("/dl"), at("/private/dl"));
    std::filesystem::current_path(at("/Users"));
    const auto file = CallersFile::open("../dl/./package");
    // Leaving the folder before the checks shows that absolutePath() keeps the working directory
    // of the opening.
    std::filesystem::current_path("/");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), "../dl/./package");
    EXPECT_EQ(file->absolutePath(), at("/Users") + "/../dl/./package");
    EXPECT_EQ(file->resolvedPath(), at("/private/dl/package"));

    writeFile(at("/private/dl/other"), "second");
    // The rename takes the first file's only name; from here the open descriptor alone keeps its
    // content.
    std::filesystem::rename(at("/private/dl/other"), at("/private/dl/package"));
    EXPECT_EQ(readFile(file->ownPath()), "first");
    ASSERT_TRUE(copyItem(file->descriptor(), at("/Users/Shared/copy")));
    EXPECT_EQ(contentOf(at("/Users/Shared/copy")), "first");
    EXPECT_EQ(file->resolvedPath(), "") << "the file it opened has no name any more";
}

TEST_F(CallersFileTest, TakesOnlyARegularFileAndNeverWaitsForAPipe) {
    ::mkfifo(at("/pipe").c_str(), 0644);
    // Nothing writes to the pipe, so a blocking open for reading would hang here instead of
    // failing.
    const std::pair<std::string, int> cases[] = {
        {at("/pipe"), EINVAL},
        {at("/Users"), EISDIR},
        {at("/missing"), ENOENT},
        {makeLink(at("/dangling"), at("/missing")), ENOENT},
    };
    for (const auto& [path, error] : cases) {
        // Two neighbouring cases expect ENOENT, so a value left by the one before could pass for
        // an answer.
        errno = 0;
        EXPECT_FALSE(CallersFile::open(path)) << path;
        EXPECT_EQ(errno, error) << path;
    }
}

}  // namespace
}  // namespace platform
