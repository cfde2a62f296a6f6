// The two ways in which start-up sees to it that a folder is there. Both give kErrCreateFolderFailed when it cannot
// be made and kErrFileInPlaceOfFolder when something else is in its place.
#pragma once

#include <string>

#include "foundation/Exceptions.h"
#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// Through the privileged helper if need be. The log formats are given the path, `notMade` also the status. A failure
// names the path in the return data when `namesPath` is set.
KivoStatus provideFolder(const std::string& path, const char* notMade, const char* inTheWay, bool namesPath = true);

// With the process's own rights, so that a user's folder never becomes root's. The exception is logged after `where`.
MoroStatus provideOwnFolder(const std::string& path, const char* where, const char* inTheWay,
                            const ExceptionWording& wording = kSmallErrorWording);

}  // namespace CORVANE_KIVO
