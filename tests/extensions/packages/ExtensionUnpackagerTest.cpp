#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "NestoUtils/files/ZipCatalogue.h"
#include "extensions/packages/ExtensionUnpackager.h"
#include "foundation/ReturnData.h"
#include "platform/Folders.h"
#include "support/CapturedLog.h"
#include "support/ChildProcesses.h"
#include "support/ContextTest.h"
#include "support/Memory.h"
#include "support/Zip.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using CExtensionUnpackager::decompressExtPackage;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class ExtensionUnpackagerTest : public ContextTest {
protected:
    static std::vector<std::string> leftOver() { return treeOf(platform::temporaryFolder()); }

    const std::string package = at("/Users/Shared/a.tarn");
};

TEST_F(ExtensionUnpackagerTest, KeepsInnerLinksAndTheFolderAsLongAsItsOwner) {
    writeZip(package,
             {{"A/Größe", "text"}, zipLink("now", "A"), zipLink("A/up", "../now/Größe"), zipLink("z", "gone")});
    {
        const auto [status, folder] = decompressExtPackage(package);
        ASSERT_EQ(status, kSuccess);
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path() + "/A/up"));
        EXPECT_EQ(contentOf(folder.path() + "/A/up"), "text");
    }
    EXPECT_THAT(leftOver(), IsEmpty());
}

TEST_F(ExtensionUnpackagerTest, TakesThePackagesNameLiterally) {
    const std::string names[] = {"ab.tarn",   "a*.tarn",   "a?.tarn",      "a[b].tarn",   "a].tarn",
                                 "a\\b.tarn", "a\\*.tarn", "[x]*/ab.tarn", "[x]*/a*.tarn"};
    for (const auto& name : names)
        writeZip(at("/Users/Shared/" + name), {{"name", name}});
    for (const auto& name : names) {
        const auto [status, folder] = decompressExtPackage(at("/Users/Shared/" + name));
        EXPECT_EQ(status == kSuccess ? contentOf(folder.path() + "/name") : "", name);
    }

    // The tool would try the name with ".zip" next.
    writeFile(package, "no archive");
    writeZip(package + ".zip", {{"other"}});
    EXPECT_EQ(decompressExtPackage(package).status, kErrArchiveSizesUntrue);
}

// A file without a directory is refused before the tool sees it; one that the tool cannot unpack fails as its kind.
TEST_F(ExtensionUnpackagerTest, ReportsAFileThatIsNoArchiveOrThatTheToolRefuses) {
    const CapturedLog log;
    writeFile(package, "no archive");
    EXPECT_EQ(decompressExtPackage(package, ExtensionType::Hylo).status, kErrArchiveSizesUntrue);
    EXPECT_EQ(returnData(kReturnSourcePath), package);
    EXPECT_THAT(log.text(), HasSubstr("the directory of \"" + package + "\" cannot be read"));

    constexpr int kMethodAt = 8;
    auto bytes = contentOf(writeZip(package, {{"a", "text"}}));
    bytes[kMethodAt] = bytes[bytes.rfind("PK\1\2") + 2 + kMethodAt] = 99;
    writeFile(package, bytes);
    EXPECT_EQ(decompressExtPackage(package, ExtensionType::Hylo).status, kErrUnpackHyloFailed);
    EXPECT_THAT(log.text(), HasSubstr("Failed to decompress extension file: "));
    EXPECT_THAT(leftOver(), IsEmpty());
}

// The tool skips an entry that it cannot unpack and prints the next in its place, which here has the same size.
TEST_F(ExtensionUnpackagerTest, AnEntryThatTheToolSkipsFailsAsTheKind) {
    constexpr int kMethodAt = 8;
    auto bytes = contentOf(writeZip(package, {{"a", "text"}, {"b", "more"}}));
    bytes[kMethodAt] = bytes[bytes.find("PK\1\2") + 2 + kMethodAt] = 99;
    writeFile(package, bytes);
    EXPECT_EQ(decompressExtPackage(package).status, kErrUnpackTarnFailed);
    EXPECT_THAT(leftOver(), IsEmpty());
}

TEST_F(ExtensionUnpackagerTest, KeepsAnEntryThatPointsUpwardsInTheFolder) {
    EXPECT_THAT(treeOf(decompressExtPackage(writeZip(package, {{"../escaped"}})).value.path()), ElementsAre("escaped"));
    EXPECT_THAT(leftOver(), IsEmpty());
}

