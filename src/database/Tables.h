// The tables of both databases. The privileged helper and other versions of the library open the same files, so
// nothing here may change. No connection enforces the foreign keys: an operation deletes dependent rows itself.
#pragma once

namespace CORVANE_KIVO::sql::tables {

// One row per extension.
inline constexpr char kExtBasicInfo[] = R"(CREATE TABLE 'Tb_ExtBasicInfo' (
    'ExtID' INTEGER PRIMARY KEY NOT NULL,
    'FilePath' TEXT NOT NULL,
    'ExtName' TEXT NOT NULL,
    'ExtIDInFile' TEXT NOT NULL,
    'ExtVersion' TEXT NOT NULL,
    'AuthorName' TEXT NOT NULL,
    'ExtDestType' INTEGER NOT NULL DEFAULT (9)
        CHECK (ExtDestType = 0 OR ExtDestType = 2 OR ExtDestType = 4 OR ExtDestType = 9),
    'Multilingual' INTEGER NOT NULL DEFAULT (0) CHECK (Multilingual = 0 OR Multilingual = 1),
    'PreInstalled' INTEGER NOT NULL DEFAULT (0) CHECK (PreInstalled = 0 OR PreInstalled = 1),
    'SignatureType' INTEGER NOT NULL DEFAULT (-1)
        CHECK (SignatureType = -1 OR SignatureType = 0 OR SignatureType = 1 OR SignatureType = 2
            OR SignatureType = 3 OR SignatureType = 4),
    'NeedRestart' INTEGER NOT NULL DEFAULT (0) CHECK (NeedRestart = 0 OR NeedRestart = 1),
    'ShowFiles' INTEGER NOT NULL DEFAULT (0) CHECK (ShowFiles = 0 OR ShowFiles = 1),
    'SpecialType' INTEGER NOT NULL DEFAULT (0),
    'ForceQuit' INTEGER NOT NULL DEFAULT (0) CHECK (ForceQuit = 0 OR ForceQuit = 1),
    'InstalledTime' TEXT NOT NULL,
    'Icon' TEXT DEFAULT (''),
    'DescText' TEXT DEFAULT (''),
    'DescHref' TEXT DEFAULT (''),
    'DescSource' TEXT DEFAULT (''),
    'UpdateURL' TEXT DEFAULT (''),
    'UpdateMethod' TEXT DEFAULT (''),
    'EULA' TEXT DEFAULT (''),
    'UIAccess' TEXT DEFAULT (''),
    'ConfigChanges' TEXT DEFAULT (''),
    'HelpChanges' TEXT DEFAULT (''),
    'Publisher' TEXT DEFAULT (''),
    'StoreName' TEXT DEFAULT (''),
    'Account' TEXT DEFAULT (''),
    'ExtType' TEXT DEFAULT (''),
    'InstallSource' TEXT DEFAULT ('')))";

// The products an extension is installed for, with its state text per product.
inline constexpr char kExtProductMap[] = R"(CREATE TABLE 'Tb_ExtProductMap' (
    'ExtID' INTEGER NOT NULL,
    'ProdID' INTEGER NOT NULL,
    'State' TEXT DEFAULT ('Enabled'),
    PRIMARY KEY (ExtID, ProdID),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// The enabled flag of an extension per user.
inline constexpr char kExtStatus[] = R"(CREATE TABLE 'Tb_ExtStatus' (
    'ExtID' INTEGER NOT NULL,
    'UserID' INTEGER NOT NULL,
    'Enabled' INTEGER NOT NULL DEFAULT (1) CHECK (Enabled = 0 OR Enabled = 1),
    PRIMARY KEY (ExtID, UserID),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// The localised texts of an extension per locale.
inline constexpr char kExtL10nInfo[] = R"(CREATE TABLE 'Tb_ExtL10nInfo' (
    'ExtID' INTEGER NOT NULL,
    'Locale' TEXT NOT NULL,
    'NameResStr' TEXT DEFAULT (''),
    'AuthorResStr' TEXT DEFAULT (''),
    'DescResStr' TEXT DEFAULT (''),
    'DescHrefResStr' TEXT DEFAULT (''),
    'DescSourceResStr' TEXT DEFAULT (''),
    'EULAResStr' TEXT DEFAULT (''),
    'UIAccessResStr' TEXT DEFAULT (''),
    PRIMARY KEY (ExtID, Locale),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// The product requirements of an extension.
