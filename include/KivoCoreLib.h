// The public interface of KivoCoreLib: statuses, types, callbacks and the exported functions.
//
// A host calls KivoInit first and KivoTerminate last, and never calls from two threads at once. It allocates and
// owns every record that it passes. A text field holds a zero-terminated text unless the text fills the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace CORVANE_KIVO {

// ---- Statuses ----

// A negative value is a failure; any other is success.
using KivoStatus = std::int32_t;

inline constexpr KivoStatus kSuccess = 0;
inline constexpr KivoStatus kErrFailed = -1;  // no more is known

// Files and folders, exceptions, the privileged helper, unpacking and the cipher.
inline constexpr KivoStatus kErrPackageNotReadable = -151;
inline constexpr KivoStatus kErrPathNotExaminable = -154;
inline constexpr KivoStatus kErrWriteFailed = -155;
inline constexpr KivoStatus kErrCopyFailed = -156;
inline constexpr KivoStatus kErrDeleteFailed = -157;
inline constexpr KivoStatus kErrCreateFileFailed = -158;
inline constexpr KivoStatus kErrUnknownPackageType = -159;
inline constexpr KivoStatus kErrPathNotFound = -160;
inline constexpr KivoStatus kErrListFolderFailed = -161;
inline constexpr KivoStatus kErrFileInPlaceOfFolder = -162;
inline constexpr KivoStatus kErrSetModeFailed = -163;
inline constexpr KivoStatus kErrCreateFolderFailed = -164;
inline constexpr KivoStatus kErrFolderInPlaceOfFile = -165;
inline constexpr KivoStatus kErrNotAFolder = -166;
inline constexpr KivoStatus kErrNotAFile = -167;
inline constexpr KivoStatus kErrInvalidPath = -168;     // empty or ill-formed, or the missing source of a copy
inline constexpr KivoStatus kErrFolderNotFound = -169;  // a parent, standard or database folder
inline constexpr KivoStatus kErrAccessDenied = -170;
inline constexpr KivoStatus kErrFileLocked = -171;
inline constexpr KivoStatus kErrBadPlugInConfigFile = -174;
inline constexpr KivoStatus kErrHelperUnavailable = -175;
inline constexpr KivoStatus kErrHelperDeleteFailed = -176;
inline constexpr KivoStatus kErrHelperCopyFailed = -178;
inline constexpr KivoStatus kErrHelperCreateFolderFailed = -179;
inline constexpr KivoStatus kErrUnknownException = -180;
inline constexpr KivoStatus kErrNoInstalledFiles = -181;
inline constexpr KivoStatus kErrNotALink = -183;
inline constexpr KivoStatus kErrHelperSetModeFailed = -184;
inline constexpr KivoStatus kErrRenameFailed = -190;
inline constexpr KivoStatus kErrHubroNotUpdated = -192;
inline constexpr KivoStatus kErrSystemDBMissing = -193;
inline constexpr KivoStatus kErrPocoException = -194;
inline constexpr KivoStatus kErrStdException = -195;
inline constexpr KivoStatus kErrCorvaneFolderMissing = -196;
inline constexpr KivoStatus kErrAnchorFolderMissing = -198;  // the folder to build below, which may not be made
inline constexpr KivoStatus kErrSymbolicLink = -199;
inline constexpr KivoStatus kErrHardLink = -200;
inline constexpr KivoStatus kErrUnpackTarnFailed = -201;
inline constexpr KivoStatus kErrDecryptFailed = -202;
inline constexpr KivoStatus kErrEncryptFailed = -203;
inline constexpr KivoStatus kErrUnpackHyloFailed = -204;
inline constexpr KivoStatus kErrHelperRenameFailed = -210;
// The helper is not asked: the path lies outside the places where it may act, or is reached through a link.
inline constexpr KivoStatus kErrOutsideHelperPlaces = -211;
inline constexpr KivoStatus kErrCaseTwinDestinations = -215;  // two items of a package are one on a case-blind disk
// A removal, disable or update did its work but left alone a stored path that lies outside the extension's places.
inline constexpr KivoStatus kErrStoredPathsSkipped = -216;
inline constexpr KivoStatus kErrNotEnoughSpace = -220;      // a file system has less room than the files need
inline constexpr KivoStatus kErrArchiveSizesUntrue = -221;  // an entry claims more than the archive holds

// Descriptors, manifests and configuration files.
inline constexpr KivoStatus kErrTokensTooLarge = -246;   // a product's expanded tokens pass the stated size
inline constexpr KivoStatus kErrInvalidVersion = -247;   // a version of nothing but dots
inline constexpr KivoStatus kErrChangesTooLarge = -249;  // an extension's configuration changes have too many elements
inline constexpr KivoStatus kErrLumoConfigParseFailed = -251;
inline constexpr KivoStatus kErrPavoParseFailed = -252;
inline constexpr KivoStatus kErrDestinationWithoutToken = -253;
inline constexpr KivoStatus kErrInvalidDestination = -254;  // it holds "..", has no parent, or is the library's own
inline constexpr KivoStatus kErrSourceNotAFolder = -255;
inline constexpr KivoStatus kErrUnknownDestinationToken = -256;
inline constexpr KivoStatus kErrDependencyIdMissing = -257;
inline constexpr KivoStatus kErrManifestNotFound = -259;
inline constexpr KivoStatus kErrEntryNotFound = -260;  // an XML element or a stored counter
inline constexpr KivoStatus kErrInvalidSpecialType = -261;
inline constexpr KivoStatus kErrDownloadException = -262;
inline constexpr KivoStatus kErrDownloadFailed = -263;
inline constexpr KivoStatus kErrTodoParseFailed = -264;
inline constexpr KivoStatus kErrXmlParseFailed = -265;
inline constexpr KivoStatus kErrLumoConfigWriteFailed = -266;
inline constexpr KivoStatus kErrInvalidManifest = -267;
inline constexpr KivoStatus kErrUnsupportedManifestVersion = -268;
inline constexpr KivoStatus kErrInvalidBundleId = -269;
inline constexpr KivoStatus kErrBundleVersionMissing = -270;
inline constexpr KivoStatus kErrManifestNotReadable = -271;
inline constexpr KivoStatus kErrResourceParseFailed = -272;
inline constexpr KivoStatus kErrUnknownHyloHost = -277;
inline constexpr KivoStatus kErrJsonValueMissing = -281;

