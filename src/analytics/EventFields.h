// The vocabulary of the events, for this folder's own use.
#pragma once

#include <string>

#include "analytics/AnalyticsSink.h"
#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::fields {

inline constexpr char kContentId[] = "content.id";
inline constexpr char kContentName[] = "content.name";
inline constexpr char kContentVersion[] = "content.version";
inline constexpr char kContentType[] = "content.type";
inline constexpr char kContentSize[] = "content.size";
inline constexpr char kContentMimetype[] = "content.mimetype";
inline constexpr char kConfigMimetype[] = "ext.env.config.mimetype";
inline constexpr char kType[] = "event.type";
inline constexpr char kSubtype[] = "event.subtype";
inline constexpr char kSubcategory[] = "event.subcategory";
inline constexpr char kSessionGuid[] = "event.session_guid";
inline constexpr char kErrorCode[] = "event.error_code";
inline constexpr char kErrorType[] = "event.error_type";
inline constexpr char kErrorDescription[] = "event.error_desc";
inline constexpr char kValue[] = "event.value";
inline constexpr char kCount[] = "event.count";
inline constexpr char kReferrer[] = "event.referrer";
inline constexpr char kWorkflow[] = "event.workflow";
inline constexpr char kCompatibleApps[] = "custom.compatibleApps";
inline constexpr char kInstalledApps[] = "custom.installedApps";

inline constexpr char kLibrarySource[] = "DAVU";
inline constexpr char kCustomHook[] = "CustomHook";
inline constexpr char kEventVersion[] = "1.0";

// The event with those of the optional fields that are not empty.
inline AnalyticsEvent with(AnalyticsEvent event, AnalyticsEvent optional) {
    std::erase_if(optional, [](const auto& field) { return field.second.empty(); });
    event.merge(optional);
    return event;
}

// The fields of a result, for the events that leave out a sub-status of 0.
inline AnalyticsEvent briefly(const MoroStatus& result) {
    return {{kErrorCode, std::to_string(result.status)},
            {kErrorType, result.subStatus == 0 ? "" : std::to_string(result.subStatus)},
            {kErrorDescription, result.message}};
}

}  // namespace CORVANE_KIVO::fields
