/*
 * Keeps the shared builder and does the work behind it: setters gather the facts of an operation,
 * sendData turns them into the main event, and cleandata clears them for the next one. Facts stay
 * in the builder between calls, so several events can describe one operation, and what was not set
 * again is sent as it was. An event with subtype Complete ends the operation. There is no lock
 * around this state.
 */
#include "analytics/KivoAnalytics.h"

#include <array>

#include "analytics/EventFields.h"
#include "analytics/EventJson.h"
#include "foundation/Identity.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using namespace fields;

// Returns a reference to the pointer itself, so that resetAnalyticsInstance can put a new builder
// in its place.
std::shared_ptr<KivoAnalytics>& sharedBuilder() {
    static auto builder = std::make_shared<KivoAnalytics>();
    return builder;
}

}  // namespace

std::shared_ptr<KivoAnalytics> getAnalyticsInstance() {
    return sharedBuilder();
}

void resetAnalyticsInstance() {
    // Replaces the object instead of clearing it: whoever still holds the old pointer keeps a live
    // builder, but what is set there no longer reaches later callers.
    sharedBuilder() = std::make_shared<KivoAnalytics>();
}

const char* analyticsSource() {
    return context().m_isSysteDBReadOnly ? kCustomHook : kLibrarySource;
}

// Leaves the extension type and action source as they were; setBasicInfo sets those as well.
void KivoAnalytics::setPavoInfo(const CExtPavoInfo& descriptor) {
    m_addonId = descriptor.m_id;
    m_addonName = descriptor.m_name;
    m_addonVersion = descriptor.m_version;
}

void KivoAnalytics::setBasicInfo(const CStructDBExtBasicInfo& record) {
    m_addonId = record.ExtIDInFile;
    m_addonName = record.ExtName;
    m_addonVersion = record.ExtVersion;
    m_extType = record.ExtType;
    m_actionSource = record.InstallSource;
}

// The minimum version goes under "version". Each call replaces the earlier list, and sendData uses
// the text only when the status is not success.
void KivoAnalytics::setExtProductInfo(const std::vector<CPavoProductInfo>& requirements) {
    std::vector<AnalyticsEvent> objects;
    objects.reserve(requirements.size());
    for (const auto& requirement : requirements) {
        objects.push_back({{"name", requirement.m_name},
                           {"familyName", requirement.m_familyName},
                           {"version", requirement.m_minVersion},
                           {"maxVersion", requirement.m_maxVersion},
                           {"platform", CUtility::getPlatformString(requirement.m_platform)},
                           {"bitType", CUtility::getBitTypeString(requirement.m_bit)}});
    }
    m_compatibleProducts = toJsonList(objects);
}

// Every pointer must be non-null, as each is dereferenced without a check.
void KivoAnalytics::setSourceProductInfo(const std::vector<std::shared_ptr<const ProductData>>& products) {
    std::vector<AnalyticsEvent> objects;
    objects.reserve(products.size());
    for (const auto& product : products) {
        objects.push_back({{"name", product->m_name},
                           {"familyName", product->m_familyName},
                           {"version", product->m_version},
                           {"specifier", product->m_specifier},
                           {"isUWP", product->m_isUWP ? "true" : "false"},
                           {"bitType", CUtility::getBitTypeString(product->m_bitType)}});
    }
    m_installedProducts = toJsonList(objects);
}

// A sub-status of 0 is stored as the text "0", which is not empty, so the main event includes it.
void KivoAnalytics::setMoroStatus(const MoroStatus& result) {
    m_status = result.status;
    setSubErrorCode(result.subStatus);
    m_message = result.message;
}

std::string KivoAnalytics::getEventSubType() const {
    constexpr std::array kTexts{"single", "all", "fromDir", "complete", "load", "postComplete", "install", "update"};
    // The texts follow the order of EventSubType: FromDir has index 2 and gives "fromDir". A new
    // enumerator needs its text at the same position, or at() throws once the index passes the
    // end.
    return kTexts.at(static_cast<size_t>(m_eventSubType));
}

std::string KivoAnalytics::getTarnType() const {
    return m_extType == ExtensionType::Pavo ? "PAVO" : "Manifest";
}

std::string KivoAnalytics::getHostLoadResponse() const {
    return m_hostLoadResponse == HostLoadResponse::Loaded ? "success" : "failure";
}

// Starts from a new object, so a member added to the class is forgotten here unless it is copied
// across too. The sub-error code becomes the text of kSuccess, not empty, so the next main event
// carries that field.
void KivoAnalytics::cleandata() {
    KivoAnalytics next;
    next.setSubErrorCode(kSuccess);
    next.m_message = m_message;
    next.m_hostLoadResponse = m_hostLoadResponse;
    next.m_eventCount = m_eventCount;
    *this = std::move(next);
}

void KivoAnalytics::restart() {
    cleandata();
    m_message.clear();
}

void KivoAnalytics::sendData(const std::string& eventType, EventSubType subType) {
    if (checkCanSend()) {
        const bool isHylo = m_extType == ExtensionType::Hylo;
        // Other kinds ignore the argument: a Pavo add-on with Single stored and Complete passed
        // sends "single" and is not reset below.
        if (isHylo)
            m_eventSubType = subType;
        // Must be read before the next call, which fills an empty GUID.
        const bool hadSession = !m_sessionGuid.empty();
        ensureSessionGuid();
        if (!hadSession)
            logInfo("generating random session id %s", m_sessionGuid.c_str());

        // The product lists explain a failure, so on success they are blanked and then dropped
        // with the other empty optional fields. The subtype of "extensionProductMismatch" is
        // dropped the same way.
        const bool namesProducts = m_status != kSuccess;
        sendAnalyticsData(with({{kType, eventType},
                                {kSubcategory, m_actionSource},
                                {kContentId, m_addonId},
                                {kContentName, m_addonName},
                                {kContentVersion, m_addonVersion},
                                {kContentType, isHylo ? "HYLO" : "TARN"},
                                {kErrorCode, std::to_string(m_status)},
                                {kSessionGuid, m_sessionGuid}},
                               {{kSubtype, eventType == "extensionProductMismatch" ? "" : getEventSubType()},
                                {kConfigMimetype, isHylo ? "" : getTarnType()},
                                {kErrorType, m_subErrorCode},
                                {kErrorDescription, m_message},
                                {kCompatibleApps, namesProducts ? m_compatibleProducts : ""},
                                {kInstalledApps, namesProducts ? m_installedProducts : ""}}),
                          false);
    }
    // Tests the stored subtype, and does so even when the event was refused.
    if (m_eventSubType == EventSubType::Complete)
        cleandata();
}

bool KivoAnalytics::checkCanSend() const {
    if (!canSendData())
        logInfo("Kivo Analytics Failed to capture relevent data hence skipping Extensibility Lib Logging ");
    return canSendData();
}

// Returns a reference to the member, so its text must be copied before cleandata runs; the senders
// do this by putting it into the event.
const std::string& KivoAnalytics::ensureSessionGuid() {
    if (m_sessionGuid.empty())
        m_sessionGuid = CUtility::getRandomUuid();
    else
        logInfo("session id recieved %s", m_sessionGuid.c_str());
    return m_sessionGuid;
}

}  // namespace CORVANE_KIVO
