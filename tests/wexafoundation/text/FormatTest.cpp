#include "../PoolTest.h"
#include "wexafoundation/text/MutableString.h"
#include "wexafoundation/values/Null.h"

namespace wexafoundation {
namespace {

using FormatTest = PoolTest;

TEST_F(FormatTest, WritesEachConversion) {
    const char unterminated[] = {'a', 'b'};
    const void* none = nullptr;
    const std::pair<IWexaString*, std::string> cases[] = {
        {IWexaString::Format("100%% %9@ %&", string("é%s"), IWexaNull::Null()), "100% é%s wexafoundation::impl::Nil"},
        {IWexaString::Format("%@%&%9s%S%p", none, none, none, none, none), "(null)(null)(null)(null)(null)"},
        {IWexaString::Format("[%5s][%-5s][%1s]", "ab", "ab", "ab"), "[   ab][ab   ][ab]"},
        {IWexaString::Format("[%.2s][%4.9s][%.s][%-3.1S]", unterminated, "ab", "ab", u"€b"), "[ab][  ab][][€  ]"},
        {IWexaString::Format("%c%C", 0x141, 0x120AC), "A€"},
        {IWexaString::Format("%+d %03u %#x %o %hd", 1, 2, 255, 8, 65537), "+1 002 0xff 10 1"},
        {IWexaString::Format("%lld %.2f %ld %E %i", 1LL << 40, 0.5, -(1L << 33), 10.0, -1),
         "1099511627776 0.50 -8589934592 1.000000E+01 -1"},
        {IWexaString::Format("%-300d", 1), "1" + std::string(254, ' ')},
    };
    for (const auto& [formatted, text] : cases)
        EXPECT_EQ(textOf(formatted), text);
}

TEST_F(FormatTest, RefusesAFaultyConversionAndKeepsWhatCameBefore) {
    const std::pair<const char*, const char*> cases[] = {
        {"kept%*d", "'*' not supported as field width"},
        {"kept%.*s", "'*' not supported as field precision"},
        {"kept%n", "Invalid format spec"},
        {"kept%zu", "Invalid format spec"},
        {"kept%", "Invalid format spec"},
        {"kept%00000000000001d", "Invalid format spec"},
    };
    for (const auto& faulty : cases) {
        auto* text = IWexaMutableString::String(0);
        EXPECT_EQ(reasonOf<WexaIllegalArgument>([&] { text->AppendFormat(faulty.first, 1); }), faulty.second);
        EXPECT_EQ(textOf(text), "kept");
    }
}

}  // namespace
}  // namespace wexafoundation
