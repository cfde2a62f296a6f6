// What one install writes and takes away, held so that a failure can leave the destinations as they were. Each copy
// is made beside its destination under another name and renamed into place, or, for the files of a folder, written
// unnamed and linked in; a folder that the install makes is built whole under a hidden name beside its own and renamed
// into place once. What stood there, and what the install retires, is only renamed aside. Keeping deletes what was set
// aside; rolling back removes what was placed, puts the rest back and removes the folders and files that the install
// made. Each of these acts on the very item that was judged or made, in the folder that holds it, and what another
// account put inside one of them stays (platform::takeAway()). What a killed process left beside a destination is
// cleared the next time something is placed there, and what it set aside on the way to an item, folders included, the
// next time that item is retired; once its records were written, what it set aside of the items that they name goes
// with a repeat of the install (clearReplaced()). Such a leftover is only cleared where the library can tell that it
// made it: it is root's or the caller's, in a folder where no other account can have given it that name.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "KivoCoreLib.h"
#include "platform/FolderCopy.h"

namespace CORVANE_KIVO {

class CFilePlacement {
public:
    CFilePlacement() = default;
    CFilePlacement(const CFilePlacement&) = delete;
    CFilePlacement& operator=(const CFilePlacement&) = delete;
    ~CFilePlacement() { rollBack(); }

    // Until then, and after keep() or rollBack(), every call acts at once and is not undone.
    void open();
    bool isOpen() const { return m_isOpen; }

    // Copies a file or a whole folder onto the destination. The copy takes its name with a rename that replaces
    // nothing, in the folder around it, held by descriptor. What stands there is set aside only where it is root's, the
    // caller's own, or in a folder that no other account may write its owner's, and no other account may write it,
    // judged through the descriptor that is moved; anything else stays, and fails the act with kErrFolderInPlaceOfFile
    // for a folder and kErrCreateFolderFailed otherwise, the item in the return data. Where the process may not change
    // that folder, the helper renames by path.
    KivoStatus place(const std::string& source, const std::string& destination);

    // Makes the folder with its missing parents, each inside the one before it, held; one that another process makes
    // meanwhile is judged as a folder on the way (guardMachineFolders()) and is not the placement's.
    KivoStatus makeDirectory(const std::string& path);

    // Copies the named files of one folder into another, each under its own name and with its mode. Each folder is
    // reached once for the placement; the few used last stay open, and one that was let go is taken again only where
    // it is still the same folder. What has such a name at the destination is set aside, but for what the helper
    // placed there for another account's same extension (HelperPlaces::ForExtension), which the helper shares. A
    // missing destination is made: the first missing folder on its way is built under a hidden name beside its own, and
    // takes its name in finishFolders(); where only the helper may make it and the hidden name lies outside its places,
    // it is made under its own name. Where the process may not write a destination folder, the helper writes it and all
    // that the placement makes below it. Outside an open placement this is a copy of each file by its path.
    KivoStatus placeFiles(const std::string& sourceFolder, const std::string& destinationFolder,
                          const std::vector<platform::FileToCopy>& files);

    // A folder of the caller's own that is to become a new destination folder whole, with these folders and files below
    // it, by their paths relative to both, folders before what they hold.
    struct Tree {
        std::string source;
        std::string destination;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        mode_t fileMode = 0;  // which each file has, as placeFiles() would give it
    };

    // Moves the tree in one rename to a hidden name beside the destination, which takes its own name in
    // finishFolders(), or to its own name inside a folder that the placement made, as placeFiles() builds a folder,
    // and records each folder and file in it. Where the process may not write the folder around it, the helper takes
    // the tree whole where it serves that (CKivoElevateClient::placeTree()). No status, and nothing moved, where the
    // placement is not open, the destination is there, the tree lies on another file system or mount, or it holds
    // other than it says or other modes (platform::hasShape), or the helper does not take it: the caller then places
    // what it holds by placeFiles().
    std::optional<KivoStatus> moveTree(Tree tree);

    // Makes a folder as placeFiles() does, with nothing in it. Where the helper makes it, it is made in
    // finishFolders() unless files go there first.
    KivoStatus makeFolder(const std::string& path);

