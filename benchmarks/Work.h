// The pieces of work that are timed, on the machine that scripts/bench has made. Each returns the seconds of its timed
// part and leaves the machine as it found it. A failure throws.
#pragma once

#include <string>

namespace bench {

// Starts the library for as long as it lives. Root becomes the machine's ordinary user, and stays root for the helper.
class Host {
public:
    Host();
    ~Host();

    const bool canRunHelperAsRoot;
};

// A package is named by its file in the machine's folder "packages".
double install(const std::string& package);

// An install whose result is checked against its payload, below the machine's folder "sources": the same files with
// the mode of an installed file, a sample of them with the same content, and no hidden name left in the destination or
// beside it. The destination is below the machine's root; when it is to exist already, it holds one file of its own
// before.
struct Placement {
    std::string package;
    std::string payload;
    std::string destination;
    bool destinationExists = false;
    bool isRoots = false;
};
double checkedInstall(const Placement& placement);

// Installs and leaves the package installed.
void installOnly(const std::string& package);
double disable(const std::string& package);
double remove(const std::string& package);
double installAndRemove(const std::string& package);
double treeHash(const std::string& package);
double listExtensions();
double startUp();

// The same with shell tools.
double installFloor(const std::string& package);
// The least that an install can do, on the same disk: the package unpacked into a folder that it makes, or into one
// that holds a file already, and kept.
double strictInstallFloor(const Placement& placement);
double removalFloor(const std::string& package);
double hashFloor(const std::string& package);

// Installs and removes the package "changes-<host>.tarn" of configuration changes to the web-design application, whose
// user's copy of `file` (below its folder of configuration) is first the file "hosts/<host>" of the machine's folder
// "sources", and must be that file again after the removal.
double changeAndTakeBack(const std::string& host, const std::string& file);

// Installs small plug-ins until there are that many.
void fillWithPlugIns(int count);

}  // namespace bench