// Arguments.
inline constexpr KivoStatus kErrMissingArgument = -351;
inline constexpr KivoStatus kErrBufferTooSmall = -352;

// Extensions.
inline constexpr KivoStatus kErrAgreementDeclined = -401;
inline constexpr KivoStatus kErrInvalidSignature = -402;
inline constexpr KivoStatus kErrExtensionNotFound = -406;
inline constexpr KivoStatus kErrRequiredExtensionMissing = -407;
inline constexpr KivoStatus kErrRequiredExtensionDisabled = -408;
inline constexpr KivoStatus kErrDescriptorMissing = -410;
inline constexpr KivoStatus kErrNoSupportedProduct = -411;
inline constexpr KivoStatus kErrInstalledAsOtherKind = -412;
inline constexpr KivoStatus kErrNestedManifestMissing = -413;
inline constexpr KivoStatus kErrResourceFolderMissing = -415;
inline constexpr KivoStatus kErrCreateExtensionFailed = -416;  // no extension could be made of a handle
inline constexpr KivoStatus kErrDependencyRuleBroken = -417;
inline constexpr KivoStatus kErrDowngradeRefused = -418;
inline constexpr KivoStatus kErrDependenciesChanged = -419;
inline constexpr KivoStatus kErrOverwriteDeclined = -422;
inline constexpr KivoStatus kErrCannotInstallForAll = -424;
inline constexpr KivoStatus kErrCannotRemoveForAll = -425;
inline constexpr KivoStatus kErrPluginFolderNotFound = -426;
inline constexpr KivoStatus kErrInvalidPluginState = -428;  // also a plug-in without a stored path
inline constexpr KivoStatus kErrAlreadyInstalled = -429;
inline constexpr KivoStatus kErrHashMismatch = -431;
inline constexpr KivoStatus kErrReinstallNeedsRoot = -432;
inline constexpr KivoStatus kErrHybridNotSupported = -433;
inline constexpr KivoStatus kErrInvalidInstalledFile = -434;
inline constexpr KivoStatus kErrNoSigningAuthority = -435;

// Products and tokens.
inline constexpr KivoStatus kErrProductNotFound = -451;
inline constexpr KivoStatus kErrTokenNotFound = -453;
inline constexpr KivoStatus kErrLibraryTooOld = -454;
inline constexpr KivoStatus kErrTokenExpansionFailed = -455;
inline constexpr KivoStatus kErrProductNotQuit = -456;
inline constexpr KivoStatus kErrRequiredProductMissing = -458;
inline constexpr KivoStatus kErrRequiredProductVersion = -459;

// Databases.
inline constexpr KivoStatus kErrDBConnectFailed = -501;
inline constexpr KivoStatus kErrDBDisconnectFailed = -502;
inline constexpr KivoStatus kErrDBException = -503;
inline constexpr KivoStatus kErrDBNoSession = -504;
inline constexpr KivoStatus kErrDBNotFound = -506;  // no matching row
inline constexpr KivoStatus kErrDBSchemaFailed = -507;
inline constexpr KivoStatus kErrInvalidDisplayName = -512;
inline constexpr KivoStatus kErrHelperDBWriteFailed = -513;
inline constexpr KivoStatus kErrT2EMigrationSetUpFailed = -515;
inline constexpr KivoStatus kErrNoUserForExtension = -516;

// The signed-in user, the services and the host.
inline constexpr KivoStatus kErrNoAccessToken = -602;
inline constexpr KivoStatus kErrServiceFailed = -604;
inline constexpr KivoStatus kErrNoUserGuid = -606;
inline constexpr KivoStatus kErrNoEndpoint = -608;
inline constexpr KivoStatus kErrEmptyResponse = -612;
inline constexpr KivoStatus kErrNoExtensionWaiting = -623;  // for the host's load report
inline constexpr KivoStatus kErrElevationDeclined = -629;   // this and the next are the elevation launcher's answers
inline constexpr KivoStatus kErrElevationFailed = -630;
inline constexpr KivoStatus kErrHashTimedOut = -642;
inline constexpr KivoStatus kErrGenericException = -651;  // in file work, any exception but POCO's

// The machine.
inline constexpr KivoStatus kErrNoUserName = -902;
inline constexpr KivoStatus kErrNoMachineUsers = -903;
inline constexpr KivoStatus kErrIncompatiblePlatform = -905;
inline constexpr KivoStatus kErrNotRunningAsRoot = -908;
inline constexpr KivoStatus kErrOrvoMigrationPending = -909;

// The network.
inline constexpr KivoStatus kErrNoNetwork = -953;
inline constexpr KivoStatus kErrNetworkTimedOut = -954;
inline constexpr KivoStatus kErrDiscoveryFailed = -955;
inline constexpr KivoStatus kErrNetworkFailed = -956;
inline constexpr KivoStatus kErrTooManyRequests = -957;
inline constexpr KivoStatus kErrAnswerTooLarge = -245;  // its body, raw or inflated, passes the stated limit

// Finer causes, most of which reach the host as a sub-error code.
inline constexpr KivoStatus kErrHelperNotConnected = -1002;
inline constexpr KivoStatus kErrHelperStopped = -1005;
inline constexpr KivoStatus kErrPPListEmpty = -1011;
inline constexpr KivoStatus kErrPPListEmptyInDAVU = -1012;  // also a failed call of the installed-products library
inline constexpr KivoStatus kErrPPListEmptyInBoth = -1013;
inline constexpr KivoStatus kErrPPListNoMatch = -1014;
inline constexpr KivoStatus kErrSaveBasicInfoFailed = -1020;
inline constexpr KivoStatus kErrSaveProductInfoFailed = -1021;
inline constexpr KivoStatus kErrSavePavoFileInfoFailed = -1022;
inline constexpr KivoStatus kErrSaveInstalledFilesFailed = -1023;
inline constexpr KivoStatus kErrReadDependencyCountFailed = -1024;
inline constexpr KivoStatus kErrSaveDependencyNameFailed = -1025;
inline constexpr KivoStatus kErrSaveDependencyFailed = -1026;
inline constexpr KivoStatus kErrSaveResourcesFailed = -1027;
inline constexpr KivoStatus kErrSaveCustomTokensFailed = -1028;
inline constexpr KivoStatus kErrPluginRecordSkipped = -1053;
inline constexpr KivoStatus kErrChangeOwnerFailed = -1101;
inline constexpr KivoStatus kErrLinkCheckFailed = -1102;
inline constexpr KivoStatus kErrForcefulPromptFailed = -1104;

