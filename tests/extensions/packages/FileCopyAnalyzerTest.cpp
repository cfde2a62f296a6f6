/*
 * Checks how the entries of an unpacked package become a list of destination records, or a refusal
 * with a given status. Each test sets up a small tree of package files, products and home folders,
 * hands entries to analyze, and then reads the records, the destination type or the returned data.
 * analyzerFor builds a new analyzer from the fixture's current members, so products, tokens,
 * package name, other home and installed records have to be set before the call. The analyzer
 * stays in the fixture afterwards, which lets a test ask it about an update as well.
 */
#include "extensions/packages/FileCopyAnalyzer.h"
#include "foundation/ReturnData.h"
#include "platform/Folders.h"
#include "support/ProductTest.h"
#include "support/Zip.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using DestType = KivoExtensionDestType;
using Files = std::vector<CExtContentFile>;

// Leaves language, versions, platform and flags at their defaults, so a test that is about one of
// them sets it on the returned entry.
CExtContentFile file(const std::string& source, const std::string& destination,
                     KivoContentFileType type = KivoContentFileType::Ordinary) {
    CExtContentFile entry;
    entry.m_source = source;
    entry.m_destination = destination;
    entry.m_fileType = type;
    return entry;
}

CExtContentFile plugIn(const std::string& source, const std::string& destination) {
    return file(source, destination, KivoContentFileType::Plugin);
}

// The destination stays empty because a panel's place comes from the bundle id in its archive's
// manifest: "my.panel" ends up in extensions/my.panel.
CExtContentFile panel(const std::string& source) {
    return file(source, "", KivoContentFileType::Fxrs);
}

class FileCopyAnalyzerTest : public ProductTest {
protected:
    // Runs after the members declared below are initialised, so folder and info are ready here.
    // Documents exists from the start, which is why the tests expect no record for it, unlike for
    // folders that have to be made.
    FileCopyAnalyzerTest() {
        info.m_name = "Tool";
        writeFile(folder + "/a.txt");
        writeFile(folder + "/Set/b.txt");
        makeFolder(folder + "/Set/Empty");
        makeFolder(ann.home + "/Documents");
    }

    // Replaces the file lists with a single one and destroys the analyzer of the call before. A
    // reference from an earlier call dangles after the next one, and so do unpacked panel paths in
    // old records, since their temporary files go with their analyzer.
    CFileCopyAnalyzer& analyzerFor(const Files& files) {
        info.m_contentFileLists.assign(1, {});
        info.m_contentFileLists[0].m_files = files;
        return analyzer.emplace(info, catalogue().m_pVirtualProduct, products, folder, !otherHome.empty(), otherHome,
                                installed);
    }

    // Empties the records but leaves destType as it was, so a test reads destType right after the
    // call it belongs to.
    KivoStatus analyze(const Files& files, CopyFlags flags = {}) {
        records.clear();
        return analyzerFor(files).analyzeFileDestination(flags, destType, records);
    }

    // The destinations below a folder, with a "/" after those of folders.
    std::vector<std::string> below(const std::string& base) const {
        // Keeps the order of the records, so ElementsAre on the result also checks that folders
        // come before their files. The base itself is left out, as a destination has to go on with
        // "/" after it.
        std::vector<std::string> paths;
        for (const auto& record : records) {
            if (record.m_destination.starts_with(base + '/'))
                paths.push_back(record.m_destination.substr(base.size() + 1) + (record.m_isFolder ? "/" : ""));
        }
        return paths;
    }

    // The id goes into the XML attribute unescaped, so it must hold no quote or markup. A test can
    // pass ".." to get a manifest that is well formed but names an unusable folder.
    void addPanel(const std::string& name, const std::string& bundleId) const {
        writeZip(
            folder + '/' + name,
            {{"FXRS/manifest.xml",
              "<ExtensionManifest Version='2.0' ExtensionBundleVersion='1' ExtensionBundleId='" + bundleId + "'/>"}});
    }

