// The texts that a call leaves beside its status, for the host to fetch by key with KivoGetReturnData.
#pragma once

#include <string>

namespace CORVANE_KIVO {

inline constexpr char kReturnSourcePath[] = "msgfilepathsource";
inline constexpr char kReturnDestinationPath[] = "msgfilepathdest";
inline constexpr char kReturnToken[] = "msgtoken";
inline constexpr char kReturnDatabaseError[] = "msgdberrormsg";
inline constexpr char kReturnDisplayName[] = "extensionDisplayName";
// These two are followed by a decimal number.
inline constexpr char kReturnProductName[] = "productDisplayName";
inline constexpr char kReturnRequiredName[] = "toBeProcessedExtensionName";

// The last value of a key holds. All three may be called from any thread.
void addReturnData(const std::string& key, const std::string& value);
void clearReturnDataList();

// For a thread of the library's own, whose texts must not replace those of the host's last call.
void dropReturnDataOfThisThread();

// Null for a key without a value. The text stays valid until that key is next set or the list is cleared.
const char* getReturnData(const std::string& key);

}  // namespace CORVANE_KIVO
