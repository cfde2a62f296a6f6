/*
 * Runs installs, updates, disables, enables and removals as a host would call them, then compares
 * the files, database rows, events, progress and error texts that result. A test builds its
 * packages first and does the work in a body given to asRoot or asUser. Inside, install() leaves
 * its outcome in shared values such as handle, subError and message, so a test that needs an
 * earlier handle must copy it before it installs again. Many checks depend on that order, since
 * payloads() and events() show what has gathered up to then. Later fixtures add a matrix of
 * package kinds and accounts, and a helper that stops in the middle of a call.
 */
#include <sys/mount.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include "system/PackageTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Base of the fixtures below. It adds a check of reported progress, a shorthand for the status of
// an extension in one product, and a description of a package that goes to a folder of the
// machine.
class InstallTest : public PackageTest {
protected:
    // Files and kinds add values of their own between the milestones.
    void expectProgress(Operation operation, const std::vector<int>& milestones) const {
        EXPECT_EQ(dialogue.operation, operation);
        // Walks the milestones as a subsequence: `next` moves one step when a reported value
        // equals the milestone it points at, and other values are passed over. For 70, 80, 90, 100
        // a report of 70, 75, 80, 90, 100 reaches the end, while 80, 70, 90, 100 stops at 80, so
        // the order counts as well. The test against end() comes first, because the last iterator
        // may not be dereferenced.
        auto next = milestones.begin();
        for (const int percent : dialogue.progress)
            next += next != milestones.end() && *next == percent;
        // Reaching the end of a list with at least one milestone proves that progress was
        // reported, so back() below has an element to read. The assertion leaves just this
        // function, and the calling test goes on.
        ASSERT_EQ(next, milestones.end()) << testing::PrintToString(dialogue.progress);
        EXPECT_EQ(dialogue.progress.back(), 100);
    }

    static std::int32_t statusFor(ExtIdDbInfo which, const char* product) {
        // The callers expect 1, 0 or -1. Starting from 7 makes a call that leaves its output alone
        // fail their comparison instead of passing by chance.
        std::int32_t isEnabled = 7;
        KivoGetExtensionStatus(which, product, &isEnabled);
        return isEnabled;
    }

    // The default package with its destination under $painter in place of the user's own folder.
    // An account's install of it needs the helper, which the tests of a failing or late helper
    // rely on.
    const Pavo forAllUsers{.destination = "$painter/Brushes"};
};

// The two Pavo kinds differ in their destination alone. They are also the kinds whose payload the
// life cycle expects to be gone while the extension is disabled.
enum class Kind { UsersPavo, MachinesPavo, FolviaPlugin, Fenn, Hylo, Hybrid };

// An account's work goes through our helper, which serves calls of our own, or through the product's own helper.
enum class Runner { Root, Account, AccountWithProductsHelper };

// One life cycle for each pair of package kind and runner. The test body reads both from
// GetParam(), so a new kind or runner needs a value in the enum and in the instantiation below.
class LifeCycleTest : public InstallTest, public testing::WithParamInterface<std::tuple<Kind, Runner>> {
protected:
    // GetParam() can be read here already, since the test framework sets the parameter before it
    // builds the fixture. The helper's set of calls is thus settled before the body starts any
    // work. Root's runs get the same setting as the plain account's.
    LifeCycleTest() {
        serve(std::get<1>(GetParam()) == Runner::AccountWithProductsHelper ? HelperCalls::Products : HelperCalls::Ours);
    }

    // Turns a major number into the form that the kind uses: "1" becomes version 1.0 for the Pavo,
    // Folvia and Fenn packages and 1.0.0 for the two plug-in kinds.
    std::string packageOf(Kind kind, const std::string& major) const {
        const auto version = major + ".0";
        switch (kind) {
        case Kind::UsersPavo:
            return tarn({.version = version});
        case Kind::MachinesPavo:
            return tarn({.version = version, .destination = forAllUsers.destination});
        case Kind::FolviaPlugin:
            return tarn({.version = version,
                         .destination = "$folvia/Plug-Ins",
                         .product = "name='Folvia' version='18'",
                         .attributes = "plugin-manager-type='all-users'"});
        case Kind::Fenn:
            return fenn(version);
        case Kind::Hylo:
            return hylo("sketch", version + ".0");
        // Takes Hybrid and whatever has no case above. A kind added to the enum needs its own
        // case, or it would be tested as a hybrid plug-in without notice.
        default:
            return hybrid("native", version + ".0");
        }
    }
};

TEST_P(LifeCycleTest, InstallsUpdatesDisablesEnablesAndRemoves) {
    const Kind kind = std::get<0>(GetParam());
    const bool isRoot = std::get<1>(GetParam()) == Runner::Root;
    // Hybrid plug-ins follow the Hylo expectations throughout: no update step, content that still
    // begins with 1.0, and shorter progress when disabled or enabled.
    const bool isHylo = kind == Kind::Hylo || kind == Kind::Hybrid;
    const auto path = packageOf(kind, "1");
    // Plug-ins keep each version beside the others.
    const auto update = isHylo ? "" : packageOf(kind, "2");
    // The status is asked for by the longer product name, whereas the descriptor names the same
    // product without its first word.
    const char* product = kind == Kind::FolviaPlugin ? "Corvane Folvia" : "Corvane Painter";
    // The steps build on one another: the handle from the install drives the rest, and `installed`
    // is the list that enabling must bring back. An ASSERT that fails leaves the lambda at once,
    // so later steps never run on a missing installation.
    const auto lifeCycle = [&] {
        ASSERT_EQ(install(path), kSuccess);
        // Joining the two texts checks both at once: the sub-error is 0 and no message was given.
        EXPECT_EQ(subError + message, "0");
        expectProgress(Operation::Install, {30, 37, 44, 47, 93, 96, 100});
        const auto first = handle;
        // Without an update the condition yields kSuccess itself and nothing is installed. With
        // one, the same extension must keep its handle, as the next line checks.
        ASSERT_EQ(update.empty() ? kSuccess : install(update), kSuccess);
        EXPECT_EQ(handle, first);
        const auto installed = payloads();
        ASSERT_THAT(installed, SizeIs(1));
        // A prefix suits both version forms: a plug-in stays at the first version, which begins
        // with 1.0, and the other kinds have been updated to 2.0.
        EXPECT_THAT(contentOf(installed[0]), testing::StartsWith(isHylo ? "1.0" : "2.0"));
        EXPECT_EQ(statusFor(handle, product), 1);

        ASSERT_EQ(disable(handle), kSuccess);
        // Braces make std::vector{100} a list that holds the one value 100. Round brackets would
        // make a hundred zeros, which no report could match.
        expectProgress(Operation::Disable, isHylo ? std::vector{100} : std::vector{70, 80, 90, 100});
        EXPECT_EQ(stateOf(handle), ExtensionState::Disabled);
        EXPECT_EQ(statusFor(handle, product), 0);
        if (kind == Kind::UsersPavo || kind == Kind::MachinesPavo) {
            EXPECT_THAT(payloads(), IsEmpty());
        }

        // Enabling may answer with a status above kSuccess and still count as done, unlike the
        // other steps here, which must return exactly kSuccess.
        ASSERT_GE(enable(handle), kSuccess);
        expectProgress(Operation::Enable, isHylo ? std::vector{30, 100} : std::vector{30, 86, 93, 100});
        EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
        // Compares whole paths, so the files must come back in the same places, not just in the
        // same number.
        EXPECT_EQ(payloads(), installed);

        ASSERT_EQ(remove(handle), kSuccess);
        expectProgress(Operation::Remove, {80, 90, 100});
        EXPECT_THAT(payloads(), IsEmpty());
        // After the removal the product reports -1, which tells an extension that is not there
        // from one that is disabled and reports 0.
        EXPECT_EQ(statusFor(handle, product), -1);
        EXPECT_EQ(remove(handle), kErrExtensionNotFound);
        // Read after the second removal, which found nothing: one event in total shows that the
        // failed call added none.
        ASSERT_THAT(events("uninstall"), SizeIs(1));
        EXPECT_EQ(events("uninstall")[0]["event.session_guid"], kSession);
    };
    if (isRoot)
        asRoot(lifeCycle);
    else
        asUser(ann, lifeCycle);
}

