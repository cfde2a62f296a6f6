// From one entry of the descriptor to its records: the destination's tokens, and the content of a source folder.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include <Poco/Ascii.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include "extensions/packages/FileCopyAnalyzer.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "foundation/text/StringUtil.h"
#include "platform/EntryActs.h"
#include "platform/FolderCopy.h"
#include "platform/FolderTrail.h"
#include "products/VirtualProduct.h"

namespace CORVANE_KIVO {
namespace {

using Components = std::vector<std::string>;
using utils::CStringUtil::toLower;

// The product's token holds a "/", so it travels through the split into components under a short name.
constexpr char kPelloroConfiguration[] = "$pelloro/Configuration";
// getTokenValue compares a token with exactly this spelling and hands the long one to the product,
// so the two constants have to stay in step.
constexpr char kPelloroConfigurationShort[] = "$pelloro_config";

// Names the store folder when there is more than one product, so that all of them resolve to one
// path and addDestination keeps a single copy.
constexpr char kSharedStore[] = "Shared";
constexpr char kStoreFolderSuffix[] = ".pavo.dir";

// The machine's tokens but for those of the hosts' plug-in folders: below these a folder may be anyone's.
constexpr std::string_view kGeneralFolderTokens[] = {"$applicationsupport",
                                                     "$corvanecommon",
                                                     "$downloads",
                                                     "$fonts",
                                                     "$resourceroot",
                                                     "$sharedcommondatafolder",
                                                     kTokenSharedDataFolder,
                                                     "$sharedtulmdatafolder",
                                                     "$system",
                                                     kTokenUserDataFolder,
                                                     "$userdesktopfolder",
                                                     "$userdocumentfolder",
                                                     kTokenUserHomeFolder,
                                                     kTokenUserLibraryFolder,
                                                     "$userroamingfolder",
                                                     "$usersharedfolder"};

// The comparison ignores case but asks for whole components: "$pelloro/Configuration/x" matches,
// "$pelloro/ConfigurationX" does not, as an "X" follows where the separator must be. A path
// shorter than the token already fails the first half, so the index into it stays in range.
bool pathBeginsWithToken(const std::string& path, std::string_view token, char separator = '/') {
    return Poco::icompare(path.substr(0, token.size()), std::string(token)) == 0 &&
           (path.size() == token.size() || path[token.size()] == separator);
}

// prepare runs this after the file tokens are replaced, so that backslashes from a token's
// definition also become separators before the split.
std::string normalizePath(std::string path) {
    std::ranges::replace(path, '\\', '/');
    return path;
}

// Only the component is folded, so the constant has to be in lower case; the same goes for the
// entries of kGeneralFolderTokens in the next function.
bool isStoreToken(const std::string& component) {
    return toLower(component) == CFileCopyAnalyzer::SPECIFIC_ZENTU_STORE;
}

bool isGeneralFolderToken(const std::string& component) {
    return std::ranges::count(kGeneralFolderTokens, toLower(component)) != 0;
}

// Without a "/", rfind gives npos, and npos + 1 wraps to 0, so "b" gives "b". A path such as
// "a/b/" gives an empty name, which examineSource reads as the content of the folder.
std::string lastComponent(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// What the item itself is, a link not followed. Unlike the file operations this takes the name as it is, white space
// included.
struct stat noFacts() {
    // A mode of zero is neither a folder, a regular file nor a link, so the S_IS... tests in
    // examineSource all come out false for an item that was not looked at.
    return {};
}

struct stat factsOfItem(const std::string& path) {
    struct stat facts {};
    // A failed lstat is not reported here: the caller gets the same empty facts, with no kind and
    // a size of 0.
    if (::lstat(path.c_str(), &facts) != 0)
        facts = {};
    return facts;
}

// The file operations trim their paths, so another name would stand for a folder around the item, or its namesake.
void requireNameOfItsOwn(const std::string& name) {
    // Unlike the checks that return a status, this one throws, and expandFolder calls it outside
    // its try block, so the exception leaves the whole expansion.
    if (!CUtility::isPlainName(name))
        throw Poco::PathSyntaxException(name);
}

KivoStatus refuseText(const std::string& text) {
    return logAndReturn(kErrInvalidDestination,
                        "CFileCopyAnalyzer::analyzeOneFile: \"%s\" is not valid in a destination!", text.c_str());
}

// PATH_MAX counts the terminating null, so a text of PATH_MAX - 1 bytes passes and one of PATH_MAX
// bytes is refused. Poco gives no properties to bytes outside ASCII, so UTF-8 text passes the
// control test.
KivoStatus checkCharacters(const std::string& text) {
    const auto isControl = [](char character) {
        return Poco::Ascii::hasProperties(character, Poco::Ascii::ACP_CONTROL);
    };
    return text.size() >= PATH_MAX || std::ranges::any_of(text, isControl) ? refuseText(text) : kSuccess;
}

// For each text from the package that becomes a part of a destination.
KivoStatus checkPart(const std::string& text, bool isForVirtualProduct) {
    // This looks for the two dots anywhere, not just as a component of their own, so "a..b" is
    // refused as well.
    if (text.find("..") == text.npos)
        return checkCharacters(text);
    return logAndReturn(
        kErrInvalidDestination,
        isForVirtualProduct
            ? "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: destination %s cannot have .. in it!"
            : "CFileCopyAnalyzer::analyzeOrdinaryFile: dest \"%s\" cannot contain \"..\"!",
        text.c_str());
}

// prepare calls this twice, on the descriptor's text and again once the file tokens are replaced,
// since a definition may take the place of the leading token and bring a text without a "$" in
// front.
KivoStatus checkDestination(const std::string& text, bool isForVirtualProduct) {
    if (text.starts_with('$'))
        return checkPart(text, isForVirtualProduct);
    return logAndReturn(
        kErrDestinationWithoutToken,
        isForVirtualProduct
            ? "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: destination %s does not start with $!"
            : "CFileCopyAnalyzer::analyzeOrdinaryFile: dest \"%s\" does not start with \"$\"!",
        text.c_str());
}

// Each token takes the place of the first whole component that names it.
std::string withFileTokens(std::string destination, const std::vector<CExtensionFileToken>& tokens) {
    // The tokens are applied in the order of the list, so a definition may itself hold a token
    // that comes later in the list, but one that came earlier is not looked for again.
    for (const auto& token : tokens) {
        // The added slashes let the first and last components match too. They also shift the text
        // by one, so the position of the "/" found is that of the "$" in the destination itself.
        // With "$user/$ver/x" and a token "ver" defined as "2", the match is at 6, four characters
        // are replaced and "$user/2/x" results.
        if (const auto at = ('/' + destination + '/').find("/$" + token.m_name + '/'); at != destination.npos)
            destination.replace(at, 1 + token.m_name.size(), token.m_definition);
    }
    return destination;
}

// Empty components are dropped, and so is a "." that is not a plain name; anything else that is
// not plain refuses the whole destination. White space is not trimmed from a component, so
// isPlainName judges it as it stands.
Result<Components> componentsOf(const std::string& destination) {
    Components components;
    for (const auto& component : Poco::StringTokenizer(destination, "/", Poco::StringTokenizer::TOK_IGNORE_EMPTY)) {
        if (CUtility::isPlainName(component))
            components.push_back(component);
        else if (component != ".")
            return {refuseText(destination)};
    }
    return {kSuccess, std::move(components)};
}

// The first component is a token, as the destination's checks have made sure.
template <typename Lookup>
Result<CFileCopyAnalyzer::Folder> resolve(const Components& components, const Lookup& valueOf) {
    // Tokens may stand at any position, and their values are not looked up again. With "$fonts"
    // standing for "/Fonts", the components "$fonts" and "Kit" give the path "/Fonts/Kit/" and the
    // token folder "/Fonts". The path ends with "/", so addDestination can append a name directly.
    CFileCopyAnalyzer::Folder folder;
    for (const auto& component : components) {
        const auto part = component.starts_with('$') ? valueOf(component) : Result<std::string>{kSuccess, component};
        if (part.failed())
            return {part.status};
        // Each turn adds at least a "/", so the path is empty only at the first component, and
        // tokenFolder is the value of the leading token.
        if (folder.path.empty())
            folder.tokenFolder = part.value;
        folder.path += part.value + '/';
    }
    return {kSuccess, std::move(folder)};
}

}  // namespace

// Fills in what is the same for single items and for items from an expanded folder. The size, the
// mode and the trust flag are left to addItem and addExpanded, which know them.
CDestFileInfo CFileCopyAnalyzer::Entry::record(std::string source, std::string path, std::string destination,
                                               bool isFolderRecord) const {
    return {.m_source = std::move(source),
            .m_unpackedPath = std::move(path),
            .m_destination = std::move(destination),
            .m_fileType = file.m_fileType,
            .m_isFolder = isFolderRecord,
            .m_isShared = file.m_shared,
            .m_isSysFile = file.m_systemFile,
            .m_isResFile = file.m_isResourceFile,
            .m_isZentuSpecific = isForStore};
}

// Hands the status back unchanged, so that it can wrap a call in a return statement. Only failures
// for a virtual product are logged here.
KivoStatus CFileCopyAnalyzer::Entry::logged(const char* step, const std::string& destination, KivoStatus status) const {
    if (status < 0 && isForVirtualProduct) {
        logError("CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: %s() failed for %s, status = %d!", step,
                 destination.c_str(), status);
    }
    return status;
}

KivoStatus CFileCopyAnalyzer::analyzeOrdinaryFile(Run& run, Entry& entry, const Products& products) const {
    if (const auto status = prepare(entry); status < 0)
        return status;
    // Several products or locales may resolve to the same path; addDestination then drops the
    // repeats. The first failure ends the loop, and what earlier turns added to the run stays
    // there.
    for (const auto& product : products) {
        for (const auto& locale : localesFor(entry.file, *product)) {
            const auto folder = resolve(entry.components, [&](const std::string& token) {
                auto value = getTokenValue(*product, token, locale);
                if (value.failed()) {
                    logError("CFileCopyAnalyzer::analyzeOrdinaryFile: getTokenValue() failed for product %s, "
                             "token name %s, locale %s, status is %d!",
                             product->m_name.c_str(), token.c_str(), locale.c_str(), value.status);
                }
                return value;
            });
            if (const auto status = folder.failed() ? folder.status : addDestination(run, entry, folder.value);
                status < 0)
                return status;
        }
    }
    return kSuccess;
}

KivoStatus CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct(Run& run, Entry& entry) const {
    if (const auto status = prepare(entry); status < 0)
        return status;
    const auto folder = resolve(entry.components, [&](const std::string& token) {
        auto value = getTokenValueForVirtualProduct(token);
        if (value.failed()) {
            logError("CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: getTokenValue() failed for token "
                     "\"%s\", status is %d!",
                     token.c_str(), value.status);
        }
        return value;
    });
    return folder.failed() ? folder.status : addDestination(run, entry, folder.value);
}

// All that is the same for every product and locale. What the package contributes to the destination is checked here;
// the values of the products' and the machine's tokens are trusted.
KivoStatus CFileCopyAnalyzer::prepare(Entry& entry) const {
    const bool isVirtual = entry.isForVirtualProduct;
    if (const auto status = checkDestination(entry.file.m_destination, isVirtual); status < 0)
        return status;
    if (const auto status = examineSource(entry); status < 0)
        return status;

    // The definitions come from the package too, so the text is checked again after they are put
    // in: a definition could bring a ".." that the first check did not see.
    auto destination = withFileTokens(entry.file.m_destination, m_pavoInfo.m_fileTokens);
    if (const auto status = checkDestination(destination, isVirtual); status < 0)
        return status;
    // This has to come after the file tokens, whose definitions may spell this token, and before
    // componentsOf, which would split it at its "/". "$Pelloro/Configuration/a" becomes
    // "$pelloro_config/a", whatever case it was written in.
    if (!isVirtual && pathBeginsWithToken(destination, kPelloroConfiguration))
        destination.replace(0, std::string_view(kPelloroConfiguration).size(), kPelloroConfigurationShort);

    auto components = componentsOf(normalizePath(destination));
    if (components.failed())
        return components.status;
    entry.components = std::move(components.value);
    // The destination starts with "$", so a successful split holds at least one component and
    // front() is valid.
    entry.isForStore = isStoreToken(entry.components.front());
    // The package's name enters the path only through storeFolder, so it is checked only where a
    // store token is present. It may be any component, not just the first, because resolve
    // replaces tokens at every position.
    return std::ranges::any_of(entry.components, isStoreToken) ? checkPart(m_pavoInfo.m_name, isVirtual) : kSuccess;
}

KivoStatus CFileCopyAnalyzer::examineSource(Entry& entry) const {
    const auto& source = entry.file.m_source;
    // An ordinary package that has not been unpacked has nothing to look at, so only the name from
    // the descriptor is judged, and the entry counts as neither folder, file nor link.
    const bool isOnDisk = entry.isForVirtualProduct || !m_unpackedFolder.empty();
    const auto facts = isOnDisk ? factsOfItem(entry.sourcePath) : noFacts();
    entry.isFolder = S_ISDIR(facts.st_mode);
    entry.isFile = S_ISREG(facts.st_mode);
    entry.isLink = S_ISLNK(facts.st_mode);
    entry.size = facts.st_size;
    entry.name = lastComponent(source);
    // A source "Docs" lands as "Docs" below the destination, while "Docs/" has an empty name, so
    // the content goes straight into the destination. That form makes sense only for a folder,
    // which the rest of the method makes sure of wherever the disk can be asked.
    if (!entry.name.empty()) {
        requireNameOfItsOwn(entry.name);
        return checkCharacters(entry.name);
    }
    if (entry.isFolder || !isOnDisk)
        return kSuccess;
    if (entry.isForVirtualProduct) {
        return logAndReturn(kErrSourceNotAFolder,
                            "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: source %s is a file, "
                            "should not end with \"/\"!",
                            source.c_str());
    }
    return logAndReturn(kErrSourceNotAFolder,
                        "CFileCopyAnalyzer::analyzeOrdinaryFile: source \"%s/\" is not a directory!",
                        entry.sourcePath.c_str());
}

KivoStatus CFileCopyAnalyzer::addDestination(Run& run, Entry& entry, const Folder& folder) const {
    auto destination = folder.path + entry.name;
    // The parts were checked one by one, but together with the tokens' values they can still grow
    // too long.
    if (destination.size() >= PATH_MAX)
        return refuseText(destination);
    moveToTargetHome(destination);
    // Paths that differ only in case count as one destination, and a repeat is a success that adds
    // nothing. The comparison comes after the move to the target home, so it sees the paths in the
    // form in which they are recorded.
    if (!entry.destinations.insert(toLower(destination)).second)
        return kSuccess;
    // These fields belong to the current destination and are overwritten for the next one.
    // addItem, addExpanded and noteLinks read them from the entry, so they have to be set before
    // the calls below.
    entry.tokenFolder = folder.tokenFolder;
    moveToTargetHome(entry.tokenFolder);
    entry.destinationFolder = folder.path;
    moveToTargetHome(entry.destinationFolder);

    // A store destination still begins with its token, so comparing it with a home folder would
    // tell nothing.
    if (!entry.isForStore)
        entry.destType = destTypeOf(destination);
    // A plug-in folder stays one record; any other folder is broken up into records for what it
    // holds.
    if (entry.isFolder && entry.file.m_fileType != KivoContentFileType::Plugin)
        return entry.logged("expandDirectory", destination, expandDirectory(run, entry, entry.sourcePath, destination));
    return addItem(run, entry, destination);
}

// A file, a link, or a plug-in folder as a whole.
KivoStatus CFileCopyAnalyzer::addItem(Run& run, const Entry& entry, const std::string& destination) const {
    auto record = entry.record(entry.file.m_source, entry.sourcePath, destination, entry.isFolder);
    record.m_addToTrustFile = entry.file.m_addToTrustFile;
    record.m_isUnpackedFile = entry.isFile;
    record.m_unpackedSize = entry.size;
    if (entry.isFolder && !record.m_source.ends_with('/'))
        record.m_source += '/';
    // Files for the store go to a list of their own, without the checks of place and of lost
    // folders that follow.
    if (entry.isForStore) {
        if (const auto status = noteLinks(run, entry, record, entry.isLink); status < 0)
            return status;
        run.m_zentuStoreFiles.push_back(std::move(record));
        return kSuccess;
    }
    const bool isMachineWide = entry.destType == KivoExtensionDestType::Machine;
    if (const auto status = run.checkPlace(m_places, entry.tokenFolder, record, isMachineWide); status < 0)
        return status;

    const bool isUnseen = m_unpackedFolder.empty() && !entry.isForVirtualProduct;
    // A folder is known as one only if it was seen on disk, so for folders the question is just
    // whether the run works in place. Other items are checked unless nothing is known of them.
    if (entry.isFolder ? !run.isInPlace() : !isUnseen) {
        const char* logPrefix = entry.isForVirtualProduct ? "" : "CFileCopyAnalyzer::analyzeOrdinaryFile:: ";
        const bool isInGeneralFolder = std::ranges::any_of(entry.components, isGeneralFolderToken);
        if (const auto status = run.list.checkNoFolderIsLost(record, isInGeneralFolder, logPrefix); status < 0)
            return status;
    }
    // An unseen item is recorded without asking the run. For the others, a record that is not
    // wanted returns before its links are noted.
    if (!isUnseen && !run.wantsRecord(record))
        return kSuccess;
    // The links are noted first, because the record is moved away in the next call.
    if (const auto status = noteLinks(run, entry, record, entry.isLink); status < 0)
        return status;
    return entry.logged("addFileAndFolderInfo", destination, run.list.addFileAndFolderInfo(std::move(record)));
}

// If the folder cannot be reached, expandFolder gets an empty optional and reports it as a folder
// that cannot be listed.
KivoStatus CFileCopyAnalyzer::expandDirectory(Run& run, const Entry& entry, const std::string& sourceFolder,
                                              const std::string& destinationFolder) const {
    return expandFolder(run, entry, platform::HeldFolder::reach(sourceFolder), sourceFolder, destinationFolder);
}

// The folder is reached once, and those inside it from it, going down by a trail so that a package's depth costs no
// stack and few descriptors.
KivoStatus CFileCopyAnalyzer::expandFolder(Run& run, const Entry& entry,
                                           const std::optional<platform::HeldFolder>& folder,
                                           const std::string& sourceFolder,
                                           const std::string& destinationFolder) const {
    // One open folder on the way down. The two lengths are those of its own paths, so that the
    // shared strings can be cut back to it after a child was appended.
    struct Level {
        std::vector<std::string> names;
        size_t next = 0;
        size_t sourceLength = 0;
        size_t destinationLength = 0;
    };
    std::optional<platform::FolderTrail> trail;
    // Opening "." through the held folder gives the trail a descriptor of its own for that same
    // folder, without walking the path again.
    if (folder)
        trail.emplace(platform::entry_acts::openAt(folder->get(), ".", O_RDONLY | O_DIRECTORY));
    auto source = sourceFolder;
    auto destination = destinationFolder;
    std::vector<Level> levels;
    const auto cannotList = [](const Poco::Exception& exception) {
        addReturnData(kReturnSourcePath, exception.displayText());
        return logAndReturn(
            kErrListFolderFailed,
            "CFileCopyAnalyzer::expandDirectory: Error occurred when iterating directory, Poco::Exception : %s",
            exception.displayText().c_str());
    };
    // The names of the folder that the trail has just reached, or `name` in it, which it enters first.
    const auto listed = [&](const std::string* name) -> KivoStatus {
        // handleLastError turns errno into an exception, so each call has to follow the failed
        // step directly. The catch makes a status of it, and a folder that was never reached takes
        // the same way out as one that cannot be read.
        try {
            if (name && !trail->enter(*name))
                Poco::File::handleLastError(source);
            const auto entries = trail ? platform::listFolder(trail->current()) : std::nullopt;
            if (!entries)
                Poco::File::handleLastError(source);
            Level level{{}, 0, source.size(), destination.size()};
            for (const auto& listedEntry : *entries)
                level.names.push_back(listedEntry.name);
            levels.push_back(std::move(level));
            return kSuccess;
        } catch (const Poco::Exception& exception) {
            return cannotList(exception);
        }
    };
    if (const auto status = listed(nullptr); status < 0)
        return status;
    // The last level and the trail's current folder are always the same folder: listed enters and
    // pushes, and the end of a level pops and leaves. Breaking that pairing would look up names in
    // the wrong folder.
    while (!levels.empty()) {
        auto& level = levels.back();
        // Drops what the previous child appended: "/p/Docs/a.txt" goes back to the 7 characters of
        // "/p/Docs".
        source.resize(level.sourceLength);
        destination.resize(level.destinationLength);
        if (level.names.empty() || level.next == level.names.size()) {
            // Only an empty folder gets a record of its own, marked by the null facts.
            const auto status = level.names.empty() ? addExpanded(run, entry, source, destination, nullptr) : kSuccess;
            if (status < 0)
                return status;
            levels.pop_back();
            trail->leave();
            continue;
        }
        const auto name = level.names[level.next++];
        requireNameOfItsOwn(name);
        const auto& here = trail->current();
        if (!here)
            return cannotList(Poco::FileException(source, errno));
        struct stat facts {};
        // Links are not followed, so a link to a folder is recorded as a link and never entered.
        // If the lookup fails, the zeroed facts make the item neither folder nor regular file, and
        // it still goes to addExpanded.
        if (::fstatat(here.get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
            facts = {};
        // The paths have to be complete before listed runs, as it stores their lengths for the new
        // level. The destination may already end with "/", when the source named the content of a
        // folder.
        for (auto* path : {&source, &destination}) {
            if (!path->ends_with('/'))
                *path += '/';
            *path += name;
        }
        // After listed, `level` must not be used any more: its push_back may move the levels
        // elsewhere.
        const auto status =
            S_ISDIR(facts.st_mode) ? listed(&name) : addExpanded(run, entry, source, destination, &facts);
        if (status < 0)
            return status;
    }
    return kSuccess;
}

KivoStatus CFileCopyAnalyzer::addExpanded(Run& run, const Entry& entry, const std::string& sourcePath,
                                          const std::string& destination, const struct stat* file) const {
    // The cut goes by length alone: with "/tmp/u" as the unpacked folder, "/tmp/u/Docs/a" becomes
    // "/Docs/a". The min keeps substr from throwing when the path is the shorter one.
    auto source = sourcePath.substr(std::min(m_unpackedFolder.size(), sourcePath.size()));
    auto record = entry.record(std::move(source), sourcePath, destination, file == nullptr);
    if (file != nullptr) {
        record.m_isUnpackedFile = S_ISREG(file->st_mode);
        record.m_unpackedSize = file->st_size;
        // The mode is kept only for a regular file with a single hard link; the mask drops the
        // type bits, so 0100644 becomes 0644.
        if (record.m_isUnpackedFile && file->st_nlink == 1)
            record.m_unpackedMode = file->st_mode & ALLPERMS;
    }
    const bool isLink = file != nullptr && S_ISLNK(file->st_mode);
    if (!entry.isForStore) {
        const auto status =
            run.checkPlace(m_places, entry.tokenFolder, record, entry.destType == KivoExtensionDestType::Machine);
        // An unwanted record returns the status of checkPlace, which is no failure at this point,
        // and its links are not noted.
        if (status < 0 || !run.wantsExpandedRecord(record))
            return status;
        const auto noted = noteLinks(run, entry, record, isLink);
        return noted < 0 ? noted : run.addChecked(record);
    }
    if (const auto status = noteLinks(run, entry, record, isLink); status < 0)
        return status;
    run.m_zentuStoreFiles.push_back(std::move(record));
    return kSuccess;
}

// A link notes itself, and a folder record notes every link that linksIn finds inside it, since
// those get no records of their own. Other items have nothing to note.
KivoStatus CFileCopyAnalyzer::noteLinks(Run& run, const Entry& entry, const CDestFileInfo& record, bool isLink) const {
    const auto& source = record.m_unpackedPath;
    if (isLink) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(source, error);
        if (error)
            return logAndReturn(kErrListFolderFailed,
                                "CFileCopyAnalyzer::analyzeOneFile: the link \"%s\" cannot be read!", source.c_str());
        // The target is noted as the link spells it, not resolved.
        run.notePlacedLink(record.m_destination, std::move(target).native(), entry.destinationFolder);
        return kSuccess;
    }
    if (!record.m_isFolder || source.empty())
        return kSuccess;
    const auto folder = platform::HeldFolder::reach(source);
    // A folder that cannot be reached and one whose links cannot be listed both end as an empty
    // optional, and so in the same error.
    auto links = folder ? platform::linksIn(*folder) : std::nullopt;
    if (!links) {
        addReturnData(kReturnSourcePath, source);
        return logAndReturn(kErrListFolderFailed,
                            "CFileCopyAnalyzer::analyzeOneFile: the folder \"%s\" cannot be listed!", source.c_str());
    }
    const auto& destination = record.m_destination;
    const auto prefix = destination.ends_with('/') ? destination : destination + '/';
    for (auto& [path, target] : *links)
        run.notePlacedLink(prefix + path, std::move(target), entry.destinationFolder);
    return kSuccess;
}

Result<std::string> CFileCopyAnalyzer::getTokenValue(const CProduct& product, const std::string& token,
                                                     const std::string& locale) const {
    // The store's path is made here and not asked of the product, which is why this test comes
    // first.
    if (isStoreToken(token))
        return {kSuccess, storeFolder(m_products.size() > 1 ? kSharedStore : product.m_name)};

    const bool isConfiguration = token == kPelloroConfigurationShort;
    Result<std::string> result;
    result.status =
        product.getTokenValueByLocale(isConfiguration ? kPelloroConfiguration : token, locale, result.value);
    // A failure for the configuration token goes back with the product's own status; for other
    // tokens it becomes kErrUnknownDestinationToken, with the token added to the return data.
    if (isConfiguration || !result.failed())
        return result;
    addReturnData(kReturnToken, token);
    return {logAndReturn(kErrUnknownDestinationToken, "Failed to resolve path token: %s", token.c_str())};
}

Result<std::string> CFileCopyAnalyzer::getTokenValueForVirtualProduct(const std::string& token) const {
    if (isStoreToken(token))
        return {kSuccess, storeFolder(m_virtualProduct->m_name)};
    Result<std::string> result;
    // The product's status is passed on as it is; the caller logs it.
    result.status = m_virtualProduct->getTokenValue(token, result.value);
    return result;
}

// The token stays in front until it is known whether the store is the user's or the machine's.
std::string CFileCopyAnalyzer::storeFolder(const std::string& storeName) const {
    // For a package "Kit" in the store "Shared" this gives the token followed by
    // "/Shared/Kit.pavo.dir".
    return std::string(SPECIFIC_ZENTU_STORE) + '/' + storeName + '/' + m_pavoInfo.m_name + kStoreFolderSuffix;
}

// A plain prefix, as the stored destination types rest on it: a longer name beside the home counts as the user's.
KivoExtensionDestType CFileCopyAnalyzer::destTypeOf(const std::string& destination) const {
    // The destination has to have gone through moveToTargetHome before, as in addDestination, so
    // that it is compared with the home it is really meant for.
    const bool isForTarget = m_forOtherUser || (context().m_isSysteDBReadOnly && !m_otherUserHome.empty());
    return destination.starts_with(isForTarget ? m_otherUserHome : context().gethomeFolder())
               ? KivoExtensionDestType::User
               : KivoExtensionDestType::Machine;
}

}  // namespace CORVANE_KIVO
