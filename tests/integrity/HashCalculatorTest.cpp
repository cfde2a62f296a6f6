#include <sys/stat.h>

#include <filesystem>

#include "integrity/CryptoUtils.h"
#include "integrity/HashCalculator.h"
#include "integrity/HashValidator.h"
#include "platform/FileSystem.h"
#include "support/CapturedLog.h"
#include "support/ContextTest.h"
#include "support/DeepTrees.h"
#include "support/Memory.h"

namespace CORVANE_KIVO {
namespace {

using namespace std::chrono_literals;
using namespace support;
using namespace testing;
using namespace utils::CHashCalculator;
using namespace utils::CHashValidator;

// The expected values are those of sha256sum and base64.
constexpr char kHashOfAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kEncodedHashOfAbc[] =
    "YmE3ODE2YmY4ZjAxY2ZlYTQxNDE0MGRlNWRhZTIyMjNiMDAzNjFhMzk2MTc3YTljYjQxMGZmNjFmMjAwMTVhZA==";
constexpr char kEncodedHashOfNothing[] =
    "ZTNiMGM0NDI5OGZjMWMxNDlhZmJmNGM4OTk2ZmI5MjQyN2FlNDFlNDY0OWI5MzRjYTQ5NTk5MWI3ODUyYjg1NQ==";
constexpr char kHashOfAbcAndXTree[] =
    "YzA1ZTM5MTIxOTcyNmU5NjM0OTJkYWYxODgyYjdkYjBkNWVlYjgxYzIyZDdkYjM4MjNlYzE3NTY2ZWE4YWIwMQ==";

class HashTest : public ContextTest {
protected:
    static std::string sparseFile(const std::string& path, std::uintmax_t size) {
        std::filesystem::resize_file(writeFile(path), size);
        return path;
    }