// ---- Enumerations ----

enum class DbType : std::int32_t { User = 0, System = 1 };

enum class ExtensionType : std::int32_t {
    Pavo = 0,
    Fenn = 1,
    Hylo = 2,
    Tarn = 3,  // only in a request for a list: Fenn and Pavo, the kinds that come in ".tarn" packages
    Unknown = 4,
};

enum class ExtensionState : std::int32_t {
    Enabled = 0,
    Disabled = 1,
    DisabledUninstall = 2,  // its host application was uninstalled
    DisabledSignOut = 3,    // another user than its own is signed in
    Uninstalling = 4,
    NotInstalled = 5,  // only the answer of a lookup; never stored
    Unknown = 6,       // as the argument of a lookup: any state
};

enum class KivoExtensionSpecialType : std::int32_t {
    Ordinary = 0,
    PlugInForAllUsers = 1,  // this and the next are plug-ins of the page-layout product
    PlugInForCurrentUser = 2,
    Fenn = 3,
    Hybrid = 4,  // a Hylo plug-in with native add-ons
};

// When the privileged helper is asked for.
enum class ElevationRequestTypes : std::int32_t { LumoConfigCopy = 0, AfterStartUp = 1, StartUp = 2 };

enum class MigrationTrigger : std::int32_t {
    AppLaunch = 1,
    AppInstall = 2,
    DbRecovery = 3,
    FfSwitch = 4,
    AppInstallForced = 5,
};

// How far a product's Orvo plug-ins have been migrated.
enum class KivoMigratedState : std::int32_t { NotMigrated = 0, Migrated = 1, Failed = 2 };

// The keys of the host's preferences. Those without a name here are stored and have no effect.
enum class FeatureFlags : std::int32_t { SignatureCheck = 3 };

// The host's answer to loading an extension. Every value but Loaded means that it was not loaded.
enum class HostLoadResponse : std::int32_t { Loaded = 0, NotLoaded = 1 };

enum class KivoUpdateProgressEvent : std::int32_t { Init = 1, Install = 2, Enable = 3, Disable = 4, Remove = 5 };

enum class KivoPointProductQuitEvent : std::int32_t { Install = 0, Enable = 1, Disable = 2, Uninstall = 3 };

// Every value but Closed refuses.
enum class KivoPPQuitClientReturn : std::int32_t { Closed = 0, Refused = 1 };

// ---- Callbacks ----
//
// Any function may be null. They are called on the caller's thread; the download thread may also call the
// analytics sink and the elevation launcher.

using KivoProgressFunction = void (*)(void* context, KivoUpdateProgressEvent event, int percent);

// Asks the host to close the products, which are named as "A (ver 1.0), B (ver 2.0)". It is asked again for as long
// as it answers Closed and one of them still runs.
using KivoQuitProductsFunction = KivoPPQuitClientReturn (*)(void* context, KivoPointProductQuitEvent event,
                                                            const char* products);

// The structure is copied; the context and the functions must stay valid until KivoTerminate.
struct KivoInitCallback {
    void* context;
    KivoProgressFunction progress;
    KivoStatus (*launchElevatedHelper)(const char* helperPath, ElevationRequestTypes type);
    void (*sendAnalytics)(const char* json, bool isAnonymous);
    bool (*isAppRunning)(const char* applicationName);  // null answers false
    KivoStatus (*sendRefreshMessage)();
    void (*sendPluginInfoRefreshMessage)(const char*, const char*, const char*, const char*);
    bool (*isEndpointAvailable)(const char* endpointName);  // null answers true
    void (*triggerPhase1Migration)(const char* productCode, const char* version, const char* applicationId,
                                   MigrationTrigger trigger, bool force);
    // Asks the user for credentials before a hybrid plug-in is installed; a negative answer ends the install.
    KivoStatus (*showForcefulPrompt)();
};

// A question whose function is null counts as answered with yes, but for the request to quit products.
struct KivoInstallExtensionCallback {
    void* context;
    KivoProgressFunction progress;
    bool (*confirmAgreement)(void* context, const char* licenseText, const char* licenseHref, const char* displayName,
                             const char* descriptionHref, const char* descriptionSource, const char* descriptionText);
    bool (*confirmOverwrite)(void* context, const char* installedDisplayName);
    void* reserved[2];
    KivoQuitProductsFunction quitProducts;
};

struct KivoEnableExtensionCallback {
    void* context;
    KivoProgressFunction progress;
    KivoQuitProductsFunction quitProducts;
};

struct KivoDisableExtensionCallback {
    void* context;
    KivoProgressFunction progress;
    KivoQuitProductsFunction quitProducts;
};

struct KivoRemoveExtensionCallback {
    void* context;
    KivoProgressFunction progress;
    KivoQuitProductsFunction quitProducts;
};

// ---- Sizes of the host's buffers, with the terminator ----

inline constexpr std::size_t kConfigVersionSize = 32;
inline constexpr std::size_t kProductNameSize = 64;  // also a display name or a specifier
inline constexpr std::size_t kSubErrorCodeSize = 256;

inline constexpr std::size_t kPluginIdSize = 256;
inline constexpr std::size_t kLongTextSize = 100000;

// ---- Records ----

// The handle of an installed extension.
struct ExtIdDbInfo {
    bool isSystem;  // the machine's database holds the record, not the user's
    std::int32_t extID;

    friend constexpr bool operator==(const ExtIdDbInfo&, const ExtIdDbInfo&) = default;
};

