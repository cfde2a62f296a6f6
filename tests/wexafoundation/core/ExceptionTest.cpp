/*
 * Checks the reason that each kind of exception carries, the argument checks that throw them, and
 * how they are logged. Most tests pass a throwing action to reasonOf and compare the text it
 * returns.
 */
#include "../PoolTest.h"
#include "wexafoundation/text/MutableString.h"
#include "wexafoundation/values/Bool.h"
#include "wexafoundation/values/Null.h"

namespace wexafoundation {
namespace {

using ExceptionTest = PoolTest;

TEST_F(ExceptionTest, EachKindStatesItsReason) {
    EXPECT_EQ(reasonOf<WexaException>([] { IWexaException::Throw("%s %@", "not", IWexaBool::True()); }), "not true");
    // A reason given as an object is not a format, so its percent sign stays as it is.
    EXPECT_EQ(reasonOf<WexaException>([] { IWexaException::Throw(Literal("100%s")); }), "100%s");
    // The source holds just a terminator, so the size must be refused before a character is
    // copied.
    EXPECT_EQ(reasonOf<WexaOutOfMemory>([] { IWexaString::Create(u"", size_t{1} << 31); }), "Out of memory");
    EXPECT_EQ(reasonOf<WexaNotYetImplemented>([] { WexaNotYetImplemented::Throw("f(%d)"); }),
              "function not implemented: f(%d)");
    EXPECT_EQ(reasonOf<WexaOutOfRange>([] { WexaOutOfRange::Throw(5, {2, 3}); }), "Index out of bounds 5  [2:5]");
    EXPECT_EQ(reasonOf<WexaBadCast>([] { WexaCast<IWexaBool>(IWexaNull::Null()); }),
              "Cannot cast <wexafoundation::impl::Nil> to <wexafoundation::IWexaBool>");
    EXPECT_EQ(reasonOf<WexaBadCast>([] { WexaCast<IWexaBool>(nullptr); }),
              "Cannot cast <(null)> to <wexafoundation::IWexaBool>");
}

TEST_F(ExceptionTest, ArgumentChecksNameTheFault) {
    // A range is a start and a length, checked against a size of 7. An empty range at the very end
    // passes. A bad start is reported first, as with 8; otherwise the end is, as in 5 + 4 = 9 and
    // 3 - 1 = 2.
    const std::pair<WexaRange, const char*> ranges[] = {
        {{7, 0}, "nothing was thrown"},
        {{5, 4}, "Index out of bounds 9  [0:7]"},
        {{8, 1}, "Index out of bounds 8  [0:7]"},
        {{-1, 2}, "Index out of bounds -1  [0:7]"},
        {{3, -1}, "Index out of bounds 2  [0:7]"},
    };
    for (const auto& [range, reason] : ranges)
        EXPECT_EQ(reasonOf<WexaOutOfRange>([checked = range] { WexaAssert::Bounds(checked, 7); }), reason);
    // The length is checked before the pointer, since both are bad here.
    EXPECT_EQ(reasonOf<WexaIllegalArgument>([] { WexaAssert::Block(-1, nullptr); }), "length < 0");
    EXPECT_EQ(reasonOf<WexaNullPtr>([] { WexaAssert::Block(1, nullptr); }), "");
    EXPECT_EQ(reasonOf<WexaIllegalArgument>([] { WexaAssert::Size(-1); }), "size < 0");
}

TEST_F(ExceptionTest, KeepsItsReasonBeyondChangesAndPools) {
    EXPECT_EQ(reasonOf<WexaIllegalState>([] {
                  // The pool is drained while the exception leaves the lambda, so the reason must
                  // outlive both the pool's reference and the Clear.
                  const ScopedPool pool;
                  auto* reason = Literal("at first")->MutableString();
                  const WexaIllegalState exception(reason);
                  reason->Clear();
                  throw exception;
              }),
              "at first");
    EXPECT_EQ(WexaException(nullptr).What(), nullptr);
}

TEST_F(ExceptionTest, LogsItsTraceWhenItHasOne) {
    testing::internal::CaptureStderr();
    // This one was never thrown and has no trace: the pattern wants the next entry right after its
    // line.
    IWexaException().Log(WexaLogLevel::Warn);
    WexaAbort(string("café")).Log(WexaLogLevel::Error);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::ContainsRegex("WARN  wexafoundation::IWexaException: \n"
                                       "[-0-9 :]*ERROR wexafoundation::WexaAbort: café\nTrace: .*0x"));
}

}  // namespace
}  // namespace wexafoundation
