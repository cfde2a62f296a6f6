/*
 * Checks which files extensions share, how paths are found, counted and renamed, and what goes
 * when a mapping or a path is removed. Both fixtures start from the rows in kFiles, where a
 * mapping ties an extension to a file id and the path has a row of its own. Removing a mapping
 * leaves the path alone, while removing a path takes its mappings along, so a caller has to know
 * the shared files before removing paths. Removal and one of the renames are tried on the roads
 * that ON_EVERY_ROAD supplies.
 */
#include <ctime>
#include <numeric>

#include "database/Scopes.h"
#include "database/Session.h"
#include "foundation/LibraryContext.h"
#include "privileged/HelperProtocol.h"
#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Extension 1 shares file 11 with the enabled extension 2, and folder 12 with the disabled extension 3.
constexpr char kFiles[] =
    "INSERT INTO Tb_FilePath(FileID,FileSrc,FilePath,IsFolder) VALUES "
    "(10,'','/Own/Ä',0), (11,'','/shared',0), (12,'','/folder',1), (13,'','/foreign',0); "
    "INSERT INTO Tb_ExtFileMap VALUES (1,10), (1,11), (1,12), (2,11), (2,13), (3,12); "
    "INSERT INTO Tb_ExtProductMap VALUES (1,7,'Enabled'), (1,8,'Enabled'), (2,7,'Disabled'), (2,8,'Enabled'), "
    "(3,7,'Disabled')";

class FilePathsTest : public support::DatabaseTest {
protected:
    FilePathsTest() { execute(kFiles); }
};

class FileRemovalTest : public support::RoadTest {
protected:
    FileRemovalTest() { execute(kFiles); }
};

ON_EVERY_ROAD(FileRemovalTest);

TEST_F(FilePathsTest, SharedFilesAreToldSinglyAndAllAtOnce) {
    // Both sets start with 99, which has to vanish.
    SharedFiles shared{{99}, {99}};
    ASSERT_EQ(database().getSharedFiles(1, shared), kSuccess);
    EXPECT_THAT(shared.mapped, UnorderedElementsAre(11, 12));
    // 12 is not among the enabled ones because extension 3 is disabled. 2 counts as enabled
    // through product 8, although it is disabled for product 7.
    EXPECT_THAT(shared.enabled, UnorderedElementsAre(11));

    std::vector<int> extIds{99};
    // Asks file by file what getSharedFiles() told in one go, and the answers have to agree.
    // Extension 1 is enabled for two products but is named once per file.
    for (const auto& [fileId, enabledIds] : std::map<int, std::vector<int>>{{10, {1}}, {11, {1, 2}}, {12, {1}}}) {
        EXPECT_EQ(database().doesFileMapExistForOtherExtensions(fileId, 1), shared.mapped.contains(fileId));
        EXPECT_EQ(database().getEnabledExtIdListbyFileId(fileId, extIds), kSuccess);
        EXPECT_EQ(extIds, enabledIds);
    }
}

TEST_F(FilePathsTest, WhatTheDatabaseCannotTellGetsACautiousAnswer) {
    execute("DROP TABLE Tb_ExtFileMap");
    std::vector<int> extIds{99};
    EXPECT_EQ(database().getEnabledExtIdListbyFileId(10, extIds), kErrDBException);
    // The list is cleared even when the query fails, so old ids cannot be taken for an answer.
    EXPECT_THAT(extIds, ElementsAre());
    database().shutdown();
    // Without a session a mapping is assumed, so a caller who removes unshared files would keep
    // this one. A path, by contrast, is reported as unknown.
    EXPECT_TRUE(database().doesFileMapExistForOtherExtensions(10, 1));
    EXPECT_FALSE(database().doesFileExistInFilePathTbl("/shared"));
}

TEST_F(FilePathsTest, APathIsKnownWhateverItsAsciiCase) {
    // The letters o, W and N match in either case, while Ä and ä remain different. SQLite's
    // built-in case folding also covers ASCII alone.
    EXPECT_TRUE(database().doesFileExistInFilePathTbl("/oWN/Ä"));
    EXPECT_FALSE(database().doesFileExistInFilePathTbl("/Own/ä"));
}

TEST_F(FilePathsTest, FilesEntriesAndPathsAreCounted) {
    execute("INSERT INTO Tb_ExtFileInfo(ExtID,FileSrc) VALUES (1,'a')");
    int files = -1;
    std::uint64_t entries = 99;
    std::uint64_t paths = 99;
    // Extension 1 has three paths, but one is a folder, which leaves two installed files. For
    // extension 4 the file count succeeds with 0, whereas the other two report not found and still
    // set their counters to 0.
    for (const auto& [extId, status, counts] :
         {std::tuple(1, kSuccess, std::tuple(2, 1u, 3u)), {4, kErrDBNotFound, {0, 0u, 0u}}}) {
        EXPECT_EQ(database().getInstalledFilesCount(extId, files), kSuccess);
        EXPECT_EQ(database().getFileInfoCountByExtId(entries, extId), status);
        EXPECT_EQ(database().getFilePathCountByExtId(paths, extId), status);
        EXPECT_EQ(std::tie(files, entries, paths), counts);
    }
}