    const std::string folder = at("/Users/Shared/unpacked");
    CExtPavoInfo info;
    Products products{painter};
    // Empty means an install for the current user: analyzerFor derives the flag for another user
    // from this string.
    std::string otherHome;
    // Stands for the records of the version already installed; a test fills it from records, and
    // it is empty for a first install.
    std::vector<CDestFileInfo> installed;
    // Optional, so that it can be rebuilt for each call and destroyed early to see what it cleans
    // up.
    std::optional<CFileCopyAnalyzer> analyzer;
    std::vector<CDestFileInfo> records;
    DestType destType{};
};

TEST_F(FileCopyAnalyzerTest, RecordsMissingAndLibraryMadeFoldersOnceAndBeforeTheirFiles) {
    // Made exists on disk, but the table lists it as a folder the library created. It must
    // therefore be recorded again, whereas Documents, which is in no row, is not.
    execute("INSERT INTO Tb_FilePath VALUES(1,'',?,0,1,0,0,0,0,0)", {makeFolder(ann.home + "/Documents/Made")});
    // Backslash, doubled slash and "." have to come out as plain Documents/Made/New; otherwise
    // this entry and the third one would seem to go to different folders.
    auto marked = file("a.txt", "$userhomefolder/Documents\\Made//./New");
    marked.m_shared = marked.m_addToTrustFile = true;
    // The same entry twice and a second file for the same folder give four records: two folders
    // and two files, none repeated.
    ASSERT_EQ(analyze({marked, marked, file("Set/b.txt", "$userhomefolder/Documents/Made/New")}), kSuccess);
    ASSERT_THAT(below(ann.home + "/Documents"), ElementsAre("Made/", "Made/New/", "Made/New/a.txt", "Made/New/b.txt"));
    // Passes with an empty m_unpackedPath although the next check finds it filled, so the
    // comparison leaves that field out and it needs its own check.
    EXPECT_EQ(records[2], (CDestFileInfo{.m_source = "a.txt",
                                         .m_unpackedPath = {},
                                         .m_destination = ann.home + "/Documents/Made/New/a.txt",
                                         .m_isShared = true,
                                         .m_addToTrustFile = true}));
    EXPECT_EQ(records[2].m_unpackedPath, folder + "/a.txt");
    EXPECT_EQ(destType, DestType::User);
}

// A source without a trailing slash goes in under its own name, and one with it gives only its
// contents: "Set" leads to Set/b.txt, "Set/" to In/b.txt. A plug-in yields a single folder record
// and nothing for what is inside it.
TEST_F(FileCopyAnalyzerTest, ExpandsAFolderButTakesAPlugInAsAWhole) {
    // The link has to show up as an item of its own, without a slash, and not as the folder it
    // points to.
    makeLink(folder + "/Set/link", "Empty");
    ASSERT_EQ(analyze({file("Set", "$painter"), file("Set/", "$painter/In"), plugIn("Set", "$painter/Whole")}),
              kSuccess);
    EXPECT_THAT(below(at("/Applications/Painter 25")),
                UnorderedElementsAre("Set/", "Set/b.txt", "Set/Empty/", "Set/link", "In/", "In/b.txt", "In/Empty/",
                                     "In/link", "Whole/", "Whole/Set/"));
    EXPECT_THAT(records, Contains(testing::Field(&CDestFileInfo::m_source, "Set/b.txt")));
    // The plug-in's source was given as "Set", but its record ends in a slash because it is a
    // folder.
    EXPECT_EQ(records.back().m_source, "Set/");
    EXPECT_EQ(destType, DestType::Machine);
}