// Six kinds times three runners give 18 life cycles. The empty first argument leaves the suite
// without a prefix to its name.
INSTANTIATE_TEST_SUITE_P(, LifeCycleTest,
                         testing::Combine(testing::Values(Kind::UsersPavo, Kind::MachinesPavo, Kind::FolviaPlugin,
                                                          Kind::Fenn, Kind::Hylo, Kind::Hybrid),
                                          testing::Values(Runner::Root, Runner::Account,
                                                          Runner::AccountWithProductsHelper)));

// Names of up to the longest length that the file system takes, in a user's folder and, through the helper, in the
// machine's.
TEST_F(InstallTest, FilesWithTheLongestNamesInstallUpdateAndGo) {
    // The last name fills the 255 bytes that a file name may have, so a name formed by adding even
    // one character to it could not be created. The letters also put the names in the order in
    // which the folder's listing is compared below.
    const std::vector<std::string> names{std::string(200, 'a'), std::string(240, 'b'), std::string(255, 'c')};
    // Builds one package for a version and a destination, where each file holds the version number
    // as its content. The id stays the same, so installing the second package updates the first.
    const auto version = [&](const std::string& number, const std::string& destination) {
        std::string files;
        ZipEntries entries;
        for (const auto& name : names) {
            files.append("<file source='").append(name).append("' destination='").append(destination).append("'/>");
            entries.push_back({name, number});
        }
        entries.push_back({"package.pavo", "<velmor-extension id='Long' name='Long' version='" + number +
                                               "'><products><product name='Painter' version='25'/></products><files>" +
                                               files + "</files></velmor-extension>"});
        // The length of the destination keeps the packages of the two rounds apart: 18 characters
        // for the user's folder and 13 for the machine's give Long1.018.tarn and Long1.013.tarn.
        return package("Long" + number + std::to_string(destination.size()) + ".tarn", entries);
    };
    for (const std::string destination : {"$painter_user/Long", "$painter/Long"}) {
        SCOPED_TRACE(destination);
        const auto first = version("1.0", destination);
        const auto second = version("2.0", destination);
        asUser(ann, [&] {
            ASSERT_EQ(install(first), kSuccess);
            ASSERT_EQ(install(second), kSuccess);
            const auto folder = destination == "$painter/Long"
                                    ? sample::kPainter.folder() + "/Long"
                                    : ann.home + "/Library/Application Support/Corvane/Painter 25/Long";
            EXPECT_EQ(treeOf(folder), names);
            for (const auto& name : names)
                EXPECT_EQ(contentOf(std::filesystem::path(folder) / name), "2.0");
            ASSERT_EQ(remove(handle), kSuccess);
            EXPECT_FALSE(exists(folder));
        });
    }
}

// The package's own modes count for nothing: a descriptor that no one may read and a folder that shuts out its owner
// install as any other, with the modes of an installed file.
TEST_F(InstallTest, ThePackagesOwnModesStopNothing) {
    const auto descriptor = "<velmor-extension id='Shut' name='Shut' version='1.0'><products><product name='Painter' "
                            "version='25'/></products><files><file source='closed' destination='$painter_user/Shut'/>"
                            "</files></velmor-extension>";
    // The bare file types carry no permission bits, which makes the mode of all three entries 000.
    // Were that mode applied to the folder before its payload is placed, ann could not write into
    // it.
    const auto path =
        package("Shut.tarn",
                {{"package.pavo", descriptor, S_IFREG}, {"closed/", "", S_IFDIR}, {"closed/payload", "1.0", S_IFREG}});
    asUser(ann, [&] {
        ASSERT_EQ(install(path), kSuccess);
        const auto folder = ann.home + "/Library/Application Support/Corvane/Painter 25/Shut";
        EXPECT_EQ(treeOf(folder), (Texts{"closed/", "closed/payload"}));
        EXPECT_EQ(contentOf(folder + "/closed/payload"), "1.0");
        EXPECT_EQ(modeOf(folder + "/closed"), 0755);
        EXPECT_EQ(modeOf(folder + "/closed/payload"), 0755);
    });
}

