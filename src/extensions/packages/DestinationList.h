#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KivoCoreLib.h"
#include "extensions/packages/Spellings.h"
#include "model/DestFileInfo.h"
#include "platform/ItemIdentity.h"

namespace CORVANE_KIVO {

// What the databases say of the items on disk. Letter case does not matter.
class CKnownPaths {
public:
    // `installedFiles` are the records of the version of the extension `extensionName` that is installed already.
    CKnownPaths(const std::vector<CDestFileInfo>& installedFiles, const std::string& extensionName);

    // Reads anew which folders the library has made, for any extension.
    void initCreatedFolders();
    // Whether the records name the folder as one that the library made, or the helper's record names that very folder
    // as one that it made for this extension of the calling account, or an install of this extension noted it before it
    // made it (InstallNote): a killed install leaves such a folder with no record of its own, and the repeat must
    // record it for the removal to take it away.
    bool isFolderCreatedByKivo(const std::string& path) const;

    // Whether the installed version has a record of the item, or of a folder around it that it copied as a whole.
    bool isOwn(const std::string& path) const;

    // The second of these alone, where the folder may be the item itself.
    bool isInOwnWholeFolder(const std::string& path) const;

private:
    std::unordered_set<std::string> m_createdFolders;
    std::map<std::string, platform::ItemIdentity> m_helperPlaced;  // by the helper's exact path
    std::unordered_set<std::string> m_ownPaths;
    std::unordered_set<std::string> m_ownWholeFolders;
};

// Collects the records of one analysis and finds what stands in their way. It only reads the disk. Each refusal is
// logged and leaves its path in the return data.
class CDestinationList {
public:
    // With `oldVersionGoes` the installed version's items are in nobody's way.
    CDestinationList(std::vector<CDestFileInfo>& records, const CKnownPaths& known, bool oldVersionGoes);

    // Appends the record, unless an equal one is there, after a record for each folder above it that is missing or of
    // the library's making. kErrCreateFolderFailed when a file stands where one of these must be, and
    // kErrCaseTwinDestinations when another record names the item in another letter case.
    KivoStatus addFileAndFolderInfo(CDestFileInfo record);

    // kErrFolderInPlaceOfFile when copying would wipe a folder: any, for a file; for the content of a plug-in folder,
    // one that holds something and is not the extension's own. A whole plug-in replaces its namesake among a host's
    // files, as one installed by hand requires, but in a general folder it is judged like such content. The log line
    // starts with `logPrefix`.
    KivoStatus checkNoFolderIsLost(const CDestFileInfo& record, bool isInGeneralFolder = false,
                                   const char* logPrefix = "");

    // kErrCreateFolderFailed when one record lies below a file or a link that another brings. Such a link would lead
    // the copy to a place that no destination may name.
    KivoStatus checkRecordsAgree();

private:
    std::string spelledDestination(const CDestFileInfo& record);
    KivoStatus addFolder(const std::string& folder, const std::string& source);
    bool isBelowAbsentFolder(const std::string& path) const;
    bool isFolderAt(const std::string& item);
    bool goesAway(const std::string& path) const;
    bool isEmptied(const std::string& folder) const;
    bool isFileInTheWay(const std::string& folder) const;
    bool blocksFolder(const CDestFileInfo& item, const std::string& relativePath);
    bool isListed(const CDestFileInfo& record) const;
    std::string caseTwinOf(const std::string& destination) const;
    void append(CDestFileInfo record);
    // Calls `visit` with each record whose destination has this key, until it returns true.
    bool anyWithKey(const std::string& key, const auto& visit) const;

    std::vector<CDestFileInfo>& m_records;
    const CKnownPaths& m_known;
    const bool m_oldVersionGoes;
    CSpellings m_spellings;
    // The records by the hash of their destination's key, which each lookup checks: an install may list many thousands.
    std::unordered_multimap<std::size_t, std::size_t> m_indexByDestination;
    std::unordered_set<std::string> m_addedFolders;   // also those that turned out to need no record
    std::unordered_set<std::string> m_absentFolders;  // found missing during the analysis
    // The folders in each folder that holds a file's destination, each listed once; none where it cannot be listed.
    std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>> m_foldersIn;
};

}  // namespace CORVANE_KIVO
