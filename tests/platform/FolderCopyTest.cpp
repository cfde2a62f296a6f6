#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "platform/FolderCopy.h"
#include "support/OutsideFolder.h"
#include "support/RootTest.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

class FolderCopyTest : public RootTest {
protected:
    static HeldFolder held(const std::string& path) { return reachedFromRoot<HeldFolder>(path); }

    // Both folders again as the fixture made them, for the next case of a table.
    void makeAfresh() const {
        for (const auto& folder : {source, destination}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
    }

    const OutsideFolder outside;
    const std::string source = makeFolder(at("/source"));
    const std::string destination = makeFolder(at("/Users/ann/Library/Application Support/Corvane/Host/Presets"));
};

// Once a destination is held, swapping it for a link leads nowhere: each file lands in the folder that was reached, or
// the copy fails, and the link's target stays as it was. The held folder then no longer lies at its path.
TEST_F(FolderCopyTest, AFolderSwappedForALinkWhileHeldReceivesNothingOutside) {
    for (const auto& [staging, isMoved] : {std::pair{Staging::Unnamed, false}, std::pair{Staging::Direct, false},
                                           std::pair{Staging::Unnamed, true}, std::pair{Staging::Direct, true}}) {
        SCOPED_TRACE(std::string(staging == Staging::Direct ? "direct" : "unnamed") + (isMoved ? ", moved" : ""));
        writeFile(source + "/a", "first");
        makeLink(source + "/b", "a");
        const std::vector<FileToCopy> files{{"a", 0755, isMoved}, {"b", 0, isMoved}};
        const auto folder = held(destination);
        const auto from = held(source);
        const auto moved = destination + ".moved";
        fs::rename(destination, moved);
        makeLink(destination, outside.path);

        size_t placed = 0;
        const auto result = copyFiles(from, folder, files, staging, placed);
        EXPECT_TRUE(result || placed < files.size());
        EXPECT_EQ(outside.state(), outside.made);
        EXPECT_THAT(treeOf(moved), ElementsAre("a", "b"));
        EXPECT_EQ(contentOf(moved + "/a"), "first");
        EXPECT_EQ(modeOf(moved + "/a") & 07777, 0755u);
        EXPECT_EQ(fs::read_symlink(moved + "/b"), "a");
        EXPECT_FALSE(folder.isStillAt());

        fs::remove(destination);
        fs::remove_all(moved);
        fs::create_directory(destination);
        fs::remove_all(source);
        fs::create_directory(source);
    }
}

// The caller's own file is renamed into place where both folders lie on one file system, with the copy's mode and its
// own times; it is copied where they do not, or where the file has a second name that a move would take along. One
// that the caller has looked at already goes the same ways.
TEST_F(FolderCopyTest, MovesTheCallersOwnFilesWithinAFileSystem) {
    const auto other = makeFolder(at("/other"));
    const auto bound = makeFolder(at("/bound"));
    const bool mayMount = ::geteuid() == 0 && ::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=1m") == 0;
    const std::unique_ptr<const char, int (*)(const char*)> unmount(mayMount ? other.c_str() : nullptr, ::umount);
    const bool isBound = mayMount && ::mount(destination.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0;
    const std::unique_ptr<const char, int (*)(const char*)> unbind(isBound ? bound.c_str() : nullptr, ::umount);
    const auto timeOf = [](const std::string& path) { return fs::last_write_time(path); };
    struct Case {
        const char* name;
        std::string destination;
        bool isLinkedTwice;
        bool isMoved;
    };
    std::vector<Case> cases{{"one file system", destination, false, true}, {"a second name", destination, true, false}};
    if (mayMount)
        cases.push_back({"another file system", other, false, false});
    if (isBound)
        cases.push_back({"another mount of the same file system", bound, false, false});
    for (const bool isSeen : {false, true}) {
        for (const auto& [name, into, isLinkedTwice, isMoved] : cases) {
            if (isSeen && isLinkedTwice)
                continue;
            SCOPED_TRACE(std::string(name) + (isSeen ? ", looked at by the caller" : ""));
            writeFile(source + "/a", "content", isSeen ? 0755 : 04775);
            writeFile(source + "/b", "same mode", 0644);
            fs::last_write_time(source + "/a", fs::file_time_type::clock::now() - std::chrono::hours(24));
            const auto time = timeOf(source + "/a");
            if (isLinkedTwice)
                fs::create_hard_link(source + "/a", at("/second"));
            size_t placed = 0;
            const std::vector<FileToCopy> files{{"a", 0755, true, isSeen}, {"b", 0644, true, isSeen}};
            ASSERT_TRUE(copyFiles(held(source), held(into), files, Staging::Unnamed, placed));
            EXPECT_EQ(placed, 2u);
            EXPECT_EQ(contentOf(into + "/a"), "content");
            EXPECT_EQ(modeOf(into + "/a") & 07777, 0755u);
            EXPECT_EQ(timeOf(into + "/a"), time);
            EXPECT_EQ(fs::exists(source + "/a"), !isMoved);
            fs::remove_all(source);
            fs::create_directory(source);
            fs::remove(at("/second"));
            fs::remove(into + "/a");
            fs::remove(into + "/b");
        }
    }
}

// On a user's behalf, the files are read with the user's rights, told before any takes its name, and named in order up
// to the first that fails. A file that the user may not read stops the copy, a name taken meanwhile stops the naming,
// and what was told after the failure is told again as not named. Nothing after the failure has a name, links
// included, and no hidden name stays.
TEST_F(FolderCopyTest, OnAUsersBehalfPlacesTheFilesBeforeTheFirstThatFailsAndNothingUntold) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can act as another user";
    constexpr size_t kCount = 300;
    const auto isLink = [](size_t index) { return index % 50 == 7; };
    for (const auto& [name, failing] :
         {std::pair{"unreadable", size_t{100}}, std::pair{"taken", size_t{150}}, std::pair{"none", kCount}}) {
        SCOPED_TRACE(name);
        const bool isUnreadable = name == std::string("unreadable");
        std::vector<FileToCopy> files;
        for (size_t index = 0; index < kCount; ++index) {
            const auto file = std::to_string(index);
            if (isLink(index))
                makeLink(source + '/' + file, "0");
            else
                writeFile(source + '/' + file, file, index == failing && isUnreadable ? 0600 : 0644);
            files.push_back({file, 0755});
        }
        if (failing < kCount && !isUnreadable)
            writeFile(destination + '/' + std::to_string(failing), "theirs");
        std::set<std::string> told;
        const OnBehalf onBehalf{{ann.uid, ann.gid, {}},
                                [&](std::span<const FileToCopy> written, std::span<const ItemIdentity> identities) {
                                    EXPECT_EQ(written.size(), identities.size());
                                    for (const auto& file : written)
                                        told.insert(file.name);
                                    return true;
                                },
                                [&](std::span<const FileToCopy> unnamed) {
                                    for (const auto& file : unnamed)
                                        EXPECT_EQ(told.erase(file.name), 1U) << file.name;
                                }};
        size_t placed = 0;
        const auto result = copyFiles(held(source), held(destination), files, Staging::Unnamed, placed, &onBehalf);
        EXPECT_EQ(static_cast<bool>(result), failing == kCount);
        EXPECT_EQ(placed, failing);
        EXPECT_EQ(told.size(), failing);
        for (size_t index = 0; index < kCount; ++index) {
            const auto file = std::to_string(index);
            const auto path = destination + '/' + file;
            if (index == failing && !isUnreadable) {
                EXPECT_EQ(contentOf(path), "theirs");
            } else if (index < failing) {
                EXPECT_TRUE(told.contains(file)) << index;
                ASSERT_TRUE(fs::exists(fs::symlink_status(path))) << index;
                if (!isLink(index)) {
                    EXPECT_EQ(contentOf(path), file);
                }
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << index;
            }
        }
        EXPECT_EQ(treeOf(destination).size(), isUnreadable ? failing : std::min(failing + 1, kCount));
        makeAfresh();
    }
}

// A user's file that the user no longer needs becomes the copy itself only where nobody can write into it afterwards:
// it becomes the process's own, with the copy's mode and none of its extended attributes, and loses the user's name.
// Held open by anyone, asked for as a copy, or in a folder where the user could not take its name away, it is copied,
// and a write through a descriptor that was open before reaches only the user's file.
TEST_F(FolderCopyTest, OnAUsersBehalfTheUsersFileBecomesTheCopyOnlyWhereNobodyCanWriteIntoIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can act as another user";
    const auto bound = makeFolder(at("/bound"));
    struct Case {
        const char* name;
        bool isMoved;
        bool isHeldOpen;
        mode_t folderMode;
        uid_t owner;
        std::string into;
        bool becomesTheCopy;
    };
    std::vector<Case> cases{{"no longer needed", true, false, 0755, ann.uid, destination, true},
                            {"held open for writing", true, true, 0755, ann.uid, destination, false},
                            {"still needed", false, false, 0755, ann.uid, destination, false},
                            {"in a sticky folder", true, false, 01777, ann.uid, destination, false},
                            {"another user's", true, false, 0777, bob.uid, destination, false}};
    cases.push_back({"on another mount of the file system", true, false, 0755, ann.uid, bound, false});
    for (const auto& [name, isMoved, isHeldOpen, folderMode, owner, into, becomesTheCopy] : cases) {
        SCOPED_TRACE(name);
        const bool isBound =
            into == bound && ::mount(destination.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0;
        const std::unique_ptr<const char, int (*)(const char*)> unbind(isBound ? bound.c_str() : nullptr, ::umount);
        if (into == bound && !isBound)
            continue;
        const auto file = writeFile(source + "/a", "content", 0755);
        ::chown(source.c_str(), ann.uid, ann.gid);
        ::chmod(source.c_str(), folderMode);
        ::chown(file.c_str(), owner, owner);
        const bool hasAttribute = ::setxattr(file.c_str(), "user.note", "x", 1, 0) == 0;
        const int writer = isHeldOpen ? ::open(file.c_str(), O_WRONLY) : -1;
        const OnBehalf onBehalf{{ann.uid, ann.gid, {}}, {}};
        size_t placed = 0;
        const std::vector<FileToCopy> files{{"a", 0755, isMoved}};
        const auto result = copyFiles(held(source), held(into), files, Staging::Unnamed, placed, &onBehalf);
        ASSERT_TRUE(result) << result.code;
        const auto copy = destination + "/a";
        EXPECT_EQ(contentOf(copy), "content");
        EXPECT_EQ(ownerOf(copy), ::geteuid());
        EXPECT_EQ(modeOf(copy) & 07777, 0755u);
        EXPECT_EQ(fs::hard_link_count(copy), 1u);
        EXPECT_EQ(fs::exists(file), !becomesTheCopy);
        if (!becomesTheCopy) {
            EXPECT_EQ(ownerOf(file), owner);
        }
        if (hasAttribute) {
            EXPECT_LT(::getxattr(copy.c_str(), "user.note", nullptr, 0), 0);
        }
        if (writer >= 0) {
            EXPECT_EQ(::pwrite(writer, "changed", 7, 0), 7);
            ::close(writer);
            EXPECT_EQ(contentOf(copy), "content");
        }
        makeAfresh();
    }
}

// Whoever opens a file while it is leased sends the lease's holder a signal, which must not end the process.
TEST_F(FolderCopyTest, OnAUsersBehalfAnOpenOfTheUsersFileMeanwhileEndsNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can act as another user";
    constexpr size_t kCount = 400;
    ::chown(source.c_str(), ann.uid, ann.gid);
    for (int round = 0; round < 10; ++round) {
        std::vector<FileToCopy> files;
        for (size_t index = 0; index < kCount; ++index) {
            const auto file = writeFile(source + '/' + std::to_string(index), "content", 0644);
            ::chown(file.c_str(), ann.uid, ann.gid);
            files.push_back({std::to_string(index), 0755, true});
        }
        std::atomic<bool> isDone = false;
        std::vector<std::jthread> openers;
        for (size_t opener = 0; opener < 4; ++opener) {
            openers.emplace_back([&, opener] {
                while (!isDone) {
                    for (auto index = opener; index < kCount; index += 4)
                        ::close(::open((source + '/' + std::to_string(index)).c_str(), O_RDONLY | O_NONBLOCK));
                }
            });
        }
        const OnBehalf onBehalf{{ann.uid, ann.gid, {}}, {}};
        size_t placed = 0;
        EXPECT_TRUE(copyFiles(held(source), held(destination), files, Staging::Unnamed, placed, &onBehalf));
        isDone = true;
        openers.clear();
        EXPECT_EQ(treeOf(destination).size(), kCount);
        fs::remove_all(destination);
        fs::create_directory(destination);
        for (const auto& entry : fs::directory_iterator(source))
            fs::remove(entry.path());
    }
}

// Many files that the caller has just found plain are linked in and lose their old names beside: each ends with one
// name, in the destination, and a name that is taken stops the copy there, with what follows still in the source.
TEST_F(FolderCopyTest, ManyPlainFilesEachEndWithTheirOneNameInTheDestination) {
    constexpr size_t kCount = 100;
    constexpr size_t kTaken = 70;
    std::vector<FileToCopy> files;
    for (size_t index = 0; index < kCount; ++index) {
        const auto name = std::to_string(1000 + index);
        writeFile(source + '/' + name, name, 0755);
        files.push_back({name, 0755, true, true});
    }
    writeFile(destination + '/' + files[kTaken].name, "theirs");
    size_t placed = 0;
    const auto result = copyFiles(held(source), held(destination), files, Staging::Unnamed, placed);
    EXPECT_EQ(result.error, FileError::Exists);
    EXPECT_EQ(placed, kTaken);
    for (size_t index = 0; index < kCount; ++index) {
        const auto& name = files[index].name;
        SCOPED_TRACE(name);
        const auto place = (index < kTaken ? destination : source) + '/' + name;
        EXPECT_EQ(contentOf(place), name);
        EXPECT_EQ(fs::hard_link_count(place), 1u);
        EXPECT_EQ(fs::exists(source + '/' + name), index >= kTaken);
    }
    EXPECT_EQ(contentOf(destination + '/' + files[kTaken].name), "theirs");
}

// A file in the way is not replaced, and the copy stops there; what it placed before stays, without hidden leftovers.
TEST_F(FolderCopyTest, StopsAtANameThatIsTakenAndLeavesNoDraft) {
    writeFile(source + "/a", "new");
    writeFile(source + "/b", "new");
    writeFile(destination + "/b", "theirs");
    size_t placed = 0;
    const std::vector<FileToCopy> files{{"a", 0644}, {"b", 0644}};
    const auto result = copyFiles(held(source), held(destination), files, Staging::Unnamed, placed);
    EXPECT_EQ(result.error, FileError::Exists);
    EXPECT_EQ(placed, 1u);
    EXPECT_THAT(treeOf(destination), ElementsAre("a", "b"));
    EXPECT_EQ(contentOf(destination + "/b"), "theirs");

    const std::vector<FileToCopy> unsafe{{"../a", 0644}};
    EXPECT_EQ(copyFiles(held(source), held(destination), unsafe, Staging::Unnamed, placed).code, EINVAL);
}

TEST_F(FolderCopyTest, ListsAndRenamesWithoutReplacing) {
    writeFile(destination + "/file");
    makeFolder(destination + "/folder");
    makeLink(destination + "/link", destination + "/folder");
    const auto folder = held(destination);
    auto names = folder.names().value();
    std::ranges::sort(names);
    EXPECT_THAT(names, ElementsAre("file", "folder", "link"));
    EXPECT_THAT(folder.folderNames().value(), ElementsAre("folder"));

    EXPECT_EQ(folder.rename("file", "folder").error, FileError::Exists);
    ASSERT_TRUE(folder.rename("file", "renamed"));
    EXPECT_THAT(treeOf(destination), ElementsAre("folder/", "link", "renamed"));
    EXPECT_THAT(treeOf(destination + "/folder"), IsEmpty());
}

// A tree is moved whole only where it holds exactly what its caller says, as plain files of one name and the modes
// asked for; anything else, a link or a mount included, tells it to copy file by file.
TEST_F(FolderCopyTest, TellsATreeOfTheShapeThatItSaysFromAnyOther) {
    const auto tree = source + "/tree";
    const auto mount = tree + "/a/b";
    bool isMounted = false;
    struct Case {
        const char* name;
        std::function<void()> change;
        bool hasShape;
    };
    const std::vector<Case> cases{
        {"as said", [] {}, true},
        {"an extra file", [&] { writeFile(tree + "/a/extra", "", 0755); }, false},
        {"an extra folder", [&] { makeFolder(tree + "/a/b/extra"); }, false},
        {"a missing file", [&] { fs::remove(tree + "/a/b/h"); }, false},
        {"a link for a file", [&] { fs::remove(tree + "/a/g"), makeLink(tree + "/a/g", "../f"); }, false},
        {"a link for a folder", [&] { fs::remove_all(mount), makeLink(mount, "."); }, false},
        {"a second name", [&] { fs::create_hard_link(tree + "/f", at("/second")); }, false},
        {"a pipe", [&] { fs::remove(tree + "/f"), ::mkfifo((tree + "/f").c_str(), 0755); }, false},
        {"another file mode", [&] { fs::permissions(tree + "/a/g", fs::perms(0644)); }, false},
        {"a set-id bit", [&] { ::chmod((tree + "/a/g").c_str(), 04755); }, false},
        {"another folder mode", [&] { ::chmod(mount.c_str(), 0700); }, false},
        {"another top mode", [&] { ::chmod(tree.c_str(), 0775); }, false},
        {"a mount inside",
         [&] {
             isMounted = ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
             writeFile(mount + "/h", "", 0755);
         },
         false},
    };
    const TreeShape shape{{"a", "a/b"}, {"f", "a/g", "a/b/h"}, 0755, 0755};
    for (const auto& [name, change, expected] : cases) {
        SCOPED_TRACE(name);
        makeFolder(tree);
        makeFolder(tree + "/a");
        makeFolder(mount);
        ::chmod(tree.c_str(), 0755);
        for (const auto* file : {"/f", "/a/g", "/a/b/h"})
            writeFile(tree + file, file, 0755);
        change();
        // Without the right to mount, the tree stays as said.
        EXPECT_EQ(hasShape(held(tree), shape), expected || (name == std::string_view("a mount inside") && !isMounted));
        if (std::exchange(isMounted, false))
            ::umount2(mount.c_str(), MNT_DETACH);
        fs::remove_all(tree);
        fs::remove(at("/second"));
    }
}

}  // namespace
}  // namespace platform
