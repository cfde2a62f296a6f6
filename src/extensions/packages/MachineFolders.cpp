#include "extensions/packages/MachineFolders.h"

#include <sys/stat.h>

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

KivoStatus CMachineFolders::check(const std::string& tokenFolder, const std::string& path) {
    const auto token = CUtility::oneFormOf(tokenFolder);
    const auto item = CUtility::oneFormOf(path);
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
        if ((S_ISDIR(facts.st_mode) || S_ISLNK(facts.st_mode)) && !MachinePlaces::mayHoldItems(facts, m_tokenOwner)) {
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
    return kSuccess;
}

}  // namespace CORVANE_KIVO
