#include "system/SystemTest.h"

using namespace CORVANE_KIVO;
using namespace support;
using testing::HasSubstr;
using testing::Not;

namespace {

class SettingsTest : public SystemTest {
protected:
    std::string annsLog() const { return contentOf(userMoro(ann, "Log/DAVU.log")); }
};

TEST_F(SettingsTest, AStoredValueOutlivesTheProcessAndNeedsRoomForItsTerminator) {
    asUser(ann, [] {
        EXPECT_EQ(KivoUpdateConfigValueByKey("key", "first"), kSuccess);
        EXPECT_EQ(KivoUpdateConfigValueByKey("key", "it's"), kSuccess);
    });
    asUser(ann, [] {
        std::string buffer = "######";
        EXPECT_EQ(KivoGetConfigValueByKey("key", 4, buffer.data()), kErrBufferTooSmall);
        EXPECT_EQ(KivoGetConfigValueByKey("unknown", 6, buffer.data()), kSuccess);
        EXPECT_EQ(buffer, std::string("\0#####", 6));
        EXPECT_EQ(KivoGetConfigValueByKey("key", 5, buffer.data()), kSuccess);
        EXPECT_EQ(buffer, std::string("it's\0#", 6));
    });
}

TEST_F(SettingsTest, TheLoggingLevelDecidesWhatIsWritten) {
    asUser(ann, [&] {
        EXPECT_EQ(KivoSetLoggingLevel("warning"), kSuccess);
        EXPECT_EQ(KivoSetLoggingLevel("debug"), kErrFailed);
        EXPECT_TRUE(KivoIsProd());
        EXPECT_THAT(annsLog(), Not(HasSubstr("KivoIsProd")));

        EXPECT_EQ(KivoSetLoggingLevel("INFO"), kSuccess);
        KivoIsProd();
        KivoWaitUpdateComplete();
        EXPECT_THAT(annsLog(), HasSubstr("pointing to prod:1"));
        EXPECT_THAT(annsLog(), Not(HasSubstr("KivoWaitUpdateComplete")));

        EXPECT_EQ(KivoSetLoggingLevel("all"), kSuccess);
        EXPECT_EQ(KivoTerminateTezuProcess(), kSuccess);
        EXPECT_THAT(annsLog(), HasSubstr("KivoTerminateTezuProcess is called from MORO"));
    });
}

TEST_F(SettingsTest, PreferencesWithAMissingPartAreOnlyLogged) {
    asUser(ann, [&] {
        const auto key = FeatureFlags::SignatureCheck;
        const char* value = nullptr;
        KivoSetPreferences(1, nullptr, &value);
        KivoSetPreferences(1, &key, nullptr);
        KivoSetPreferences(1, &key, &value);
        EXPECT_THAT(annsLog(), HasSubstr("pPrefsKeys is NULL"));
        EXPECT_THAT(annsLog(), HasSubstr("pPrefsValues is NULL"));
    });
}

TEST_F(SettingsTest, MessagesAndReturnDataNeedNoStartUp) {
    inProcessOf(ann, [] {
        EXPECT_STREQ(KivoGetMessage(kErrFailed), "fail");
        EXPECT_STREQ(KivoGetMessage(kSuccess), "succeed");
        EXPECT_STREQ(KivoGetMessage(1), "succeed");
        EXPECT_EQ(KivoGetReturnData("msgtoken"), nullptr);
        EXPECT_EQ(KivoGetReturnData(nullptr), nullptr);
    });
}

}  // namespace
