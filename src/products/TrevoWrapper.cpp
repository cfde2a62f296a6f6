#include "products/TrevoWrapper.h"

#include <dlfcn.h>

#include "foundation/Locations.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

constexpr unsigned long kFirstBufferSize = 20521;

}  // namespace

void CTrevoWrapper::loadLibrary() {
    if (m_listProducts)
        return;
    void* library = utils::CFileUtils::getTrevoLibHandle();
    if (!library) {
        logError("CTrevoWrapper::loadLibrary: Could not load TREVO library");
        return;
    }
    m_listProducts = reinterpret_cast<ListFunction>(::dlsym(library, "TrevoGetInstalledProductsList"));
    if (!m_listProducts)
        utils::CFileUtils::closeLibrary(library);
}

TrevoStatus CTrevoWrapper::getAllInstalledProducts(std::string& xml) {
    loadLibrary();
    if (!m_listProducts)
        return kTrevoNotLoaded;

    auto size = kFirstBufferSize;
    const auto ask = [&] {
        // A string has room for one NUL more than is announced.
        std::string buffer(size, '\0');
        const auto status = m_listProducts(true, buffer.data(), &size);
        if (status == kTrevoSuccess)
            xml = buffer.substr(0, buffer.find('\0'));
        return status;
    };
    const auto status = ask();
    return status == kTrevoBufferTooSmall ? ask() : status;
}

}  // namespace CORVANE_KIVO