TEST_F(ExtensionUnpackagerTest, RefusesWhatLeadsOutOfTheFolder) {
    const auto outside = makeFolder(at("/Users/Shared/outside"));
    const ZipEntries hostile[] = {
        {{outside + "/escaped"}},
        {zipLink("link", outside)},
        {zipLink("link", "..")},
        {zipLink("a/link", "../../x")},
        {zipLink("link", "missing/../../x")},
        {zipLink("here", "."), zipLink("link", "here/..")},
        {zipLink("a/b/top", "../.."), zipLink("link", "a/b/top/../x")},
        {zipLink("link", outside), {"link/escaped"}},
        {zipLink("link", outside), zipLink("link/escaped", "x")},
        {zipLink("one", "two"), zipLink("two", "one")},
        {{"closed/", "", S_IFDIR}, zipLink("closed/link", outside)},
    };
    runAs(ann, [&] {
        for (const auto& entries : hostile) {
            SCOPED_TRACE(entries.back().name + " " + entries.back().content);
            const auto path = writeZip(ann.home + "/a.tarn", entries);
            EXPECT_EQ(decompressExtPackage(path).status, kErrUnpackTarnFailed);
            EXPECT_EQ(returnData(kReturnSourcePath), path);
            EXPECT_THAT(leftOver(), IsEmpty());
            EXPECT_THAT(treeOf(outside), IsEmpty());
        }
    });
}

TEST_F(ExtensionUnpackagerTest, CopesWithFoldersThatShutOutTheirOwner) {
    writeZip(package, {{"closed/", "", S_IFDIR | 0644}, {"closed/fixed/", "", S_IFDIR | 0555}, {"closed/fixed/file"}});
    runAs(ann, [&] {
        EXPECT_THAT(treeOf(decompressExtPackage(package).value.path()),
                    ElementsAre("closed/", "closed/fixed/", "closed/fixed/file"));
        EXPECT_THAT(leftOver(), IsEmpty());
    });
}

// The archive's own modes and the umask count for nothing.
TEST_F(ExtensionUnpackagerTest, GivesEachItemTheModeThatItIsAskedFor) {
    writeZip(package, {{"closed/", "", S_IFDIR},
                       {"closed/secret", "text", S_IFREG},
                       {"set", "", S_IFREG | 06777},
                       zipLink("link", "set")});
    // Even a umask that takes the owner's own rights away.
    for (const mode_t mask : {077, 0777}) {
        SCOPED_TRACE(mask);
        const auto umask = ::umask(mask);
        runAs(ann, [&] {
            const auto [status, folder] = decompressExtPackage(package, ExtensionType::Unknown, 0744);
            ASSERT_EQ(status, kSuccess);
            for (const auto& [name, mode] :
                 {std::pair{"", 0755}, {"/closed", 0755}, {"/closed/secret", 0744}, {"/set", 0744}})
                EXPECT_EQ(modeOf(folder.path() + name), mode) << name;
            EXPECT_EQ(contentOf(folder.path() + "/closed/secret"), "text");
            EXPECT_TRUE(std::filesystem::is_symlink(folder.path() + "/link"));
        });
        ::umask(umask);
    }
}

// Empty, "." and ".." components go, folders come without entries of their own, and a later file or link of a name
// replaces the earlier.
TEST_F(ExtensionUnpackagerTest, PlacesEntriesAsTheToolDoes) {
    const struct {
        ZipEntries entries;
        std::vector<std::string> tree;
        std::string contentOfA;
    } cases[] = {
        {{{"./a/./b"}, {"a//c"}, {"a/../d"}, {"x/y/z"}, {"x/"}}, {"a/", "a/b", "a/c", "a/d", "x/", "x/y/", "x/y/z"}},
        {{{"a", "one"}, {"a", "two"}}, {"a"}, "two"},
        {{{"a", "one"}, zipLink("a", "b"), {"b", "two"}}, {"a", "b"}, "two"},
    };
    for (const auto& [entries, tree, contentOfA] : cases) {
        SCOPED_TRACE(entries.front().name);
        const auto [status, folder] = decompressExtPackage(writeZip(package, entries));
        ASSERT_EQ(status, kSuccess);
        EXPECT_EQ(treeOf(folder.path()), tree);
        EXPECT_EQ(contentOfA.empty() ? "" : contentOf(folder.path() + "/a"), contentOfA);
    }
}

