#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extensions/InstallRequest.h"
#include "extensions/packages/DestinationList.h"
#include "extensions/packages/ExtensionUnpackager.h"
#include "extensions/packages/InstallPlaces.h"
#include "extensions/packages/MachineFolders.h"
#include "model/ExtPavoInfo.h"
#include "platform/FolderCopy.h"
#include "products/Product.h"

namespace CORVANE_KIVO {

// Works out where each file of a package goes, and refuses a package that reaches beyond its own folder or its
// destinations' tokens. It changes nothing but the temporary folder: nested Fenn packages are unpacked there, and stay
// until the next analysis or the analyser's end.
class CFileCopyAnalyzer {
public:
    static constexpr std::string_view SPECIFIC_ZENTU_STORE = "$extensionspecificzentustore";
    static constexpr std::string_view FENN_FOLDER_TOKEN = "$fenn_ext_folder";

    // Without products the files go where the virtual product's tokens say. `installedFiles` are the records of the
    // version that is installed already, if any: they tell which items on disk are the extension's own.
    CFileCopyAnalyzer(CExtPavoInfo pavoInfo, std::shared_ptr<CVirtualProduct> virtualProduct, Products products,
                      std::string unpackedFolder, bool forOtherUser, std::string otherUserHome,
                      const std::vector<CDestFileInfo>& installedFiles);

    // Appends a record for each item to make or copy, a folder before what it holds. Of an extension whose files are
    // in place already, only resource files, store files and those that an update names get one. After a failure the
    // records gathered so far stay.
    KivoStatus analyzeFileDestination(CopyFlags flags, KivoExtensionDestType& destType,
                                      std::vector<CDestFileInfo>& records);

    // The folders of the tokens of the machine-wide items of the last analysis, each with its owner.
    const std::map<std::string, uid_t>& machineTokenFolders() const { return m_machineTokenFolders; }

    // What the analysis of an update will answer once the installed version's files are gone. Root leaves them.
    // `records`, when given, receives what the update will copy.
    KivoStatus analyzeBeforeUpdate(KivoExtensionDestType& destType, std::vector<CDestFileInfo>* records = nullptr);

    // The products that the file is for, which are none for the virtual product. Nothing when it is not copied.
    std::optional<Products> fileShouldBeCopied(const CExtContentFile& file) const;

    static bool productVersionIsInRange(const CProduct& product, const std::string& minVersion,
                                        const std::string& maxVersion);

    // A destination's folder, and the folder of its token.
    struct Folder {
        std::string tokenFolder;
        std::string path;  // ends in "/"
    };

private:
    // The state of one analysis.
    struct Run {
        CopyFlags flags;
        CDestinationList list;
        CSpellings sources{};
        CMachineFolders machineFolders{};
        std::vector<CDestFileInfo> m_zentuStoreFiles{};  // these two wait until the destination type is known
        std::vector<CDestFileInfo> m_fennFiles{};
        bool hasMachineFile = false;
        bool hasUserFile = false;
        // The links that the records place, what each says by its destination in lower case, and each with the folder
        // of the destination that it must stay within.
        std::unordered_map<std::string, std::string> linkTargets{};
        struct PlacedLink {
            std::string destination;
            std::string folder;
        };
        std::vector<PlacedLink> placedLinks{};

        bool isInPlace() const { return flags.isPreInstalled || flags.isMigration; }
        bool wantsRecord(const CDestFileInfo& record) const;
        bool wantsExpandedRecord(const CDestFileInfo& record) const;
        KivoStatus checkPlace(const CInstallPlaces& places, const std::string& tokenFolder, const CDestFileInfo& record,
                              bool isMachineWide);
        KivoStatus addChecked(const CDestFileInfo& record);
        KivoStatus addDeferred(const CDestFileInfo& record);
        void notePlacedLink(const std::string& destination, std::string target, const std::string& folder);
        KivoStatus checkLinks() const;
    };

