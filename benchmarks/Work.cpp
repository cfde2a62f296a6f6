/*
 * Supplies the bench's timed work, done through the library's exported functions, and the shell
 * commands that it is held against. Host gives up root where it has it and starts the library,
 * which the other functions then use. Preparation, checks and, unless a removal is what is
 * measured, the clean-up stay outside the clock; installOnly and fillWithPlugIns leave their
 * packages installed. Paths are built below KIVO_ROOT. A negative status, a failed command or a
 * check that does not hold becomes an exception.
 */
#include "Work.h"

#include <KivoCoreLib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace bench {
namespace {

using namespace CORVANE_KIVO;

namespace fs = std::filesystem;

constexpr char kSession[] = "bench";
constexpr char kFileBefore[] = "before";
// Sets the step through the list of files, not an exact number of samples: 1000 files give a step
// of 200 and 5 samples, 9 files a step of 1 and 9 samples.
constexpr int kContentSamples = 5;
// An installed file is readable and runnable by all, whatever its mode in the package.
constexpr auto kInstalledMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;

// The root is put before the path as it stands, so the path must begin with a slash.
std::string below(const std::string& path) {
    const char* root = std::getenv("KIVO_ROOT");
    if (!root)
        throw std::runtime_error("run scripts/bench");
    return root + path;
}

// Zero and above pass, since the library also answers success with positive values.
void require(KivoStatus status, const std::string& what) {
    if (status < 0)
        throw std::runtime_error(what + " failed with status " + std::to_string(status));
}

double secondsOf(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs in the user's home folder, with the package as $p.
double shell(const std::string& package, const std::string& command) {
    // A step that fails in a chain of && gives the whole line a status other than 0, which becomes
    // an exception. The start of the shell is part of the time.
    const auto line = "cd \"$KIVO_ROOT/Users/demo\" && p=\"$KIVO_ROOT/packages/" + package + "\" && " + command;
    return secondsOf([&] { require(std::system(line.c_str()) == 0 ? kSuccess : kErrFailed, command); });
}

KivoStatus launchHelper(const char* path, ElevationRequestTypes) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Succeeds through the saved user id 0 that Host keeps, and makes the child root in all
        // three ids. Where the bench was not started as root it fails, and the helper runs as the
        // present user.
        std::ignore = ::setresuid(0, 0, 0);
        ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
        ::execl(path, path, nullptr);
        ::_exit(EXIT_FAILURE);
    }
    // Success needs an exec that worked and an exit with 0: after a failed exec the child ends
    // with EXIT_FAILURE. The library waits here until the child has ended.
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child && status == 0 ? kSuccess : kErrElevationFailed;
}

void start() {
    const KivoInitCallback callbacks{.launchElevatedHelper = launchHelper};
    char version[kConfigVersionSize];
    std::vector<char> text(kLongTextSize);
    require(KivoInit("en_US", nullptr, "Bench", "1.0", "", version, text.data(), &callbacks), "the start-up");
}

ExtIdDbInfo add(const std::string& package, const char* source = "Unknown") {
    ExtIdDbInfo handle = kEmptyHandle;
    char subError[kSubErrorCodeSize];
    std::vector<char> text(kLongTextSize);
    const auto path = below("/packages/" + package);
    require(KivoInstallExtension(path.c_str(), nullptr, &handle, subError, text.data(), source, kSession), package);
    return handle;
}

void drop(ExtIdDbInfo handle) {
    require(KivoRemoveExtension(handle, nullptr, false, false, kSession), "a removal");
}

// Only the call of work is timed, not the install before it or the removal after it. The work
// receives the handle and must answer a status.
double whileInstalled(const std::string& package, const char* source, const auto& work) {
    const auto handle = add(package, source);
    const auto seconds = secondsOf([&] { require(work(handle), "work on " + package); });
    drop(handle);
    return seconds;
}

// Root's own folders are made with the saved rights of root.
void asRootIf(bool isRoots, const auto& work) {
    // Only the effective user changes. The saved id 0 allows the way to root, and the real id the
    // way back.
    const uid_t user = ::geteuid();
    if (isRoots && ::seteuid(0) != 0)
        throw std::runtime_error("cannot act as root");
    try {
        work();
    } catch (...) {
        // The exception of the work is the one to report, so a failure to switch back is not
        // raised here.
        std::ignore = isRoots && ::seteuid(user) == 0;
        throw;
    }
    if (isRoots && ::seteuid(user) != 0)
        throw std::runtime_error("cannot leave root");
}

