/*
 * Stamps each event with the library's name, its version and the configuration version, encodes it
 * as JSON and passes it to a host callback; the callback and the version reader sit in one static
 * object that the two setters overwrite.
 */
#include "analytics/AnalyticsSink.h"

#include <utility>

#include "KivoSettings.h"
#include "analytics/EventJson.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

struct Sink {
    AnalyticsCallback callback;
    std::function<std::string()> readConfigVersion;
};

Sink& sink() {
    static Sink instance;
    return instance;
}

}  // namespace

void setAnalyticsCallback(AnalyticsCallback callback) {
    sink().callback = std::move(callback);
}

void setConfigVersionReader(std::function<std::string()> reader) {
    sink().readConfigVersion = std::move(reader);
}

KivoStatus sendAnalyticsData(const AnalyticsEvent& event, bool isAnonymous) {
    if (event.empty() || !sink().callback)
        return kErrFailed;

    // The stamps go into a copy, where they replace any caller's fields of the same names.
    auto fields = event;
    fields["env.fw.name"] = "KivoCoreLib";
    fields["env.fw.version"] = settings::kLibraryVersion;
    fields["ext.env.config.version"] = sink().readConfigVersion ? sink().readConfigVersion() : "";

    logTrace("KivoAnalytics::sendAnalyticsData with isAnonymous %d", isAnonymous);
    sink().callback(toJsonList({std::move(fields)}), isAnonymous);
    return kSuccess;
}

}  // namespace CORVANE_KIVO
