#include <algorithm>
#include <array>

#include "SystemTest.h"
#include "wexafoundation/system/Debug.h"
#include "wexafoundation/system/Log.h"
#include "wexafoundation/system/StackTrace.h"

namespace wexafoundation {
namespace {

using Level = IWexaLog::Level;
using testing::MatchesRegex;

const std::string kMark = "\xEF\xBB\xBF";

class LogTest : public SystemTest {
protected:
    static std::string line(const std::string& levelAndMessage) {
        return "[0-9]{4}-[01][0-9]-[0-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} : " + levelAndMessage + "\n";
    }

    const std::string path = at("/log");
};

TEST_F(LogTest, TheCurrentLogWritesWhatPassesItsLevel) {
    {
        const ScopedPool drainedSoon;
        WexaLog::SetDefault(IWexaLog::FileLog(string(path), false));
    }
    EXPECT_THAT(textOf(WexaLog::Default()), testing::EndsWith("> { level = INFO }"));
    WexaLog::Fatal("%d %@", 1, string("é"));
    WexaLog::Error("2");
    WexaLog::Warn("3");
    WexaLog::Info("4");
    WexaLog::Debug("dropped before its faulty format %* is read");
    WexaLog::Default()->SetLogLevel(Level::Debug);
    WexaLog::Trace("dropped");
    WexaLog::Log(Level::Debug, string("100%d"));
    WexaLog::Log(Level{-2}, "%s", "nameless");
    WexaLog::Default()->SetLogLevel(Level::Off);
    WexaLog::Fatal("dropped");
    WexaLog::Show(string("shown"));

    EXPECT_THAT(support::contentOf(path),
                MatchesRegex(kMark + line("FATAL 1 é") + line("ERROR 2") + line("WARN  3") + line("INFO  4") +
                             line("DEBUG 100%d") + line("      nameless") + line("OFF   shown")));
    EXPECT_THROW(WexaLog::SetDefault(nullptr), WexaNullPtr);
}

TEST_F(LogTest, OnlyAnEmptyFileGetsAByteOrderMark) {
    support::writeFile(path, "old\n");
    IWexaLog::FileLog(string(path), true)->Log(Level::Info, "%s", std::string(5000, 'x').c_str());
    EXPECT_THAT(support::contentOf(path), MatchesRegex("old\n" + line("INFO  " + std::string(5000, 'x'))));
    IWexaLog::FileLog(string(path), false);
    EXPECT_EQ(support::contentOf(path), kMark);
    EXPECT_THROW(IWexaLog::FileLog(stringAt("/no/log"), true), WexaFileNotFound);
}

TEST_F(LogTest, LinesGoToStandardErrorAtFirst) {
    testing::internal::CaptureStderr();
    WexaLog::Warn("careful");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), MatchesRegex(line("WARN  careful")));
}

class DebugTest : public SystemTest {
protected:
    // The traces that leave out no frame and one frame, taken `depth` calls further down.
    [[gnu::noinline]] static std::array<std::string, 2> tracesAt(int depth) {
        if (depth == 0)
            return {textOf(IWexaStackTrace::Create(0).get()), textOf(IWexaStackTrace::Create(1).get())};
        // The copy keeps the call from becoming a jump.
        const auto traces = tracesAt(depth - 1);
        return {traces[0], traces[1]};
    }
};

TEST_F(DebugTest, ATraceSkipsFramesAndHoldsNoMoreThanItsRoom) {
    const auto [whole, shortened] = tracesAt(0);
    EXPECT_NE(whole, "");
    EXPECT_EQ(std::ranges::count(shortened, '\n'), std::ranges::count(whole, '\n') - 1);
    EXPECT_EQ(std::ranges::count(tracesAt(60)[0], '\n'), IWexaStackTrace::kMaxFrames);
    EXPECT_EQ(textOf(IWexaStackTrace::Create(1000).get()), "");
}

TEST_F(DebugTest, NamesAreMadeReadable) {
    EXPECT_EQ(textOf(WexaDebug::TypeName(typeid(WexaTimeOut))), "wexafoundation::WexaTimeOut");
    EXPECT_EQ(textOf(WexaDebug::UndecorateSymbol("_ZN1a1bEi")), "a::b(int)");
    EXPECT_EQ(textOf(WexaDebug::UndecorateSymbol("not mangled")), "not mangled");
}

}  // namespace
}  // namespace wexafoundation