std::string contentOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The regular files below a folder by their relative paths, with their modes. Folders are not listed. The paths are
// plain texts, which take far less room than paths split into their parts: the check is part of the host whose
// peak memory the bench measures.
std::map<std::string, fs::perms> filesBelow(const fs::path& folder) {
    std::map<std::string, fs::perms> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The iterator visits folders too, so a hidden folder is caught as well, at any depth.
        if (entry.path().filename().string().starts_with('.'))
            throw std::runtime_error("a hidden name is left: " + entry.path().string());
        if (entry.is_regular_file())
            files.emplace(entry.path().lexically_relative(folder).native(), entry.status().permissions());
        else if (!entry.is_directory())
            throw std::runtime_error("neither file nor folder: " + entry.path().string());
    }
    return files;
}

void checkInstalled(const Placement& placement) {
    const fs::path source = below("/sources/" + placement.payload);
    const fs::path destination = below("/" + placement.destination);
    const auto expected = filesBelow(source);
    auto installed = filesBelow(destination);
    for (const auto& sibling : fs::directory_iterator(destination.parent_path()))
        if (sibling.path().filename().string().starts_with('.'))
            throw std::runtime_error("a hidden name is left beside the destination: " + sibling.path().string());
    // The extra file is taken out of the list before the counts are compared, because the payload
    // does not hold it. Its mode is therefore not checked, only its content.
    if (placement.destinationExists &&
        (installed.erase(kFileBefore) != 1 || contentOf(destination / kFileBefore) != kFileBefore))
        throw std::runtime_error("the file that was there before is not kept");
    // Equal counts and the lookup of each installed path below prove together that both sets of
    // paths are the same, as the keys of a map are unique.
    if (installed.size() != expected.size())
        throw std::runtime_error(placement.package + " left " + std::to_string(installed.size()) + " files of " +
                                 std::to_string(expected.size()));
    for (const auto& [path, mode] : installed) {
        if (!expected.contains(path))
            throw std::runtime_error(placement.package + " left " + path + ", which it does not hold");
        // The message gives the mode in decimal: 0644 appears as 420.
        if (mode != kInstalledMode)
            throw std::runtime_error(placement.package + " left " + path + " with the mode " +
                                     std::to_string(static_cast<unsigned>(mode)));
    }
    // At least 1, since fewer than five files would give a step of 0 and a loop that never moves
    // on.
    const auto step = std::max<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(expected.size()) / kContentSamples);
    // The last step is cut to what remains, because an iterator may not go past the end of the
    // map.
    for (auto sample = expected.begin(); sample != expected.end();
         std::advance(sample, std::min(step, std::distance(sample, expected.end())))) {
        if (contentOf(destination / sample->first) != contentOf(source / sample->first))
            throw std::runtime_error("other content in " + (destination / sample->first).string());
    }
}

}  // namespace

// The flag is set before the ids change, so it records how the bench was started. The group must
// change first, while the process is still root. After that, 0 remains only as the saved id, from
// which launchHelper and asRootIf get root back.
Host::Host() : canRunHelperAsRoot(::geteuid() == 0) {
    struct stat home {};
    if (canRunHelperAsRoot && (::stat(below("/Users/demo").c_str(), &home) != 0 || ::setgid(home.st_gid) != 0 ||
                               ::setresuid(home.st_uid, home.st_uid, 0) != 0))
        throw std::runtime_error("cannot become the ordinary user");
    start();
}

Host::~Host() {
    KivoTerminate();
}

double install(const std::string& package) {
    ExtIdDbInfo handle = kEmptyHandle;
    const auto seconds = secondsOf([&] { handle = add(package); });
    drop(handle);
    return seconds;
}