// What a lookup writes when it finds nothing.
inline constexpr ExtIdDbInfo kEmptyHandle{false, -1};

inline constexpr std::size_t kMaxRequiredExtensions = 32;

struct KivoExtensionMetaData {
    std::int64_t extensionId;
    char name[256];
    char localizedName[256];
    char version[32];
    char author[128];
    char localizedAuthor[128];
    char icon[1024];
    ExtensionState state;
    KivoExtensionSpecialType specialType;
    bool isMultilingual;
    bool isPreinstalled;
    bool showFiles;
    bool reserved;  // always false
    char descriptionHref[1024];
    char localizedDescriptionHref[1024];
    char descriptionSource[1024];
    char localizedDescriptionSource[1024];
    std::uint64_t descriptionLength;
    std::uint64_t localizedDescriptionLength;
    char uiAccess[1024];
    char localizedUIAccess[1024];
    std::int64_t requiredExtensionIds[kMaxRequiredExtensions];  // unused entries are 0
    char account[128];
    char descriptorId[256];
    char storeName[256];
    ExtensionType type;
    char hosts[256];  // the codes of its products, joined by " | "
};

// A failed install, kept under its account and extension id; the library only stores the other fields. The host
// must be built with the same std::string as the library.
struct Kivo_FailedExtension {
    std::string CorvaneId;
    std::string ExtensionId;  // a decimal number
    std::int32_t Reason;
    std::int32_t RetryTimeLast;
    std::int32_t RetryTimePrevious;
    bool InstallationFailure;
    std::string PPQuit;
};

// The signed-in user. The library never writes this record.
struct UserLoginInfo {
    char reserved[1024];
    char sigraGuid[256];  // the user's identity
    char profileGuid[256];
    char accessToken[4096];
    char accountType[32];
    char proxyUserName[1024];
    char proxyPassword[1024];  // read up to its terminator, so a host's array may have another size
};

struct ProductInfo {
    char DisplayName[64];
    char ProdVersion[32];
};

// One product of an extension.
struct KivoProductInfo {
    std::int32_t ProdID;
    char ProdName[64];
    char DisplayName[64];
    char FamilyName[64];
    char ProdVersion[32];
    char Specifier[64];
    char AppPath[1024];
    char LocaleInfo[256];
};

struct InstalledProductInfo {
    char ProdName[64];
    char FamilyName[64];
    char ProdVersion[32];
};

inline constexpr std::size_t kMaxSapCodes = 60;

struct KivoSapCodeList {
    char sapCodes[kMaxSapCodes][64];
    std::uint64_t sapCodeCount;
};

// A Hylo host of the remote configuration and its show-listing default.
struct KivoShowListingVal {
    char hostCode[10];
    bool showListing;
};

inline constexpr std::size_t kMaxHosts = 100;

// The hosts of one installed extension: entry i of each array belongs to host i. Entries from hostCount on are not
// written.
struct Kivo_HostInfo {
    std::int32_t hostCount;
    char specifiers[kMaxHosts][64];
    char selkAppIds[kMaxHosts][64];
    char installPaths[kMaxHosts][1024];
};

// ---- Layouts that built hosts rely on ----

static_assert(sizeof(KivoInitCallback) == 10 * sizeof(void*));
static_assert(sizeof(KivoInstallExtensionCallback) == 7 * sizeof(void*));
static_assert(offsetof(KivoInstallExtensionCallback, quitProducts) == 6 * sizeof(void*));
static_assert(sizeof(KivoEnableExtensionCallback) == 3 * sizeof(void*));
static_assert(sizeof(KivoDisableExtensionCallback) == 3 * sizeof(void*));
static_assert(sizeof(KivoRemoveExtensionCallback) == 3 * sizeof(void*));

static_assert(sizeof(ExtIdDbInfo) == 8 && offsetof(ExtIdDbInfo, extID) == 4);

static_assert(sizeof(KivoExtensionMetaData) == 9168);
static_assert(offsetof(KivoExtensionMetaData, version) == 520);
static_assert(offsetof(KivoExtensionMetaData, icon) == 808);
static_assert(offsetof(KivoExtensionMetaData, state) == 1832);
static_assert(offsetof(KivoExtensionMetaData, isMultilingual) == 1840);
static_assert(offsetof(KivoExtensionMetaData, descriptionHref) == 1844);
static_assert(offsetof(KivoExtensionMetaData, descriptionLength) == 5944);
static_assert(offsetof(KivoExtensionMetaData, uiAccess) == 5960);
static_assert(offsetof(KivoExtensionMetaData, requiredExtensionIds) == 8008);
static_assert(offsetof(KivoExtensionMetaData, descriptorId) == 8392);
static_assert(offsetof(KivoExtensionMetaData, type) == 8904);
static_assert(offsetof(KivoExtensionMetaData, hosts) == 8908);

static_assert(offsetof(UserLoginInfo, sigraGuid) == 1024);
static_assert(offsetof(UserLoginInfo, profileGuid) == 1280);
static_assert(offsetof(UserLoginInfo, accessToken) == 1536);
static_assert(offsetof(UserLoginInfo, accountType) == 5632);
static_assert(offsetof(UserLoginInfo, proxyUserName) == 5664);
static_assert(offsetof(UserLoginInfo, proxyPassword) == 6688);

static_assert(sizeof(ProductInfo) == 96);
static_assert(sizeof(KivoProductInfo) == 1572 && offsetof(KivoProductInfo, AppPath) == 292);
static_assert(sizeof(InstalledProductInfo) == 160);
static_assert(sizeof(KivoSapCodeList) == 3848 && offsetof(KivoSapCodeList, sapCodeCount) == 3840);
static_assert(sizeof(KivoShowListingVal) == 11);
static_assert(sizeof(Kivo_HostInfo) == 115204 && offsetof(Kivo_HostInfo, installPaths) == 12804);

}  // namespace CORVANE_KIVO

// The exported functions.
//
// Calls of different processes wait for one another, unless a function says otherwise. A pointer is required unless
// it is said to be optional: a null one gives kErrMissingArgument. A result that does not fit gives
// kErrBufferTooSmall. No exception leaves a function; it gives kErrPocoException, kErrStdException or
// kErrUnknownException. A function that yields no status answers false or null in these cases.

