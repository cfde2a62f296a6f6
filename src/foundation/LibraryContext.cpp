#include "foundation/LibraryContext.h"

#include "foundation/ReturnData.h"

namespace CORVANE_KIVO {

CLibraryContext& CLibraryContext::getInstance() {
    static CLibraryContext instance;
    return instance;
}

void CLibraryContext::reset() {
    getInstance() = CLibraryContext();
    clearReturnDataList();
}

KivoStatus CLibraryContext::getSharedTokenValue(const std::string& token, std::string& value) const {
    return m_tokenManager.getTokenValue(token, value);
}

std::string CLibraryContext::gethomeFolder() const {
    std::string home;
    getSharedTokenValue("$userhomefolder", home);
    return home;
}

}  // namespace CORVANE_KIVO
