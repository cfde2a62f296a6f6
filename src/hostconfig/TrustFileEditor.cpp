#include "hostconfig/TrustFileEditor.h"

#include <algorithm>

#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/HomeOwner.h"
#include "foundation/LibraryContext.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "hostconfig/LineFile.h"
#include "platform/Root.h"

namespace CORVANE_KIVO::CTrustFileEditor {
namespace {

constexpr char kTokenApplicationSupport[] = "$applicationsupport";
constexpr char kAllUsersFolder[] = "/Velmor/VantorPlayerTrust/";
constexpr char kOneUserFolder[] = "/Preferences/Velmor/Vantor Player/#Security/VantorPlayerTrust/";
constexpr char kTrustFile[] = "CorvaneTesmar.cfg";

Result<std::string> readTrustFile(const std::string& file, KivoStatus presence) {
    if (presence != kSuccess)
        return {presence == kErrPathNotFound ? kSuccess : presence, kByteOrderMark};
    return readHostFile(file);
}

}  // namespace

KivoStatus registerFileToBeTrusted(const std::string& path, bool forOtherUser, const std::string& otherUserHome,
                                   TrustEdit* edit) {
    return registerOrRemoveToBeTrusted(path, false, forOtherUser, otherUserHome, edit);
}

KivoStatus removeFileFromTrusted(const std::string& path, bool forOtherUser, const std::string& otherUserHome) {
    return registerOrRemoveToBeTrusted(path, true, forOtherUser, otherUserHome);
}

KivoStatus registerOrRemoveToBeTrusted(const std::string& path, bool remove, bool forOtherUser,
                                       const std::string& otherUserHome, TrustEdit* edit) {
    std::string home;
    if (const auto status = context().getSharedTokenValue(kTokenUserHomeFolder, home); status < 0)
        return status;
    const bool usesOtherHome = forOtherUser || context().m_isSysteDBReadOnly;
    if (usesOtherHome)
        home = otherUserHome;

    const bool isUsersFile = home.empty() || platform::isWithin(path, home);
    std::string base;
    const auto status =
        context().getSharedTokenValue(isUsersFile ? kTokenUserLibraryFolder : kTokenApplicationSupport, base);
    if (status < 0)
        return status;
    if (isUsersFile && usesOtherHome && !home.empty())
        CUtility::replaceUserHomeFolder(base, home);
    return addToTrust(base + (isUsersFile ? kOneUserFolder : kAllUsersFolder), path, remove, edit);
}

Result<std::string> userTrustFile(const std::string& home) {
    std::string library;
    if (const auto status = context().getSharedTokenValue(kTokenUserLibraryFolder, library); status < 0)
        return {status};
    CUtility::replaceUserHomeFolder(library, home);
    return {kSuccess, library + kOneUserFolder + kTrustFile};
}

KivoStatus addToTrust(const std::string& folder, const std::string& path, bool remove, TrustEdit* edit) {
    if (!remove && hasLineBreak(path))
        return kErrInvalidPath;
    const ActingAsHomeOwner asOwner(folder);
    const auto file = folder + kTrustFile;
    // A failure names the trust file, which the host's message shows, rather than what was to be trusted.
    const auto failed = [&](KivoStatus status) {
        addReturnData(kReturnSourcePath, file);
        return status;
    };
    if (CFileOperation::exist(folder) != kSuccess) {
        if (const auto status = CFileOperation::makeDirectory(folder); status < 0)
            return failed(status);
    }
    const auto presence = CFileOperation::exist(file);
    const auto text = readTrustFile(file, presence);
    if (text.failed())
        return failed(text.status);

    LineFile content(text.value);
    auto& lines = content.lines;
    const auto entry = path + '\n';
    const auto found =
        std::ranges::find_if(lines, [&](const std::string& line) { return line == entry || line == path; });
    if (remove != (found != lines.end()))
        return kSuccess;
    if (remove)
        lines.erase(found);
    else
        lines.push_back(lines.empty() || lines.back().ends_with('\n') ? entry : '\n' + entry);
    const auto status = utils::CFileUtils::writeContentToFile(file, content.text());
    if (status < 0)
        return failed(status);
    if (edit)
        *edit = {.hasAdded = !remove, .madeList = presence == kErrPathNotFound ? file : ""};
    return status;
}

}  // namespace CORVANE_KIVO::CTrustFileEditor