#define KIVO_EXPORT extern "C" __attribute__((visibility("default")))

// For the functions that built hosts know by their decorated C++ names.
#define KIVO_EXPORT_DECORATED __attribute__((visibility("default")))

using CORVANE_KIVO::ExtIdDbInfo;
using CORVANE_KIVO::KivoStatus;

// ---- Set-up and tear-down ----

// Hooks for the loading and unloading of the library. They do nothing.
KIVO_EXPORT_DECORATED void onKivoCoreLibAttach();
KIVO_EXPORT_DECORATED void onKivoCoreLibDetach();

// Starts the library for the host of that name and version and for the signed-in user, whose identity may be empty.
// `configVersion` (kConfigVersionSize) receives the version of the remote configuration, and `errorText`
// (kLongTextSize) the text of an exception. `unused` and `callbacks` are optional. Before initDatabaseForCustomHook has
// set up the machine the status is kErrCorvaneFolderMissing, or kErrSystemDBMissing once the machine's Corvane folder
// is there. A start-up that fails has run KivoTerminate, and may be tried again. A second start-up before KivoTerminate
// gives kErrDBConnectFailed and leaves the first as it was.
KIVO_EXPORT KivoStatus KivoInit(const char* locale, const char* unused, const char* sourceName,
                                const char* sourceVersion, const char* sigraGuid, char* configVersion, char* errorText,
                                const CORVANE_KIVO::KivoInitCallback* callbacks);

// Undoes either start-up, however far it came, and asks a started helper to quit. Always succeeds.
KIVO_EXPORT KivoStatus KivoTerminate();

// The start-up of the installer's custom hook, which runs as root and alone creates the system database. It is told
// whether the library is being installed or updated, waits for no other process, and is followed by KivoTerminate
// also when it fails. `callbacks` is optional.
KIVO_EXPORT KivoStatus initDatabaseForCustomHook(int isInstall, const CORVANE_KIVO::KivoInitCallback* callbacks);

// Asks the privileged helper to quit, without waiting for other processes. Always succeeds.
KIVO_EXPORT KivoStatus KivoQuitServer();

// ---- Finding an extension ----
//
// These search what the signed-in user has, in the system database first. A failure writes kEmptyHandle, and is
// kErrExtensionNotFound when nothing matches.

KIVO_EXPORT KivoStatus KivoGetExtensionHandleByName(const char* name, ExtIdDbInfo* handle);

// By the id that its descriptor or manifest gives, and by one of its products or its state.
KIVO_EXPORT KivoStatus KivoGetExtensionHandleByExtProdInfo(const char* descriptorId, const char* specifier,
                                                           ExtIdDbInfo* handle);
KIVO_EXPORT KivoStatus KivoGetExtensionHandleByPluginIdAndState(const char* pluginId, ExtIdDbInfo* handle,
                                                                CORVANE_KIVO::ExtensionState state);

// ---- The texts of an extension ----
//
// One of `buffer` and `length` may be null. `length` receives the size that the text needs with its terminator, so a
// null buffer asks for that size. A buffer that is too small leaves both as they were. An empty text, such as the
// licence of an extension that has none, succeeds with the length 1. A read that fails sets the length to 0; a handle
// without a record gives kErrExtensionNotFound.

KIVO_EXPORT KivoStatus KivoGetExtensionName(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                            unsigned long* length);
KIVO_EXPORT KivoStatus KivoGetExtensionVersion(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                               unsigned long* length);

// These give the text for the locale of KivoInit, or else the descriptor's own, but that only while one of the
// extension's products is installed.
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionDisplayName(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                             unsigned long* length);
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionLicense(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                         unsigned long* length);
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionDescText(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                          unsigned long* length);
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionDescFilePath(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                              unsigned long* length);
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionDescHref(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                          unsigned long* length);
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionUIAccess(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                          unsigned long* length);
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionAuthor(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                        unsigned long* length);

// The description once more, also without a product. A buffer that is given is cleared and receives as much of the
// text as fits before a terminator; the length is then not written.
KIVO_EXPORT KivoStatus KivoGetExtensionDescLocalizedText(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                         unsigned long* length);

// A JSON object of "name", "displayName", "version", "author", "status" ("enabled" or "disabled"),
// "descriptionContent", "descriptionFilePath", "descriptionUrl", "uiAccess", and the arrays of ids
// "requiredExtensionList" and "dependentExtensionList". It needs an installed product.
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionMetadata(ExtIdDbInfo handle, unsigned long size, char* buffer,
                                                          unsigned long* length);

// ---- Lists and counts of extensions ----
//
// A list comes with the system database's extensions first. When it exceeds `capacity` nothing is written.

// Every record of both databases; for root, of the system's alone. The first record that cannot be filled ends the
// list, and one that the signed-in user does not have cannot (kErrDBNotFound).
KIVO_EXPORT KivoStatus KivoGetCountOfExtensions(unsigned long* count);
KIVO_EXPORT KivoStatus KivoGetExtensions(unsigned long capacity, CORVANE_KIVO::KivoExtensionMetaData* records);

// kErrBufferTooSmall for an extension that requires more than kMaxRequiredExtensions others.
KIVO_EXPORT KivoStatus KivoGetExtensionMetadataStruct(ExtIdDbInfo handle, CORVANE_KIVO::KivoExtensionMetaData* record);

// Writes what the signed-in user has, preinstalled extensions apart, to a buffer of kLongTextSize bytes. It is a JSON
// array of objects with "id", "name", "versionString", "state" ("enabled" or "disabled"), "reasonCode" (empty,
// "orphanDisabled" or "userDisabled"), "installSource", "type" ("HYLO" or "TARN") and "host", an array of objects with
// "SAPCode" and "version".
KIVO_EXPORT KivoStatus KivoGetInstalledExtensionMetadata(char* json);

