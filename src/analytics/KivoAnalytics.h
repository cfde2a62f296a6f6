#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analytics/AnalyticsSink.h"
#include "foundation/MoroStatus.h"
#include "model/ExtPavoInfo.h"
#include "model/ProductData.h"
#include "model/StructDBExtBasicInfo.h"

namespace CORVANE_KIVO {

enum class EventSubType { Single, All, FromDir, Complete, Load, PostComplete, Install, Update };

// The plug-in that a hash-validation event is about.
struct HashedContent {
    std::string id;
    std::string name;
    std::string version;
    std::string contentType;
    std::string mimetype;
};

// Collects the facts of the current operation and sends them as events. A "reset" below is cleandata().
class KivoAnalytics {
public:
    void setPavoInfo(const CExtPavoInfo& descriptor);
    void setBasicInfo(const CStructDBExtBasicInfo& record);
    void setExtProductInfo(const std::vector<CPavoProductInfo>& requirements);
    void setSourceProductInfo(const std::vector<std::shared_ptr<const ProductData>>& products);
    void setMoroStatus(const MoroStatus& result);
    void setAddonId(const std::string& id) { m_addonId = id; }
    void setAddonName(const std::string& name) { m_addonName = name; }
    void setAddonVersion(const std::string& version) { m_addonVersion = version; }
    void setExtType(ExtensionType type) { m_extType = type; }
    void setActionSource(const std::string& source) { m_actionSource = source; }
    void setSize(std::uint64_t size) { m_size = size; }
    void setStatus(KivoStatus status) { m_status = status; }
    void setSubErrorCode(KivoStatus code) { m_subErrorCode = std::to_string(code); }
    void setSubErrorCode(const std::string& code) { m_subErrorCode = code; }
    void setMessage(const std::string& message) { m_message = message; }
    void setEventSubType(EventSubType subType) { m_eventSubType = subType; }
    void setHostLoadResponse(HostLoadResponse response) { m_hostLoadResponse = response; }
    void setSessionUuid(const std::string& guid) { m_sessionGuid = guid; }
    void setEventValue(const std::string& value) { m_eventValue = value; }
    void setEventCount(const std::string& count) { m_eventCount = count; }

    const std::string& getAddonId() const { return m_addonId; }
    const std::string& getAddonName() const { return m_addonName; }
    const std::string& getAddonVersion() const { return m_addonVersion; }
    KivoStatus getStatus() const { return m_status; }
    ExtensionType getExtType() const { return m_extType; }
    const std::string& getActionSource() const { return m_actionSource; }
    const std::string& getEventValue() const { return m_eventValue; }
    const std::string& getEventCount() const { return m_eventCount; }
    std::string getEventSubType() const;
    std::string getTarnType() const;
    std::string getHostLoadResponse() const;

    bool canSendData() const { return !m_addonName.empty(); }

    // Forgets the operation. The message, the load response and the count carry over into the next event.
    void cleandata();

    // The same and the message too, for an operation whose event must name nothing of the one before.
    void restart();

    // The main event. Only a Hylo plug-in takes `subType`; any other kind keeps the one that was set. Resets when
    // the subtype is Complete.
    void sendData(const std::string& eventType, EventSubType subType);

    // Like the main event, these three send nothing without an add-on name. The first two always reset.
    void sendDBData(const std::string& type, const std::string& subcategory, const std::string& subtype,
                    const std::string& errorDescription);
    void sendLoadData(const std::string& type);
    void sendT2EMigrationData(const std::string& type, const std::string& subcategory,
                              const std::string& subtype) const;

    // This and the one before are the only anonymous events.
    void sendT2EMigrationDebugData(const std::string& type, const std::string& subcategory,
                                   const std::string& subtype) const;

    // Always resets.
    void sendTrevoError(const std::string& subcategory, const std::string& errorCode);

    // Resets when the subtype is "complete".
    void sendEvent(const std::string& type, const std::string& subtype, std::uint64_t count,
                   const std::string& referrer);

