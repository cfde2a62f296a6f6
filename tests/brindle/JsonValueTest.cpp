#include <climits>
#include <cmath>
#include <set>

#include <gmock/gmock.h>

#include "brindle/JsonValue.h"
#include "brindle/Math.h"

namespace {

using namespace brindle;
using namespace brindle::serialize;
using Map = JsonValue::Map;
using List = JsonValue::List;

TEST(JsonValue, AccessorsRefuseOtherTypesAndChangeNothing) {
    JsonValue null;
    EXPECT_THROW(null["x"], MismatchedType);
    EXPECT_THROW(Find(null, "x"), MismatchedType);
    EXPECT_THROW(null.RequireType(JsonValue::Type::Map), MismatchedType);
    EXPECT_EQ(null, JsonValue::Null());
    EXPECT_THROW(JsonValue::True().GetNumber(), MismatchedType);
    EXPECT_THROW(JsonValue(1).GetBool(), MismatchedType);
    EXPECT_THROW(GetIntegerValue("1"), MismatchedType);

    const JsonValue list = List{1, 2, 3};
    EXPECT_EQ(list[2], JsonValue(3));
    EXPECT_THROW(list[3], std::out_of_range);
    EXPECT_THROW(list[-1], std::out_of_range);
}

TEST(JsonValue, OnlySubscriptingInsertsAnAbsentMember) {
    JsonValue map(JsonValue::Type::Map);
    EXPECT_EQ(Find(map, "x"), map.GetMap().end());
    EXPECT_EQ(map["x"], JsonValue::Null());
    EXPECT_EQ(Find(map, "x"), map.GetMap().begin());
}

TEST(JsonValue, EqualityRespectsTypeAndNumberKind) {
    EXPECT_NE(JsonValue(1), JsonValue(1.0));
    EXPECT_NE(JsonValue(1), JsonValue::True());
    EXPECT_NE(JsonValue(NAN), JsonValue(NAN));
    EXPECT_EQ(JsonValue(JsonValue::Type::Number), JsonValue(-0.0));
    EXPECT_EQ(JsonValue(static_cast<const char*>(nullptr)), JsonValue(JsonValue::Type::String));
    EXPECT_NE(JsonValue(Map{{"a", List{1, 2}}}), JsonValue(Map{{"a", List{1, 3}}}));
}

TEST(JsonValue, CopiesAreDeepAndMovingSwaps) {
    JsonValue tree = Map{{"child", List{"leaf"}}};
    JsonValue copy = tree;
    copy["child"][0].SetNumber(7);
    EXPECT_EQ(tree["child"][0], JsonValue("leaf"));

    tree = tree["child"];
    tree.SetString(tree[0].GetString());
    EXPECT_EQ(tree, JsonValue("leaf"));

    // What is left behind by a move is part of the contract.
    copy = std::move(tree);
    EXPECT_EQ(tree["child"][0], JsonValue(7));  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    const JsonValue taker = std::move(copy);
    EXPECT_EQ(taker, JsonValue("leaf"));
    EXPECT_EQ(copy, JsonValue::Null());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
}

TEST(JsonValue, DoublesSaturateAndIntegersWrap) {
    const struct {
        JsonValue value;
        int int32;
        unsigned int uint32;
        long long int64;
    } cases[] = {
        {3.9, 3, 3, 3},
        {-3.9, -3, 0, -3},
        {1e12, INT_MAX, UINT_MAX, 1000000000000},
        {0x1p63, INT_MAX, UINT_MAX, LLONG_MAX},
        {-1e300, INT_MIN, 0, LLONG_MIN},
        {NAN, 0, 0, 0},
        {-1, -1, UINT_MAX, -1},
        {UINT_MAX, -1, UINT_MAX, UINT_MAX},
        {4294967297LL, 1, 1, 4294967297},
    };
    for (const auto& [value, int32, uint32, int64] : cases) {
        SCOPED_TRACE(value.GetNumber());
        EXPECT_EQ(value.GetInt32(), int32);
        EXPECT_EQ(value.GetUInt32(), uint32);
        EXPECT_EQ(value.GetInt64(), int64);
    }
    EXPECT_EQ(GetIntegerValue(2.5), 3);
    EXPECT_EQ(GetIntegerValue(-2.5), -3);
}

TEST(Math, RoundsByMode) {
    EXPECT_EQ(Round(-2.7, RoundMode::None), -2.7);
    EXPECT_EQ(Round(2.4F, RoundMode::Nearest), 2);
    EXPECT_EQ(Round(-2.7, RoundMode::TowardZero), -2);
    EXPECT_EQ(Round(-2.2, RoundMode::Down), -3);
    EXPECT_EQ(Round(2.2, RoundMode::Up), 3);
    EXPECT_THAT([] { Round(1.0, RoundMode{5}); }, testing::ThrowsMessage<Exception>(testing::StrEq("require failed")));
}

TEST(Math, ChoosesTheNarrowestStorageType) {
    const std::pair<double, const std::type_info&> cases[] = {
        {-0x1p31, typeid(int)},    {3e9, typeid(unsigned int)},  {-3e9, typeid(long long)}, {0x1p52, typeid(long long)},
        {-0x1p52, typeid(double)}, {0x1p52 + 2, typeid(double)}, {0.5, typeid(double)},     {NAN, typeid(double)},
    };
    for (const auto& [value, type] : cases)
        EXPECT_TRUE(GetBestNumericStorageType(value) == type) << value;
}

TEST(Math, RandomNumbersVaryWithinTheirRange) {
    std::set<double> drawn;
    for (int i = 0; i < 20; ++i)
        drawn.insert(GetRandomNumber(-3, -2));
    EXPECT_GT(drawn.size(), 10U);
    EXPECT_GE(*drawn.begin(), -3);
    EXPECT_LE(*drawn.rbegin(), -2);
}

}  // namespace