// The extensions that the signed-in user has for a product, in any state.
KIVO_EXPORT KivoStatus KivoGetExtensionCountOfProduct(const char* specifier, unsigned long* count);
KIVO_EXPORT_DECORATED KivoStatus KivoGetExtensionsListOfProduct(const char* specifier, unsigned long capacity,
                                                                ExtIdDbInfo* handles);

// The same without repeats and without those that are being removed. Ask for the count first: in a library that acts
// as root it opens the user's database, and from then on the library acts as that user.
KIVO_EXPORT KivoStatus KivoGetExtensionCountByProductSpecifier(const char* specifier, unsigned long* count);
KIVO_EXPORT KivoStatus KivoGetExtensionListByProductSpecifier(const char* specifier, unsigned long capacity,
                                                              ExtIdDbInfo* handles);

// The signed-in user's own Fenn panels and Hylo plug-ins from the source "PluginMarketPlace". For the ids, `count`
// gives the number of buffers of kPluginIdSize bytes and receives the number of ids, also when they do not fit; with
// a count of 0 `ids` is optional. An id that fills its buffer has no terminator.
KIVO_EXPORT KivoStatus KivoGetInstalledPluginsCountForSovan(unsigned long* count);
KIVO_EXPORT KivoStatus KivoGetInstalledPluginIdsForSovan(unsigned long* count, char** ids);

// ---- What belongs to an extension ----

// Folders do not count.
KIVO_EXPORT_DECORATED KivoStatus KivoGetInstalledFilesCount(ExtIdDbInfo handle, unsigned long* count);

// The extensions that it requires, and those that require it, as ids in the handle's database.
KIVO_EXPORT_DECORATED KivoStatus KivoGetRequiredExtensionsCount(ExtIdDbInfo handle, unsigned long* count);
KIVO_EXPORT_DECORATED KivoStatus KivoGetRequiredExtensionList(ExtIdDbInfo handle, unsigned long capacity, long* ids);
KIVO_EXPORT_DECORATED KivoStatus KivoGetDependentExtensionsCount(ExtIdDbInfo handle, unsigned long* count);
KIVO_EXPORT_DECORATED KivoStatus KivoGetDependentExtensionList(ExtIdDbInfo handle, unsigned long capacity, long* ids);

// Its hosts, and where each finds it. Those of the Orvo family are left out until their plug-ins have been migrated.
// With none the status is kErrNoSupportedProduct.
KIVO_EXPORT KivoStatus KivoGetHostInfoForExtensions(const char* pluginId, const char* version,
                                                    CORVANE_KIVO::Kivo_HostInfo* info);

// Whether a ".tarn" package has another end-user agreement than the installed extension; kErrExtensionNotFound when
// the handle names none.
KIVO_EXPORT_DECORATED KivoStatus KivoIsEULAUpdated(const char* packagePath, ExtIdDbInfo handle, bool* isUpdated);

// ---- Results and settings ----

// The functions from here to KivoSetIsEmptyPPList wait for no other process. This one answers "fail" or "succeed".
KIVO_EXPORT const char* KivoGetMessage(KivoStatus status);

// A text that the last operation left beside its status, or null. It is valid until the next operation. The keys are
// "msgfilepathsource", "msgfilepathdest", "msgtoken", "msgdberrormsg", "extensionDisplayName" and, followed by a
// number, "productDisplayName" and "toBeProcessedExtensionName".
KIVO_EXPORT const char* KivoGetReturnData(const char* key);

// False when the library is redirected to the staging back end.
KIVO_EXPORT bool KivoIsProd();

// Takes "all", "info" or "warning" in any case; anything else gives kErrFailed.
KIVO_EXPORT int KivoSetLoggingLevel(const char* level);

// Whatever the argument, the library acts as root until the next KivoGetExtensionCountByProductSpecifier.
KIVO_EXPORT void KivoSetIsFromDir(bool isFromDir);

// Says that the host knows of no product for what it installs; this shows in the sub-error code of a failed install.
KIVO_EXPORT void KivoSetIsEmptyPPList(bool isEmpty);

// Replaces all preferences until KivoTerminate. Of a key that is given twice the first value holds.
KIVO_EXPORT void KivoSetPreferences(unsigned long count, const CORVANE_KIVO::FeatureFlags* keys,
                                    const char* const* values);

// Texts that are kept in the user's database, or during the custom hook in the system's. An unknown key reads as empty.
KIVO_EXPORT KivoStatus KivoGetConfigValueByKey(const char* key, unsigned long size, char* buffer);
KIVO_EXPORT KivoStatus KivoUpdateConfigValueByKey(const char* key, const char* value);

// Returns once no other process is inside the library. The download of the remote configuration is not waited for.
KIVO_EXPORT void KivoWaitUpdateComplete();

// Refreshes the local copy of the remote configuration on the caller's thread, as the first KivoInit of a process does
// in the background. Before KivoInit and after KivoTerminate it does nothing. The outcome shows only in the log and in
// analytics events.
KIVO_EXPORT void KivoDownloadLumoConfig();

// KivoQuitServer, but it waits for other processes.
KIVO_EXPORT KivoStatus KivoTerminateTezuProcess();

// ---- Accounts ----

// For root alone (kErrNotRunningAsRoot), and for every account of the machine; each account's outcome is written to
// standard output. The install gives the result of the last account that it tried. The removal is for extensions that
// live in users' folders (kErrCannotRemoveForAll), and fails only when it fails for every account.
KIVO_EXPORT KivoStatus KivoInstallExtensionForAll(const char* packagePath,
                                                  const CORVANE_KIVO::KivoInstallExtensionCallback* callback,
                                                  ExtIdDbInfo* handle, char* subStatus, char* message,
                                                  const char* installSource, const char* sessionId);
KIVO_EXPORT KivoStatus KivoRemoveExtensionForAll(const char* extensionName,
                                                 const CORVANE_KIVO::KivoRemoveExtensionCallback* callback);

// The rest of this section always succeeds, but for a missing pointer (kErrMissingArgument). These two sign a user in
// and out; `userChanged` says whether the identity is another than the last time, in whichever process that was.
KIVO_EXPORT KivoStatus KivoUpateUserProfile(const CORVANE_KIVO::UserLoginInfo* info, bool* userChanged);
KIVO_EXPORT KivoStatus KivoResetUserProfile();

