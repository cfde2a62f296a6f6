#include "support/OutsideFolder.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/Root.h"
#include "support/Files.h"

namespace support {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::string& path, const std::string& name) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0)
        return name + " missing";
    auto text = name + ' ' + std::to_string(facts.st_mode) + ' ' + std::to_string(facts.st_uid) + ' ' +
                std::to_string(facts.st_gid);
    return S_ISREG(facts.st_mode) ? text + ' ' + contentOf(path) : text;
}

std::string madeWithFile(const std::string& folder) {
    fs::remove_all(folder);
    makeFolder(folder, 0755);
    return writeFile(folder + "/kept", "kept outside\n", 0640);
}

}  // namespace

OutsideFolder::OutsideFolder() : path(platform::root() + "-outside"), file(madeWithFile(path)), made(state()) {}

OutsideFolder::~OutsideFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::vector<std::string> OutsideFolder::state() const {
    std::vector<std::string> items{describe(path, ".")};
    for (const auto& name : treeOf(path))
        items.push_back(describe(path + '/' + name, name));
    return items;
}

}  // namespace support
