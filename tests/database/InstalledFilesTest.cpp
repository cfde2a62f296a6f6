#include <ctime>

#include "database/Scopes.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using testing::ElementsAre;
using Files = std::vector<CDestFileInfo>;

class InstalledFilesTest : public support::RoadTest {
protected:
    static void save(int extId, const std::vector<std::string>& paths) {
        Files files;
        for (const auto& path : paths)
            files.push_back({.m_source = "of " + std::to_string(extId), .m_destination = path});
        EXPECT_EQ(database().saveInstalledFiles(extId, files), kSuccess);
    }

    static std::vector<std::string> pathsOf(int extId, bool longestFirst = false) {
        Files files(1);
        EXPECT_EQ(database().getInstalledFiles(extId, longestFirst, files), kSuccess);
        std::vector<std::string> paths;
        for (const auto& file : files)
            paths.push_back(file.m_destination);
        return paths;
    }
};

ON_EVERY_ROAD(InstalledFilesTest);

TEST_P(InstalledFilesTest, FilesComeBackAsTheyWereSaved) {
    const Files files{
        {.m_source = support::kAwkwardText,
         .m_unpackedPath = "/tmp/a",
         .m_destination = "/a",
         .m_fileType = KivoContentFileType::HyloFolder,
         .m_isFolder = true,
         .m_isSysFile = true,
         .m_isZentuSpecific = true},
        {.m_destination = "/a/b/c", .m_isShared = true, .m_isSysFile = true, .m_addToTrustFile = true},
        {.m_destination = "/a/b", .m_isResFile = true, .m_isZentuSpecific = true, .m_addToTrustFile = true}};
    ASSERT_EQ(database().saveInstalledFiles(1, files), kSuccess);
    EXPECT_THAT(rows("Tb_FilePath"), ElementsAre("1|" + files[0].m_source + "|/a|3|1|0|1|0|1|0",
                                                 "2||/a/b/c|0|0|1|1|0|0|1", "3||/a/b|0|0|0|0|1|1|1"));

    Files stored;
    EXPECT_EQ(database().getInstalledFiles(1, stored), kSuccess);
    ASSERT_EQ(stored, files);
    EXPECT_EQ(stored[2].m_fileId, 3);
    EXPECT_THAT(pathsOf(1, true), ElementsAre("/a/b/c", "/a/b", "/a"));
    EXPECT_THAT(pathsOf(2), ElementsAre());
}

TEST_P(InstalledFilesTest, APathHasOneRowWhateverItsAsciiCase) {
    execute("INSERT INTO Tb_FilePath(FileID,FileSrc,FilePath) VALUES (4,'old','/Shared'), (9,'old','/shared')");
    save(1, {"/New", "/SHARED", "/new", "/Ä", "/ä", "/shared"});
    save(2, {"/NEW"});
    EXPECT_THAT(rows("Tb_FilePath", "FileID, FileSrc, FilePath"),
                ElementsAre("4|old|/Shared", "9|old|/shared", "10|of 1|/New", "11|of 1|/Ä", "12|of 1|/ä"));
    EXPECT_THAT(rows("Tb_ExtFileMap"), ElementsAre("1|10", "1|4", "1|11", "1|12", "2|10"));
}

TEST_P(InstalledFilesTest, ANewListReplacesTheMapAndKeepsThePaths) {
    save(1, {"/a", "/b"});
    save(2, {"/a"});
    save(1, {"/b", "/c"});
    EXPECT_THAT(pathsOf(1), ElementsAre("/b", "/c"));
    save(1, {});
    EXPECT_THAT(rows("Tb_ExtFileMap"), ElementsAre("2|1"));
    EXPECT_THAT(rows("Tb_FilePath", "FilePath"), ElementsAre("/a", "/b", "/c"));
}

TEST_P(InstalledFilesTest, AFailureChangesNeitherTheRowsNorTheCallersList) {
    save(1, {"/a"});
    const auto before = allRows();
    Files files{{.m_destination = "/b"}, {.m_destination = "/c", .m_fileType = KivoContentFileType::NotSet}};
    EXPECT_EQ(database().saveInstalledFiles(1, files), refusal());
    EXPECT_EQ(allRows(), before);

    // The deletion of the old map is the first step, and must not reach the file when the second fails.
    execute("DROP TABLE Tb_FilePath");
    {
        ScopedTransaction transaction;
        EXPECT_EQ(database().saveInstalledFiles(1, files), kErrDBException);
        if (road() == support::Road::Helper) {
            EXPECT_EQ(transaction.commit(), kSuccess);
        }
    }
    EXPECT_THAT(rows("Tb_ExtFileMap"), ElementsAre("1|1"));
    EXPECT_EQ(database().getInstalledFiles(1, files), kErrDBException);
    EXPECT_EQ(files.size(), 2u);
}

// A search of the table for each file would take minutes. Processor time does not grow with the machine's load.
TEST_P(InstalledFilesTest, TenThousandFilesAreStoredWithoutASearchForEach) {
    constexpr int kFiles = 10'000;
    constexpr int kGenerousSeconds = 30;
    const auto start = std::clock();
    for (int extId = 1; extId <= 3; ++extId) {
        std::vector<std::string> paths;
        for (int number = extId * kFiles / 2; paths.size() < kFiles; ++number)
            paths.push_back("/Library/Application Support/Draw/Brushes/" + std::to_string(number));
        save(extId, paths);
        EXPECT_TRUE(pathsOf(extId) == paths);
    }
    EXPECT_LT(std::clock() - start, kGenerousSeconds * CLOCKS_PER_SEC);
    EXPECT_EQ(rows("Tb_FilePath", "FileID").size(), 2u * kFiles);
}

}  // namespace
}  // namespace CORVANE_KIVO