// A folder that the install makes from one folder of the package is moved there whole, where that folder holds just
// what goes there; one that holds more, or a link, is placed file by file. Either way the same files, modes and records
// result, nothing hidden is left, and an update and a removal follow.
TEST_F(InstallTest, ANewFolderOfThePackageIsPlacedWholeWhereItHoldsJustWhatGoesThere) {
    // `payload` says what the package holds and `files` what the descriptor asks for. `isWhole` is
    // the expected way of placing them, which leaves no mark in the installed files and has to be
    // observed during the install.
    struct Case {
        const char* name;
        Texts payload;      // below "payload/"; "@" marks a link to the first file
        const char* files;  // the descriptor's files
        bool isWhole;
    };
    const auto all = "<file source='payload/' destination='$painter_user/Whole'/>";
    // The last case holds nothing superfluous, yet it is not placed whole: payload/a is wanted in
    // a second folder too, and moving the folder away would leave no source for it.
    const std::vector<Case> cases{
        {"a new folder", {"a", "b", "c"}, all, true},
        {"a nested tree", {"0/0/a", "0/0/b", "0/1/c", "1/d", "e"}, all, true},
        {"a folder that holds more",
         {"a", "b", "c"},
         "<file source='payload/a' destination='$painter_user/Whole'/>"
         "<file source='payload/b' destination='$painter_user/Whole'/>",
         false},
        {"a tree with a link", {"0/a", "0/@l", "b"}, all, false},
        {"a file that goes twice",
         {"a", "b"},
         "<file source='payload/' destination='$painter_user/Whole'/>"
         "<file source='payload/a' destination='$painter_user/Twice'/>",
         false},
    };
    const auto corvane = ann.home + "/Library/Application Support/Corvane/Painter 25";
    const auto folder = corvane + "/Whole";
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string name = testCase.name;
        const auto& payload = testCase.payload;
        const std::string files = testCase.files;
        const bool isWhole = testCase.isWhole;
        const auto version = [&](const std::string& number) {
            auto descriptor = "<velmor-extension id='Whole' name='Whole' version='" + number +
                              "'><products><product name='Painter' version='25'/></products><files>";
            descriptor.append(files).append("</files></velmor-extension>");
            ZipEntries entries{{"package.pavo", descriptor}};
            for (const auto& item : payload) {
                // The text around the "@" gives the link's own name: "0/@l" becomes payload/0/l,
                // which points to ../b and so to payload/b. An item without the mark becomes a
                // file such as "1.0 0/0/a", its version followed by its path.
                const auto at = item.find('@');
                if (at == std::string::npos)
                    entries.push_back({"payload/" + item, std::string(number).append(1, ' ').append(item)});
                else
                    entries.push_back(zipLink("payload/" + item.substr(0, at) + item.substr(at + 1), "../b"));
            }
            // The length of the case's name goes into the file name. The five lengths are 12, 13,
            // 24, 18 and 22, so no two cases share a package.
            return package("Whole" + number + '-' + std::to_string(name.size()) + ".tarn", entries);
        };
        // Whether the unpacked package still held its folder once the files were placed.
        std::optional<bool> keptPayload;
        // Each progress report overwrites the last answer, so what counts is the final look at the
        // unpacked folder while it was still there. A folder that was moved whole is missing from
        // it, and one placed file by file remains. A report that finds no TMP_ folder changes
        // nothing.
        onProgress = [&](int) {
            for (const auto& entry : std::filesystem::directory_iterator(platform::temporaryFolder())) {
                if (entry.path().filename().string().starts_with("TMP_"))
                    keptPayload = exists(entry.path() / "payload");
            }
        };
        // A std::map is walked in the order of its keys, so 1.0 is installed first and 2.0 follows
        // as its update.
        const std::map<std::string, std::string> versions{{"1.0", version("1.0")}, {"2.0", version("2.0")}};
        asUser(ann, [&] {
            for (const auto& [number, packagePath] : versions) {
                SCOPED_TRACE(number);
                // Emptied for each version, so that an answer from the first install cannot pass
                // for the second. An empty optional equals neither true nor false, so an install
                // during which no unpacked folder was seen fails the comparison.
                keptPayload.reset();
                ASSERT_EQ(install(packagePath), kSuccess);
                EXPECT_EQ(keptPayload, std::optional(!isWhole));
                Texts placed;
                // Entries with .kivo- in their names are collected from anywhere under the
                // product's folder, so a hidden leftover spoils the comparison even outside Whole.
                // The Twice folder of the last case is left out of it.
                for (const auto& entry : treeOf(corvane)) {
                    if (entry.starts_with("Whole/") || entry.find(".kivo-") != std::string::npos)
                        placed.push_back(entry);
                }
                // Works out the listing from the case itself. Folders end in a slash, as they do
                // in the listing that it is compared with.
                Texts expected{"Whole/"};
                for (const auto& item : payload) {
                    auto path = std::filesystem::path("Whole") /
                                (item.find('@') == std::string::npos
                                     ? item
                                     : item.substr(0, item.find('@')) + item.substr(item.find('@') + 1));
                    // Adds the folders between the item and Whole: for 0/0/a these are Whole/0/0/
                    // and Whole/0/.
                    for (auto parent = path.parent_path(); parent != "Whole"; parent = parent.parent_path())
                        expected.push_back(parent.string() + '/');
                    // A file is expected if the descriptor takes all of payload/ or names this
                    // file. The closing quote belongs to the search, so that a name does not match
                    // the beginning of a longer one. In the third case c matches neither way and
                    // must not be installed.
                    if (files.find("payload/'") != std::string::npos ||
                        files.find("payload/" + item + "'") != std::string::npos)
                        expected.push_back(path.string());
                }
                std::ranges::sort(expected);
                // Items in the same folder add their parents again, as 0/0/a and 0/0/b do.
                // std::unique drops equal neighbours only, so the list has to be sorted before.
                expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
                EXPECT_EQ(placed, expected);
                for (const auto& entry : expected) {
                    const auto path = std::string(corvane).append(1, '/').append(entry);
                    // A folder and a link have no content to compare, and a link's own mode is
                    // 0777 whatever its target has.
                    if (entry.ends_with('/') || std::filesystem::is_symlink(path)) {
                        EXPECT_EQ(modeOf(path), entry.ends_with('/') ? 0755 : 0777) << entry;
                        continue;
                    }
                    // Six characters are "Whole/", so Whole/0/0/a must hold "1.0 0/0/a". A file
                    // that was mixed up with another or left over from the earlier version would
                    // show here.
                    EXPECT_EQ(contentOf(path), number + (' ' + entry.substr(6))) << entry;
                    EXPECT_EQ(modeOf(path), 0755) << entry;
                }
                EXPECT_EQ(modeOf(folder), 0755);
                // Each folder and file has its record, the folders that the install made too.
                Texts recorded;
                // The query puts a slash after folders and the loop cuts off the part up to the
                // product's folder, so the rows take the same form as `expected`. The first
                // pattern finds Whole itself, the second what lies in it.
                for (const auto& row :
                     query(userDB(ann), "SELECT FilePath || IIF(IsFolder, '/', '') FROM "
                                        "Tb_FilePath WHERE FilePath LIKE '%/Whole' OR FilePath LIKE '%/Whole/%'"))
                    recorded.push_back(row.substr(corvane.size() + 1));
                std::ranges::sort(recorded);
                EXPECT_EQ(recorded, expected);
            }
            ASSERT_EQ(remove(handle), kSuccess);
            EXPECT_FALSE(exists(folder));
            EXPECT_THAT(query(userDB(ann), "SELECT FilePath FROM Tb_FilePath"), IsEmpty());
        });
        // The callback refers to keptPayload, which ends with this round of the loop. It must not
        // stay in place for installs that come later.
        onProgress = nullptr;
    }
}

