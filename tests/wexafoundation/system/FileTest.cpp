#include <sys/file.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <future>

#include "SystemTest.h"
#include "platform/FileDescriptor.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/system/Date.h"
#include "wexafoundation/system/File.h"
#include "wexafoundation/system/Path.h"
#include "wexafoundation/system/Posix.h"
#include "wexafoundation/values/Data.h"

namespace wexafoundation {
namespace {

using namespace std::chrono_literals;
using support::contentOf;
using support::writeFile;

class FileTest : public SystemTest {
protected:
    static IWexaData* data(std::string_view bytes) { return IWexaData::Data(bytes.data(), bytes.size()); }

    template <class Work>
    static std::future<void> elsewhere(Work work) {
        return std::async(std::launch::async, [work] {
            const ScopedPool pool;
            work();
        });
    }

    const std::string path = at("/fïle");
    IWexaString* const file = string(path);
};

TEST_F(FileTest, WritingReplacesTheWholeContent) {
    for (const bool locked : {false, true}) {
        for (const std::string& content : {std::string(300000, '\0') + "end", std::string("short"), std::string()}) {
            IWexaFile::Write(file, data(content), locked);
            EXPECT_EQ(contentOf(path), content);
            EXPECT_TRUE(IWexaFile::Read(file, locked)->Equals(data(content)));
        }
    }
    EXPECT_EQ(support::modeOf(path), 0755);
}

TEST_F(FileTest, ALockIsWaitedForAndTheContentStaysMeanwhile) {
    std::future<void> writer;
    std::future<void> reader;
    auto holder = platform::FileDescriptor::open(writeFile(path, "old"), O_RDONLY);
    Posix::FLock(holder.get(), LOCK_EX);
    writer = elsewhere([&] { IWexaFile::Write(file, data("new"), true); });
    reader = elsewhere([&] { EXPECT_EQ(IWexaFile::Read(file, true)->Length(), 3); });
    EXPECT_EQ(writer.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(reader.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(contentOf(path), "old");

    holder.close();
    writer.get();
    EXPECT_EQ(contentOf(path), "new");
}

TEST_F(FileTest, AShortWriteIsNoSuccess) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{4, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto failure = failureOf([&] { IWexaFile::Write(file, data("too long"), false); });
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(failure, "WexaSysError: write() failed" + suffix(EFBIG));
}

TEST_F(FileTest, ReadingRefusesWhatIsMissingOrTooLarge) {
    EXPECT_THROW(IWexaFile::Read(file, false), WexaFileNotFound);
    EXPECT_THROW(IWexaFile::Read(nullptr, false), WexaNullPtr);
    ASSERT_EQ(::truncate(writeFile(path).c_str(), 1LL << 31), 0);
    EXPECT_EQ(failureOf([&] { IWexaFile::Read(file, false); }),
              "WexaException: File '" + path + "' too large (size=2147483648)");
}

TEST_F(FileTest, FilesAreLinkedRenamedAndDeleted) {
    const timespec times[] = {{}, {1000, 500000000}};
    ::utimensat(AT_FDCWD, writeFile(path).c_str(), times, 0);
    auto* moved = stringAt("/moved");
    IWexaFile::Hardlink(file, stringAt("/twin"));
    IWexaFile::Rename(stringAt("/twin"), moved);
    IWexaFile::Delete(file);
    EXPECT_EQ(IWexaFile::ModDate(moved)->GetTime(), 1000.5);
    EXPECT_FALSE(IWexaFile::Exists(file) || IWexaFile::IsDirectory(file) || IWexaFile::TryDelete(file));
    EXPECT_THROW(IWexaFile::Delete(file), WexaFileNotFound);
    EXPECT_TRUE(IWexaFile::Exists(moved) && IWexaFile::TryDelete(moved));
}

TEST_F(FileTest, AJunctionNamesItsResolvedTarget) {
    auto* link = stringAt("/link");
    EXPECT_THROW(IWexaFile::Junction(file, link), WexaFileNotFound);
    EXPECT_FALSE(IWexaFile::IsJunction(link));

    IWexaFile::Junction(string(support::makeLink(at("/detour"), writeFile(path))), link);
    EXPECT_EQ(textOf(IWexaFile::ReadJunction(link)), path);
    EXPECT_TRUE(IWexaFile::IsJunction(link) && !IWexaFile::IsJunction(file));
    IWexaFile::RemoveJunction(link);
    EXPECT_TRUE(!IWexaFile::Exists(link) && IWexaFile::Exists(file));
}

TEST_F(FileTest, MkDirsMakesWhatIsMissing) {
    Posix::Chdir(support::makeFolder(at("/top")).c_str());
    for (const auto& folder : {at("/top/a//b/c//"), at("/top/a/b/c"), std::string("d/e")})
        IWexaFile::MkDirs(string(folder));
    EXPECT_THAT(support::treeOf(at("/top")), testing::ElementsAre("a/", "a/b/", "a/b/c/", "d/", "d/e/"));

    writeFile(path);
    EXPECT_THROW(IWexaFile::MkDirs(file), WexaFileExists);
    EXPECT_THROW(IWexaFile::MkDirs(string(path + "/below")), WexaFileNotFound);
}

TEST_F(FileTest, ChildrenAreListedByName) {
    writeFile(at("/top/.hidden"));
    support::makeFolder(at("/top/földer/empty"));
    support::makeLink(at("/top/broken"), "nowhere");
    const auto* names = IWexaFile::ListChildren(string(support::makeLink(at("/link"), "top")));
    EXPECT_EQ(names->Count(), 3);
    EXPECT_TRUE(names->ContainsAll(IWexaList::ListWithArgs(string(".hidden"), string("földer"), string("broken"))));
    EXPECT_TRUE(IWexaFile::ListChildren(stringAt("/top/földer/empty"))->IsEmpty());
    EXPECT_EQ(failureOf([] { IWexaFile::ListChildren(stringAt("/top/.hidden")); }),
              "WexaFileNotFound: ListChildren: '" + at("/top/.hidden") + "' is not a directory" + suffix(ENOTDIR));

    auto* closed = string(support::makeFolder(at("/closed"), 0));
    support::runAs(ann, [&] { EXPECT_THROW(IWexaFile::ListChildren(closed), WexaAccessDenied); });
}

using PathTest = SystemTest;

TEST_F(PathTest, SplitsAPath) {
    const struct {
        const char *path, *directory, *filename, *extension, *withoutExtension;
    } cases[] = {
        {"/usr/bin/tool", "/usr/bin", "tool", "(null)", "/usr/bin/tool"},
        {"/tool", "/", "tool", "(null)", "/tool"},
        {"ärchive.tar.gz", "", "ärchive.tar.gz", "gz", "ärchive.tar"},
        {"/a/b.txt//", "/a", "b.txt", "txt", "/a/b"},
        {"/a.b/c", "/a.b", "c", "(null)", "/a.b/c"},
        {"a//b.", "a/", "b.", "", "a//b"},
        {".profile", "", ".profile", "profile", ""},
        {"///", "/", "", "(null)", "/"},
        {"", "", "", "(null)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(textOf(IWexaPath::Directory(string(c.path))), c.directory);
        EXPECT_EQ(textOf(IWexaPath::Filename(string(c.path))), c.filename);
        EXPECT_EQ(textOf(IWexaPath::Extension(string(c.path))), c.extension);
        EXPECT_EQ(textOf(IWexaPath::DeleteExtension(string(c.path))), c.withoutExtension);
    }
    EXPECT_THROW(IWexaPath::Filename(nullptr), WexaNullPtr);
    EXPECT_THROW(IWexaPath::Extension(string(std::string(1024, 'a'))), WexaSysError);
}

TEST_F(PathTest, JoinsPaths) {
    const char* const cases[][3] = {{"", "x", "x"}, {"/a", "/x", "/x"}, {"/a/", "x", "/a/x"}, {"/a", "x", "/a/x"}};
    for (const auto& [first, second, joined] : cases)
        EXPECT_EQ(textOf(IWexaPath::Concat(string(first), string(second))), joined);
    EXPECT_EQ(textOf(IWexaPath::AppendExtension(string("/é%s/"), string("app"))), "/é%s.app");
}

TEST_F(PathTest, OnlyAPathThatExistsIsResolved) {
    Posix::Chdir(at("/Users").c_str());
    support::makeLink(at("/Users/link"), writeFile(at("/file")));
    EXPECT_EQ(textOf(IWexaPath::AbsolutePath(string("link"))), at("/file"));
    EXPECT_EQ(textOf(IWexaPath::AbsolutePath(string("no/../x"))), at("/Users/no/../x"));
    EXPECT_EQ(failureOf([] { IWexaPath::AbsolutePath(string("link/x")); }),
              "WexaFileNotFound: realpath('link/x') failed" + suffix(ENOTDIR));
}

}  // namespace
}  // namespace wexafoundation