inline constexpr char kExtProductInfo[] = R"(CREATE TABLE 'Tb_ExtProductInfo' (
    'ExtID' INTEGER NOT NULL,
    'ProdName' TEXT DEFAULT (''),
    'FamilyName' TEXT DEFAULT (''),
    'MinVersion' TEXT DEFAULT (''),
    'MaxVersion' TEXT DEFAULT (''),
    'Required' INTEGER NOT NULL DEFAULT (0) CHECK (Required = 0 OR Required = 1),
    'LeftOpen' INTEGER NOT NULL DEFAULT (0) CHECK (LeftOpen = 0 OR LeftOpen = 1),
    'RightOpen' INTEGER NOT NULL DEFAULT (0) CHECK (RightOpen = 0 OR RightOpen = 1),
    'Platform' INTEGER NOT NULL DEFAULT (0) CHECK (Platform = 0 OR Platform = 1 OR Platform = 2),
    'Bit' INTEGER NOT NULL DEFAULT (0) CHECK (Bit = 0 OR Bit = 1 OR Bit = 2),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// The content files of an extension package as its descriptor lists them.
inline constexpr char kExtFileInfo[] = R"(CREATE TABLE 'Tb_ExtFileInfo' (
    'ExtID' INTEGER NOT NULL,
    'FileSrc' TEXT NOT NULL,
    'FileDest' TEXT DEFAULT (''),
    'Platform' INTEGER NOT NULL DEFAULT (0) CHECK (Platform = 0 OR Platform = 1 OR Platform = 2),
    'Shared' INTEGER NOT NULL DEFAULT (0) CHECK (Shared = 0 OR Shared = 1),
    'SysFile' INTEGER NOT NULL DEFAULT (0) CHECK (SysFile = 0 OR SysFile = 1),
    'WinExt' TEXT DEFAULT (''),
    'IsResFile' INTEGER NOT NULL DEFAULT (0) CHECK (IsResFile = 0 OR IsResFile = 1),
    'FileType' INTEGER NOT NULL DEFAULT (0) CHECK (FileType = 0 OR FileType = 1 OR FileType = 2),
    'MinVersion' TEXT DEFAULT (''),
    'MaxVersion' TEXT DEFAULT (''),
    'Locale' TEXT DEFAULT (''),
    'Products' TEXT DEFAULT (''),
    'AddToTrustFile' INTEGER NOT NULL DEFAULT (0) CHECK (AddToTrustFile = 0 OR AddToTrustFile = 1),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// The file tokens of an extension.
inline constexpr char kCustomTokenInfo[] = R"(CREATE TABLE 'Tb_CustomTokenInfo' (
    'ExtID' INTEGER NOT NULL,
    'TokenName' TEXT NOT NULL,
    'TokenValue' TEXT NOT NULL,
    PRIMARY KEY (ExtID, TokenName),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// The names of the extensions an extension requires.
inline constexpr char kExtDependencyInfo[] = R"(CREATE TABLE 'Tb_ExtDependencyInfo' (
    'ExtID' INTEGER NOT NULL,
    'ExtName' TEXT NOT NULL,
    PRIMARY KEY (ExtID, ExtName),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// The ids of the installed extensions an extension requires.
inline constexpr char kExtDependency[] = R"(CREATE TABLE 'Tb_ExtDependency' (
    'ExtID' INTEGER NOT NULL,
    'RequiredExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID),
    PRIMARY KEY (ExtID, RequiredExtID),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

// Every installed file and folder path.
inline constexpr char kFilePath[] = R"(CREATE TABLE 'Tb_FilePath' (
    'FileID' INTEGER PRIMARY KEY NOT NULL,
    'FileSrc' TEXT NOT NULL,
    'FilePath' TEXT NOT NULL,
    'FileType' INTEGER NOT NULL DEFAULT (0) CHECK (FileType = 0 OR FileType = 1 OR FileType = 2 OR FileType = 3),
    'IsFolder' INTEGER NOT NULL DEFAULT (0) CHECK (IsFolder = 0 OR IsFolder = 1),
    'IsShared' INTEGER NOT NULL DEFAULT (0) CHECK (IsShared = 0 OR IsShared = 1),
    'IsSysFile' INTEGER NOT NULL DEFAULT (0) CHECK (IsSysFile = 0 OR IsSysFile = 1),
    'IsResFile' INTEGER NOT NULL DEFAULT (0) CHECK (IsResFile = 0 OR IsResFile = 1),
    'IsZentuSpecific' INTEGER NOT NULL DEFAULT (0) CHECK (IsZentuSpecific = 0 OR IsZentuSpecific = 1),
    'AddToTrustFile' INTEGER NOT NULL DEFAULT (0) CHECK (AddToTrustFile = 0 OR AddToTrustFile = 1)))";

