// The host's records of installs that failed and are to be tried again, by account and extension id. The library only
// keeps them. Any failure of the database is kErrFailed, and leaves the results as they were.
#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::FailedInstalls {

// Replaces the record with the same key.
KivoStatus saveFailedExtension(const Kivo_FailedExtension& record);

// A missing record is no failure.
KivoStatus removeFailedExtension(const Kivo_FailedExtension& record);

// These two answer kErrDBNotFound when there is no record.
KivoStatus getFailedExtension(const Kivo_FailedExtension& key, Kivo_FailedExtension& record);
KivoStatus getCountFailedExtension(const std::string& corvaneId, long& count);

// Writes no more ids than the account's count last answered (none before the first), whatever the table now holds.
KivoStatus getFailedExtensionList(const std::string& corvaneId, int* extensionIds);

}  // namespace CORVANE_KIVO::FailedInstalls