    // Gives each folder built beside its place its own name, and fails when another folder took it instead or when a
    // held destination no longer lies at its path: the last step of the placeFiles() of an install, before it records
    // what it placed, or before it copies anything by its path. The folders are let go.
    KivoStatus finishFolders();

    // From now until the placement ends, each folder that it finds below one of these token folders (each in its one
    // form, with its owner) must be one that may hold a machine-wide item (MachinePlaces::mayHoldItems), as the
    // analysis found those that were there: another account may have made one since. Otherwise the act fails with
    // kErrCreateFolderFailed, the folder in the return data. Of `recorded`, the folders that the extension's own
    // install made and recorded, those that are still the caller's are hers.
    void guardMachineFolders(const std::map<std::string, uid_t>& tokenOwners, std::set<std::string> recorded = {}) {
        m_guarded = tokenOwners;
        m_recorded = std::move(recorded);
    }

    // For an item that takes the place of a folder, where one stands below a guarded token's folder: one that may not
    // hold a machine-wide item is someone else's, empty or not, and stays. Then kErrFolderInPlaceOfFile, the item in
    // the return data.
    KivoStatus checkFolderInPlace(const std::string& path) const;

    // Takes an item away; a missing one is success.
    KivoStatus retire(const std::string& path);

    // Clears what an ended placement left beside the path and beside each folder on its way, so that what it set
    // aside, even with a folder around it, is back under its own name before anyone asks whether the path is there.
    void clearLeftOnWay(const std::string& path);

    // For an install whose records were written: what an ended placement set aside or began beside an item that stands
    // under its own name again was replaced, and goes. Nothing is put back, since an item that the records no longer
    // name may be one that the new version dropped.
    static void clearReplaced(const std::vector<std::string>& items);

    // Counts what was set aside in the folder as gone.
    KivoStatus directoryIsEmpty(const std::string& path, bool& isEmpty) const;

    // An item that the install wrote by other means, and that a rollback deletes.
    void adopt(const std::string& path);

    // True when something that another account put inside an item that the install replaced stayed: the first such
    // path is then in the return data.
    bool keep();
    void rollBack();

private:
    struct Written {
        std::string path;
        bool isMadeFolder = false;  // which goes only when it is empty again
        // With these, `path` is the folder into which the files of these names were written, held compactly since
        // an install may write many thousands.
        std::vector<std::string> names{};
        // The item's as it was made, where the process made it: only that very item is taken back.
        std::optional<platform::ItemIdentity> identity = std::nullopt;
    };
    struct SetAside {
        std::string path;
        std::string aside;
        std::string holder;  // the hidden folder that holds it, for a name too long to bear the marks
        // The item's, where it was judged by descriptor: only that very item is deleted or put back.
        std::optional<platform::ItemIdentity> identity = std::nullopt;
        std::optional<platform::ItemIdentity> holderIdentity = std::nullopt;  // the hidden folder's, where it was made
    };
    // A destination folder of placeFiles(), by its own path.
    struct Folder {
        std::optional<platform::HeldFolder> held;  // none where the helper writes it
        std::string path;                          // where it lies now: below a hidden name while it is built
        std::string parent;                        // the own path of the folder around it, where the install made it
        bool isMade = false;                       // by this install, so that all that it holds is the install's
        bool exists = true;                        // false until the helper has made it
        bool knowsNames = true;                    // false where the process may not list it
        std::unordered_set<std::string> names{};   // those that it holds, where others may have written them
        std::vector<std::string> placed{};         // the files that the install wrote there through `held`
    };
    // A folder that the install builds under a hidden name beside its own.
    struct Stage {
        std::string path;
        std::string hidden;
        std::string parent;  // the own path of the folder that holds both names
        bool isInPlace = false;
        bool isLost = false;  // another folder took its hidden name: nothing is removed there by path
    };

