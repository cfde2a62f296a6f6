// The well-known folders of the machine, of the login user and of the maker's installers.
#pragma once

#include <optional>
#include <string>

namespace NestoUtils::FileUtils {

// "User" is the login user (see SwitchToLoginUser). Names that share a line lead to the same folder.
// clang-format off
enum class PathType {
    Applications = 0,
    ApplicationSupport = 2, CommonFiles = 3,
    UserHome = 9,
    ConsoleUserHome = 10,
    UserDocuments = 11,
    UserApplicationSupport = 13,
    Shared = 14,
    Utilities = 16,
    LaunchAgents = 17,
    Temp = 18,
    Program = 19,  // its bundle, or its file when it has no bundle
    ProgramFolder = 20,
    Corvane = 21, CorvaneCommonFiles = 22, CorvaneData = 23,
    UserCorvane = 24,
    SharedCorvane = 25,
    Nesto = 26,
    UserNesto = 27,
    SharedNesto = 28,
    Brevik = 29,
    Quorvi = 30,
    UserQuorvi = 31,
    BrevikRefs = 32,
    PellumRefs = 33, CommonPellumRefs = 34,
    Pellum = 35, CommonPellum = 36,
    Ostrel = 37, CommonOstrel = 38,
    Preferences = 39,
    UserPreferences = 40,
    UserLogs = 41,
    Library = 42,
    UserLibrary = 43,
    UserDesktop = 44,
    UserDownloads = 45,
};
// clang-format on

// The real path. The standard folder that it lies in is made when missing, and so is UserLogs. Nothing for a number
// without a name, and for a machine's standard folder, Preferences or UserLogs when that making fails.
std::optional<std::string> GetDirectoryPath(PathType type);

// Makes the folder when it is missing, and answers its path. With `setPermissions` a new UserCorvane or UserNesto
// goes to the console user; for the other types see CreateDirectoryAtPathEx.
std::optional<std::string> CreateDirectoryAtPath(PathType type, bool setPermissions);

}  // namespace NestoUtils::FileUtils