// The host is told of its package as it named it, also by a path relative to its current folder.
// A name deeper than a path can name is refused as the unzip tool refuses it, before its folders are made, and the
// unpacked folder goes whole however deep it went; one within the bound installs and goes.
TEST_F(InstallTest, APackageDeeperThanAPathIsRefusedAndOneWithinInstallsAndGoes) {
    const auto pavo = [](const std::string& name) {
        return "<velmor-extension id='" + name + "' name='" + name +
               "' version='1.0'><products><product name='Painter' version='25'/></products><files><file "
               "source='deep' destination='$painter_user/" +
               name + "'/></files></velmor-extension>";
    };
    const auto chain = [](int levels) {
        std::string folders;
        for (int level = 0; level < levels; ++level)
            folders += "d/";
        return folders;
    };
    // Each level adds two characters, so 30,000 levels make a path of 60,000, far beyond the 4,096
    // that Linux takes in one path. The 800 levels of the other package come to 1,600.
    const auto deeper = chain(30'000);
    // The entry that ends in "early" is 1,500 levels deep and still short enough for a path by
    // itself. It comes before the one that is refused, so the unpacked folder that has to be
    // cleared away can already be a deep one.
    const auto tooDeep = package("TooDeep.tarn", {{"package.pavo", pavo("TooDeep")},
                                                  {"deep/first", "1.0"},
                                                  {"deep/" + deeper.substr(0, 3'000) + "early", "1.0"},
                                                  {"deep/" + deeper + "payload", "1.0"}});
    const auto within = chain(800);
    const auto deep = package("Deep.tarn", {{"package.pavo", pavo("Deep")}, {"deep/" + within + "end", "1.0"}});
    // Run for root and for ann alike. The refusal must name the package and leave the temporary
    // folder empty, which a removal that built the full path of each item might not manage.
    const auto refused = [&] {
        EXPECT_EQ(install(tooDeep), kErrUnpackTarnFailed);
        EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), tooDeep.c_str());
        EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());
    };
    asRoot(refused);
    asUser(ann, [&] {
        refused();
        ASSERT_EQ(install(deep), kSuccess);
        const auto folder = ann.home + "/Library/Application Support/Corvane/Painter 25/Deep";
        EXPECT_EQ(contentOf(folder + "/deep/" + within + "end"), "1.0");
        EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());
        ASSERT_EQ(remove(handle), kSuccess);
        EXPECT_FALSE(exists(folder));
    });
    EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtBasicInfo"), IsEmpty());
}

TEST_F(InstallTest, ARefusedPackageChangesNothing) {
    // Pairs of a path and its status. A folder counts as a missing package in spite of its suffix,
    // a wrong suffix is refused as an unknown type, and plain text is refused in the same way
    // under either suffix. The last one is a real archive that lacks a descriptor.
    const std::vector<std::pair<std::string, KivoStatus>> cases{
        {at("/Users/Shared/missing.tarn"), kErrPathNotFound},
        {makeFolder(at("/Users/Shared/folder.tarn")), kErrPathNotFound},
        {package("brushes.zip", {{"payload"}}), kErrUnknownPackageType},
        {writeFile(at("/Users/Shared/text.tarn"), "no archive"), kErrArchiveSizesUntrue},
        {writeFile(at("/Users/Shared/text.HLOX"), "no archive"), kErrArchiveSizesUntrue},
        {package("bare.tarn", {{"payload"}}), kErrDescriptorMissing},
    };
    // Not one of the cases above, as its status and the way it is named differ. It has no
    // permission bits, so ann cannot open it.
    const auto locked = writeFile(at("/Users/Shared/locked.tarn"), "");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    asUser(ann, [&] {
        std::filesystem::current_path(at("/Users/Shared"));
        for (const auto& [absolute, status] : cases) {
            // Tries each package by its full path and by its bare name, which works because the
            // current folder is the one that holds them. The reported source must repeat the
            // spelling that was given.
            for (const auto& path : {absolute, absolute.substr(absolute.rfind('/') + 1)}) {
                SCOPED_TRACE(path);
                // A recognisable value that no install here hands out, to show that a refusal
                // leaves the caller's handle as it was.
                handle = {true, 7};
                EXPECT_EQ(install(path), status);
                EXPECT_EQ(handle, (ExtIdDbInfo{true, 7}));
                EXPECT_EQ(subError, "0");
                if (status != kErrDescriptorMissing) {
                    EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), path.c_str());
                }
            }
        }
        bool isUpdated = true;
        for (const auto& [path, status] :
             {std::pair{"missing.tarn", kErrPathNotFound}, {"brushes.zip", kErrUnknownPackageType}}) {
            EXPECT_EQ(KivoIsEULAUpdated(path, kEmptyHandle, &isUpdated), status);
            EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), path);
        }
        // Only an unreadable one is named by the path that was tried.
        EXPECT_EQ(KivoIsEULAUpdated("locked.tarn", kEmptyHandle, &isUpdated), kErrPackageNotReadable);
        EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), locked.c_str());
        EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());
        EXPECT_THAT(payloads(), IsEmpty());
    });
    EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtBasicInfo"), IsEmpty());
}

