#include "foundation/ReturnData.h"

#include <map>
#include <mutex>

namespace CORVANE_KIVO {
namespace {

struct ReturnDataList {
    std::mutex mutex;
    std::map<std::string, std::string> values;
};

ReturnDataList& returnDataList() {
    static ReturnDataList list;
    return list;
}

thread_local bool isDropped = false;

}  // namespace

void dropReturnDataOfThisThread() {
    isDropped = true;
}

void addReturnData(const std::string& key, const std::string& value) {
    if (isDropped)
        return;
    auto& list = returnDataList();
    const std::lock_guard lock(list.mutex);
    list.values[key] = value;
}

void clearReturnDataList() {
    auto& list = returnDataList();
    const std::lock_guard lock(list.mutex);
    list.values.clear();
}

const char* getReturnData(const std::string& key) {
    auto& list = returnDataList();
    const std::lock_guard lock(list.mutex);
    const auto found = list.values.find(key);
    return found == list.values.end() ? nullptr : found->second.c_str();
}

}  // namespace CORVANE_KIVO