TEST_F(FilePathsTest, AnExtensionsPathIsChangedAndRead) {
    std::string path;
    // Extension 3 is mapped to file 12 alone. Extension 1 shares that row, so the change reaches
    // it too.
    EXPECT_EQ(database().setFilePathByExtId(support::kAwkwardText, 3), kSuccess);
    EXPECT_EQ(database().getFilePathByExtId(3, path), kSuccess);
    EXPECT_EQ(path, support::kAwkwardText);

    EXPECT_EQ(database().setFilePathByExtId("/new", 4), kErrDBNotFound);
    EXPECT_EQ(database().getFilePathByExtId(4, path), kErrDBNotFound);
    // A miss clears the path left from the read before.
    EXPECT_EQ(path, "");
    EXPECT_THAT(rows("Tb_FilePath ORDER BY FileID", "FilePath"),
                ElementsAre("/Own/Ä", "/shared", support::kAwkwardText, "/foreign"));
}

// The helper's paths that begin with the bytes asked for, whatever characters they make, and only the account's own.
TEST_F(FilePathsTest, TheHelpersPathsAreFoundByTheBytesTheyBeginWith) {
    {
        // The record is a database file of its own in the system database's folder. The inner
        // scope closes this session before the lookup below.
        sql::Session record(context().m_systemDBFolderPath + '/' + helper_protocol::kPlacedRecordFile);
        record.execute(
            "CREATE TABLE Tb_HelperPlacedPath(UserUID INTEGER NOT NULL, ExtName TEXT NOT NULL, FilePath TEXT "
            "NOT NULL, Device INTEGER NOT NULL, Inode INTEGER NOT NULL, Born INTEGER NOT NULL)");
        // The first two paths are wanted. The third would slip in if the underscore acted as a
        // wildcard, as it does in LIKE. The fourth differs in its letters, the fifth in the
        // account and the sixth in the name.
        for (const auto& [uid, name, path] :
             {std::tuple{7, "Ext", "/Störe/Ext_1.tarn"}, std::tuple{7, "Ext", "/Störe/Ext_2.tarn"},
              std::tuple{7, "Ext", "/Störe/Ext.tarn"}, std::tuple{7, "Ext", "/store/Ext_3.tarn"},
              std::tuple{8, "Ext", "/Störe/Ext_4.tarn"}, std::tuple{7, "Other", "/Störe/Ext_5.tarn"}})
            record.execute("INSERT INTO Tb_HelperPlacedPath VALUES(?,?,?,0,0,0)", {uid, name, path});
    }
    // The prefix has 11 characters but 12 bytes in UTF-8, because ö takes two, so a comparison
    // that mixed the two lengths would fail.
    const auto found = database().getHelperPlacedPathsStartingWith(7, "Ext", "/Störe/Ext_");
    EXPECT_EQ(found.status, kSuccess);
    EXPECT_THAT(found.value, ElementsAre("/Störe/Ext_1.tarn", "/Störe/Ext_2.tarn"));
}

TEST_F(FilePathsTest, CreatedFoldersComeFromBothDatabasesButNotForRoot) {
    execute(DbType::System, "INSERT INTO Tb_FilePath(FileSrc,FilePath,IsFolder) VALUES ('','/system',1)");
    Rows folders{"old"};
    EXPECT_EQ(database().getAllCreatedFolders(folders), kSuccess);
    // The system database's folders come first, and the old content is replaced.
    EXPECT_THAT(folders, ElementsAre("/system", "/folder"));

    take(support::Road::Root);
    EXPECT_EQ(database().getAllCreatedFolders(folders), kSuccess);
    EXPECT_THAT(folders, ElementsAre("/system"));
    // Once the root flag is off the user database is needed again, but it has no session, so the
    // call fails.
    context().m_isRunningAsRoot = false;
    EXPECT_EQ(database().getAllCreatedFolders(folders), kErrDBNoSession);
}

TEST_P(FileRemovalTest, AMappingGoesAloneAndAPathWithAllItsMappings) {
    // Takes the mapping 1|11. The path itself and the mapping of extension 2 to it remain.
    EXPECT_EQ(database().removeInstalledFileFromFileMapTbl(1, 11), kSuccess);
    EXPECT_EQ(database().removeFilePaths({}), kSuccess);
    // An id given twice and one that does not exist do no harm. Path 12 takes the mappings of both
    // 1 and 3 with it.
    EXPECT_EQ(database().removeFilePaths({12, 99, 10, 12}), kSuccess);
    EXPECT_THAT(rows("Tb_ExtFileMap"), ElementsAre("2|11", "2|13"));
    EXPECT_EQ(database().removeFilePath(13), kSuccess);
    EXPECT_THAT(rows("Tb_ExtFileMap"), ElementsAre("2|11"));
    EXPECT_THAT(rows("Tb_FilePath", "FileID"), ElementsAre("11"));
}