TEST_F(FileCopyAnalyzerTest, FindsSourcesAndFoldersWhateverTheirCase) {
    // A folder that exists takes its spelling from the disk, so "documents" becomes Documents. A
    // new folder takes the first spelling seen, so the later "new" joins New and makes no second
    // folder. The file keeps the name from its entry, B.TXT.
    ASSERT_EQ(
        analyze({file("set/B.TXT", "$userhomefolder/documents/New"), file("a.txt", "$userhomefolder/DOCUMENTS/new")}),
        kSuccess);
    ASSERT_THAT(below(ann.home), ElementsAre("Documents/New/", "Documents/New/B.TXT", "Documents/New/a.txt"));
    // The path to copy from uses the spelling on disk, so it can be opened on a volume that tells
    // case apart.
    EXPECT_EQ(records[1].m_unpackedPath, folder + "/Set/b.txt");

    // Below a missing folder the first spelling of each name holds however deep.
    ASSERT_EQ(analyze({file("set/B.TXT", "$userhomefolder/documents/New/Deep"),
                       file("a.txt", "$userhomefolder/DOCUMENTS/new/DEEP")}),
              kSuccess);
    EXPECT_THAT(below(ann.home), ElementsAre("Documents/New/", "Documents/New/Deep/", "Documents/New/Deep/B.TXT",
                                             "Documents/New/Deep/a.txt"));
}

