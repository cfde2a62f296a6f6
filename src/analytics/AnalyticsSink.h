// The one way by which usage events leave the library.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

using AnalyticsEvent = std::map<std::string, std::string>;
using AnalyticsCallback = std::function<void(const std::string& json, bool isAnonymous)>;

void setAnalyticsCallback(AnalyticsCallback callback);

// Every event names the stored version of the remote configuration. The database lies above this layer, so it
// leaves a reader here while it is open; without one the version is empty.
void setConfigVersionReader(std::function<std::string()> reader);

// Hands the host a JSON list of one object: the event's fields, the library's name and version, and the version of
// the configuration. Fails for an empty event and when there is no callback.
KivoStatus sendAnalyticsData(const AnalyticsEvent& event, bool isAnonymous);

}  // namespace CORVANE_KIVO
