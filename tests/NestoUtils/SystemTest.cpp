/*
 * Checks the locale, version and machine queries against facts set with describe(), and then runs
 * NativeThread on real threads. The thread tests follow a handle from creation to the wait, in its
 * joinable, cancelled and detached forms.
 */
#include <unistd.h>

#include <cstdlib>
#include <semaphore>

#include "NestoUtils/system/LocalizationUtils.h"
#include "NestoUtils/system/NativeThread.h"
#include "NestoUtils/system/OSUtils.h"
#include "support/RootTest.h"

namespace NestoUtils {
namespace {

using namespace OSUtils;
using SystemTest = support::RootTest;

TEST_F(SystemTest, TheLocaleIsThatOfTheFirstKnownLanguage) {
    // The first known language decides, and most regions are replaced by a standard one: "de-CH"
    // gives de_DE. The spelling matters, as "he" is known but "he-IL" is passed over for ja. The
    // separate region counts for Arabic, and an unknown language ends at en_US.
    const struct {
        const char *languages, *region, *expected;
    } cases[] = {{"de-CH en", "", "de_DE"},       {"fr-CA", "", "fr_CA"},
                 {"pt-PT", "", "pt_BR"},          {"es_MX", "", "es_MX"},
                 {"en-GB-oxendict", "", "en_GB"}, {"zh-Hans-CN", "", "zh_CN"},
                 {"zh-Hant-TW", "", "zh_TW"},     {"zh_HK", "", "zh_TW"},
                 {"ZH_HK", "", "zh_CN"},          {"AR", "ar_MA", "fr_MA"},
                 {"ar", "ar_SA", "en_AE"},        {"he de", "", "en_IL"},
                 {"he-IL ja", "", "ja_JP"},       {"xx", "", "en_US"}};
    for (const auto& [languages, region, expected] : cases) {
        describe("languages", languages);
        describe("locale", region);
        EXPECT_EQ(LocalizationUtils::GetOSLocale(), expected) << languages;
    }
    // A locale handed in is returned as it is; the machine, still set to "xx", would give en_US.
    EXPECT_EQ(LocalizationUtils::GetOSLocale("kept"), "kept");
    EXPECT_EQ(GetCorvaneLanguageConversionTable().size(), 110u);
}

TEST_F(SystemTest, VersionsAreReadAndCompared) {
    // Missing parts become 0 and a fourth is dropped. In "..12..3b.x" empty parts are skipped, 3b
    // is read as 3 and x as 0.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0.0.0"}, {"10.15", "10.15.0"}, {"11.2.3.4", "11.2.3"}, {"..12..3b.x", "12.3.0"}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GetOSVersionStringFromOSVersion(GetOSVersionFromOSVersionString(text)), expected);

    const OSVersion older{10, 15, 7};
    const OSVersion newer{11, 0, 0};
    EXPECT_EQ(CompareOSVersion(older, newer), -1);
    EXPECT_EQ(CompareOSVersion(newer, older), 1);
    // Both ends belong to the range.
    EXPECT_TRUE(IsOSVersionInRange(older, older, older));
    EXPECT_FALSE(IsOSVersionInRange({11, 0, 1}, older, newer));
}

TEST_F(SystemTest, FactsFollowTheMachine) {
    describe("os-version", "12.3.1");
    EXPECT_EQ(GetCurrentOSVersionString(false), "12.3.1");
    EXPECT_EQ(GetCurrentOSVersionString(true), "12.3.1:64");
    // The kernel version comes from the running system, whose file ends with a line break, hence
    // the one added here.
    EXPECT_EQ(GetOSKernelVersion().value() + '\n', support::contentOf("/proc/sys/kernel/osrelease"));

    EXPECT_EQ(GetCurrentOSArchitecture(), OSArchitecture::Determined);
    describe("translated", "unknown");
    EXPECT_EQ(GetCurrentOSArchitecture(), OSArchitecture::Undetermined);

    ::setenv("TZ", "EAST-5:30", 1);
    // In a POSIX TZ value a minus means east of UTC, so -5:30 is an offset of plus 19,800,000
    // milliseconds.
    EXPECT_EQ(GetTimeZoneOffset(), (5 * 60 + 30) * 60 * 1000);
}

TEST_F(SystemTest, TheFileViewerIsAskedToShowAFile) {
    // The script ends each argument with a comma, so a path with a space shows up as one argument.
    // Its output is read right after the call, which must therefore wait for the tool.
    support::writeFile(at("/usr/bin/open"), "#!/bin/sh\nprintf '%s,' \"$@\" > \"$0.asked\"\n", 0755);
    EXPECT_TRUE(OpenFileInFinder("/a b"));
    EXPECT_EQ(support::contentOf(at("/usr/bin/open.asked")), "-R,/a b,");
}

TEST(NativeThreadTest, AJoinableThreadIsWaitedFor) {
    NativeThread thread(false);
    int error = -1;
    // Each call must fail for the next to run, and none of them touches error.
    EXPECT_FALSE(thread.createNativeThread(nullptr, nullptr) || thread.waitForFinish(&error, false) ||
                 thread.suspendNativeThread());
    EXPECT_EQ(error, -1);

    bool ran = false;
    ASSERT_TRUE(thread.createNativeThread([](void* flag) { *static_cast<bool*>(flag) = true; }, &ran));
    EXPECT_TRUE(thread.waitForFinish(&error, false));
    EXPECT_TRUE(ran);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(thread.getHandle());
}

TEST(NativeThreadTest, ACancelledThreadIsLetGo) {
    NativeThread thread(false);
    pthread_t handle{};
    // pause() is a cancellation point, so the thread can end there. The handle is copied out
    // because the object lets go of its own.
    ASSERT_TRUE(thread.createNativeThread([](void*) { ::pause(); }, nullptr, &handle));
    EXPECT_TRUE(thread.waitForFinish(nullptr, true));
    EXPECT_FALSE(thread.getHandle());

    void* result = nullptr;
    // The wait did not join the cancelled thread, so the test does.
    ASSERT_EQ(::pthread_join(handle, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
}

TEST(NativeThreadTest, ADetachedThreadRunsButCannotBeJoined) {
    // Static, because the detached thread may still be inside release() when the test returns, and
    // because a lambda without captures can reach it.
    static std::binary_semaphore ran(0);
    NativeThread thread(true);
    ASSERT_TRUE(thread.createNativeThread([](void*) { ran.release(); }, nullptr));
    ran.acquire();
    int error = 0;
    EXPECT_FALSE(thread.waitForFinish(&error, false));
    EXPECT_EQ(error, EINVAL);
}

}  // namespace
}  // namespace NestoUtils