// The temporary folder is a small file system here, which a package whose entries unpack to more than they declare
// would fill if its content were written before it is measured.
TEST_F(InstallTest, APackageThatLiesAboutItsSizesWritesNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount a small file system";
    const auto temporary = platform::temporaryFolder();
    // The mount holds 16 MB, half of the 32 MiB that the large entry unpacks to, so content
    // written before it is measured could not fit.
    if (::mount("tmpfs", temporary.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0)
        GTEST_SKIP() << "this machine lets no one mount a file system";
    // Serves as a scope guard: umount is the deleter, so the file system goes on whichever way the
    // test ends. It is declared after `temporary`, is therefore destroyed before it, and still has
    // a valid path to pass.
    const std::unique_ptr<const char, int (*)(const char*)> unmount(temporary.c_str(), ::umount);

    constexpr std::uint64_t kPebibyte = 1ULL << 50;
    // Offsets within the archive's end record, counted from its signature. Four bytes at the first
    // one cover two neighbouring 16-bit entry counts, and the size of the directory follows them.
    constexpr int kCountAt = 8;
    constexpr int kSizeAt = 12;
    const std::string flood(32 * 1024 * 1024, 'x');
    // The two packages have the same content, which deflates to very little. The first declares
    // the true size of the large entry, the second claims 6 bytes for it.
    const ZipEntries honest{{"package.pavo", "<velmor-extension/>"}, {"payload", flood, S_IFREG | 0644, true}};
    const ZipEntries lying{{"package.pavo", "<velmor-extension/>"}, {"payload", flood, S_IFREG | 0644, true, 6}};
    // Searches from the back, because the record that ends an archive is the last with this
    // signature.
    const auto endRecordOf = [](const std::string& path) { return contentOf(path).rfind("PK\5\6"); };
    // Overwrites `bytes` at `offset` from the end record.
    const auto patched = [&](const std::string& path, size_t offset, const std::string& bytes) {
        // Puts in as many bytes as it takes out, so the rest of the archive keeps its offsets. One
        // byte at the directory's size changes the lowest byte alone, since the format stores the
        // low byte first.
        auto content = contentOf(path);
        content.replace(endRecordOf(path) + offset, bytes.size(), bytes);
        return writeFile(path, content);
    };
    // An end record may be followed by a comment of at most 65,535 bytes. The 66,000 bytes added
    // below push it out of the reach of a search that goes back no further than that, and the huge
    // size must be noticed all the same.
    const auto appended = [](const std::string& path, const std::string& bytes) {
        return writeFile(path, contentOf(path) + bytes);
    };
    const struct {
        const char* name;
        std::string path;
        KivoStatus status;
    } cases[] = {
        {"a pebibyte declared, followed by 66,000 bytes",
         appended(package("huge.tarn", {{"payload", "x", S_IFREG | 0644, true, kPebibyte}}), std::string(66000, '\0')),
         kErrNotEnoughSpace},
        {"a deflated entry that declares 6 bytes", package("six.tarn", lying), kErrArchiveSizesUntrue},
        {"0xffff entries without zip64 records",
         patched(package("count.tarn", lying), kCountAt, std::string("\xff\xff\xff\xff", 4)), kErrArchiveSizesUntrue},
        {"a directory size that leaves out records", patched(package("size.tarn", honest), kSizeAt, "\x10"),
         kErrNotEnoughSpace},
    };
    asRoot([&] {
        for (const auto& [name, path, status] : cases) {
            SCOPED_TRACE(name);
            EXPECT_EQ(install(path), status);
            // Checked after each package, so that a leftover is blamed on the case that made it.
            EXPECT_THAT(treeOf(temporary), IsEmpty());
            EXPECT_THAT(payloads(), IsEmpty());
        }
    });
}

TEST_F(InstallTest, AnUnreadablePackageIsToldFromAMissingOne) {
    SKIP_UNLESS_ROOT();
    // The file belongs to root and its mode lets no one else read it, so for ann it exists but
    // cannot be opened. That must not be reported as a missing path.
    const auto path = writeFile(at("/Users/Shared/secret.tarn"), "", 0600);
    asUser(ann, [&] { EXPECT_EQ(install(path), kErrPackageNotReadable); });
}

TEST_F(InstallTest, WithoutASupportedHostTheSubErrorAndTheEventSayWhy) {
    const auto path = tarn({.product = "name='Painter' version='99'"});
    asUser(ann, [&] {
        EXPECT_EQ(install(path, "Shop"), kErrNoSupportedProduct);
        EXPECT_EQ(subError, "-1014");
        EXPECT_EQ(handle.extID, -1);
        ASSERT_THAT(events("debug"), SizeIs(1));
        // The event carries both numbers of the refusal: the status in its error code and the
        // sub-error in its error type, the same -1014 that the caller got.
        EXPECT_THAT(events("debug")[0], testing::IsSupersetOf(Event{{"content.name", "Brushes"},
                                                                    {"event.subtype", "update"},
                                                                    {"event.error_code", "-411"},
                                                                    {"event.error_type", "-1014"},
                                                                    {"event.session_guid", kSession}}));
        // Set after the first attempt, so the same package fails with the same status and only the
        // sub-error tells the two reasons apart.
        KivoSetIsEmptyPPList(true);
        EXPECT_EQ(install(path), kErrNoSupportedProduct);
        EXPECT_EQ(subError, "-1011");
        EXPECT_THAT(payloads(), IsEmpty());
    });
}

// The shared event builder must not lend one operation's facts to the next.
TEST_F(InstallTest, EachInstallAndRemovalStartsItsEventAfresh) {
    const auto brushes = tarn({});
    const auto unsupported = tarn({.name = "Pens", .product = "name='Painter' version='99'"});
    const auto notAnArchive = writeFile(at("/Users/Shared/text.hlox"), "no archive");
    asUser(ann, [&] {
        ASSERT_EQ(install(brushes), kSuccess);
        // Copied now, because the installs that follow write to `handle` again. A refusal for want
        // of a supported product leaves -1 in it, as the test before shows.
        const auto installed = handle;
        EXPECT_EQ(install(at("/Users/Shared/missing.tarn")), kErrPathNotFound);
        EXPECT_THAT(events("debug"), IsEmpty()) << "no package was read";

        EXPECT_EQ(install(unsupported, "Shop"), kErrNoSupportedProduct);
        ASSERT_EQ(remove(installed), kSuccess);
        ASSERT_THAT(events("uninstall"), SizeIs(1));
        // The refusal of Pens came just before this removal. Its name or its sub-error of -1014 in
        // this event would mean that the builder had kept them.
        EXPECT_THAT(events("uninstall")[0],
                    testing::IsSupersetOf(Event{{"content.name", "Brushes"}, {"event.error_type", "0"}}));
        EXPECT_EQ(install(notAnArchive), kErrArchiveSizesUntrue);
        // The single debug event is the one for Pens. The text file is refused before a package
        // can be read from it, and so adds none.
        EXPECT_THAT(events("debug"), SizeIs(1));
    });
}

TEST_F(InstallTest, TakesARelativePathAnySpellingOfTheSuffixAndNoOptionalArgument) {
    std::filesystem::rename(tarn({}), at("/Users/Shared/brushes.TaRn"));
    asUser(ann, [&] {
        std::filesystem::current_path(at("/Users/Shared"));
        char code[kSubErrorCodeSize];
        char text[] = "untouched";
        // The path is the one argument whose absence is refused here. The next call leaves out the
        // two pointers after it and succeeds, without touching the text buffer.
        EXPECT_EQ(KivoInstallExtension(nullptr, nullptr, nullptr, code, text, "Unknown", ""), kErrMissingArgument);
        EXPECT_EQ(KivoInstallExtension("brushes.TaRn", nullptr, nullptr, code, text, "Unknown", ""), kSuccess);
        EXPECT_STREQ(text, "untouched");
        // The source given was "Unknown", and yet the row names SyncAgent.
        EXPECT_THAT(query(userDB(ann), "SELECT ExtID, InstallSource FROM Tb_ExtBasicInfo"), ElementsAre("1|SyncAgent"));
        EXPECT_EQ(modeOf(payloads().at(0)), 0755U);

        // Written out by hand, since the install was given no place to return a handle. The 1 is
        // the ExtID that the query above has just confirmed.
        const ExtIdDbInfo installed{false, 1};
        EXPECT_EQ(KivoDisableExtension(installed, nullptr), kSuccess);
        EXPECT_EQ(KivoEnableExtension(installed, nullptr), kSuccess);
        // The two removals differ in their third argument alone. While it is false the null
        // pointers are refused and the extension stays, so the second call still has something to
        // remove.
        EXPECT_EQ(KivoRemoveExtension(installed, nullptr, false, false, nullptr), kErrMissingArgument);
        EXPECT_EQ(KivoRemoveExtension(installed, nullptr, true, false, nullptr), kSuccess);
        EXPECT_THAT(events("uninstall"), IsEmpty());
        EXPECT_THAT(events("debug"), IsEmpty());
    });
}

// The host's path is its own: the system's links on the way, such as those of its temporary folders, and "." lead
// where they lead for the host.
class CallersPathTest : public InstallTest, public testing::WithParamInterface<bool> {};

TEST_P(CallersPathTest, APackageBehindTheMachinesLinkOrADotInstalls) {
    // The packages lie in a real folder, and the hosts' path reaches it through a link in
    // /Users/Shared. Both are made before the body runs, so they belong to the account that runs
    // the tests and not to ann.
    const auto downloads = makeFolder(at("/private/Downloads"));
    makeLink(at("/Users/Shared/Downloads"), downloads);
    std::filesystem::rename(tarn({}), downloads + "/Brushes.tarn");
    std::filesystem::rename(hylo(), downloads + "/sketch.hlox");
    const auto linked = at("/Users/Shared/Downloads");
    const auto body = [&] {
        ASSERT_EQ(install(linked + "/Brushes.tarn"), kSuccess);
        const auto brushes = handle;
        ASSERT_EQ(install(at("/Users/Shared") + "/./Downloads/sketch.hlox"), kSuccess);
        EXPECT_THAT(payloads(), SizeIs(2));

        std::string metadata(kLongTextSize, '\0');
        unsigned long length = 0;
        EXPECT_EQ(KivoGetHyloMetadataFromFile((linked + "/sketch.hlox").c_str(), metadata.size(), metadata.data(),
                                              &length, kSession),
                  kSuccess);
        EXPECT_THAT(metadata, testing::HasSubstr("sketch"));
        std::filesystem::current_path(linked);
        // Starts as true, so the false expected below must have been written by the call. The
        // package is compared with its own installation and has no newer agreement.
        bool isUpdated = true;
        EXPECT_EQ(KivoIsEULAUpdated("./Brushes.tarn", brushes, &isUpdated), kSuccess);
        EXPECT_FALSE(isUpdated);
    };
    if (GetParam())
        asRoot(body);
    else
        asUser(ann, body);
}

// What the host reads back after an update is the copy of the package that the library keeps.
TEST_F(InstallTest, AnUpdateNamesTheKeptPackage) {
    const auto first = tarn({});
    const auto second = tarn({.version = "2.0"});
    asUser(ann, [&] {
        ASSERT_EQ(install(first), kSuccess);
        ASSERT_EQ(install(second), kSuccess);
        const char* kept = KivoGetReturnData("msgfilepathsource");
        ASSERT_NE(kept, nullptr);
        // Comparing with the second package shows that the kept copy was renewed by the update and
        // is not the one from the first install.
        EXPECT_EQ(contentOf(kept), contentOf(second));
        EXPECT_THAT(query(userDB(ann), "SELECT FilePath FROM Tb_ExtBasicInfo"), ElementsAre(kept));
    });
}

INSTANTIATE_TEST_SUITE_P(, CallersPathTest, testing::Bool(),
                         [](const auto& root) { return root.param ? "AsRoot" : "AsUser"; });

TEST_F(InstallTest, TheHostIsAskedAndMayRefuse) {
    const auto licensed = tarn({.elements = "<license-agreement><![CDATA[Be kind]]></license-agreement>"});
    const auto next = tarn({.version = "2.0"});
    const auto quitting =
        tarn({.name = "Pens", .destination = "$painter_user/Pens", .attributes = "force-quit='true'"});
    asUser(ann, [&] {
        // Names the one prompt that the host turns down. The others are still answered with
        // consent, so each refusal below has a single cause.
        dialogue.refused = "agree";
        EXPECT_EQ(install(licensed), kErrAgreementDeclined);
        EXPECT_THAT(dialogue.prompts, ElementsAre("agree: Be kind"));
        dialogue.refused.clear();
        ASSERT_EQ(install(licensed), kSuccess);

        dialogue.refused = "overwrite";
        EXPECT_EQ(install(next, "PluginMarketPlace"), kErrOverwriteDeclined);
        EXPECT_THAT(dialogue.prompts, testing::Contains("overwrite: Brushes"));
        EXPECT_EQ(events("debug").back()["event.subtype"], "install");
        dialogue.refused = "quit";
        host.running = {"PNTR-25.2.0"};
        EXPECT_EQ(install(quitting), kErrProductNotQuit);
        EXPECT_THAT(dialogue.prompts, testing::Contains("quit: Corvane Painter (ver 25.2.0)"));
        // Neither refusal may have changed the installed version. at(0) is unambiguous here, as
        // Pens was not installed either.
        EXPECT_EQ(contentOf(payloads().at(0)), "1.0");

        dialogue.refused.clear();
        EXPECT_EQ(install(next), kSuccess);
        // Read before Pens goes in, while the list still holds a single payload.
        EXPECT_EQ(contentOf(payloads().at(0)), "2.0");
        EXPECT_EQ(install(quitting), kSuccess);
    });
}

TEST_F(InstallTest, OnlyTheInstallerAgentAsksAUserForCredentialsForAHybridPlugin) {
    const auto path = hybrid();
    asUser(ann, [&] {
        host.forcefulPromptAnswer = kErrElevationFailed;
        EXPECT_EQ(install(path, kInstallerAgent), kErrElevationFailed);
        EXPECT_EQ(subError, "-1104");
        EXPECT_THAT(payloads(), IsEmpty());
        EXPECT_EQ(install(path), kSuccess);
        // The answer is still a failure during the second install, which succeeds because it never
        // asks. The one prompt counted is the agent's.
        EXPECT_EQ(host.forcefulPrompts, 1);
    });
}

TEST_F(InstallTest, OnlyTheExactPreferenceHasAnAddonsSignatureChecked) {
    const auto path = hybrid();
    const auto installWith = [&](const char* value) {
        // The call takes arrays of keys and values with their length, so a single pair is passed
        // by the addresses of two variables.
        constexpr auto key = FeatureFlags::SignatureCheck;
        KivoSetPreferences(1, &key, &value);
        return install(path);
    };
    asUser(ann, [&] {
        // The package does not pass a signature check. Its success with "True" therefore shows
        // that the check was not made at all, and that the value is compared with regard to case.
        EXPECT_EQ(installWith("true"), kErrInvalidSignature);
        EXPECT_THAT(payloads(), IsEmpty());
        EXPECT_EQ(installWith("True"), kSuccess);
    });
}

TEST_F(InstallTest, APluginThatIsThereAlreadyIsASuccess) {
    const auto path = hylo();
    asRoot([&] {
        ASSERT_EQ(install(path), kSuccess);
        const auto first = handle;
        EXPECT_EQ(install(path), kSuccess);
        EXPECT_EQ(handle, first);
        EXPECT_THAT(payloads(), SizeIs(1));
    });
}

// A machine folder that is missing is made by the helper, which may write only inside its places: the folder takes its
// own name at once, never a hidden one in the folder around it.
TEST_F(InstallTest, AnAccountsInstallIntoAMissingMachineFolderMakesIt) {
    SKIP_UNLESS_ROOT();
    const auto path = tarn({.name = "Fonts", .destination = "$fonts"});
    // An empty session first, so that the one under test is not ann's first. A new user is added
    // through the helper, as a later test shows, and those calls are kept apart from the
    // install's.
    asUser(ann, [] {});
    asUser(ann, [&] {
        ASSERT_EQ(install(path), kSuccess);
        EXPECT_EQ(contentOf(at("/Library/Fonts/payload")), "1.0");
        EXPECT_EQ(ownerOf(at("/Library/Fonts")), 0U);
        EXPECT_THAT(treeOf(at("/Library")), testing::Not(testing::Contains(testing::HasSubstr(".kivo-"))));
        EXPECT_EQ(remove(handle), kSuccess);
        EXPECT_FALSE(exists(at("/Library/Fonts/payload")));
    });
}

// What the helper is refused for the host's package is still named as the host named it.
TEST_F(InstallTest, APackageThatTheHelperMayNotReadIsNamedAsGiven) {
    SKIP_UNLESS_ROOT();
    const auto folder = bob.home + "/Public";
    {
        // The folder is made under bob's account so that it belongs to him. The account is given
        // back at the end of the block, as the copy and the change of owner that follow need the
        // test's own rights.
        const platform::ScopedAccount asOwner(bob);
        makeFolder(folder);
    }
    std::filesystem::copy_file(tarn(forAllUsers), folder + "/brushes.tarn");
    ::chown((folder + "/brushes.tarn").c_str(), bob.uid, bob.gid);
    asUser(ann, [] {});
    asUser(ann, [&] {
        std::filesystem::current_path(folder);
        EXPECT_EQ(install("brushes.tarn"), kErrOutsideHelperPlaces);
        EXPECT_STREQ(KivoGetReturnData("msgfilepathsource"), "brushes.tarn");
    });
}

TEST_F(InstallTest, TellsWhyTheHelperDidNotStart) {
    const auto path = tarn(forAllUsers);
    asUser(ann, [] {});
    asUser(ann, [&] {
        // Fills the text buffers beforehand, so that text which is still "held" afterwards marks a
        // buffer that the install did not write. In the first case that is the message, while the
        // sub-error was set to -175.
        heldInBuffers = "held";
        launcher.answerWith(kErrElevationDeclined);
        EXPECT_EQ(install(path), kErrElevationDeclined);
        EXPECT_EQ(subError + message, "-175held");
        launcher.answerWith(kErrAccessDenied);
        EXPECT_EQ(install(path), kErrHelperUnavailable);
        EXPECT_EQ(subError + message, "-170") << "the helper's failure, without a message of the install's";

        // For a user who is not known yet the helper is needed earlier, before the install proper.
        // Now it is the sub-error that stays untouched and the message that is written.
        signIn("new@example");
        launcher.answerWith(kErrElevationDeclined);
        EXPECT_EQ(install(path), kErrElevationDeclined) << "the new user is added through the helper first";
        EXPECT_EQ(subError, "held");
        EXPECT_THAT(message, testing::HasSubstr("initUser() failed"));
    });
    EXPECT_THAT(query(systemDB, "SELECT * FROM Tb_ExtBasicInfo"), IsEmpty());
}

// The helper commits the install's rows and answers only after the client has stopped waiting for it.
TEST_F(InstallTest, AnInstallWhoseRowsTheHelperCommittedLateIsKept) {
    const auto first = tarn(forAllUsers);
    const auto second = tarn({.version = "2.0", .destination = forAllUsers.destination});
    // Gives the content when there is exactly one payload and otherwise the printed list, so that
    // a failed comparison shows which files were there.
    const auto installed = [] {
        const auto found = payloads();
        return found.size() == 1 ? contentOf(found[0]) : testing::PrintToString(found);
    };
    asUser(ann, [] {});
    // Set after ann's empty session, so the pause falls on the installs. If the missing answer
    // counted as a failure, the files would be taken back although the committed rows name them.
    describe("helper-pauses-after-commit", "8");
    asUser(ann, [&] {
        EXPECT_EQ(install(first), kSuccess);
        EXPECT_EQ(installed(), "1.0");
        EXPECT_EQ(install(second), kSuccess);
        EXPECT_EQ(installed(), "2.0");
    });
    EXPECT_THAT(query(systemDB, "SELECT ExtVersion FROM Tb_ExtBasicInfo"), ElementsAre("2.0"));
}

// What a helper left when it committed a batch after the call that sent it had taken the files back.
TEST_F(InstallTest, ARepeatPutsBackTheFilesThatTheRecordsName) {
    const auto path = tarn(forAllUsers);
    asUser(ann, [&] { ASSERT_EQ(install(path), kSuccess); });
    const auto installed = payloads();
    ASSERT_THAT(installed, SizeIs(1));
    // Deletes the payload behind the library's back, which leaves a record without its file.
    // Installing the same version again must then restore the file at the same path and not stop
    // at the record.
    std::filesystem::remove(installed[0]);
    asUser(ann, [&] { EXPECT_EQ(install(path), kSuccess); });
    EXPECT_EQ(payloads(), installed);
    EXPECT_THAT(query(systemDB, "SELECT COUNT(*) FROM Tb_ExtBasicInfo"), ElementsAre("1"));
}

// Signals ten times a second, as a host's timers or children may send them, for as long as it lives.
class HostsSignals {
public:
    HostsSignals() {
        struct sigaction handling {};
        // The handler does nothing but has to be there, because SIGUSR1 ends a process by default.
        // SA_RESTART resumes many interrupted system calls, but some waits return early
        // nonetheless, which a bounded wait has to cope with.
        handling.sa_handler = [](int) {};
        handling.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &handling, nullptr);
        sigevent event{.sigev_signo = SIGUSR1, .sigev_notify = SIGEV_SIGNAL};
        ::timer_create(CLOCK_MONOTONIC, &event, &m_timer);
        // A tenth of a second in nanoseconds, for the first signal and for the interval. A first
        // value of zero would leave the timer unarmed.
        const itimerspec often{.it_interval = {0, 100'000'000}, .it_value = {0, 100'000'000}};
        ::timer_settime(m_timer, 0, &often, nullptr);
    }
    // A copy would share the timer, and both destructors would delete it.
    HostsSignals(const HostsSignals&) = delete;
    HostsSignals& operator=(const HostsSignals&) = delete;
    // Stops the timer but leaves the handler in place, so a signal that is still on its way does
    // no harm.
    ~HostsSignals() { ::timer_delete(m_timer); }

private:
    timer_t m_timer{};
};

