/*
 * Sends analytics events and compares what reaches the registered callback, after parsing the JSON
 * back into a map of fields. An event is built up by setters on a KivoAnalytics object and then
 * sent by one of its methods, while static and free functions take fields from their arguments,
 * from the session in context() or from the shared instance. Some sends clear the object they
 * used, which canSendData() shows afterwards, so the order of setters and sends matters.
 * lastEvent() folds an event into one line, which lets the table in the last test state one event
 * per row.
 */
#include <gmock/gmock.h>

#include "analytics/DatabaseEvents.h"
#include "analytics/KivoAnalytics.h"
#include "foundation/LibraryContext.h"
#include "support/Events.h"

namespace CORVANE_KIVO {
namespace {

using testing::Contains;
using testing::IsSupersetOf;
using testing::Key;
using testing::Not;

// The fixture registers its callback on construction, so a test can send at once and look in
// events for the outcome. An event that was refused leaves no entry there.
class KivoAnalyticsTest : public testing::Test {
protected:
    KivoAnalyticsTest() {
        setAnalyticsCallback([this](const std::string& json, bool isAnonymous) {
            events.push_back(support::parseEvent(json));
            // The flag comes as a separate argument, not in the JSON, so it is filed under a key
            // without a prefix. lastEvent() reads it by name, and the loop there passes over it.
            events.back()["anonymous"] = isAnonymous ? "yes" : "no";
        });
    }

    // The last event in one line: its own fields without the first word of their keys, in the keys' order.
    std::string lastEvent() const {
        // At least one event must have arrived, since back() needs a vector that is not empty. For
        // an event that isn't anonymous the line starts empty, and the first field is then written
        // without a space before it.
        std::string line = events.back().at("anonymous") == "yes" ? "anonymous" : "";
        for (const auto& [key, value] : events.back()) {
            // Fields that start with ext., env. or custom. stay out and are checked by key where
            // they matter. As content. sorts before event., a name can stand in the line twice: in
            // "type=TARN ... type=install" the first is content.type and the second event.type.
            if (key.starts_with("content.") || key.starts_with("event."))
                line += (line.empty() ? "" : " ") + key.substr(key.find('.') + 1) + '=' + value;
        }
        return line;
    }