// Parks the per-user extensions that only other identities have, and brings back those of the signed-in one.
KIVO_EXPORT KivoStatus KivoSyncPluginsOnUserSwitch();

// Gives a signed-in account of the type "type2e" the extensions of its old profile, once.
KIVO_EXPORT KivoStatus KivoMigrateT2EAccountPlugins();

// Does nothing.
KIVO_EXPORT KivoStatus KivoSetPradelUserCheckEndPoint();

// ---- Integrity ----

// Whether a file has the hash that came with it: the base64 form of its SHA-256 text, after the first "." if any.
KIVO_EXPORT bool KivoIsHashValid(const char* filePath, const char* encodedHash, const char* sessionId);

// Holds the installed files of each plug-in against its published or recorded hash, and sends an event for each.
// kErrDBNotFound for an unknown id, kErrPathNotFound when files are only missing, kErrHashMismatch for all else.
KIVO_EXPORT KivoStatus KivoAllFilesHashValidate(const char** pluginIds, unsigned int count, const char* sessionId);

// ---- Products ----
//
// A specifier is a SAP code, "-" and a version. Extensions without a host belong to the virtual product, whose
// specifier is "VProduct" and whose display name is "Others". A name or a specifier is written to a buffer of
// kProductNameSize bytes, and a list of them to `capacity` such buffers.

// The installed products, the virtual one among them: their number, their specifiers by display name with the virtual
// one last, their specifiers by id, and their records.
KIVO_EXPORT KivoStatus KivoGetCountOfProduct(unsigned long* count);
KIVO_EXPORT KivoStatus KivoGetProductList(unsigned long capacity, char** specifiers);
KIVO_EXPORT KivoStatus KivoGetProductSpecifierList(unsigned long capacity, char** specifiers);
KIVO_EXPORT KivoStatus KivoGetALLProductInfo(unsigned long capacity, CORVANE_KIVO::InstalledProductInfo* products);

// The versions of one product. The count includes removed ones; the list leaves out those and the virtual product.
KIVO_EXPORT KivoStatus KivoGetCountOfProductVersions(unsigned long* count, const char* displayName);
KIVO_EXPORT KivoStatus KivoGetProductSpecifierListByDisplayName(unsigned long capacity, const char* displayName,
                                                                char** specifiers);

// The products that an extension is installed for. A count of none is kErrDBNotFound.
KIVO_EXPORT KivoStatus KivoGetProductCountByExtHandle(ExtIdDbInfo handle, unsigned long* count);
KIVO_EXPORT KivoStatus KivoGetProductInfoByExtHandle(ExtIdDbInfo handle, CORVANE_KIVO::KivoProductInfo* products,
                                                     unsigned long capacity);

// From one name of a product to another. An unknown product gives success and empty texts.
KIVO_EXPORT KivoStatus KivoGetProductNameByProductDisplayName(const char* displayName, char* specifier);
KIVO_EXPORT KivoStatus KivoGetProductDisplayNameByProductName(const char* productName, char* displayName);
KIVO_EXPORT KivoStatus KivoGetProductSpecifierByProductInfo(const char* displayName, const char* version,
                                                            char* specifier);
KIVO_EXPORT KivoStatus KivoGetProductInfoBySpecifier(const char* specifier, CORVANE_KIVO::ProductInfo* product);

// For these two the display name may name a version, as in "Name (ver 1.0)". The second asks the host's isAppRunning
// and waits for no other process.
KIVO_EXPORT KivoStatus KivoGetProductIconPath(const char* displayName, char* buffer, unsigned long size);
KIVO_EXPORT bool KivoIsProductRunning(const char* displayName);

// Looks for products anew, and writes those of the given codes, or all when none is given, to a buffer of
// kLongTextSize bytes, as in [{"SAPCode":"ABCD","versions":["1.0.0"]}]. At most kMaxSapCodes codes are read.
KIVO_EXPORT KivoStatus KivoGetInstalledProducts(const CORVANE_KIVO::KivoSapCodeList* sapCodes, char* json);

// Whether the product, installed or not, loads Hylo plug-ins from the folder that hosts share.
KIVO_EXPORT bool KivoDoesProductSupportHylo(const char* specifier);

// The Hylo hosts of the remote configuration. `count` gives the capacity and receives their number, also when they
// do not fit. It waits for no other process.
KIVO_EXPORT KivoStatus KivoGetHyloHostcodeAndListingDefVal(unsigned long* count,
                                                           CORVANE_KIVO::KivoShowListingVal* hosts);

// ---- Installing and removing ----
//
// The callbacks of this section and the next are optional. Installing, removing, enabling and disabling begin with
// empty return data. A session id only goes into analytics events.

// Installs a ".tarn", ".hlox" or ".orvx" package for the current user, or updates its extension; progress runs from 30
// to 100. The source "Unknown" stands for the host's name. `handle` is optional, and is written once the package has
// been read; its id is -1 when there is no record. `subErrorCode` (kSubErrorCodeSize) receives "0" or a finer cause: a
// status, or "HTTP" and the service's answer. `message` (kLongTextSize) is written only when the privileged helper
// has left one. An account may not update one that root installed for all users (kErrReinstallNeedsRoot). Only a
// failure is sent as an event.
KIVO_EXPORT KivoStatus KivoInstallExtension(const char* packagePath,
                                            const CORVANE_KIVO::KivoInstallExtensionCallback* callback,
                                            ExtIdDbInfo* handle, char* subErrorCode, char* message,
                                            const char* installSource, const char* sessionId);

// Removes the extension and those that require it; kErrExtensionNotFound without a record, and kErrNotRunningAsRoot
// for an account's call on one that root installed for all users. With `keepData` a Hylo plug-in's data stays. With
// `sendsNoEvent` the session id is optional.
KIVO_EXPORT KivoStatus KivoRemoveExtension(ExtIdDbInfo handle,
                                           const CORVANE_KIVO::KivoRemoveExtensionCallback* callback, bool sendsNoEvent,
                                           bool keepData, const char* sessionId);