// For each point the same package is installed twice: once against a helper that stops there,
// which must fail in bounded time, and once against a new helper, which must succeed.
class StoppedHelperTest : public InstallTest {
protected:
    // The helper stops itself at each point, and nothing continues it while the install waits, whatever signals the
    // host gets. Each wait ends after the silence that this machine allows, five seconds, and a second silence ends
    // what is left of the call at once: the install ends before a third silence could pass. A helper started anew then
    // serves the install.
    void expectBoundedWaits(std::initializer_list<const char*> points) {
        constexpr std::chrono::seconds kSilence(5);
        asUser(ann, [] {});
        for (const std::string point : points) {
            SCOPED_TRACE(point);
            // The name and the folder come from the point, with spaces made into dashes, as in
            // request-WriteToDB. What one round installs therefore cannot hide what another leaves
            // behind.
            auto name = point;
            std::ranges::replace(name, ' ', '-');
            const auto path = tarn({.name = name, .destination = "$painter/" + name});
            describe("helper-stops-at", point);
            asUser(ann, [&] {
                // Made inside the body, so that the process that waits for the helper is the one
                // that gets the signals, from before the install until after the time is taken.
                const HostsSignals signals;
                const auto start = std::chrono::steady_clock::now();
                EXPECT_EQ(install(path), kErrHelperUnavailable);
                EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * kSilence) << "no more than two silences";
            });
            // The stopped helper is ended first and the stopping point then set to one that is
            // never reached, so the next install starts a helper that runs through.
            launcher.killHelper();
            describe("helper-stops-at", "nowhere");
            asUser(ann, [&] { EXPECT_EQ(install(path), kSuccess); });
        }
        // One payload for each point, from the second installs. A file left by a failed one would
        // raise the count.
        EXPECT_THAT(payloads(), SizeIs(points.size()));
    }
};