double checkedInstall(const Placement& placement) {
    const fs::path destination = below("/" + placement.destination);
    if (placement.destinationExists)
        asRootIf(placement.isRoots, [&] {
            fs::create_directories(destination);
            std::ofstream(destination / kFileBefore) << kFileBefore;
        });
    ExtIdDbInfo handle = kEmptyHandle;
    // The check has to stand between the timed install and the removal, as it reads the installed
    // files.
    const auto seconds = secondsOf([&] { handle = add(placement.package); });
    checkInstalled(placement);
    drop(handle);
    if (placement.destinationExists)
        asRootIf(placement.isRoots, [&] { fs::remove_all(destination); });
    // An existing destination was just deleted above, so this tests the library's removal where
    // the install made the folder.
    if (fs::exists(destination))
        throw std::runtime_error("the removal left " + destination.string());
    return seconds;
}

void installOnly(const std::string& package) {
    add(package);
}

double disable(const std::string& package) {
    return whileInstalled(package, "Unknown", [](ExtIdDbInfo handle) { return KivoDisableExtension(handle, nullptr); });
}

double remove(const std::string& package) {
    // The capture is evaluated before secondsOf reads the clock, so the install is not timed.
    return secondsOf([handle = add(package)] { drop(handle); });
}

double installAndRemove(const std::string& package) {
    return secondsOf([&] { drop(add(package)); });
}

double treeHash(const std::string& package) {
    // The plug-in's id is taken from the file's name up to the first dot, so "hybrid.hlox" is
    // validated as "hybrid".
    const auto name = package.substr(0, package.find('.'));
    const char* ids[] = {name.c_str()};
    return whileInstalled(package, "PluginMarketPlace",
                          [&](ExtIdDbInfo) { return KivoAllFilesHashValidate(ids, 1, kSession); });
}

double listExtensions() {
    unsigned long count = 0;
    require(KivoGetCountOfExtensions(&count), "the count");
    // The records are allocated and zeroed before the clock starts; at 9168 bytes each, 1000 of
    // them take about 9 MB.
    std::vector<KivoExtensionMetaData> records(count);
    return secondsOf([&] { require(KivoGetExtensions(count, records.data()), "the list"); });
}

double startUp() {
    // A second start-up needs the first one ended. The library runs again afterwards, for the rows
    // that follow.
    KivoTerminate();
    return secondsOf(start);
}

double installFloor(const std::string& package) {
    // The tree is written twice, once by unzip and once by cp, and the removal of the first is
    // timed too.
    const auto seconds = shell(package, R"(unzip -q "$p" -d open && cp -a open copy && cp "$p" kept && rm -r open)");
    shell(package, "rm -r copy kept");
    return seconds;
}

// It works in the user's home folder also for a placement that is root's.
double strictInstallFloor(const Placement& placement) {
    if (placement.destinationExists)
        shell(placement.package, std::string("mkdir open && echo ") + kFileBefore + " >open/" + kFileBefore);
    const auto seconds = shell(placement.package, R"(unzip -q "$p" -d open && cp "$p" kept)");
    shell(placement.package, "rm -r open kept");
    return seconds;
}

double removalFloor(const std::string& package) {
    shell(package, R"(unzip -q "$p" -d open)");
    return shell(package, "rm -r open");
}

double hashFloor(const std::string& package) {
    shell(package, R"(unzip -q "$p" -d open)");
    // The pattern reaches only the entries directly in the payload folder.
    const auto seconds = shell(package, "openssl dgst -sha256 open/payload/* >/dev/null");
    shell(package, "rm -r open");
    return seconds;
}

// One name selects both files: "menus2500" takes the host file "menus2500" and the package
// "changes-menus2500.tarn".
double changeAndTakeBack(const std::string& host, const std::string& file) {
    const auto original = contentOf(below("/sources/hosts/" + host));
    const fs::path copy =
        below("/Users/demo/Library/Application Support/Corvane/Pelloro 21/en_US/Configuration/" + file);
    fs::create_directories(copy.parent_path());
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << original;
    const auto seconds = installAndRemove("changes-" + host + ".tarn");
    if (contentOf(copy) != original)
        throw std::runtime_error("the removal of changes-" + host + ".tarn left " + copy.string() + " changed");
    return seconds;
}

void fillWithPlugIns(int count) {
    // Counts across calls, so a call with a smaller number does nothing: after 1000, a call with
    // 100 installs none.
    static int installed = 0;
    for (; installed < count; ++installed)
        add("other" + std::to_string(installed) + ".hlox");
}

}  // namespace bench