// The host's records of failed installs. Saving replaces the record with the same key. A missing record and a count
// of none are kErrDBNotFound, but for a removal; any other failure is kErrFailed. The list writes no more ids than the
// account's count last answered in this process (none before the first), so records saved meanwhile stay out of it.
KIVO_EXPORT KivoStatus KivoSaveFailedExtensionIntoDB(const CORVANE_KIVO::Kivo_FailedExtension* record);
KIVO_EXPORT KivoStatus KivoRemoveFailedExtensionFromDB(const CORVANE_KIVO::Kivo_FailedExtension* key);
KIVO_EXPORT KivoStatus KivoGetFailedExtensionFromDB(const CORVANE_KIVO::Kivo_FailedExtension* key,
                                                    CORVANE_KIVO::Kivo_FailedExtension* record);
KIVO_EXPORT KivoStatus KivoGetCountFailedExtensionFromDB(const char* account, std::int64_t* count);
KIVO_EXPORT KivoStatus KivoGetFailedExtensionListFromDB(const char* account, std::int32_t* extensionIds);

// ---- Hosts that come, go and are updated ----

// Both read the installed applications anew. The extensions follow when the products have changed, and with the second
// in any case: they are given to new hosts that they ask for, parked when their only host is gone, and enabled again
// when it is back. The second answers the status of the first enable that fails, with its return data, and the others
// are enabled all the same.
KIVO_EXPORT KivoStatus KivoRefreshPPList();
KIVO_EXPORT KivoStatus KivoMigrationExtensions();

// Reports that a host was uninstalled. The extensions that have no other host are parked with `keepPreferences`;
// without it the signed-in user's are removed, and so is what plug-ins have stored for that host.
KIVO_EXPORT KivoStatus KivoHandlePPUninstall(const char* sapCode, const char* version, bool keepPreferences);

// Rewrites the file from which the host learns the user's Hylo plug-ins.
KIVO_EXPORT KivoStatus KivoRefreshPluginsInfoFile(const char* sapCode, const char* version);

// What the remote configuration says: whether an update of the product migrates its plug-ins, and whether the product
// migrates them by itself. The second is true also without a code, and for a product that is not installed.
KIVO_EXPORT bool KivoCheckMigrationForProductUpdate(const char* sapCode);
KIVO_EXPORT bool KivoIsAutoMigrationEnabled(const char* sapCode);

// Takes over the plug-ins that an Orvo host has managed by itself; those that it had switched off stay so. A product
// that is unknown or has nothing to migrate is kErrLibraryTooOld.
KIVO_EXPORT KivoStatus KivoMigrateOrvoExtensions(const char* sapCode, const char* version,
                                                 CORVANE_KIVO::MigrationTrigger trigger, const char* sessionId,
                                                 CORVANE_KIVO::KivoMigratedState* state);

// How that migration stands, and for which version of the host; a newer one tries a failed migration again. The buffer
// must hold the version that was stored, which is empty when there is none.
KIVO_EXPORT KivoStatus KivoGetOrvoMigrationState(const char* sapCode, char* version,
                                                 CORVANE_KIVO::KivoMigratedState* state);
KIVO_EXPORT KivoStatus KivoSetOrvoMigrationState(const char* sapCode, const char* version,
                                                 const CORVANE_KIVO::KivoMigratedState* state);

// What the manifest of a Hylo package says, as JSON; nothing is installed. Unlike the other texts, its length does not
// count the terminator, which is left out when the text fills the buffer. With kErrBufferTooSmall the length is `size`.
KIVO_EXPORT KivoStatus KivoGetHyloMetadataFromFile(const char* packagePath, unsigned long size, char* buffer,
                                                   unsigned long* length, const char* sessionId);

// ---- Switching on and off ----

// Enabling takes the extensions that this one requires along, and disabling those that require it. A result above
// zero from the first says that a restart is needed. An account may not switch one that root installed for all users
// (kErrNotRunningAsRoot); a switch to the state that it has already changes nothing and succeeds.
KIVO_EXPORT KivoStatus KivoEnableExtension(ExtIdDbInfo handle,
                                           const CORVANE_KIVO::KivoEnableExtensionCallback* callback);
KIVO_EXPORT KivoStatus KivoDisableExtension(ExtIdDbInfo handle,
                                            const CORVANE_KIVO::KivoDisableExtensionCallback* callback);

// For the product of that display name: 1 when it is enabled, 0 when it is disabled, and -1 with a failure.
KIVO_EXPORT KivoStatus KivoGetExtensionStatus(ExtIdDbInfo handle, const char* displayName, std::int32_t* isEnabled);

// The first stores the state of a Hylo plug-in and tells its hosts; its files stay. Any other kind is
// kErrExtensionNotFound, and a plug-in of an Orvo host is kErrOrvoMigrationPending until that migration has run. The
// second reads the state of any kind.
KIVO_EXPORT KivoStatus KivoSetExtensionState(const ExtIdDbInfo* handle, CORVANE_KIVO::ExtensionState state);
KIVO_EXPORT KivoStatus KivoGetExtensionState(const ExtIdDbInfo* handle, CORVANE_KIVO::ExtensionState* state);

// A product reports that it has loaded one of the user's Hylo plug-ins, which thereby becomes enabled for it. The last
// component of the path names the plug-in's folder; kErrNoExtensionWaiting when none has that name. `report` only
// goes into the log, and `response` into the event.
KIVO_EXPORT KivoStatus KivoSetExtensionStateForProduct(const char* report, const char* sapCode, const char* version,
                                                       const char* loadedPath, const char* sessionId,
                                                       CORVANE_KIVO::HostLoadResponse response);

namespace CORVANE_KIVO {

// These two change records alone, and no file. The first works in the database that the last call used. The second
// moves the extensions of one product to another, in both databases. An account may not switch off for a product one
// that root installed for all users (kErrNotRunningAsRoot), unless it is off there already.
KIVO_EXPORT_DECORATED KivoStatus disableExtensionByExtHandleAndProdId(int extId, int productId);
KIVO_EXPORT_DECORATED KivoStatus migrateExtensionsOnOrvoUpdate(int oldProductId, int newProductId);

}  // namespace CORVANE_KIVO