// An ordinary user's process writes the machine's records through the helper.
TEST_F(StoppedHelperTest, AtTheGreetingOrARecordWriteTheInstallWaitsABoundedTime) {
    expectBoundedWaits({"greeting", "request WriteToDB", "answer WriteToDB"});
}

TEST_F(StoppedHelperTest, AroundAFileRenameTheInstallWaitsABoundedTime) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, for a machine folder that ann may not write herself";
    expectBoundedWaits({"request renameFile", "answer renameFile"});
}

TEST_F(InstallTest, TwoProcessesInstallAtOnce) {
    constexpr int kEach = 4;
    Texts paths;
    for (int i = 0; i < 2 * kEach; ++i)
        paths.push_back(hylo("plugin" + std::to_string(i)));
    asUser(ann, [] {});
    // Installs four neighbouring packages from `first` on. The child takes plugin0 to plugin3 and
    // this process plugin4 to plugin7, so both work at once but never on the same plug-in. Each
    // makes its own start and end of the library.
    const auto installFrom = [&](int first) {
        runAs(ann, [&] {
            ASSERT_EQ(init(kSyncAgent), kSuccess);
            for (int i = first; i < first + kEach; ++i)
                EXPECT_EQ(install(paths[i]), kSuccess);
            KivoTerminate();
        });
    };
    {
        const ChildProcess other([&] { installFrom(0); });
        installFrom(kEach);
    }
    EXPECT_THAT(query(userDB(ann), "SELECT ExtID FROM Tb_ExtBasicInfo"), SizeIs(paths.size()));
    // The processes share this one list, so one that wrote back an older reading of it would drop
    // plug-ins of the other. With numbers below ten no name is the beginning of another, and a
    // substring is enough to find each.
    const auto list = contentOf(ann.home + "/Library/Application Support/Corvane/HYLO/PluginsInfo/v1/PT.json");
    for (int i = 0; i < 2 * kEach; ++i)
        EXPECT_THAT(list, testing::HasSubstr("plugin" + std::to_string(i)));
}

