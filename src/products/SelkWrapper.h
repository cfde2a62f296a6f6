// The two questions about an application that only the host process can answer.
#pragma once

#include <functional>
#include <string>

namespace CORVANE_KIVO {

// Set at start-up, before any product exists. A question without its function throws std::bad_function_call.
void setAppRunningCallback(std::function<bool(const std::string& name)> callback);
void setIsAvailableEndPointsCallback(std::function<bool(const char* appId)> callback);

namespace CSelkWrapper {

bool isAppRunning(const std::string& name);

// Whether the application takes messages.
bool isAvailableEndPoints(const std::string& appId);

}  // namespace CSelkWrapper
}  // namespace CORVANE_KIVO
