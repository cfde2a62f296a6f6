#include <climits>
#include <cmath>
#include <cstring>

#include "../PoolTest.h"
#include "wexafoundation/values/Bool.h"
#include "wexafoundation/values/Data.h"
#include "wexafoundation/values/Null.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation {
namespace {

using testing::EndsWith;
using Number = IWexaNumber;
using ValuesTest = PoolTest;

TEST_F(ValuesTest, DescribeThemselvesAsTheRequestHashNeedsThem) {
    const std::pair<IWexaType*, const char*> cases[] = {
        {IWexaBool::Bool(true), "true"},   {IWexaBool::Bool(false), "false"},
        {IWexaNull::Null(), "null"},       {Number::Long(-5'000'000'000), "-5000000000"},
        {Number::Double(1.5), "1.500000"}, {Number::Double(-0.0), "0"},
        {Number::ToString(-12), "-12"},    {Number::ToString(0x1p120), "1329227995784915872903807060280"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(textOf(value), text);
}

TEST_F(ValuesTest, OnlySmallIntegersAreShared) {
    for (int value = -3; value <= 11; ++value) {
        EXPECT_EQ(Number::Int(value)->IntValue(), value);
        EXPECT_EQ(Number::Int(value) == Number::Long(value), value >= -1 && value <= 9) << value;
    }
    EXPECT_EQ(Number::Double(0.0), Number::Zero());
}

TEST_F(ValuesTest, NumbersConvertAndHash) {
    const struct {
        Number* number;
        int asInt;
        long long asLong;
        bool is64Bit;
        uint32_t hash;
    } cases[] = {
        {Number::Int(-5), -5, -5, false, 5},
        {Number::Long(INT_MIN), INT_MIN, INT_MIN, false, 0x80000000},
        {Number::Long(0x100000007), 7, 0x100000007, true, 7},
        {Number::Long(LLONG_MIN), 0, LLONG_MIN, true, 0},
        {Number::Double(-1.5), -1, -1, true, 2147483648},
        {Number::Double(0x1p63), INT_MAX, LLONG_MAX, true, 0x80000000},
        {Number::Double(-HUGE_VAL), INT_MIN, LLONG_MIN, true, 0},
        {Number::Double(NAN), 0, 0, true, 0},
    };
    for (const auto& [number, asInt, asLong, is64Bit, hash] : cases) {
        EXPECT_EQ(std::tuple(number->IntValue(), number->LongValue(), number->Is64Bit(), number->Hash()),
                  std::tuple(asInt, asLong, is64Bit, hash))
            << textOf(number);
    }
}

TEST_F(ValuesTest, NumbersAreEqualByValue) {
    EXPECT_TRUE(Number::Int(3)->Equals(Number::Double(3.0)));
    EXPECT_TRUE(Number::Double(NAN)->Equals(Number::Double(NAN)));
    EXPECT_FALSE(Number::Int(3)->Equals(Number::Double(3.5)));
    EXPECT_FALSE(Number::Long(LLONG_MAX)->Equals(Number::Long(LLONG_MAX - 1)));
    EXPECT_FALSE(Number::Int(1)->Equals(IWexaBool::True()));
    EXPECT_FALSE(Number::Zero()->Equals(nullptr));
}

TEST_F(ValuesTest, DataHashesAndDescribesItsBytes) {
    const char* letters = "abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(IWexaData::Data(letters, 3)->Hash(), 0x6783U);
    EXPECT_EQ(IWexaData::Data(letters, 26)->Hash(), IWexaData::Data(letters, 16)->Hash());
    EXPECT_THAT(textOf(IWexaData::Data(nullptr, 0)), EndsWith("> { length = 0, bytes = 0x}"));
    EXPECT_THAT(textOf(IWexaData::Data(letters, 23)), EndsWith("0x6162636465666768696a6b6c6d6e6f7071727374757677}"));
    EXPECT_THAT(textOf(IWexaData::Data(letters, 26)),
                EndsWith("26, bytes = 0x6162636465666768696a6b6c6d6e6f70 ... 737475767778797a}"));
}

TEST_F(ValuesTest, DataIsAlikeInBothItsForms) {
    const std::string bytes = std::string(131'070, 'x') + "yz";
    auto* large = IWexaData::Data(bytes.data(), bytes.size());
    auto* small = large->SubData({1, 131'071});
    EXPECT_THAT(large->ClassName()->ToStdString(), EndsWith("::DataWrapper"));
    EXPECT_THAT(small->ClassName()->ToStdString(), EndsWith("::Data"));
    EXPECT_EQ(large->Copy().get(), large);

    std::string copied(bytes.size(), '\0');
    large->GetBytes(copied.data());
    EXPECT_EQ(copied, bytes);
    EXPECT_TRUE(small->Equals(IWexaData::Data(bytes.data() + 1, 131'071)));
    EXPECT_FALSE(small->Equals(large->SubData({0, 131'071})));
    EXPECT_THROW(small->GetBytes(copied.data(), {1, 131'071}), WexaOutOfRange);
    EXPECT_THROW(IWexaData::Wrap("", 0, nullptr), WexaNullPtr);
}

TEST_F(ValuesTest, ADataBuilderHandsOverItsBuffer) {
    WexaDataBuilder builder(2);
    std::memcpy(builder.Buffer(), "ab", 2);
    builder.Reserve(3);
    unsigned char* buffer = builder.Buffer();
    buffer[2] = 'c';
    EXPECT_EQ(reasonOf<WexaOutOfRange>([&] { builder.ToData(4); }), "Index out of bounds 4  [0:4]");

    auto* data = builder.ToData(3);
    EXPECT_EQ(data->BytePtr(), buffer);
    EXPECT_TRUE(data->Equals(IWexaData::Data("abc", 3)));
    EXPECT_EQ(builder.ToData(0)->Length(), 0U);
}

}  // namespace
}  // namespace wexafoundation
