#include "extensions/Tarn/FolviaCurUserExtension.h"

#include "foundation/Log.h"

namespace CORVANE_KIVO {

KivoStatus CFolviaCurUserExtension::updatePluginConfigFile(bool include) const {
    const auto status = updatePluginConfigFiles(include, false);
    if (status < 0) {
        logFailure(status,
                   "CFolviaCurUserExtension::updatePluginConfigFile: updatePluginConfigFiles() failed , status is %d!");
    }
    return status;
}

}  // namespace CORVANE_KIVO
