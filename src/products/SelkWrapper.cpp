#include "products/SelkWrapper.h"

#include <utility>

namespace CORVANE_KIVO {
namespace {

std::function<bool(const std::string&)> s_app_running_callback;
std::function<bool(const char*)> s_is_endpoint_available_callback;

}  // namespace

void setAppRunningCallback(std::function<bool(const std::string&)> callback) {
    s_app_running_callback = std::move(callback);
}

void setIsAvailableEndPointsCallback(std::function<bool(const char*)> callback) {
    s_is_endpoint_available_callback = std::move(callback);
}

bool CSelkWrapper::isAppRunning(const std::string& name) {
    return s_app_running_callback(name);
}

bool CSelkWrapper::isAvailableEndPoints(const std::string& appId) {
    return s_is_endpoint_available_callback(appId.c_str());
}

}  // namespace CORVANE_KIVO