// Which installed paths belong to which extension.
inline constexpr char kExtFileMap[] = R"(CREATE TABLE 'Tb_ExtFileMap' (
    'ExtID' INTEGER NOT NULL,
    'FileID' INTEGER NOT NULL,
    PRIMARY KEY (ExtID, FileID),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    FOREIGN KEY (FileID) REFERENCES Tb_FilePath (FileID) ON DELETE CASCADE))";

// Named text values.
inline constexpr char kConfigParam[] = R"(CREATE TABLE 'Tb_ConfigParam' (
    'ParamName' TEXT PRIMARY KEY NOT NULL,
    'ParamValue' TEXT NOT NULL))";

// Retry records of failed installs per account and extension.
inline constexpr char kFailedExtensions[] = R"(CREATE TABLE IF NOT EXISTS 'Tb_FailedExtensions' (
    'CorvaneId' TEXT NOT NULL,
    'ExtensionId' TEXT NOT NULL,
    'Reason' INTEGER,
    'RetryTimePrevious' INTEGER,
    'RetryTimeLast' INTEGER NOT NULL,
    'InstallationFailure' BOOLEAN NOT NULL,
    'PPQuit' TEXT,
    PRIMARY KEY (CorvaneId, ExtensionId)))";

// The users known to the database.
inline constexpr char kUserInfo[] = R"(CREATE TABLE 'Tb_UserInfo' (
    'UserID' INTEGER PRIMARY KEY NOT NULL,
    'UserName' TEXT NOT NULL,
    'SigraGuid' TEXT))";

// Per-product keys and values from the remote configuration.
inline constexpr char kLumoConfig[] = R"(CREATE TABLE 'Tb_LumoConfig' (
    'ProdID' INTEGER NOT NULL,
    'KeyName' TEXT NOT NULL,
    'KeyValue' TEXT NOT NULL,
    PRIMARY KEY (ProdID, KeyName)))";

// The known host products.
inline constexpr char kProductInfo[] = R"(CREATE TABLE 'Tb_ProductInfo' (
    'ProdID' INTEGER PRIMARY KEY NOT NULL,
    'ProdName' TEXT NOT NULL,
    'DisplayName' TEXT NOT NULL,
    'FamilyName' TEXT DEFAULT (''),
    'ProdVersion' TEXT NOT NULL,
    'Specifier' TEXT NOT NULL UNIQUE,
    'AppPath' TEXT NOT NULL,
    'LocaleInfo' TEXT DEFAULT (''),
    'SuiteID' INTEGER NOT NULL,
    'HyloPluginInstallFolder' TEXT DEFAULT (''),
    'IsUWP' INTEGER NOT NULL DEFAULT (0) CHECK (IsUWP = 0 OR IsUWP = 1),
    'ProdState' TEXT NOT NULL DEFAULT ('Installed'),
    'HyloPluginDataFolder' TEXT DEFAULT ('')))";

// The destination of each file type that is not a Tarn package, per product.
inline constexpr char kNonTarnFileType[] = R"(CREATE TABLE 'Tb_NonTarnFileType' (
    'Type' TEXT NOT NULL,
    'ProdID' INTEGER NOT NULL,
    'Destination' TEXT NOT NULL,
    'ProdName' TEXT DEFAULT (''),
    'Version' TEXT DEFAULT (''),
    PRIMARY KEY (Type, ProdID)))";

// The hash of each plug-in version.
inline constexpr char kExtHash[] = R"(CREATE TABLE 'Tb_ExtHash' (
    'PluginId' TEXT NOT NULL,
    'PluginVersion' TEXT NOT NULL,
    'Hash' TEXT DEFAULT (''),
    PRIMARY KEY (PluginId, PluginVersion)))";

// What the configuration changes of an extension added to one host file, in that file's own terms: an element's id, a
// tool's name, a token or an extension. A row with an empty file says that the extension keeps such a record at all.
// Databases made before it lack the table, so it is made where it is missing.
inline constexpr char kExtCfgEntry[] = R"(CREATE TABLE IF NOT EXISTS 'Tb_ExtCfgEntry' (
    'ExtID' INTEGER NOT NULL,
    'HostFile' TEXT NOT NULL,
    'Entry' TEXT NOT NULL,
    PRIMARY KEY (ExtID, HostFile, Entry),
    FOREIGN KEY (ExtID) REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE))";

}  // namespace CORVANE_KIVO::sql::tables