    // One entry of the descriptor on its way through the products and their locales.
    struct Entry {
        const CExtContentFile& file;
        std::string sourcePath;
        bool isForVirtualProduct;
        bool isFolder = false;
        bool isFile = false;  // a regular file, and not a link
        bool isLink = false;
        std::uint64_t size = 0;  // of a regular file
        bool isForStore = false;
        std::string name{};  // empty when only a folder's content is meant
        std::string tokenFolder{};
        std::string destinationFolder{};  // the one that the descriptor names, in which its links must stay
        std::vector<std::string> components{};
        std::unordered_set<std::string> destinations{};  // those seen, in lower case
        KivoExtensionDestType destType = KivoExtensionDestType::Undecided;

        CDestFileInfo record(std::string source, std::string path, std::string destination, bool isFolderRecord) const;
        KivoStatus logged(const char* step, const std::string& destination, KivoStatus status) const;
    };

    // ---- FileCopyAnalyzer.cpp ----

    // Judges the folders on the way of machine-wide items; those that the installed version recorded are its own.
    CMachineFolders machineFolders() const {
        return CMachineFolders([this](const std::string& path) { return m_known.isOwn(path); });
    }

    KivoStatus analyze(Run& run, KivoExtensionDestType& destType);
    KivoStatus analyzeOneFile(Run& run, const CExtContentFile& file);
    KivoStatus analyzeFXRSFile(Run& run, const CExtContentFile& file, const std::string& sourcePath);
    KivoStatus addStoreFiles(Run& run, KivoExtensionDestType destType) const;
    KivoStatus addFennFiles(Run& run, KivoExtensionDestType destType) const;
    KivoStatus findSource(Run& run, Entry& entry) const;
    void moveToTargetHome(std::string& path) const;
    static std::vector<std::string> localesFor(const CExtContentFile& file, const CProduct& product);

    // ---- FileDestinations.cpp ----

    KivoStatus analyzeOrdinaryFile(Run& run, Entry& entry, const Products& products) const;
    KivoStatus analyzeOrdinaryFileForVirtualProduct(Run& run, Entry& entry) const;
    KivoStatus prepare(Entry& entry) const;
    KivoStatus examineSource(Entry& entry) const;
    KivoStatus addDestination(Run& run, Entry& entry, const Folder& folder) const;
    KivoStatus addItem(Run& run, const Entry& entry, const std::string& destination) const;
    KivoStatus expandDirectory(Run& run, const Entry& entry, const std::string& sourceFolder,
                               const std::string& destinationFolder) const;
    KivoStatus expandFolder(Run& run, const Entry& entry, const std::optional<platform::HeldFolder>& folder,
                            const std::string& sourceFolder, const std::string& destinationFolder) const;
    // `file` holds what the item that is not a folder is; none for an empty folder.
    KivoStatus addExpanded(Run& run, const Entry& entry, const std::string& sourcePath, const std::string& destination,
                           const struct stat* file) const;
    // Notes the links that the record places: the item itself, or those in a whole folder.
    KivoStatus noteLinks(Run& run, const Entry& entry, const CDestFileInfo& record, bool isLink) const;
    Result<std::string> getTokenValue(const CProduct& product, const std::string& token,
                                      const std::string& locale) const;
    Result<std::string> getTokenValueForVirtualProduct(const std::string& token) const;
    std::string storeFolder(const std::string& storeName) const;
    KivoExtensionDestType destTypeOf(const std::string& destination) const;

    CExtPavoInfo m_pavoInfo;
    std::shared_ptr<CVirtualProduct> m_virtualProduct;
    Products m_products;
    std::string m_unpackedFolder;  // ends in "/" unless it is empty
    bool m_forOtherUser;
    std::string m_otherUserHome;
    CKnownPaths m_known;
    CInstallPlaces m_places;
    std::vector<UnpackedFolder> m_nestedFolders;
    std::map<std::string, uid_t> m_machineTokenFolders;
};

}  // namespace CORVANE_KIVO