// Nothing is written through a link, nor over a folder, and a link is judged by all that the archive holds. A name
// with a NUL would be cut short where it is made.
TEST_F(ExtensionUnpackagerTest, RefusesEntriesInTheWayOfEachOther) {
    const ZipEntries hostile[] = {
        {{"a/"}, {"a", "x"}},
        {{"a/b/"}, zipLink("a", "b")},
        {{"a", "x"}, {"a/b"}},
        {{"d/"}, zipLink("a", "d"), {"a/b"}},
        {zipLink("up", "b/c/../.."), zipLink("b", ".")},
        {zipLink("up", "b/c/../.."), zipLink("b", "."), {"up/escaped"}},
        {{std::string("..\0/escaped", 11)}},
        {zipLink("up", std::string("..\0/x", 5))},
    };
    for (const auto& entries : hostile) {
        SCOPED_TRACE(entries.back().name + " " + entries.back().content);
        EXPECT_EQ(decompressExtPackage(writeZip(package, entries)).status, kErrUnpackTarnFailed);
        EXPECT_THAT(leftOver(), IsEmpty());
    }
}

// Each is refused before the tool writes anything, or as soon as what it wrote is measured.
TEST_F(ExtensionUnpackagerTest, RefusesAPackageWhoseSizesDoNotFitOrAreUntrue) {
    constexpr std::uint64_t kLargestShortSize = 0xfffffffe;
    const std::string text(4096, 'a');
    ZipEntries tooLarge;
    for (int i = 0; i < 1024; ++i)
        tooLarge.push_back({"big" + std::to_string(i), "x", S_IFREG | 0644, true, kLargestShortSize});
    const struct {
        const char* name;
        ZipEntries entries;
        KivoStatus status;
    } cases[] = {
        {"declares more than any disk holds", tooLarge, kErrNotEnoughSpace},
        {"a stored entry whose two sizes differ", {{"a", text, S_IFREG | 0644, false, 10}}, kErrArchiveSizesUntrue},
        {"inflates to more than it declares", {{"a", text, S_IFREG | 0644, true, 10}}, kErrArchiveSizesUntrue},
    };
    for (const auto& [name, entries, status] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decompressExtPackage(writeZip(package, entries)).status, status);
        EXPECT_EQ(returnData(kReturnSourcePath), package);
        EXPECT_THAT(leftOver(), IsEmpty());
    }

    // Data that would run into the directory of the archive.
    auto bytes = contentOf(writeZip(package, {{"a", text}}));
    bytes.replace(bytes.rfind("PK\1\2") + 20, 4, std::string("\xff\xff\0\0", 4));
    writeFile(package, bytes);
    EXPECT_EQ(decompressExtPackage(package).status, kErrArchiveSizesUntrue);
    EXPECT_THAT(leftOver(), IsEmpty());
}

// The directory is found where the tool finds it: after a prefix, before a long tail, and with a count given up on.
TEST_F(ExtensionUnpackagerTest, ReadsTheDirectoryAsTheToolDoes) {
    const std::string text(4096, 'a');
    const auto honest = contentOf(writeZip(package, {{"a", text, S_IFREG | 0644, true}}));
    const auto lying = contentOf(writeZip(package, {{"a", text, S_IFREG | 0644, true, 10}}));
    const auto countGivenUp = [](std::string bytes) {
        return bytes.replace(bytes.rfind("PK\5\6") + 8, 4, "\xff\xff\xff\xff");
    };
    const std::string prefix(1000, '#');
    const std::string tail(70000, '\0');
    const struct {
        const char* name;
        std::string bytes;
        KivoStatus status;
    } cases[] = {
        {"a prefix", prefix + lying, kErrArchiveSizesUntrue},
        {"a long tail", lying + tail, kErrArchiveSizesUntrue},
        {"0xffff entries", countGivenUp(lying), kErrArchiveSizesUntrue},
        {"a long tail, told true", honest + tail, kSuccess},
    };
    for (const auto& [name, bytes, status] : cases) {
        SCOPED_TRACE(name);
        writeFile(package, bytes);
        EXPECT_EQ(decompressExtPackage(package).status, status);
    }

    // A package that was found true and is then rewritten, to the same size, is read again.
    ASSERT_EQ(honest.size(), lying.size());
    writeFile(package, honest);
    EXPECT_EQ(decompressExtPackage(package).status, kSuccess);
    EXPECT_EQ(decompressExtPackage(package).status, kSuccess);
    writeFile(package, lying);
    EXPECT_EQ(decompressExtPackage(package).status, kErrArchiveSizesUntrue);
    EXPECT_THAT(leftOver(), IsEmpty());
}

