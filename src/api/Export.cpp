#include "api/Export.h"

#include "foundation/Exceptions.h"
#include "foundation/LibraryMutex.h"
#include "foundation/Log.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO {
namespace {

// Early, so that the file is opened with the rights that the host starts with.
[[gnu::constructor]] void openLockFileAtLoad() {
    CKivoProcessMutex::openLockFile();
}

}  // namespace

Export::Turn::Turn(bool locksProcesses) : m_threads(libraryMutex()) {
    if (locksProcesses)
        m_processes.emplace();
    if (s_depth++ == 0)
        CKivoElevateClient::getInstance().beginCall();
}

Export::Turn::~Turn() {
    --s_depth;
}

void Export::logEntry() const {
    if (m_entryLine)
        logTrace("%s", m_entryLine);
}

KivoStatus Export::logCaughtException() const {
    const auto caught = CaughtException::current();
    if (caught.kind == CaughtException::Kind::Other)
        logError("%s: Catching Unknown Exception! Last Error : %s", m_name, caught.lastError.c_str());
    else
        logError("%s: Catching %s : \"%s\"!", m_name, caught.isPoco() ? "Poco::Exception" : "std::exception",
                 caught.text.c_str());
    return caught.status();
}

}  // namespace CORVANE_KIVO