// Of several paths, the one that is read back as the extension's, not a mapping left without its path row; the rest
// of the row stays as it was.
TEST_P(FileRemovalTest, AnExtensionsPathIsRenamedWhereverItsRowIsWritten) {
    // File 5 has the lowest id but no path row. A rename aimed at it would change nothing, so
    // reading and writing must both settle on file 10.
    execute("INSERT INTO Tb_ExtFileMap VALUES (1,5)");
    std::string path;
    ASSERT_EQ(database().getFilePathByExtId(1, path), kSuccess);
    EXPECT_EQ(path, "/Own/Ä");
    auto expected = rows("Tb_FilePath ORDER BY FileID");
    // File 10 comes first by FileID. Just the path inside its text is exchanged, so the comparison
    // covers the other columns and rows too.
    expected.front().replace(expected.front().find(path), path.size(), "/renamed");

    EXPECT_EQ(database().setFilePathByExtId("/renamed", 1), kSuccess);
    EXPECT_EQ(rows("Tb_FilePath ORDER BY FileID"), expected);
    EXPECT_EQ(database().getFilePathByExtId(1, path), kSuccess);
    EXPECT_EQ(path, "/renamed");
}

// The helper would take -1 for every file or extension.
TEST_P(FileRemovalTest, TheIdOfAFileNeverStoredIsNoWildcard) {
    const auto before = allRows();
    EXPECT_EQ(database().removeFilePath(-1), kSuccess);
    EXPECT_EQ(database().removeFilePaths({-1}), kSuccess);
    // Either id of a mapping can be the missing one, so both positions are tried.
    EXPECT_EQ(database().removeInstalledFileFromFileMapTbl(-1, 11), kSuccess);
    EXPECT_EQ(database().removeInstalledFileFromFileMapTbl(1, -1), kSuccess);
    EXPECT_EQ(allRows(), before);
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_P(FileRemovalTest, APathStaysWhenItsMappingsCannotGo) {
    // With the mappings blocked, a path deleted on its own would leave two of them without a file,
    // so both deletions have to succeed or fail together.
    execute("CREATE TRIGGER refuse BEFORE DELETE ON Tb_ExtFileMap BEGIN SELECT RAISE(ABORT,'no'); END");
    const auto before = allRows();
    EXPECT_EQ(database().removeFilePath(11), refusal());
    EXPECT_EQ(allRows(), before);
}

// With a pass over the map for each file this would take minutes. Processor time does not grow with the machine's load.
TEST_P(FileRemovalTest, TenThousandFilesAreReadAndRemovedWithoutASearchForEach) {
    constexpr int kGenerousSeconds = 20;
    // Makes 100,000 paths with the ids 100 to 100099. Extension 4 maps 100 to 10099, which is
    // 10,000 files, and extension 2 maps 10000 and up, which is 90,100. They share 10000 to 10099,
    // the 100 files expected as enabled below.
    execute("WITH RECURSIVE ids(id) AS (SELECT 100 UNION ALL SELECT id+1 FROM ids WHERE id<100099) "
            "INSERT INTO Tb_FilePath(FileID,FileSrc,FilePath) SELECT id,'',id FROM ids; "
            "INSERT INTO Tb_ExtFileMap SELECT 4,FileID FROM Tb_FilePath WHERE FileID BETWEEN 100 AND 10099; "
            "INSERT INTO Tb_ExtFileMap SELECT 2,FileID FROM Tb_FilePath WHERE FileID>=10000");
    const auto start = std::clock();

    SharedFiles shared;
    ASSERT_EQ(database().getSharedFiles(4, shared), kSuccess);
    EXPECT_EQ(shared.enabled.size(), 100u);
    std::vector<int> fileIds(10'000);
    std::iota(fileIds.begin(), fileIds.end(), 100);

    // One transaction spans both removals. Without the commit below, the end of its scope would
    // undo them.
    ScopedTransaction transaction;
    EXPECT_EQ(database().removeInstalledFilesFromFileMapTbl(4, fileIds), kSuccess);
    // Removing a path would take the mappings of extension 2 as well, so the 100 shared files have
    // to leave the list first. 9,900 remain.
    std::erase_if(fileIds, [&](int fileId) { return shared.mapped.contains(fileId); });
    EXPECT_EQ(database().removeFilePaths(fileIds), kSuccess);
    ASSERT_EQ(transaction.commit(), kSuccess);

    EXPECT_LT(std::clock() - start, kGenerousSeconds * CLOCKS_PER_SEC);
    // 100,000 paths less 9,900 make 90,100, and the lowest id left is that of the first shared
    // file.
    EXPECT_THAT(rows("Tb_FilePath WHERE FileID>=100 ORDER BY 1", "MIN(FileID), COUNT(*)"), ElementsAre("10000|90100"));
    // A highest ExtID of 2 shows that no mapping of extension 4 is left, while the 90,100 of
    // extension 2 are complete.
    EXPECT_THAT(rows("Tb_ExtFileMap WHERE FileID>=100 ORDER BY 1", "MAX(ExtID), COUNT(*)"), ElementsAre("2|90100"));
}

}  // namespace
}  // namespace CORVANE_KIVO