// Files of holes, each ending in an end record that puts the directory where nothing is, are refused without their
// holes being read: the check's peak memory stays far below the directory's bound, let alone the file.
TEST_F(ExtensionUnpackagerTest, RefusesAHoledFileWithoutReadingIt) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    constexpr std::uint64_t kFile = 3 * kGiB;
    constexpr std::uint64_t kEndAt = kFile - 22;
    const struct {
        const char* name;
        std::uint64_t size;
        std::uint64_t offset;
        const char* logged;
    } cases[] = {
        {"no bytes at the start", 0, 0, "entry 0 of"},
        {"more than the bound, just before the end record", 2 * kGiB, kEndAt - 2 * kGiB, "take more than"},
        {"running past the end record", 2 * kGiB, 2 * kGiB, "lies outside it"},
    };
    for (const auto& holed : cases) {
        SCOPED_TRACE(holed.name);
        std::filesystem::resize_file(writeFile(package), kEndAt);
        std::ofstream(package, std::ios::binary | std::ios::app)
            << "PK\5\6" << zipNumber(0, 4) << zipNumber(1, 2) << zipNumber(1, 2) << zipNumber(holed.size, 4)
            << zipNumber(holed.offset, 4) << zipNumber(0, 2);
        ASSERT_EQ(std::filesystem::file_size(package), kFile);
        const ChildProcess child([&] {
            const CapturedLog log;
            const auto before = peakKilobytes();
            EXPECT_EQ(decompressExtPackage(package).status, kErrArchiveSizesUntrue);
            EXPECT_LT(peakKilobytes() - before, 16 << 10);
            EXPECT_THAT(log.text(), HasSubstr(holed.logged));
        });
    }
    EXPECT_THAT(leftOver(), IsEmpty());
}

// A directory within its bound can still declare more entries than the bound holds once each is read: records of
// 46 bytes that all name one empty file. It is refused, and the catalogue never holds much more than the bound.
TEST_F(ExtensionUnpackagerTest, RefusesADirectoryWhoseEntriesWouldHoldMoreThanItsBound) {
    constexpr size_t kRecord = 46;
    constexpr size_t kRecords = NestoUtils::Zip::kMostDirectoryBytes / kRecord;
    {
        const std::string local =
            "PK\3\4" + zipNumber(10, 2) + std::string(20, '\0') + zipNumber(1, 2) + zipNumber(0, 2) + "a";
        const std::string record = "PK\1\2" + zipNumber(0x031e, 2) + zipNumber(10, 2) + std::string(38, '\0');
        std::string bytes = local;
        bytes.reserve(local.size() + kRecords * kRecord + 22);
        for (size_t i = 0; i < kRecords; ++i)
            bytes += record;
        bytes += "PK\5\6" + zipNumber(0, 4) + zipNumber(kRecords % 0x10000, 2) + zipNumber(kRecords % 0x10000, 2) +
                 zipNumber(kRecords * kRecord, 4) + zipNumber(local.size(), 4) + zipNumber(0, 2);
        writeFile(package, bytes);
    }
    const ChildProcess child([&] {
        const CapturedLog log;
        const auto before = peakKilobytes();
        EXPECT_EQ(decompressExtPackage(package).status, kErrArchiveSizesUntrue);
        // The sanitizer's allocator keeps what is freed for a while.
        if (!kIsSanitized) {
            EXPECT_LT(peakKilobytes() - before, (NestoUtils::Zip::kMostDirectoryBytes >> 10) + (8 << 10));
        }
        EXPECT_THAT(log.text(), HasSubstr("or its entries take more than"));
    });
}

// The tool unpacks what was checked only while the package stays the same file. Here its bytes stay the same and
// only the writes show, as a rewrite to other bytes would.
TEST_F(ExtensionUnpackagerTest, RefusesAPackageThatIsWrittenWhileItIsUnpacked) {
    ZipEntries entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({"f" + std::to_string(i), std::string(4096, 'a')});
    const auto bytes = contentOf(writeZip(package, entries));
    std::atomic<bool> isDone = false;
    std::jthread writer([&] {
        const int file = ::open(package.c_str(), O_WRONLY | O_CLOEXEC);
        while (!isDone)
            ASSERT_EQ(::pwrite(file, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ::close(file);
    });
    const auto status = decompressExtPackage(package).status;
    isDone = true;
    writer.join();
    EXPECT_EQ(status, kErrArchiveSizesUntrue);
    EXPECT_THAT(leftOver(), IsEmpty());
}

}  // namespace