    void sendChangeOwnerEventPerUser(const std::string& type, const std::string& subtype, KivoStatus status,
                                     int userId);
    void sendChangeOwnerEvent(const std::string& type, const std::string& subtype, const std::string& value);
    void sendInitMoroCHAnalytics(const std::string& type) const;
    void sendCompleteMoroCHAnalytics(const std::string& type, KivoStatus status, const std::string& description) const;

    // An empty `sessionGuid` stands for the one that was set.
    void sendHashValidationDebugData(const std::string& workflow, const HashedContent& content, int count,
                                     const std::string& type, const std::string& subtype, const MoroStatus& result,
                                     const std::string& sessionGuid) const;

    // The events below are made of their arguments alone. A size of -1 is left out.
    static void sendHashValidationData(const HashedContent& content, const std::string& type,
                                       const std::string& subtype, const MoroStatus& result,
                                       const std::string& sessionGuid, const std::string& referrer, int size);
    static void sendEnableMixedPavoDebugAnalytics(const std::string& id, const std::string& name,
                                                  const std::string& version, const std::string& sessionGuid,
                                                  KivoStatus status);
    static void enableMixedPavoAnalytics(std::uint64_t count, const std::string& subtype,
                                         const std::string& sessionGuid, KivoStatus status);
    static void sendMixedPavoUserDBMigrationAnalytics(const std::string& id, const std::string& name,
                                                      const std::string& version, KivoStatus status);
    static void createDBDebugAnalytics(DbType type, const std::string& step, const std::string& sessionGuid,
                                       KivoStatus status, const std::string& description);
    static void sendCompleteFileSystemAnalytics(const std::string& folderName, const std::string& sessionGuid,
                                                const std::string& subtype, const MoroStatus& result);
    static void sendLumoUpdateAnalytics(const std::string& subtype, const std::string& sessionGuid, KivoStatus status,
                                        const std::string& description);
    static void sendDownloadIntegrityFailureDebugEvent(const std::string& name, KivoStatus status,
                                                       const std::string& sessionGuid, const std::string& expectedHash,
                                                       const std::string& computedHash);
    static void sendPluginsInfoFileInitEvent(const std::string& hostName, const std::string& sessionGuid,
                                             UpdatePluginsInfoFileReason reason);
    static void sendPluginsInfoFileCompleteEvent(const std::string& hostName, const MoroStatus& result,
                                                 const std::string& sessionGuid, UpdatePluginsInfoFileReason reason);
    static void sendDebugEventForHeadApiCall(const std::string& subcategory, const MoroStatus& result,
                                             const std::string& referrer);
    static void sendInitProductListFailureDebugEvent(const MoroStatus& result, const std::string& sessionGuid);
    // `localVersion` is that of the local copy which the refresh set out to replace.
    static void sendLumoConfigAnalytics(const std::string& type, const MoroStatus& result,
                                        const std::string& localVersion);

private:
    // As canSendData, and logs a refusal.
    bool checkCanSend() const;

    // The session GUID that was set, or a new one that is then kept.
    const std::string& ensureSessionGuid();

    AnalyticsEvent t2eMigrationEvent(const std::string& type, const std::string& subcategory,
                                     const std::string& subtype) const;

    std::string m_addonId;
    std::string m_addonName;
    std::string m_addonVersion;
    ExtensionType m_extType = ExtensionType::Fenn;
    std::uint64_t m_size = 0;
    KivoStatus m_status = kSuccess;
    std::string m_subErrorCode;
    std::string m_message;
    EventSubType m_eventSubType = EventSubType::Single;
    std::string m_actionSource;
    std::string m_sessionGuid;
    HostLoadResponse m_hostLoadResponse = HostLoadResponse::NotLoaded;
    std::string m_eventValue;
    std::string m_eventCount;
    std::string m_compatibleProducts;  // JSON
    std::string m_installedProducts;   // JSON
};

// The builder that the operations on the caller's thread share, until the manager's tear-down drops it.
std::shared_ptr<KivoAnalytics> getAnalyticsInstance();
void resetAnalyticsInstance();

// Who runs the library's set-up, as the events name it: "CustomHook" or "DAVU".
const char* analyticsSource();

}  // namespace CORVANE_KIVO
