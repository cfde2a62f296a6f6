// The exported functions that check files against their hashes.
#include <algorithm>

#include "api/Export.h"
#include "manager/HashValidation.h"

using namespace CORVANE_KIVO;

bool KivoIsHashValid(const char* filePath, const char* encodedHash, const char* sessionId) {
    return Export(__func__)
        .announce("KivoIsHashValid is called from MORO")
        .require(filePath, encodedHash, sessionId)
        .run([&] { return HashValidation::isHashValid(filePath, encodedHash, sessionId); });
}

KivoStatus KivoAllFilesHashValidate(const char** pluginIds, unsigned int count, const char* sessionId) {
    return Export(__func__).announce("KivoAllFilesHashValidate is called from MORO").require(sessionId).run([&] {
        if (count > 0 && (!pluginIds || std::count(pluginIds, pluginIds + count, nullptr) > 0))
            return kErrMissingArgument;
        return HashValidation::performAllFilesHashValidation({pluginIds, pluginIds + count}, sessionId);
    });
}
