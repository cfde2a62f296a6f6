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
double disable(const std::string& package);
double remove(const std::string& package);
double installAndRemove(const std::string& package);
double treeHash(const std::string& package);
double listExtensions();
double startUp();

// The same with shell tools.
double installFloor(const std::string& package);
double removalFloor(const std::string& package);
double hashFloor(const std::string& package);

// Installs small plug-ins until there are that many.
void fillWithPlugIns(int count);

}  // namespace bench
