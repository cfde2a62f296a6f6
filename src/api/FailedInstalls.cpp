// The exported functions that keep the host's records of failed installs.
#include "manager/FailedInstalls.h"

#include "api/Export.h"
#include "foundation/Log.h"

using namespace CORVANE_KIVO;

namespace {

KivoStatus logged(const char* name, KivoStatus status) {
    if (status == kErrDBNotFound)
        logDebug("%s is empty, status = %d!", name, status);
    else if (status < 0)
        logError("%s failed, status = %d!", name, status);
    return status;
}

KivoStatus forward(const char* name, const auto& work, const auto*... arguments) {
    return Export(name).require(arguments...).run([&] { return logged(name, work()); });
}

}  // namespace

KivoStatus KivoSaveFailedExtensionIntoDB(const Kivo_FailedExtension* record) {
    const auto save = [&] { return FailedInstalls::saveFailedExtension(*record); };
    return forward(__func__, save, record);
}

KivoStatus KivoRemoveFailedExtensionFromDB(const Kivo_FailedExtension* key) {
    const auto remove = [&] { return FailedInstalls::removeFailedExtension(*key); };
    return forward(__func__, remove, key);
}

KivoStatus KivoGetFailedExtensionFromDB(const Kivo_FailedExtension* key, Kivo_FailedExtension* record) {
    const auto read = [&] { return FailedInstalls::getFailedExtension(*key, *record); };
    return forward(__func__, read, key, record);
}

KivoStatus KivoGetCountFailedExtensionFromDB(const char* account, std::int64_t* count) {
    const auto read = [&] { return FailedInstalls::getCountFailedExtension(account, *count); };
    return forward(__func__, read, account, count);
}

KivoStatus KivoGetFailedExtensionListFromDB(const char* account, std::int32_t* extensionIds) {
    const auto read = [&] { return FailedInstalls::getFailedExtensionList(account, extensionIds); };
    return forward(__func__, read, account, extensionIds);
}