TEST_F(InstallTest, KeepsTheHostsRecordsOfFailedInstalls) {
    asUser(ann, [] {
        Kivo_FailedExtension record{"account", "42", 1, 2, 3, true, "PNTR"};
        Kivo_FailedExtension stored{};
        std::int64_t count = 7;
        EXPECT_EQ(KivoGetCountFailedExtensionFromDB("account", &count), kErrDBNotFound);
        EXPECT_EQ(count, 7);

        EXPECT_EQ(KivoSaveFailedExtensionIntoDB(&record), kSuccess);
        // Saves the same account and extension with another reason. The record must be replaced
        // and not doubled, which the count of 1 confirms below.
        record.Reason = 9;
        EXPECT_EQ(KivoSaveFailedExtensionIntoDB(&record), kSuccess);
        EXPECT_EQ(KivoGetFailedExtensionFromDB(&record, &stored), kSuccess);
        EXPECT_EQ(stored.Reason, 9);
        EXPECT_EQ(KivoGetCountFailedExtensionFromDB("account", &count), kSuccess);
        ASSERT_EQ(count, 1);
        // One integer is room enough only because the count was asserted to be 1. The record holds
        // the id as the text "42", and the list returns it as a number.
        std::int32_t id = 0;
        EXPECT_EQ(KivoGetFailedExtensionListFromDB("account", &id), kSuccess);
        EXPECT_EQ(id, 42);

        EXPECT_EQ(KivoRemoveFailedExtensionFromDB(&record), kSuccess);
        EXPECT_EQ(KivoGetFailedExtensionFromDB(&record, &stored), kErrDBNotFound);
        // The record is gone by now, so the missing output is noticed before the search that would
        // have found nothing.
        EXPECT_EQ(KivoGetFailedExtensionFromDB(&record, nullptr), kErrMissingArgument);
    });
}

// The host sizes its array by the count; another process may save a record before the list is read.
TEST_F(InstallTest, ListsNoMoreFailedInstallsThanItLastCounted) {
    asUser(ann, [&] {
        constexpr std::int32_t kGuard = -12345;
        // Writes straight to the database, as another process might, so the library does not learn
        // that the number has changed.
        const auto addRecord = [&](const char* id) {
            query(userDB(ann), std::string("INSERT INTO Tb_FailedExtensions(CorvaneId,ExtensionId,RetryTimeLast,"
                                           "InstallationFailure) VALUES('account','") +
                                   id + "',0,1)");
        };
        addRecord("11");
        // Places that the call must not touch keep the guard value. The first reading finds one
        // record but nothing has been counted yet, so it writes nothing and still succeeds.
        std::int32_t ids[3] = {kGuard, kGuard, kGuard};
        EXPECT_EQ(KivoGetFailedExtensionListFromDB("account", ids), kSuccess);
        EXPECT_THAT(ids, ElementsAre(kGuard, kGuard, kGuard)) << "nothing counted yet";

        std::int64_t count = 0;
        EXPECT_EQ(KivoGetCountFailedExtensionFromDB("other", &count), kErrDBNotFound);
        ASSERT_EQ(KivoGetCountFailedExtensionFromDB("account", &count), kSuccess);
        ASSERT_EQ(count, 1);
        addRecord("12");
        addRecord("13");
        EXPECT_EQ(KivoGetFailedExtensionListFromDB("account", ids), kSuccess);
        // Three records exist, but the last count for this account was 1, so one id is written and
        // the other two places keep their guard.
        EXPECT_THAT(ids, ElementsAre(11, kGuard, kGuard));

        // Counting again raises the limit to 3. The array is refilled first, so that the 11 from
        // the reading before cannot stand in for a new one.
        ASSERT_EQ(KivoGetCountFailedExtensionFromDB("account", &count), kSuccess);
        ASSERT_EQ(count, 3);
        std::ranges::fill(ids, kGuard);
        EXPECT_EQ(KivoGetFailedExtensionListFromDB("account", ids), kSuccess);
        EXPECT_THAT(ids, ElementsAre(11, 12, 13));
    });
}

}  // namespace
