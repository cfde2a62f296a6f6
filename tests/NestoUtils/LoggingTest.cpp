/*
 * Follows a log line from Logger, which adds its fields and a level, through LoggingCore, which
 * passes it to the targets registered under the logger's name, to LogTargetDefault, which filters,
 * expands and writes it. Most tests open the fixture's target, log, and read the file back, either
 * whole with contentOf or as level and text with lines(). The remaining ones cover the hiding of
 * credentials and the helpers that treat paths as text.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "LogTest.h"
#include "NestoUtils/logging/Credentials.h"
#include "NestoUtils/logging/LogUtils.h"
#include "platform/System.h"

namespace nesto {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TEST_F(LogTest, ALineHasElevenSegments) {
    ::setenv("TZ", "UTC-2", 1);
    ::tzset();
    ASSERT_TRUE(open());
    // The time is in milliseconds: 1'000'000'000 seconds are 01:46:40 UTC, shown as 03:46:40
    // because "UTC-2" lies two hours east, and the rest is padded to 007. A null field becomes an
    // empty segment, and the text is written as it stands, without expanding %s.
    core.log("test", {Log_Level::Error, {"s", nullptr, "sub", "part"}, "one", "two", 1'000'000'000'007}, "100% %s");
    // A level without a name of its own is written as ALL.
    core.log("test", {.level = Log_Level{55}, .timestampMs = 1'000'000'001'000}, "bare");

    const auto ids = std::to_string(platform::threadId()) + " | " + std::to_string(::geteuid());
    EXPECT_EQ(contentOf(path), "09/09/01 03:46:40:007 | [ERROR] | s |  | sub | part | one | two | " + ids +
                                   " | 100% %s\n09/09/01 03:46:41:000 | [ALL] |  |  |  |  |  |  | " + ids +
                                   " | bare\n");
    EXPECT_EQ(modeOf(path), 0666u);
}

TEST_F(LogTest, EachProducerHasItsLevelAndFields) {
    ASSERT_TRUE(open());
    logger.trace("%d", 1);
    logger.debug("%d", 2);
    logger.info("%d", 3);
    logger.warn(nullptr, "%d", 4);
    logger.error("e", "%d", 5);
    logger.fatal("f", "%d", 6);
    // Even None is written by a target opened at Trace.
    logger.log(Log_Level::None, "a", "b", "%d", 7);
    // The first argument of these methods replaces the logger's last field for one line, so
    // "other" stands where "part" would.
    logger.logTrace("other", "%d", 8);
    logger.logDebug("other", "%d", 9);
    logger.logInfo("other", "%d", 10);
    logger.logWarn("other", "w", "%d", 11);
    logger.logError("other", "e", "%d", 12);
    logger.logFatal("other", "f", "%d", 13);

    // Each of these lacks something required: a first argument, a second one, a text, a target
    // name, or a registered target of that name. Note that warn() above accepts a null where
    // logWarn() does not.
    logger.logInfo(nullptr, "dropped");
    logger.logWarn("other", nullptr, "dropped");
    core.log("test", {}, nullptr);
    core.log(nullptr, {}, "dropped");
    Logger("unknown").info("dropped");

    EXPECT_THAT(lines(),
                ElementsAre("[TRACE] 1", "[DEBUG] 2", "[INFO] 3", "[WARN] 4", "[ERROR] 5", "[FATAL] 6", "[NONE] 7",
                            "[TRACE] 8", "[DEBUG] 9", "[INFO] 10", "[WARN] 11", "[ERROR] 12", "[FATAL] 13"));
    EXPECT_THAT(contentOf(path), HasSubstr("[NONE] | session | domain | sub | part | a | b | "));
    EXPECT_THAT(contentOf(path), HasSubstr("[WARN] | session | domain | sub | other | w |  | "));
}

TEST_F(LogTest, EveryTargetFiltersAndExpandsForItself) {
    LogTargetDefault second("test");
    ASSERT_TRUE(open(Log_Level::Warn) && second.setLogFile("second.log", folder.c_str()));
    // A target that was never registered cannot be unregistered.
    EXPECT_FALSE(core.unregisterTarget(&second));
    ASSERT_TRUE(core.registerTarget(&second));

    // Both targets are named "test" and get every line; the fixture's one, opened at Warn, drops
    // this one on its own.
    logger.info("only there");
    logger.warn("", "%s %d", "both", 2);
    // The target is a local variable, so it has to leave the core before the test returns.
    EXPECT_TRUE(core.unregisterTarget(&second));

    EXPECT_THAT(lines(), ElementsAre("[WARN] both 2"));
    EXPECT_THAT(logLinesOf(folder + "/second.log"), ElementsAre("[INFO] only there", "[WARN] both 2"));
}

TEST_F(LogTest, RegisteringTwiceCountsOnce) {
    ASSERT_TRUE(open() && open());
    EXPECT_EQ(target.getRefCount(), 1);
    logger.info("once");
    EXPECT_TRUE(core.unregisterTarget(&target));
    // Leaving a second time still succeeds, and a line written straight to the closed target is
    // lost without harm.
    EXPECT_TRUE(core.unregisterTarget(&target));
    target.writeLog({}, "closed", nullptr, true);
    // Opening again appends, so the line from before is still there.
    ASSERT_TRUE(open());
    logger.info("again");
    EXPECT_THAT(lines(), ElementsAre("[INFO] once", "[INFO] again"));
}

TEST_F(LogTest, AnOpenTargetMovesToAnotherFileOrName) {
    // The target follows its file to the new name, and no new registration is needed, here or for
    // the move below.
    ASSERT_TRUE(open() && target.renameLogFile());
    logger.info("renamed");
    EXPECT_THAT(logLinesOf(target.getRenamedFilePath()), ElementsAre("[INFO] renamed"));

    ASSERT_TRUE(target.setLogFile("next.log", folder.c_str()));
    logger.info("moved");
    EXPECT_THAT(logLinesOf(folder + "/next.log"), ElementsAre("[INFO] moved"));
}

TEST_F(LogTest, ANameWithAFolderDisablesTheTarget) {
    makeFolder(folder + "/sub");
    // The folder exists, so it is the separator in the name that is refused. The target then has
    // no file, which is why it cannot be registered.
    EXPECT_FALSE(target.setLogFile("sub/DAVU.log", folder.c_str()));
    EXPECT_FALSE(core.registerTarget(&target));
    EXPECT_THAT(treeOf(folder), ElementsAre("sub/"));
}

TEST_F(LogTest, TheDefaultPlacesBelongToTheConsoleUser) {
    describe("console-user", "bob");
    const auto logs = bob.home + "/Library/Logs";
    // No file was set, so the default one is used. The folders made on the way belong to the
    // console user, not to the user who runs the test.
    ASSERT_TRUE(core.registerTarget(&target));
    EXPECT_TRUE(exists(logs + "/NESTO.log"));
    EXPECT_EQ(ownerOf(logs), bob.uid);

    makeLink(logs + "/Ostrel", folder);
    // Null and empty arguments both stand for the defaults. A link in the default place is
    // refused, and nothing appears in the folder it leads to.
    EXPECT_FALSE(target.setLogFile(nullptr, nullptr));
    EXPECT_THAT(treeOf(folder), IsEmpty());

    std::filesystem::remove(logs + "/Ostrel");
    ASSERT_TRUE(target.setLogFile("", ""));
    EXPECT_TRUE(exists(logs + "/Ostrel/Dovrin/NESTO.log"));
    for (const auto& made : {logs + "/Ostrel", logs + "/Ostrel/Dovrin"}) {
        EXPECT_EQ(ownerOf(made), bob.uid);
        EXPECT_EQ(modeOf(made), 0777u);
    }
}

TEST_F(LogTest, MarkerFilesOverruleTheLevel) {
    using enum Log_Level;
    // A marker named after the log goes before an asu one, and trace before debug. A marker can
    // only add detail, so debug leaves a requested Trace alone. A folder named like a marker does
    // not count, nor does a marker of another name.
    const struct {
        std::vector<std::string> markers;
        Log_Level requested, expected;
    } cases[] = {{{}, Warn, Warn},
                 {{"DAVU.trace", "DAVU.debug"}, Warn, Trace},
                 {{"DAVU.debug"}, Warn, Debug},
                 {{"DAVU.debug"}, Trace, Trace},
                 {{"DAVU.debug", "asu.trace"}, Warn, Debug},
                 {{"asu.trace", "asu.debug"}, None, Trace},
                 {{"asu.debug"}, Error, Debug},
                 {{"DAVU.trace/is a folder", "other.trace"}, Error, Error}};
    describe("console-user", "bob");
    ASSERT_TRUE(open());
    for (const auto& [markers, requested, expected] : cases) {
        // Clears the markers of the previous case, which would otherwise still overrule the level.
        std::filesystem::remove_all(bob.home + "/Library/Logs");
        for (const auto& marker : markers)
            writeFile(bob.home + "/Library/Logs/" + marker);
        // The markers are looked up when the level is set, so they have to be in place before this
        // call.
        target.setLogLevel(requested);
        EXPECT_EQ(target.getLogLevel(), expected) << testing::PrintToString(markers);
    }
}

TEST_F(LogTest, NothingIsWrittenThroughALink) {
    const auto victim = writeFile(at("/victim"), "precious");
    // Once with a link to an existing file and once with a link to nothing. Opening replaces the
    // link by a new file, which holds the logged line alone.
    for (const auto& destination : {victim, at("/nowhere")}) {
        std::filesystem::remove(path);
        makeLink(path, destination);
        ASSERT_TRUE(open());
        logger.info("here");
        EXPECT_THAT(lines(), ElementsAre("[INFO] here"));
        core.unregisterTarget(&target);
    }
    EXPECT_FALSE(exists(at("/nowhere")));

    std::filesystem::remove(path);
    // A hard link cannot be told from the file by its path, so the target refuses the file
    // altogether; emptying it would empty the other name as well.
    std::filesystem::create_hard_link(victim, path);
    EXPECT_FALSE(open());
    EXPECT_FALSE(target.cleanFile());
    EXPECT_EQ(contentOf(victim), "precious");

    const auto linkedFolder = makeLink(at("/linked"), folder);
    makeLink(folder + "/link.log", victim);
    EXPECT_FALSE(target.setLogFile("new.log", linkedFolder.c_str()));
    EXPECT_FALSE(target.setLogFile("link.log", linkedFolder.c_str()));
    // The removal succeeds because the refused call left the link in place. No new.log was made
    // either.
    EXPECT_TRUE(std::filesystem::remove(folder + "/link.log"));
    EXPECT_THAT(treeOf(folder), ElementsAre("DAVU.log"));
}

TEST_F(LogTest, AHeaderStandsInOnceOrJoinsTheDefault) {
    describe("os-version", "12.3.1");
    describe("languages", "de-CH");
    writeFile(at("/Applications/Utilities/Corvane Ostrel/Dovrin/Ostrel.app/Contents/Info.plist"),
              "<plist><dict><key>CFBundleShortVersionString</key><string>6.1</string></dict></plist>");
    LogTargetDefault described("test");
    ASSERT_TRUE(described.setLogFile("DAVU.log", folder.c_str()) && core.registerTarget(&described));

    // Without merge the header replaces the default for a single use, and its values are not
    // expanded, so %s stays.
    const stLogHeader once{.fields = {{"Only: ", "%s"}}};
    // With merge the fields replace those of the same name in the default header and stay in force
    // for later ones.
    const stLogHeader merged{.fields = {{"Bit: ", "16"}}, .endLine = "end", .merge = true};
    logger.logHeader(&merged);
    // Discards the merged header just written. What the null header writes below must therefore
    // come from the values remembered.
    std::filesystem::resize_file(path, 0);
    logger.logHeader(&once);
    logger.logHeader(nullptr);
    core.unregisterTarget(&described);

    EXPECT_THAT(lines(), ElementsAre("[INFO] Only: %s", "[INFO] " + std::string(78, '*'), "[INFO] Bit: 16",
                                     "[INFO] DOVRIN Version: 6.1", "[INFO] OS Locale: de_DE",
                                     "[INFO] OS Name: Mac OS 12.3.1", "[INFO] OS Version: 12.3.1", "[INFO] end"));
}

TEST_F(LogTest, CredentialsDoNotReachTheFile) {
    ASSERT_TRUE(open());
    // The token comes in through an argument, so the search has to look at the expanded text. The
    // whole line is dropped, and a warning takes its place.
    logger.error("", "Bearer %s", "eyJhbGciOi.eyJzdWIiOi.c2ln");
    // The beginning of a token alone, without the parts that follow it, is ordinary text.
    logger.error("", "kept.eyJ alone");
    logger.info("<Password>%s</PASSWORD>", "secret");
    EXPECT_THAT(lines(), ElementsAre("[WARN] Found access/device token. Log skipped.", "[ERROR] kept.eyJ alone",
                                     "[INFO] <Password>****</PASSWORD>"));
}

TEST(CredentialsTest, TheContentOfEveryPairIsHidden) {
    // Content of whatever length becomes four stars, but empty content stays empty. A closing tag
    // without an opening one is passed over, an outer pair hides the pairs inside it, <users> is
    // not mistaken for <user>, and a tag that is never closed hides nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"<password></password><password>x</password>", "<password></password><password>****</password>"},
        {"<proxyuser>a</proxyuser> Or <user>bb</user>", "<proxyuser>****</proxyuser> Or <user>****</user>"},
        {"<user>a long one</user><USER>b</user>Tail", "<user>****</user><USER>****</user>Tail"},
        {"</user>Out<user>in</user>", "</user>Out<user>****</user>"},
        {"<username><user>a</user>b</username>", "<username>****</username>"},
        {"<users>a</users><user>open", "<users>a</users><user>open"}};
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(hideDataOfXMLTag(message), expected);
}

TEST(LogUtilsTest, PathsAreHandledAsText) {
    EXPECT_EQ(appendPath("/a//b/", "/c/"), "/a/b/c");
    EXPECT_EQ(removeLastPathComponent("/a/b/"), "/a");
    // Only the last extension is changed, and a dot in a folder's name is not taken for one:
    // "/a.b/c" gains ".x" at its end.
    EXPECT_EQ(changeFileExtension("/a.b/c.tar.gz", "x"), "/a.b/c.tar.x");
    EXPECT_EQ(changeFileExtension("/a.b/c", "x"), "/a.b/c.x");
    EXPECT_EQ(getFileExtension("/a.b/c"), "b/c");
    EXPECT_EQ(getFileExtension("/a/c"), std::nullopt);
    EXPECT_FALSE(isFileName("name/"));

    // The stamp goes in front of the extension, as in "DAVU 2001-09-09 03-46-40.log", or at the
    // end if there is none.
    const std::string stamp = " [0-9]{4}(-[0-9]{2}){2} [0-9]{2}(-[0-9]{2}){2}";
    EXPECT_THAT(appendTimeStampToFile("/a/DAVU.log"), testing::MatchesRegex("/a/DAVU" + stamp + "\\.log"));
    EXPECT_THAT(appendTimeStampToFile("/a.b/DAVU"), testing::MatchesRegex("/a\\.b/DAVU" + stamp));
}

TEST_F(LogTest, ACopyReplacesALinkAndReportsAFailedRead) {
    const auto source = writeFile(at("/source"), "text");
    // With true as the last argument the link makes the copy fail; with false an ordinary file
    // takes its place. Its destination is not created either way.
    EXPECT_FALSE(copyContentOfFileToFile(source, makeLink(path, at("/nowhere")), true));
    EXPECT_TRUE(copyContentOfFileToFile(source, path, false));
    EXPECT_EQ(contentOf(path), "text");
    EXPECT_FALSE(exists(at("/nowhere")));
    // A folder can be opened for reading but not read, so the failure shows up only during the
    // copy.
    EXPECT_FALSE(copyContentOfFileToFile(folder, path, false));
}

}  // namespace
}  // namespace nesto