    KivoStatus checkGuarded(const std::string& path, int folder) const;
    std::optional<KivoStatus> handTree(Tree& tree, const std::string& destination, Folder& parent);
    KivoStatus checkGuardedPath(const std::string& path);
    KivoStatus reachFolder(const std::string& path, KivoStatus inTheWay, Folder*& folder);
    KivoStatus makeInside(const std::string& path, Folder& parent, bool isStage, Folder*& folder);
    KivoStatus copyInto(const std::string& sourceFolder, const std::string& destination, Folder& folder,
                        const std::vector<platform::FileToCopy>& files);
    KivoStatus copyThroughHelper(const std::string& sourceFolder, const std::string& destination, Folder& folder,
                                 const std::vector<platform::FileToCopy>& files);
    std::optional<platform::HeldFolder> reachSource(const std::string& path);
    bool isBelowHelped(const std::string& path) const;
    bool isOpen(Folder& folder);
    void keepFew(Folder& folder);
    KivoStatus putInPlace(Stage& stage);
    void removePlacedThroughFolders();
    bool isInLostStage(const std::string& path) const;
    void noteMade(const std::string& path);
    std::string whereNow(const std::string& path) const;

    KivoStatus setAside(const std::string& path);
    KivoStatus takePlace(const platform::HeldFolder& folder, const std::string& copy, const std::string& destination,
                         const std::optional<platform::ItemIdentity>& made);
    KivoStatus takePlaceByPath(const std::string& copy, const std::string& destination);
    KivoStatus setAsideJudged(const platform::HeldFolder& folder, const std::string& path);
    static bool isReplaceable(const struct stat& facts, const struct stat& folder);
    static bool isPlacedFile(const struct stat& item, const struct stat& folder);
    KivoStatus replaceMade(const Folder& folder, const std::string& name);
    static KivoStatus refuseInPlace(const std::string& path, const struct stat& facts);
    static void putBackJudged(const SetAside& item);
    void takeBack(const Written& written);
    void takeBackFiles(const Written& written);
    void clearLeftBeside(const std::string& path);
    // True when it found something to clear.
    bool clearLeftIn(const platform::HeldFolder& folder, const std::vector<std::string>& names);
    void clear();

    bool m_isOpen = false;
    std::vector<Written> m_written;  // in the order they were made
    std::vector<SetAside> m_setAside;
    std::set<std::string> m_clearedFolders;
    std::map<std::string, Folder, std::less<>> m_folders;
    std::vector<Stage> m_stages;
    std::vector<std::pair<std::string, platform::HeldFolder>> m_sourceParents;  // the most recent last
    std::vector<Folder*> m_heldFolders;           // those with a descriptor, the most recent last
    std::vector<std::string> m_foldersForHelper;  // to be made by it, unless files make them first
    std::map<std::string, uid_t> m_guarded;
    std::set<std::string> m_recorded;
    std::set<std::string> m_fitFolders;  // found fit by path
};

// Whether a folder of these facts that stands where a whole item goes is the caller's to replace although no install
// made it: an empty one of her own that no other account may write, as one in her home is.
bool isReplaceableInPlace(const struct stat& facts, const std::function<bool()>& isEmpty);

// What a copy needs of the file system that `folder` lies on.
struct RoomNeed {
    std::string folder;
    std::uint64_t bytes = 0;
    std::string destination;  // what a failure names
    // The file system that the bytes lie on already, from which they are moved: there they take no more room.
    std::optional<std::uint64_t> movedFrom = std::nullopt;
};

// A regular file of `size` bytes, or a link when `isFile` is false, copied to `destination`.
RoomNeed roomForFile(const std::string& destination, std::uint64_t size, bool isFile = true);

// An item copied from `source` to `destination`, looked at first: a folder counts with all that it holds.
RoomNeed roomForCopy(const std::string& source, const std::string& destination);

// Whether each file system that the folders lie on has room for what is copied there. Each folder is asked once.
KivoStatus checkRoomFor(const std::vector<RoomNeed>& needs);

// The same for copies that pair a source with its destination, as roomForCopy() counts them.
KivoStatus checkRoomFor(const std::vector<std::pair<std::string, std::string>>& copies);

}  // namespace CORVANE_KIVO
