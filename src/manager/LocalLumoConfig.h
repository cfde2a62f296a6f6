#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// The machine's copy of the remote configuration, as far as it comes from the one that is shipped with the library.
class LocalLumoConfig {
public:
    // Writes the shipped configuration unless the local one is at least as new, and opens it to all users. The
    // custom hook also leaves it where older installers read it.
    KivoStatus updateLumoConfigFromCode();

    // Whether the configuration asks that an update of this product migrates its plug-ins.
    static bool checkProductForMigrationOnUpdate(const std::string& sapCode);

private:
    bool m_isOldPlaceWritten = false;
};

}  // namespace CORVANE_KIVO