    std::vector<support::Event> events;
    // An object of the test's own, separate from the shared one that getAnalyticsInstance() hands
    // out.
    KivoAnalytics builder;
};

TEST_F(KivoAnalyticsTest, TheSinkAddsTheLibraryAndTheStoredConfigurationVersion) {
    // The stored version wins over the one passed in: the data says "own", yet the event carries
    // 42.
    setConfigVersionReader([] { return "42"; });
    // Quotes, a backslash and a line break would spoil the JSON if they were not escaped, and a
    // percent sign would do harm if the text were used as a format. The value must come back byte
    // for byte.
    const std::string hostile = "\"100%\"\n\\ \xC3\xA9";

    EXPECT_EQ(sendAnalyticsData({{"ext.env.config.version", "own"}, {"content.name", hostile}}, true), kSuccess);
    // The whole map is compared, so a field beyond the library's name and version would also fail
    // the test.
    EXPECT_EQ(events.at(0), (support::Event{{"anonymous", "yes"},
                                            {"content.name", hostile},
                                            {"env.fw.name", "KivoCoreLib"},
                                            {"env.fw.version", "7.19.0.4"},
                                            {"ext.env.config.version", "42"}}));
    // No fields means nothing to send, and further down there is no callback to send to; both
    // cases give kErrFailed.
    EXPECT_EQ(sendAnalyticsData({}, false), kErrFailed);
    setAnalyticsCallback(nullptr);
    EXPECT_EQ(sendAnalyticsData({{"a", "b"}}, false), kErrFailed);
}

TEST_F(KivoAnalyticsTest, OnlyAHyloPlugInTakesTheSubtypeOfTheMainEvent) {
    // The builder has no name yet, so the event is dropped.
    builder.sendData("nameless", EventSubType::Complete);
    EXPECT_TRUE(events.empty());

    // The Pavo type shows up in two fields: content.type says TARN, and ext.env.config.mimetype
    // says PAVO.
    builder.setBasicInfo({.ExtName = "N",
                          .ExtIDInFile = "I",
                          .ExtVersion = "1",
                          .ExtType = ExtensionType::Pavo,
                          .InstallSource = "src"});
    builder.setSessionUuid("S");
    // The builder's own subtype competes with the one passed to sendData(). For the Pavo type,
    // install is sent although the call says Complete; once the type is Hylo, the same call sends
    // complete.
    builder.setEventSubType(EventSubType::Install);
    builder.sendData("install", EventSubType::Complete);
    EXPECT_EQ(
        lastEvent(),
        "id=I name=N type=TARN version=1 error_code=0 session_guid=S subcategory=src subtype=install type=install");
    EXPECT_EQ(events.back()["ext.env.config.mimetype"], "PAVO");

    builder.setExtType(ExtensionType::Hylo);
    // The three values end up in error_code, error_type and error_desc. The first event went out
    // before a status was set and has just error_code=0.
    builder.setMoroStatus({-411, -1014, "why"});
    // The id, name, session and source are not set again, because they survived the first send.
    builder.sendData("install", EventSubType::Complete);
    EXPECT_EQ(lastEvent(), "id=I name=N type=HYLO version=1 error_code=-411 error_desc=why error_type=-1014 "
                           "session_guid=S subcategory=src subtype=complete type=install");
    // Unlike the first send, this one has cleared the builder, so a name is set before the next
    // event.
    EXPECT_FALSE(builder.canSendData());

    builder.setAddonName("next");
    // Single puts no event.subtype in the event.
    builder.sendData("extensionProductMismatch", EventSubType::Single);
    builder.sendEvent("more", "init", 0, "");
    EXPECT_THAT(events[2], IsSupersetOf(support::Event{{"event.error_type", "0"}, {"event.error_desc", "why"}}));
    EXPECT_THAT(events[2], Not(Contains(Key("event.subtype"))));
    // The session S went with the clearing, so a new id of 36 characters, the length of a GUID,
    // takes its place. The sendEvent() call that follows must reuse it, which keeps both events in
    // one session.
    EXPECT_EQ(events[2]["event.session_guid"].size(), 36U);
    EXPECT_EQ(events[3]["event.session_guid"], events[2]["event.session_guid"]);
}

TEST_F(KivoAnalyticsTest, OnlyAFailureNamesTheProducts) {
    builder.setAddonName("N");
    // The versions 1 and 2 come out as version and maxVersion in custom.compatibleApps. The source
    // products set next feed custom.installedApps.
    builder.setExtProductInfo({{"Host", "1", "2"}});
    builder.setSourceProductInfo({std::make_shared<ProductData>(ProductData{.m_name = "Host", .m_specifier = "H-3"})});
    builder.sendData("install", EventSubType::Single);
    // The first event went out with the status still at success and has neither list. Both lists
    // stay in the builder after that send, so setting the error is enough for the second event to
    // carry them.
    builder.setStatus(kErrNoSupportedProduct);
    builder.sendData("install", EventSubType::Single);

    EXPECT_THAT(events[0], Not(Contains(Key(testing::StartsWith("custom.")))));
    // The field's value is itself JSON text, with its keys in alphabetical order and settings that
    // were not given filled in as "All" or left empty.
    EXPECT_EQ(events[1]["custom.compatibleApps"],
              R"([{"bitType":"All","familyName":"","maxVersion":"2","name":"Host","platform":"All","version":"1"}])");
    EXPECT_EQ(events[1]["custom.installedApps"],
              R"([{"bitType":"All","familyName":"","isUWP":"false","name":"Host","specifier":"H-3","version":""}])");
}

TEST_F(KivoAnalyticsTest, EachFixedEventHasItsFields) {
    using A = KivoAnalytics;
    // One status has nothing but a code, the other a type and a description as well. The rows that
    // use plain show which events send the unset parts, as error_type=0 or an empty error_desc,
    // and which leave them out.
    const MoroStatus plain{-7}, full{-7, 12, "why"};
    const HashedContent content{"i", "n", "v", "HYLO", ""};
    // The library's current session. Rows with session_guid=M belong to senders that are given no
    // session id.
    context().m_sessionId = "M";
    context().m_isSysteDBReadOnly = true;

    // One row of the table: a call that sends an event, and the line that lastEvent() must give
    // for it. The shared instance is passed in, so member functions work on it, while static and
    // free functions are called without it.
    struct Case {
        std::function<void(A&)> send;
        const char* fields;
        // Whether the call leaves the shared instance cleared. It defaults to false, so just the
        // rows that expect a clearing mention it.
        bool resets = false;
    };
    // In the expected lines N, S, V and C are the name, session, value and count that the loop
    // puts in the shared instance, so they reveal what a sender takes from there.
    // createDBAnalytics(), for example, sends count=C but has MoroSys.db, M and 1.0 for the other
    // three. A key with nothing after the "=" was sent empty, while a key missing from the line
    // was not sent.
    const Case cases[] = {
        {[](A& a) { a.sendDBData("t", "c", "s", ""); },
         "name=N version= count=C error_code=0 session_guid=S subcategory=c subtype=s type=t value=V", true},
        {[](A& a) { a.sendLoadData("t"); },
         "id= name=N type=HYLO version= count=V error_code=0 session_guid=S subcategory= subtype=load type=t "
         "value=failure",
         true},
        {[](A& a) { a.sendTrevoError("c", "101"); }, "error_code=101 session_guid=S subcategory=c type=TrevoError",
         true},
        {[](A& a) { a.sendEvent("t", "complete", 3, "r"); },
         "count=3 referrer=r session_guid=S subtype=complete type=t value=V", true},
        {[](A& a) { a.sendChangeOwnerEventPerUser("t", "s", -7, 5); },
         "name=User-5 error_code=-7 session_guid=S subtype=s type=t"},
        {[](A& a) { a.sendChangeOwnerEvent("t", "s", "v"); }, "session_guid=S subtype=s type=t value=v"},
        {[](A& a) { a.sendInitMoroCHAnalytics("t"); }, "session_guid=S subcategory=CustomHook subtype=init type=t"},
        {[](A& a) { a.sendCompleteMoroCHAnalytics("t", 0, ""); },
         "error_code=0 session_guid=S subcategory=CustomHook subtype=complete type=t"},
        {[&](A& a) { a.sendHashValidationDebugData("w", content, 2, "t", "s", plain, ""); },
         "id=i name=n type=HYLO version=v count=2 error_code=-7 session_guid=S subcategory=DAVU subtype=s type=t "
         "workflow=w"},
        {[&](A&) { A::sendHashValidationData(content, "t", "s", full, "g", "", -1); },
         "id=i name=n type=HYLO version=v error_code=-7 error_desc=why session_guid=g subcategory=DAVU subtype=s "
         "type=t"},
        {[](A&) { A::sendEnableMixedPavoDebugAnalytics("i", "n", "v", "g", 0); },
         "id=i name=n version=v error_code=0 session_guid=g subcategory=DAVU subtype=enableMixedPavo type=debug"},
        {[](A&) { A::enableMixedPavoAnalytics(2, "s", "g", 0); },
         "count=2 error_code=0 session_guid=g subcategory=DAVU subtype=s type=enableMixedPavo"},
        {[](A&) { A::sendMixedPavoUserDBMigrationAnalytics("i", "n", "v", 0); },
         "id=i name=n version=v error_code=0 session_guid=M subcategory=DAVU type=migrateMixedPavo"},
        {[](A&) { A::createDBDebugAnalytics(DbType::User, "x", "g", -7, ""); },
         "name=MORO.db error_code=-7 error_desc= session_guid=g subcategory=CustomHook subtype=createDB_x type=debug"},
        {[&](A&) { A::sendCompleteFileSystemAnalytics("f", "g", "s", plain); },
         "name=f error_code=-7 session_guid=g subcategory=CustomHook subtype=s type=createFileSystem value=1.0"},
        {[](A&) { A::sendLumoUpdateAnalytics("s", "g", 0, ""); },
         "error_code=0 error_desc= session_guid=g subcategory=CustomHook subtype=s type=CreateUpdateLumoConfigFile"},
        {[](A&) { A::sendDownloadIntegrityFailureDebugEvent("n", -7, "g", "a", "b"); },
         "name=n error_code=-7 error_desc=Original Hash (a) does not match with computed Hash (b) . session_guid=g "
         "subtype=integrityCheck type=debug"},
        {[](A&) { A::sendPluginsInfoFileInitEvent("h", "g", UpdatePluginsInfoFileReason::Install); },
         "name=h session_guid=g subcategory=Install subtype=init type=pluginsInfoGeneration"},
        {[&](A&) { A::sendPluginsInfoFileCompleteEvent("h", full, "g", UpdatePluginsInfoFileReason::Update); },
         "name=h error_code=-7 error_desc=why error_type=12 session_guid=g subcategory=Update subtype=complete "
         "type=pluginsInfoGeneration"},
        {[&](A&) { A::sendDebugEventForHeadApiCall("", plain, ""); },
         "error_code=-7 error_type=0 subtype=headApiCall type=debug"},
        {[&](A&) { A::sendInitProductListFailureDebugEvent(plain, "g"); },
         "error_code=-7 error_desc= session_guid=g subtype=initProductList type=debug"},
        {[&](A&) { A::sendLumoConfigAnalytics("t", plain, "9"); },
         "version=9 error_code=-7 error_type=0 type=t value=failure"},
        {[&](A&) { sendOwnerChangeAnalytics("f", plain); },
         "name=f error_code=-7 session_guid=M subcategory=CustomHook subtype=changeOwner type=debug"},
        {[&](A&) { createDBAnalytics(DbType::System, "s", full); },
         "name=MoroSys.db version= count=C error_code=-7 error_desc=why session_guid=M subcategory=CustomHook "
         "subtype=s type=createDB value=1.0",
         true},
        {[](A&) { dbValidationAnalytics(DbType::User, "s", 0); },
         "name=MORO.db version= count=C error_code=0 session_guid=M subcategory=CustomHook subtype=s type=validateDB "
         "value=V",
         true},
        {[](A&) { migrateHyloPluginAnalytics(DbType::User, "s", MigrationTrigger::FfSwitch, 4, 0); },
         "name=MORO.db version= count=4 error_code=0 session_guid=M subcategory=ffSwitch subtype=s "
         "type=pluginMigration value=1.0",
         true},
        {[](A&) { migrateT2EPluginAnalytics(DbType::User, "s", 3, 4, 0); },
         "anonymous name=MORO.db size=3 count=4 error_code=0 session_guid=M subcategory=DAVU subtype=s "
         "type=t2eMigration"},
        {[](A&) { migrateT2EPluginDebugAnalytics(-7, "s", "n", "i"); },
         "anonymous id=i name=n size=0 count=C error_code=-7 session_guid=M subcategory=DAVU subtype=s type=Debug"},
    };
    for (const auto& [send, fields, resets] : cases) {
        // Gives each row a fresh start, so that fields left by one sender can't turn up in the
        // next event. The instance is fetched after the reset to be sure it is the one the senders
        // will use.
        resetAnalyticsInstance();
        const auto shared = getAnalyticsInstance();
        // With these values set the instance is ready to send, so canSendData() turns false below
        // only if the call cleared it.
        shared->setAddonName("N");
        shared->setSessionUuid("S");
        shared->setEventValue("V");
        shared->setEventCount("C");
        send(*shared);
        // Reads the newest event, so the call must have sent it before returning.
        EXPECT_EQ(lastEvent(), fields);
        EXPECT_EQ(shared->canSendData(), !resets) << fields;
    }
}

}  // namespace
}  // namespace CORVANE_KIVO
