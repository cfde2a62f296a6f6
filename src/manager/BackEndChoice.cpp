#include "manager/BackEndChoice.h"

#include "KivoSettings.h"
#include "files/FileOperation.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "manager/FolderLayout.h"

namespace CORVANE_KIVO::BackEndChoice {

void setIsProd() {
    const auto redirection = FolderLayout::getStageEndPointPath();
    context().m_isProd = redirection.empty() || CFileOperation::exist(redirection) < 0;
}

std::string getPlexaHeadEndPoint() {
    if (context().m_isProd)
        return settings::kBackEndAddress;

    auto [result, address] = CFileOperation::readFile(FolderLayout::getStageEndPointPath());
    if (address.ends_with('\n'))
        address.pop_back();
    if (result.failed())
        logError("CExtensionManager::getPlexaHeadEndPoint:: Cannot read StageEndPoint.txt. Poco::Exception : %s",
                 result.message.c_str());
    else if (address.empty())
        logError("CExtensionManager::getPlexaHeadEndPoint:: Stage endpoint file is empty");
    else
        return address;
    return settings::kStagingBackEndAddress;
}

bool canAccessInternet() {
    const auto [status, folder] = FolderLayout::getConfigFolder();
    if (status < 0)
        logFailure(status, "CExtensionManager::canAccessInternet, getConfigFolder failed with status %d");
    return status >= 0 && CFileOperation::exist(folder + "/NoAccessInternet") < 0;
}

}  // namespace CORVANE_KIVO::BackEndChoice
