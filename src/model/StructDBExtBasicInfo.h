#pragma once

#include <string>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

// The user id of an extension that is installed for everyone.
inline constexpr int kAllUsersId = -1;

// What the columns SignatureType and Publisher hold in every row that the library writes.
inline constexpr int kNoSignature = -1;
inline constexpr char kNoPublisher[] = "";

// One row of Tb_ExtBasicInfo, under its columns' names. The flags are 0 or 1.
struct CStructDBExtBasicInfo {
    int UserID = kAllUsersId;  // no column: the user that the row is read or written for
    std::string FilePath;      // the package that the extension was installed from
    std::string ExtName;
    std::string ExtIDInFile;  // the id that the descriptor or manifest gives
    std::string ExtVersion;
    std::string AuthorName;
    KivoExtensionDestType ExtDestType = KivoExtensionDestType::Undecided;
    int Multilingual = 0;
    int Enabled = 0;  // no column: the state of the first product mapping
    int PreInstalled = 0;
    int NeedRestart = 0;
    int ShowFiles = 0;
    KivoExtensionSpecialType SpecialType = KivoExtensionSpecialType::Ordinary;
    int ForceQuit = 0;
    std::string Icon;
    std::string InstalledTime;  // local time, as "%Y-%m-%d %H:%M:%S"
    std::string DescText;
    std::string DescHref;
    std::string DescSource;
    std::string UpdateURL;
    std::string UpdateMethod;
    std::string EULA;
    std::string UIAccess;
    std::string ConfigChanges;  // that section of the descriptor, unparsed
    std::string HelpChanges;
    std::string StoreName;
    std::string Account;
    int ExtID = -1;  // filled by the listing reads only; the writers take the id apart
    ExtensionType ExtType = ExtensionType::Unknown;
    std::string InstallSource;
};

}  // namespace CORVANE_KIVO
