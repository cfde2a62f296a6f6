// A small host: each run starts the library, does one thing and stops it again.
#include <KivoCoreLib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace CORVANE_KIVO;

namespace {

constexpr char kSession[] = "example-session";

// A real host asks the user for the rights that the helper needs, and starts it with them.
KivoStatus launchHelper(const char* path, ElevationRequestTypes) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
        ::execl(path, path, nullptr);
        ::_exit(EXIT_FAILURE);
    }
    // Stays -1 when the fork or the wait fails, so that both count as a failed launch.
    int status = -1;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return status == 0 ? kSuccess : kErrElevationFailed;
}

// The percentages share one line until 100 ends it, so each is flushed to show at once.
void showProgress(void*, KivoUpdateProgressEvent, int percent) {
    std::cout << ' ' << percent << '%' << (percent == 100 ? "\n" : "") << std::flush;
}

// The functions left out are null, which the library allows. Both start-ups in main use this
// structure.
const KivoInitCallback kCallbacks{.launchElevatedHelper = launchHelper};

KivoStatus start() {
    char configVersion[kConfigVersionSize] = "";
    std::vector<char> errorText(kLongTextSize);
    return KivoInit("en_US", nullptr, "ExampleHost", "1.0", "someone@example", configVersion, errorText.data(),
                    &kCallbacks);
}

// The count comes first, because the caller owns the records and must allocate them before the
// library fills them.
KivoStatus listHosts(const char*) {
    unsigned long count = 0;
    if (const auto status = KivoGetCountOfProduct(&count); status < 0)
        return status;
    std::vector<InstalledProductInfo> products(count);
    if (const auto status = KivoGetALLProductInfo(count, products.data()); status < 0)
        return status;
    for (const auto& product : products)
        std::cout << product.ProdName << ' ' << product.ProdVersion << '\n';
    return kSuccess;
}

KivoStatus listExtensions(const char*) {
    // The buffer starts as zeros, so a call that fails without writing prints an empty line.
    std::vector<char> json(kLongTextSize);
    const auto status = KivoGetInstalledExtensionMetadata(json.data());
    std::cout << json.data() << '\n';
    return status;
}

KivoStatus install(const char* package) {
    // With no functions for the questions, the agreement and an overwrite count as accepted, but a
    // request to quit products does not. The handle is not needed and is passed as null.
    const KivoInstallExtensionCallback callback{.progress = showProgress};
    char subError[kSubErrorCodeSize] = "";
    std::vector<char> message(kLongTextSize);
    return KivoInstallExtension(package, &callback, nullptr, subError, message.data(), "Unknown", kSession);
}

using Command = std::function<KivoStatus(const char* argument)>;

// Makes a command that takes a name out of an operation that takes a handle. When the lookup
// fails, its status is the result and the operation is not called.
Command byName(KivoStatus (*operation)(ExtIdDbInfo)) {
    return [operation](const char* name) {
        ExtIdDbInfo handle = kEmptyHandle;
        const auto status = KivoGetExtensionHandleByName(name, &handle);
        return status < 0 ? status : operation(handle);
    };
}

const std::map<std::string, Command> kCommands{
    {"hosts", listHosts},
    {"list", listExtensions},
    {"install", install},
    {"disable", byName([](ExtIdDbInfo handle) { return KivoDisableExtension(handle, nullptr); })},
    {"enable", byName([](ExtIdDbInfo handle) { return KivoEnableExtension(handle, nullptr); })},
    {"remove", byName([](ExtIdDbInfo handle) { return KivoRemoveExtension(handle, nullptr, false, false, kSession); })},
};

}  // namespace

int main(int count, char** arguments) {
    const std::string name = count > 1 ? arguments[1] : "";
    KivoStatus status = kSuccess;
    if (name == "set-up") {
        // The set-up is a start-up of its own that takes the place of start, and it needs root.
        status = initDatabaseForCustomHook(1, &kCallbacks);
    } else if (const auto command = kCommands.find(name); command != kCommands.end()) {
        status = start();
        // A missing argument becomes an empty text, never null; the two lists ignore it.
        if (status >= 0)
            status = command->second(count > 2 ? arguments[2] : "");
    } else {
        std::cerr << "usage: kivo-host set-up | hosts | list | install PACKAGE | (disable | enable | remove) NAME\n";
        return EXIT_FAILURE;
    }
    // Runs after a failure as well, since it undoes either start-up however far it came.
    KivoTerminate();

    if (status < 0)
        std::cerr << name << " failed with status " << status << '\n';
    // A positive status is a success too, such as an enable that asks for a restart.
    return status < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
