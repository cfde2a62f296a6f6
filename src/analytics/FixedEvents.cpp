/*
 * Implements the KivoAnalytics senders whose fields are fixed per event: each lays out a field map
 * that ends in sendAnalyticsData, mostly by way of the local send helper. Fields in the first map
 * go out even when blank, those in the second only when they hold text. The member senders read
 * the builder's state, and some finish with cleandata so that the next operation starts afresh.
 * The static ones neither read nor change a builder, though a few consult the library context for
 * the session or the source.
 */
#include "analytics/EventFields.h"
#include "analytics/KivoAnalytics.h"
#include "foundation/LibraryContext.h"

namespace CORVANE_KIVO {
namespace {

using namespace fields;
using std::to_string;

// Sends as not anonymous and drops the returned status, so without a callback the event vanishes
// and the caller is not told. Should a key stand in both maps, the value in `event` wins, because
// merge keeps what is already there.
void send(const AnalyticsEvent& event, const AnalyticsEvent& optional = {}) {
    sendAnalyticsData(with(event, optional), false);
}

// Common part of the two hash-validation events. Only the MIME type and the message may be left
// out; a blank id or version still shows as a blank field. The result's sub-status is not sent.
AnalyticsEvent hashValidationEvent(const HashedContent& content, const std::string& type, const std::string& subtype,
                                   const MoroStatus& result, const std::string& sessionGuid) {
    return with({{kType, type},
                 {kSubtype, subtype},
                 {kSubcategory, kLibrarySource},
                 {kContentId, content.id},
                 {kContentName, content.name},
                 {kContentVersion, content.version},
                 {kContentType, content.contentType},
                 {kErrorCode, to_string(result.status)},
                 {kSessionGuid, sessionGuid}},
                {{kContentMimetype, content.mimetype}, {kErrorDescription, result.message}});
}

// Sets no subtype, which leaves that key free for a caller to supply through the optional fields.
AnalyticsEvent mixedPavoEvent(const char* type, const std::string& id, const std::string& name,
                              const std::string& version, const std::string& sessionGuid, KivoStatus status) {
    return {{kType, type},
            {kSubcategory, kLibrarySource},
            {kContentId, id},
            {kContentName, name},
            {kContentVersion, version},
            {kErrorCode, to_string(status)},
            {kSessionGuid, sessionGuid}};
}

// The reason for the update travels as the subcategory. The init and complete events differ only
// in subtype and in the result that the latter adds.
AnalyticsEvent pluginsInfoEvent(const char* subtype, const std::string& hostName, const std::string& sessionGuid,
                                UpdatePluginsInfoFileReason reason) {
    return {{kType, "pluginsInfoGeneration"},
            {kSubtype, subtype},
            {kSubcategory, CUtility::getPluginsInfoFileUpdateReasonString(reason)},
            {kContentName, hostName},
            {kSessionGuid, sessionGuid}};
}

}  // namespace

// The error description comes from the argument, not from the message stored in the builder.
// Status, value, count and session are the stored ones, and a blank one among them is sent as
// blank.
void KivoAnalytics::sendDBData(const std::string& type, const std::string& subcategory, const std::string& subtype,
                               const std::string& errorDescription) {
    if (checkCanSend()) {
        send({{kType, type},
              {kSubtype, subtype},
              {kSubcategory, subcategory},
              {kContentName, m_addonName},
              {kContentVersion, m_addonVersion},
              {kErrorCode, to_string(m_status)},
              {kValue, m_eventValue},
              {kCount, m_eventCount},
              {kSessionGuid, m_sessionGuid}},
             {{kErrorDescription, errorDescription}});
    }
    // Stands outside the check, so a refused event also clears the builder and its status or
    // session cannot leak into the next operation.
    cleandata();
}

// The content type is the same whatever extension type was set. If no session was set, a new GUID
// is made for this event, and the reset at the end then drops it, so a later event does not share
// it.
void KivoAnalytics::sendLoadData(const std::string& type) {
    if (checkCanSend()) {
        // This event's value is the host's answer, so the value that was set travels as its count.
        send({{kType, type},
              {kSubtype, "load"},
              {kSubcategory, m_actionSource},
              {kContentId, m_addonId},
              {kContentName, m_addonName},
              {kContentVersion, m_addonVersion},
              {kContentType, "HYLO"},
              {kErrorCode, to_string(m_status)},
              {kValue, getHostLoadResponse()},
              {kCount, m_eventValue},
              {kSessionGuid, ensureSessionGuid()}});
    }
    cleandata();
}

// The size is a number and so never blank: a builder without a size sends "0". The add-on id is
// not included, since only the debug event carries it.
AnalyticsEvent KivoAnalytics::t2eMigrationEvent(const std::string& type, const std::string& subcategory,
                                                const std::string& subtype) const {
    return {{kType, type},
            {kSubtype, subtype},
            {kSubcategory, subcategory},
            {kContentName, m_addonName},
            {kContentSize, to_string(m_size)},
            {kErrorCode, to_string(m_status)},
            {kCount, m_eventCount},
            {kSessionGuid, m_sessionGuid}};
}

// Being const, this cannot reset the builder: name, size and count stay until they are set again
// or another sender resets. It calls the sink directly because the send helper is fixed to events
// that are not anonymous.
void KivoAnalytics::sendT2EMigrationData(const std::string& type, const std::string& subcategory,
                                         const std::string& subtype) const {
    if (checkCanSend())
        sendAnalyticsData(t2eMigrationEvent(type, subcategory, subtype), true);
}

// Skips the name check, so the event goes out even when the add-on name is blank.
void KivoAnalytics::sendT2EMigrationDebugData(const std::string& type, const std::string& subcategory,
                                              const std::string& subtype) const {
    auto event = t2eMigrationEvent(type, subcategory, subtype);
    event[kContentId] = m_addonId;
    sendAnalyticsData(event, true);
}

// The code arrives as text and goes out as it is; the builder's own status plays no part. The
// session is sent as stored, even if empty, and no add-on name is needed.
void KivoAnalytics::sendTrevoError(const std::string& subcategory, const std::string& errorCode) {
    send({{kType, "TrevoError"}, {kSubcategory, subcategory}, {kErrorCode, errorCode}, {kSessionGuid, m_sessionGuid}});
    cleandata();
}

// Subtypes other than "complete" leave the builder as it is, so the events of one operation share
// a session: the first call creates a GUID if there is none, later calls reuse it, and the reset
// after "complete" drops it. The `count` argument is sent without touching the builder's stored
// count.
void KivoAnalytics::sendEvent(const std::string& type, const std::string& subtype, std::uint64_t count,
                              const std::string& referrer) {
    send({{kType, type},
          {kSubtype, subtype},
          {kCount, to_string(count)},
          {kReferrer, referrer},
          {kSessionGuid, ensureSessionGuid()}},
         {{kSubcategory, m_actionSource}, {kValue, m_eventValue}});
    // The comparison is exact, so "Complete" would not reset.
    if (subtype == "complete")
        cleandata();
}

// User 10 is sent as the content name "User-10". There is no reset, so the events for several
// users and those of sendChangeOwnerEvent keep one session GUID until some other call clears it.
void KivoAnalytics::sendChangeOwnerEventPerUser(const std::string& type, const std::string& subtype, KivoStatus status,
                                                int userId) {
    send({{kType, type},
          {kSubtype, subtype},
          {kContentName, "User-" + to_string(userId)},
          {kErrorCode, to_string(status)},
          {kSessionGuid, ensureSessionGuid()}});
}

// An empty value is still sent, as a blank field.
void KivoAnalytics::sendChangeOwnerEvent(const std::string& type, const std::string& subtype,
                                         const std::string& value) {
    send({{kType, type}, {kSubtype, subtype}, {kValue, value}, {kSessionGuid, ensureSessionGuid()}});
}

// Cannot create a session GUID because it is const. For the init and complete events to be
// matched, the caller must set one beforehand and must not let the builder be reset in between.
void KivoAnalytics::sendInitMoroCHAnalytics(const std::string& type) const {
    send({{kType, type}, {kSubtype, "init"}, {kSubcategory, kCustomHook}, {kSessionGuid, m_sessionGuid}});
}

// An empty description is left out, whereas the status is sent on success as well.
void KivoAnalytics::sendCompleteMoroCHAnalytics(const std::string& type, KivoStatus status,
                                                const std::string& description) const {
    send({{kType, type},
          {kSubtype, "complete"},
          {kSubcategory, kCustomHook},
          {kErrorCode, to_string(status)},
          {kSessionGuid, m_sessionGuid}},
         {{kErrorDescription, description}});
}

void KivoAnalytics::sendHashValidationDebugData(const std::string& workflow, const HashedContent& content, int count,
                                                const std::string& type, const std::string& subtype,
                                                const MoroStatus& result, const std::string& sessionGuid) const {
    // The argument's session comes first and the builder's second. If both are empty the field is
    // sent blank, for a const method cannot keep a new GUID.
    auto event = hashValidationEvent(content, type, subtype, result, sessionGuid.empty() ? m_sessionGuid : sessionGuid);
    event[kWorkflow] = workflow;
    event[kCount] = to_string(count);
    send(event);
}

// A size of 0 counts as known and is sent as "0". Being static, this has no stored session to fall
// back on, so an empty `sessionGuid` goes out blank, unlike in the debug variant.
void KivoAnalytics::sendHashValidationData(const HashedContent& content, const std::string& type,
                                           const std::string& subtype, const MoroStatus& result,
                                           const std::string& sessionGuid, const std::string& referrer, int size) {
    send(hashValidationEvent(content, type, subtype, result, sessionGuid),
         {{kContentSize, size == -1 ? "" : to_string(size)}, {kReferrer, referrer}});
}

// Reports a single plug-in, with the feature's name as the subtype of a "debug" event;
// enableMixedPavoAnalytics uses that same text as its event type.
void KivoAnalytics::sendEnableMixedPavoDebugAnalytics(const std::string& id, const std::string& name,
                                                      const std::string& version, const std::string& sessionGuid,
                                                      KivoStatus status) {
    send(mixedPavoEvent("debug", id, name, version, sessionGuid, status), {{kSubtype, "enableMixedPavo"}});
}

// Reports a number of plug-ins at once, so it carries a count and no id, name or version.
void KivoAnalytics::enableMixedPavoAnalytics(std::uint64_t count, const std::string& subtype,
                                             const std::string& sessionGuid, KivoStatus status) {
    send({{kType, "enableMixedPavo"},
          {kSubtype, subtype},
          {kSubcategory, kLibrarySource},
          {kCount, to_string(count)},
          {kErrorCode, to_string(status)},
          {kSessionGuid, sessionGuid}});
}

// Takes its session from the library context, where the other mixed-Pavo events get theirs from
// the caller.
void KivoAnalytics::sendMixedPavoUserDBMigrationAnalytics(const std::string& id, const std::string& name,
                                                          const std::string& version, KivoStatus status) {
    send(mixedPavoEvent("migrateMixedPavo", id, name, version, context().m_sessionId, status));
}

// The step is joined to a prefix: "open" becomes the subtype "createDB_open". The database type is
// sent as the content name.
void KivoAnalytics::createDBDebugAnalytics(DbType type, const std::string& step, const std::string& sessionGuid,
                                           KivoStatus status, const std::string& description) {
    send({{kType, "debug"},
          {kSubtype, "createDB_" + step},
          {kSubcategory, analyticsSource()},
          {kContentName, CUtility::getDBTypeString(type)},
          {kErrorCode, to_string(status)},
          {kErrorDescription, description},
          {kSessionGuid, sessionGuid}});
}

// Of the result, the status is sent each time, but a sub-status of 0 and an empty message are left
// out.
void KivoAnalytics::sendCompleteFileSystemAnalytics(const std::string& folderName, const std::string& sessionGuid,
                                                    const std::string& subtype, const MoroStatus& result) {
    send({{kType, "createFileSystem"},
          {kSubtype, subtype},
          {kSubcategory, analyticsSource()},
          {kContentName, folderName},
          {kValue, kEventVersion},
          {kSessionGuid, sessionGuid}},
         briefly(result));
}

// The description is among the required fields, so success with no text still yields a blank
// description.
void KivoAnalytics::sendLumoUpdateAnalytics(const std::string& subtype, const std::string& sessionGuid,
                                            KivoStatus status, const std::string& description) {
    send({{kType, "CreateUpdateLumoConfigFile"},
          {kSubtype, subtype},
          {kSubcategory, analyticsSource()},
          {kErrorCode, to_string(status)},
          {kErrorDescription, description},
          {kSessionGuid, sessionGuid}});
}

// Does not compare the hashes; the caller must already have found them different. With "ab"
// expected and "cd" computed the description reads "Original Hash (ab) does not match with
// computed Hash (cd) .".
void KivoAnalytics::sendDownloadIntegrityFailureDebugEvent(const std::string& name, KivoStatus status,
                                                           const std::string& sessionGuid,
                                                           const std::string& expectedHash,
                                                           const std::string& computedHash) {
    send({{kType, "debug"},
          {kSubtype, "integrityCheck"},
          {kContentName, name},
          {kErrorCode, to_string(status)},
          {kErrorDescription,
           "Original Hash (" + expectedHash + ") does not match with computed Hash (" + computedHash + ") ."},
          {kSessionGuid, sessionGuid}});
}

// Pairs with the complete event through `sessionGuid`, so the caller has to pass the same one to
// both.
void KivoAnalytics::sendPluginsInfoFileInitEvent(const std::string& hostName, const std::string& sessionGuid,
                                                 UpdatePluginsInfoFileReason reason) {
    send(pluginsInfoEvent("init", hostName, sessionGuid, reason));
}

void KivoAnalytics::sendPluginsInfoFileCompleteEvent(const std::string& hostName, const MoroStatus& result,
                                                     const std::string& sessionGuid,
                                                     UpdatePluginsInfoFileReason reason) {
    send(pluginsInfoEvent("complete", hostName, sessionGuid, reason), briefly(result));
}

// Carries no session. The sub-status is sent even when it is 0, as "0", which differs from the
// events that go through briefly.
void KivoAnalytics::sendDebugEventForHeadApiCall(const std::string& subcategory, const MoroStatus& result,
                                                 const std::string& referrer) {
    send({{kType, "debug"},
          {kSubtype, "headApiCall"},
          {kErrorCode, to_string(result.status)},
          {kErrorType, to_string(result.subStatus)}},
         {{kSubcategory, subcategory}, {kErrorDescription, result.message}, {kReferrer, referrer}});
}

// Sends the status and message but no sub-status; an empty message gives a blank field.
void KivoAnalytics::sendInitProductListFailureDebugEvent(const MoroStatus& result, const std::string& sessionGuid) {
    send({{kType, "debug"},
          {kSubtype, "initProductList"},
          {kErrorCode, to_string(result.status)},
          {kErrorDescription, result.message},
          {kSessionGuid, sessionGuid}});
}

// The value condenses the result to "failure" or "success" by result.failed(), and the exact codes
// go along in both cases, a sub-status of 0 included. There is no session field.
void KivoAnalytics::sendLumoConfigAnalytics(const std::string& type, const MoroStatus& result,
                                            const std::string& localVersion) {
    send({{kType, type},
          {kValue, result.failed() ? "failure" : "success"},
          {kContentVersion, localVersion},
          {kErrorCode, to_string(result.status)},
          {kErrorType, to_string(result.subStatus)}},
         {{kErrorDescription, result.message}});
}

}  // namespace CORVANE_KIVO