    const std::string tree = makeFolder(at("/tree"));
};

// The walk keeps its way off the stack, which a tree as deep as a path can name would overflow here.
TEST_F(HashTest, HashesATreeAsDeepAsAPathNamesOnASmallStack) {
    const auto top = at("/deep");
    makeChain(top, kDeepNamedChain);
    std::pair<MoroStatus, std::vector<HashedFile>> listed;
    onSmallStack([&] { listed = computeShaHashRecursive(top); }, 64 * 1024);
    const auto& [status, files] = listed;
    ASSERT_FALSE(status.failed()) << status.message;
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.name);
    EXPECT_THAT(names, UnorderedElementsAre("end", "side"));
    // Quicker than the walk by paths that takes the test's root away.
    EXPECT_TRUE(platform::removeItem(top));
}

TEST_F(HashTest, Base64IsPaddedAndOnOneLine) {
    using utils::CCryptoUtils::base64Encode;
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(base64Encode(std::string(90, '\0')), std::string(120, 'A'));
}

TEST_F(HashTest, LargeFileIsHashedWithoutBeingHeld) {
    const auto file = sparseFile(tree + "/large", (128 << 20) + 1);
    const auto before = peakKilobytes();
    EXPECT_THAT(computeShaHashSingleFile(file),
                Pair(MoroStatus(), "7ea6ce492b9f2e83db0190808df466a16da53a11f25ba786f46c26821243c687"));
    EXPECT_LT(peakKilobytes() - before, 32 << 10);
}

TEST_F(HashTest, WhatIsNoReadableFileHasNoHash) {
    ::mkfifo(at("/pipe").c_str(), 0666);
    const std::pair<std::string, KivoStatus> cases[] = {
        {"", kErrInvalidPath},
        {at("/missing"), kErrPathNotFound},
        {makeLink(at("/dangling"), "missing"), kErrNotAFile},
        {makeLink(at("/linked"), writeFile(at("/target"), "abc")), kErrNotAFile},
        {tree, kErrPocoException},
        {at("/pipe"), kErrNotAFile},
        {makeLink(at("/endless"), "/dev/zero"), kErrNotAFile},
        {writeFile(at("/secret"), "abc", 0), kErrAccessDenied},
    };
    runAs(ann, [&] {
        for (const auto& [path, status] : cases)
            EXPECT_THAT(computeEncodedHash(path), Pair(Field(&MoroStatus::status, status), "")) << path;
    });
}

TEST_F(HashTest, TreeHashCoversContentsButNoNamesAndNothingHidden) {
    writeFile(tree + "/a.js", "abc");
    writeFile(tree + "/sub /deep/b.json ", "x");
    writeFile(tree + "/.hidden", "1");
    writeFile(tree + "/.git/config", "2");
    const auto [response, files] = computeShaHashAllFiles(tree);
    EXPECT_THAT(response, FieldsAre(MoroStatus(), kHashOfAbcAndXTree, ""));
    EXPECT_THAT(files, FieldsAre(2, "b.json :1a4881_a.js:0015ad"));

    writeFile(at("/other/z"), "x");
    writeFile(at("/other/renamed"), "abc");
    EXPECT_EQ(computeShaHashAllFiles(at("/other")).first.hash, kHashOfAbcAndXTree);
}

// A plug-in may bring links to its own files, which count as the files that they name. One that leads out of the tree,
// or to a folder, fails it: the hash would tell something of a file that the plug-in's owner may not read.
TEST_F(HashTest, ALinkInATreeCountsAsItsTargetOnlyWithinTheTree) {
    writeFile(tree + "/sub/a.js", "abc");
    writeFile(tree + "/z", "x");
    makeLink(tree + "/Current.js", "sub/a.js");
    makeLink(tree + "/sub/Up.js", "../sub/./a.js");
    const auto [response, files] = computeShaHashAllFiles(tree);
    EXPECT_EQ(response.status, MoroStatus());
    EXPECT_EQ(files.count, 4);
    EXPECT_THAT(files.summary, HasSubstr("Current.js:0015ad"));
    EXPECT_THAT(files.summary, HasSubstr("Up.js:0015ad"));

    const auto secret = writeFile(at("/secret"), "abc", 0600);
    const auto outsider = makeFolder(at("/outsider"));
    writeFile(outsider + "/own", "x");
    makeLink(outsider + "/leads-out", secret);
    EXPECT_EQ(computeShaHashAllFiles(outsider).first.status.status, kErrNotAFile);
    std::filesystem::remove(outsider + "/leads-out");
    makeLink(outsider + "/to-a-folder", ".");
    EXPECT_EQ(computeShaHashAllFiles(outsider).first.status.status, kErrNotAFile);
}

TEST_F(HashTest, EmptyFolderAndSingleFileAreTrees) {
    const auto [response, files] = computeShaHashAllFiles(tree);
    EXPECT_EQ(response.hash, kEncodedHashOfNothing);
    EXPECT_THAT(files, FieldsAre(0, ""));
    EXPECT_THAT(computeShaHashAllFiles(writeFile(tree + "/a.js", "abc")).second, FieldsAre(1, "a.js:0015ad"));
}

TEST_F(HashTest, WhatCannotBeGoneThroughFailsTheTree) {
    const auto unlisted = makeFolder(at("/unlisted/sub"), 0311);
    writeFile(at("/unsearched/sub/file"));
    ::chmod(at("/unsearched/sub").c_str(), 0644);
    ::mkfifo((makeFolder(at("/piped")) + "/pipe").c_str(), 0666);
    makeLink(at("/looped/up"), ".");
    const std::pair<const char*, KivoStatus> cases[] = {
        {"/missing", kErrPathNotFound}, {"/unlisted", kErrListFolderFailed}, {"/unsearched", kErrListFolderFailed},
        {"/piped", kErrNotAFile},       {"/looped", kErrNotAFile},
    };
    runAs(ann, [&] {
        for (const auto& [folder, status] : cases) {
            const auto [response, files] = computeShaHashAllFiles(at(folder));
            EXPECT_EQ(response.status.status, status) << folder;
            EXPECT_EQ(response.hash, "");
            EXPECT_THAT(files, FieldsAre(-1, ""));
        }
    });
    ::chmod(unlisted.c_str(), 0755);
    ::chmod(at("/unsearched/sub").c_str(), 0755);
}

TEST_F(HashTest, TimeOutStopsTheWorkerInTheMiddleOfAFile) {
    const auto openFiles = [] { return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd")); };
    const CapturedLog log;
    sparseFile(tree + "/takes-many-minutes", 1ULL << 40);
    const auto before = openFiles();

    const auto [response, files] = computeShaHashAllFiles(tree, 100ms);
    EXPECT_EQ(openFiles(), before);
    EXPECT_THAT(response, FieldsAre(MoroStatus{kErrHashTimedOut}, "", ""));
    EXPECT_THAT(files, FieldsAre(-1, ""));
    EXPECT_THAT(log.text(), HasSubstr("operation timedout while calculating hashes, status is -642"));
}

TEST_F(HashTest, FileIsValidOnlyForTheExactText) {
    const auto file = writeFile(tree + "/a.js", "abc");
    EXPECT_TRUE(validateHash(file, kHashOfAbc));
    EXPECT_FALSE(validateHash(file, kHashOfAbc + std::string("\n")));
    EXPECT_FALSE(validateHash(at("/missing"), ""));

    std::string computed = "untouched";
    EXPECT_FALSE(validateEncodedHashSingleFile(at("/missing"), "", computed));
    EXPECT_EQ(computed, "untouched");
    EXPECT_FALSE(validateEncodedHashSingleFile(file, kHashOfAbc, computed));
    EXPECT_EQ(computed, kEncodedHashOfAbc);
    EXPECT_TRUE(validateEncodedHashSingleFile(file, kEncodedHashOfAbc, computed));
}

TEST_F(HashTest, TreeValidationTellsAMismatchFromAFailure) {
    const std::string hash = kHashOfAbcAndXTree;
    writeFile(tree + "/a", "abc");
    writeFile(tree + "/b", "x");
    EXPECT_THAT(validateAllFilesHash(hash, tree), Pair(MoroStatus(), 2));

    const auto message = "Original Hash (abc) does not match with computed Hash (" + hash.substr(82) +
                         ") for filepath " + tree + ", hashString: " + hash;
    EXPECT_THAT(validateAllFilesHash("abc", tree), Pair(MoroStatus{kErrHashMismatch, 0, message}, 2));
    writeFile(tree + "/b", "y");
    EXPECT_EQ(validateAllFilesHash(hash, tree).first.status, kErrHashMismatch);
    EXPECT_THAT(validateAllFilesHash("", at("/missing")), Pair(MoroStatus{kErrPathNotFound}, -1));
}

}  // namespace
}  // namespace CORVANE_KIVO
