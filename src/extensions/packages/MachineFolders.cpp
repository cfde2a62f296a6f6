#include "extensions/packages/MachineFolders.h"

#include <sys/stat.h>

#include "files/FilePlacement.h"
#include "files/MachinePlaces.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "platform/Root.h"

namespace CORVANE_KIVO {
namespace {

std::string parentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

}  // namespace

KivoStatus CMachineFolders::check(const std::string& tokenFolder, const CDestFileInfo& record) {
    const auto token = CUtility::oneFormOf(tokenFolder);
    const auto item = CUtility::oneFormOf(record.m_destination);
    if (!token || !item || *item == *token || !platform::isWithin(*item, *token))
        return kSuccess;
    const auto folder = parentOf(*item);
    if (!m_missing.empty() && platform::isWithin(folder, m_missing))
        return kSuccess;

    if (m_way.empty() || m_way.front().path != *token) {
        m_way.clear();
        m_missing.clear();
        // The copy reaches the token's folder by the same walk, and fails where this one fails: nothing below one that
        // is not reached is looked at again.
        auto held = platform::HeldFolder::reach(*token);
        struct stat facts {};
        if (!held || ::fstat(held->get(), &facts) != 0) {
            m_missing = *token;
            return kSuccess;
        }
        m_tokenOwner = facts.st_uid;
        m_tokenOwners.insert_or_assign(*token, facts.st_uid);
        m_way.push_back({*token, std::move(*held)});
    }
    while (m_way.size() > 1 && !platform::isWithin(folder, m_way.back().path))
        m_way.pop_back();
    m_missing.clear();

    for (auto at = m_way.back().path.size() + 1; at < folder.size();) {
        const auto end = std::min(folder.find('/', at), folder.size());
        const auto name = folder.substr(at, end - at);
        const auto next = folder.substr(0, end);
        at = end + 1;
        struct stat facts {};
        if (::fstatat(m_way.back().folder.get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                m_missing = next;
            return kSuccess;
        }
        if ((S_ISDIR(facts.st_mode) || S_ISLNK(facts.st_mode)) && !mayHoldItems(facts, next)) {
            addReturnData(kReturnSourcePath, next);
            return logAndReturn(kErrCreateFolderFailed,
                                "CFileCopyAnalyzer::analyzeFileDestination: \"%s\" is another account's, or others may "
                                "write it, so no machine-wide item goes into it!",
                                next.c_str());
        }
        auto held = S_ISDIR(facts.st_mode) ? m_way.back().folder.open(name) : std::nullopt;
        if (!held)
            return kSuccess;
        m_way.push_back({next, std::move(*held)});
    }
    // A folder that stands where a plug-in folder or its content goes is judged too, empty or not, and stays, as the
    // placement keeps one that it finds there meanwhile. One that is only made is judged as a folder on the way of
    // what goes into it.
    const bool isWholeFolder = record.m_isFolder && (record.m_fileType == KivoContentFileType::Plugin ||
                                                     record.m_fileType == KivoContentFileType::Fxrs);
    struct stat facts {};
    const auto* name = item->c_str() + folder.size() + 1;
    const auto isEmpty = [&] {
        const auto inPlace = m_way.back().folder.open(name);
        const auto names = inPlace ? inPlace->names() : std::nullopt;
        return names && names->empty();
    };
    if (!isWholeFolder || ::fstatat(m_way.back().folder.get(), name, &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(facts.st_mode) || mayHoldItems(facts, record.m_destination) || isReplaceableInPlace(facts, isEmpty))
        return kSuccess;
    logWarning("CFileCopyAnalyzer::analyzeFileDestination: Directory \"%s\" exists when trying to copy file with the "
               "same name.",
               record.m_destination.c_str());
    addReturnData(kReturnSourcePath, record.m_destination);
    return kErrFolderInPlaceOfFile;
}

bool CMachineFolders::mayHoldItems(const struct stat& facts, const std::string& folder) const {
    return MachinePlaces::mayHoldItems(facts, m_tokenOwner, m_isRecorded && m_isRecorded(folder));
}

}  // namespace CORVANE_KIVO
