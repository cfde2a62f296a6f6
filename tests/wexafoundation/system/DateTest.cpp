#include <cstdlib>
#include <ctime>

#include "SystemTest.h"
#include "wexafoundation/system/Date.h"

namespace wexafoundation {
namespace {

using DateTest = SystemTest;

TEST_F(DateTest, MillisecondsAreRoundedAwayFromZero) {
    const std::pair<double, int64_t> cases[] = {
        {1.2345, 1235}, {-1.2345, -1235}, {0.0005, 1}, {0.0004, 0}, {1700000000.123, 1700000000123}};
    for (const auto& [seconds, millis] : cases)
        EXPECT_EQ(IWexaDate::Date(seconds)->GetMillis(), millis);
    EXPECT_GT(IWexaDate::Date(1e300)->GetMillis(), 0);
    EXPECT_NEAR(IWexaDate::Date()->GetTime(), std::time(nullptr), 60);
}

TEST_F(DateTest, DatesCompareByTheirExactTime) {
    const auto* date = IWexaDate::Date(5.25);
    const auto* same = IWexaDate::Date(5.25);
    const auto* later = IWexaDate::Date(5.2500001);
    EXPECT_TRUE(date->Equals(same) && date->Before(later) && later->After(date));
    EXPECT_FALSE(date->Equals(later) || date->Equals(string("5.25")) || date->Equals(nullptr));
    EXPECT_FALSE(date->After(same) || date->Before(same));
    EXPECT_EQ(date->Hash(), 5);
    EXPECT_THROW(date->After(nullptr), WexaNullPtr);
}

TEST_F(DateTest, ADateDescribesItselfInLocalTime) {
    ::setenv("TZ", "EAST-2", 1);
    ::tzset();
    EXPECT_EQ(textOf(IWexaDate::Date(0.9)), "Thu Jan  1 02:00:00 1970");
    EXPECT_EQ(textOf(IWexaDate::Date(1e15)), "1000000000000000");
}

}  // namespace
}  // namespace wexafoundation