TEST_F(FileCopyAnalyzerTest, ResolvesTokensForEachProductAndLocale) {
    products = {pelloro};
    // One token may lead to another: "$base" becomes "$PELLORO/configuration", which is then
    // resolved in turn, whatever its case.
    info.m_fileTokens = {{"base", "$PELLORO/configuration"}, {"sub", "Menus"}};
    // A language limits the entry to that locale's folder, so b.txt appears once where a.txt
    // appears for both locales.
    auto german = file("Set/b.txt", "$base");
    german.m_lang = "de_DE";
    // In "x$sub" the dollar sign is not at the start of a path part, so it stays as text in the
    // folder's name.
    ASSERT_EQ(analyze({file("a.txt", "$base/$sub/x$sub"), german, file("a.txt", "$pelloro")}), kSuccess);
    std::erase_if(records, [](const CDestFileInfo& record) { return record.m_isFolder; });
    EXPECT_THAT(below(userCorvane + "/Pelloro 21"),
                ElementsAre("de_DE/Configuration/Menus/x$sub/a.txt", "en_US/Configuration/Menus/x$sub/a.txt",
                            "de_DE/Configuration/b.txt"));
    // "$pelloro" alone is the application's folder, while its configuration lies below the user's.
    // One package thus writes to both kinds of place, which makes the type Mixed.
    EXPECT_THAT(below(at("/Applications/Pelloro 21")), ElementsAre("a.txt"));
    EXPECT_EQ(destType, DestType::Mixed);

    // The second "$sub" is a whole path part and is still unresolved after the first one was
    // replaced, so it is refused and handed back by name.
    EXPECT_EQ(analyze({file("a.txt", "$base/$sub/$sub")}), kErrUnknownDestinationToken);
    EXPECT_EQ(returnData(kReturnToken), "$sub");

    products = {painter};
    // A product without locales must still get its files; the single record is a.txt, as the
    // install folder is already there.
    painter->m_locales.clear();
    ASSERT_EQ(analyze({file("a.txt", "$painter")}), kSuccess);
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(FileCopyAnalyzerTest, ChoosesTheProductsOfAFile) {
    const auto wide = addProduct({20, "Pelloro64", "PLRO", "10.2.0"});
    products = {wide, painter};
    // The answer has two kinds of "none": nullopt means that the file is not copied, an empty list
    // that it is copied for no particular product.
    const auto chosen = [&](const auto& change) {
        auto entry = file("a.txt", "$fonts");
        change(entry);
        return analyzerFor({}).fileShouldBeCopied(entry);
    };
    EXPECT_EQ(chosen([](auto&) {}), products);
    EXPECT_EQ(chosen([](auto& entry) { entry.m_products = {"pelloro"}; }), Products{wide});
    EXPECT_EQ(chosen([](auto& entry) { entry.m_products = {"Pelloro32"}; }), std::nullopt);
    // The bound "10" admits 10.2.0, so it covers the whole of version 10 and is not read as
    // 10.0.0. The minimum 10.3 then shuts out the same product.
    EXPECT_EQ(chosen([](auto& entry) { entry.m_maxVersion = "10"; }), Products{wide});
    EXPECT_EQ(chosen([](auto& entry) { entry.m_minVersion = "10.3"; }), Products{painter});
    EXPECT_EQ(chosen([](auto& entry) { entry.m_lang = "de_DE"; }), std::nullopt);
    EXPECT_EQ(chosen([](auto& entry) { entry.m_platform = KivoPlatform::Windows; }), std::nullopt);

    // With no product at all, a product name in the entry does not hold the file back, but a
    // language does.
    products.clear();
    EXPECT_EQ(chosen([](auto& entry) { entry.m_products = {"Painter"}; }), Products{});
    EXPECT_EQ(chosen([](auto& entry) { entry.m_lang = "en_US"; }), std::nullopt);
}

TEST_F(FileCopyAnalyzerTest, PutsStoreFilesIntoTheStoreOfTheDestinationType) {
    // The token is matched without regard to case, and the backslash after it separates folders.
    const auto stored = file("a.txt", "$ExtensionSpecificZentuStore\\Sub");
    ASSERT_EQ(analyze({stored}), kSuccess);
    EXPECT_THAT(below(context().m_systemZentuStorePath), Contains("Painter/Tool.pavo.dir/Sub/a.txt"));
    EXPECT_TRUE(records.back().m_isZentuSpecific);

    // The file for the home turns the install into one for the user, and the store entry follows
    // it into the user's store although it comes first in the list. With two products the folder
    // is Shared and no longer Painter.
    products = {painter, pelloro};
    ASSERT_EQ(analyze({stored, file("a.txt", "$userhomefolder")}), kSuccess);
    EXPECT_THAT(below(context().m_userZentuStorePath + "/Shared"),
                ElementsAre("Tool.pavo.dir/", "Tool.pavo.dir/Sub/", "Tool.pavo.dir/Sub/a.txt"));

    products.clear();
    ASSERT_EQ(analyze({file("Set", "$extensionspecificzentustore")}), kSuccess);
    EXPECT_THAT(below(context().m_systemZentuStorePath), Contains("Virtual Product/Tool.pavo.dir/Set/b.txt"));
}

TEST_F(FileCopyAnalyzerTest, RecordsANestedPanelForEachSuiteOfTheTargetUser) {
    products = {painter, pelloro, vantor};
    otherHome = bob.home;
    addPanel("p.tarn", "my.panel");
    // The panel is listed twice to show that it is recorded once for each suite folder, not once
    // for each entry.
    ASSERT_EQ(analyze({panel("p.tarn"), panel("p.tarn"), file("a.txt", "$userhomefolder")}), kSuccess);
    EXPECT_THAT(below(bob.home), Contains("a.txt"));
    std::erase_if(records, [](const CDestFileInfo& record) { return record.m_fileType != KivoContentFileType::Fxrs; });
    ASSERT_THAT(below(bob.home + "/Library/Application Support/Corvane"),
                ElementsAre("FennServiceManager4/extensions/my.panel/", "FENN/extensions/my.panel/"));
    EXPECT_EQ(modeOf(records[0].m_unpackedPath + "/FXRS/manifest.xml"), 0755u);
    // Three items are one unpacked folder, its FXRS and the manifest: the archive is unpacked
    // once, for both entries and both suites.
    EXPECT_EQ(treeOf(platform::temporaryFolder()).size(), 3u);

    // Without the entry that goes to the home, the same panel is refused.
    EXPECT_EQ(analyze({panel("p.tarn")}), kErrCannotInstallForAll);
    // The unpacked panel belongs to the analyzer, so the copy has to be finished before the
    // analyzer goes.
    analyzer.reset();
    EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());
}

TEST_F(FileCopyAnalyzerTest, RecordsLessOfFilesThatAreInPlace) {
    auto resource = file("Set/b.txt", "$userhomefolder/Documents");
    resource.m_isResourceFile = true;
    // The three entries differ in what may be left out: the resource file is recorded under each
    // set of flags here, the single file needs an update, and the contents of "Set/" are missing
    // while the package counts as preinstalled.
    const auto recorded = [&](CopyFlags flags) {
        EXPECT_EQ(analyze({resource, file("a.txt", "$userhomefolder"), file("Set/", "$userhomefolder")}, flags),
                  kSuccess);
        return below(ann.home);
    };
    EXPECT_THAT(recorded({.isPreInstalled = true}), ElementsAre("Documents/b.txt"));
    EXPECT_THAT(recorded({.isUpdate = true, .isPreInstalled = true}), ElementsAre("Documents/b.txt", "a.txt"));
    EXPECT_THAT(recorded({.isUpdate = true, .staysDisabled = true}),
                UnorderedElementsAre("Documents/b.txt", "a.txt", "b.txt", "Empty/"));
}

TEST_F(FileCopyAnalyzerTest, RefusesHostilePackagesAndChangesNothing) {
    writeFile(at("/Users/Shared/secret"));
    // A file where the cases below need a folder: once as a parent in "Documents/letter/x", once
    // because Hollow brings a folder of that name.
    writeFile(ann.home + "/Documents/letter");
    makeLink(ann.home + "/Linked", "Documents");
    // A folder with something of the user's in it, which neither a plug-in nor a file of the same
    // name may replace.
    writeFile(ann.home + "/Mine/kept");
    writeFile(folder + "/Files/Mine");
    writeFile(folder + "/Tokens/Documents");
    // Trimming would turn these names into others: "Documents " into Documents, " " into nothing
    // and ".. " into the parent folder. They are therefore refused and not cleaned up.
    writeFile(folder + "/Padded/Documents ");
    writeFile(folder + "/Blank/ ");
    writeFile(folder + "/Dots/.. /x");
    makeFolder(folder + "/Hollow/letter");
    makeFolder(folder + "/Named/Documents");
    makeFolder(folder + "/Named/Mine");
    makeFolder(folder + "/Named/Corvane");
    // Installed into the home, the link would be er/up and lead from er two levels up, to the
    // folder above the home. A file sent to "er/up/x" would then land outside it, so the entry is
    // tried both before and after the one that brings the link.
    makeLink(folder + "/Deep/er/up", "../..");
    addPanel("up.tarn", "..");
    writeZip(folder + "/bare.tarn", {{"x"}});
    // Tokens are checked by what they expand to: one climbs out of the home, one starts with no
    // token, one holds a line break.
    info.m_fileTokens = {{"up", "$userhomefolder/.."}, {"absolute", "/etc"}, {"broken", "$userhomefolder/a\nb"}};

    const std::string home = "$userhomefolder";
    const auto throughLink = file("a.txt", home + "/er/up/x");
    const struct {
        Files files;
        KivoStatus status;
        // The package name becomes part of the store's path, so "../../x" or a tab in it has to be
        // refused like a bad destination.
        std::string name = "Tool";
    } cases[] = {
        {{file("../secret", home)}, kErrInvalidPath},
        {{file("Set/.. /../secret", home)}, kErrInvalidPath},
        {{panel("../secret")}, kErrInvalidPath},
        {{file(at("/Users/Shared/secret"), home)}, kErrPathNotFound},
        {{file(std::string(100'000, '/') + "a.txt", home)}, kErrInvalidPath},
        {{file("a.txt/", home)}, kErrSourceNotAFolder},
        {{plugIn("Deep/er/up/", home + "/New")}, kErrSourceNotAFolder},
        {{plugIn("Set/.", home)}, kErrInvalidPath},
        {{plugIn("Set/ ", home)}, kErrInvalidPath},
        {{file("Blank/", home)}, kErrInvalidPath},
        {{file("Dots/", home)}, kErrInvalidPath},
        {{file("a.txt", "/etc")}, kErrDestinationWithoutToken},
        {{file("a.txt", "$absolute")}, kErrDestinationWithoutToken},
        {{file("a.txt", home + "\\..")}, kErrInvalidDestination},
        {{file("a.txt", "$up")}, kErrInvalidDestination},
        {{file("a.txt", "$broken")}, kErrInvalidDestination},
        {{file("Set/Empty/", home + "/ ")}, kErrInvalidDestination},
        {{file("a.txt", "$extensionspecificzentustore")}, kErrInvalidDestination, "../../x"},
        {{file("a.txt", home + "/$extensionspecificzentustore")}, kErrInvalidDestination, "a\tb"},
        {{plugIn("Set/", home)}, kErrInvalidDestination},
        {{plugIn("./", home + "/mine/.")}, kErrFolderInPlaceOfFile},
        {{plugIn("Set/", home + "/Linked")}, kErrFolderInPlaceOfFile},
        {{plugIn("Named/Mine", home)}, kErrFolderInPlaceOfFile},
        {{file("Files/Mine", home)}, kErrFolderInPlaceOfFile},
        {{file("Files/", home)}, kErrFolderInPlaceOfFile},
        {{plugIn("Named/Documents", home)}, kErrInvalidDestination},
        {{plugIn("./", home + "/documents/.")}, kErrInvalidDestination},
        {{file("Tokens/Documents", home)}, kErrInvalidDestination},
        {{plugIn("Named/Corvane", "$UserLibraryFolder/Application Support")}, kErrInvalidDestination},
        {{file("Padded/", home)}, kErrInvalidPath},
        {{file("a.txt", home + "/Documents/letter/x")}, kErrCreateFolderFailed},
        {{file("Hollow/", home + "/Documents")}, kErrCreateFolderFailed},
        {{throughLink, file("Deep/", home), throughLink}, kErrCreateFolderFailed},
        {{throughLink, plugIn("Deep/er", home)}, kErrCreateFolderFailed},
        {{panel("up.tarn")}, kErrInvalidBundleId},
        {{panel("bare.tarn")}, kErrNestedManifestMissing},
        {{panel("a.txt")}, kErrArchiveSizesUntrue},
    };
    // Asked for ahead of the listing, so that a folder this call may create counts as being there
    // before.
    platform::temporaryFolder();
    const auto before = treeOf(platform::root());
    for (const auto& supported : {Products{painter}, Products{}}) {
        products = supported;
        for (const auto& [files, status, name] : cases) {
            // Cut to 40 characters because one source is a run of 100,000 slashes.
            SCOPED_TRACE(files.back().m_source.substr(0, 40) + " to " + files.back().m_destination);
            info.m_name = name;
            EXPECT_EQ(analyze(files), status);
            // Uses the analyzer that analyze has just built. With nothing installed, an update
            // must refuse the same entries for the same reason.
            EXPECT_EQ(analyzer->analyzeBeforeUpdate(destType), status);
        }
    }
    EXPECT_EQ(treeOf(platform::root()), before);
}

TEST_F(FileCopyAnalyzerTest, TellsTheInstalledVersionsItemsFromTheUsers) {
    const std::string home = "$userhomefolder";
    makeLink(folder + "/link", "Set");
    ASSERT_EQ(analyze({plugIn("Set/", home + "/Own"), file("a.txt", home + "/Parent"), file("link", home),
                       file("Set/b.txt", home + "/b.txt")}),
              kSuccess);
    // From here on the analyzer takes these records for the version in place, and the items
    // written below for what is on disk.
    installed = records;
    writeFile(ann.home + "/Own/b.txt");
    writeFile(ann.home + "/Parent/a.txt");
    // The installed file's place now holds a folder, and further down the installed link's place
    // holds another link.
    writeFile(ann.home + "/b.txt/b.txt");
    makeLink(ann.home + "/link", "Documents");
    // This link is in no record, so it is the user's and a destination may pass through it. The
    // same way through "link", which is recorded, is refused until an update has removed it.
    makeLink(ann.home + "/users", "Documents");

    EXPECT_EQ(analyze({plugIn("Set/", home + "/Own"), file("a.txt", home + "/users")}), kSuccess);

    // What an update removes first is in its way no longer, and hides no later fault.
    for (const auto& blocked :
         {plugIn("Set/", home + "/Parent"), file("a.txt", home + "/Parent/a.txt"), file("a.txt", home + "/Own/b.txt"),
          file("a.txt", home + "/link"), file("Set/b.txt", home)}) {
        SCOPED_TRACE(blocked.m_destination);
        // Each case fails with a status of its own; what matters here is that a plain install is
        // refused and an update is not.
        EXPECT_LT(analyze({blocked}), 0);
        EXPECT_EQ(analyzer->analyzeBeforeUpdate(destType), kSuccess);
        EXPECT_EQ(analyzerFor({blocked, file("missing", home)}).analyzeBeforeUpdate(destType), kErrPathNotFound);
    }

    // Now both folders hold a file that is in no record. Removing the installed items would leave
    // the folders standing, so even an update is refused.
    writeFile(ann.home + "/Parent/letter");
    writeFile(ann.home + "/b.txt/letter");
    EXPECT_EQ(analyzerFor({file("Set/b.txt", home)}).analyzeBeforeUpdate(destType), kErrFolderInPlaceOfFile);
    EXPECT_EQ(analyzerFor({plugIn("Set/", home + "/Parent")}).analyzeBeforeUpdate(destType), kErrFolderInPlaceOfFile);
    // Names the folder that is in the way, not the package's own source, and ends in a slash
    // because it is a folder.
    EXPECT_EQ(returnData(kReturnSourcePath), ann.home + "/Parent/");
}

TEST_F(FileCopyAnalyzerTest, APlugInReplacesItsNamesakeAmongAHostsFilesOrWhereItIsItsOwn) {
    // Among a host's plug-ins a folder of the same name is replaced even with a file in it that no
    // record lists.
    writeFile(painter->m_installFolder + "/Plug-ins/Set/by hand");
    EXPECT_EQ(analyze({plugIn("Set", "$painter/Plug-ins")}), kSuccess);

    ASSERT_EQ(analyze({plugIn("Set", "$userhomefolder")}), kSuccess);
    // In the home the same replacement is allowed because the records name the folder; without
    // them a namesake there is refused.
    installed = records;
    writeFile(ann.home + "/Set/b.txt");
    EXPECT_EQ(analyze({plugIn("Set", "$userhomefolder")}), kSuccess);
}

TEST_F(FileCopyAnalyzerTest, TakesTenThousandFilesInItsStride) {
    constexpr int kCount = 10'000;
    Files files{file("Many", "$userhomefolder")};
    for (int i = 0; i < kCount; ++i) {
        // Sources are spelled unlike the files on disk, and each has a destination folder of its
        // own, so neither kind of lookup gets by with an exact match or a single remembered
        // folder.
        const auto name = std::to_string(i);
        writeFile(folder + "/Many/f" + name);
        files.push_back(file("many/F" + name, "$userhomefolder/Each/" + name));
    }
    ASSERT_EQ(analyze(files), kSuccess);
    // "Many" gives its folder and 10,000 files, the shared "Each" one folder, and each entry its
    // own folder and file: 10,001 + 1 + 20,000 = 30,002.
    EXPECT_EQ(records.size(), 3u * kCount + 2);
}

}  // namespace
