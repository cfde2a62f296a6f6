#include "model/ExtPavoInfo.h"
#include "support/ProductTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;

using RequirementMatchingTest = ProductTest;

TEST_F(RequirementMatchingTest, MatchesByNameOrFamilyOnTheRightPlatformAndBitness) {
    using enum KivoProductBitType;
    const struct {
        const char* productName;
        const char* name;
        const char* family;
        bool matches;
        KivoPlatform platform = KivoPlatform::All;
        KivoProductBitType bit = All;
        KivoProductBitType productBit = All;
    } cases[] = {
        {"foo", "Foo", "other family", true},
        {"Foo32", "foo", "", true},
        {"Foo64", "Foo", "", false},
        {"Foo", "Foo32", "", false},
        {"Pelloro64", "PELLORO", "", true},
        {"Foo", "", "orlenn", true},
        {"Foo", "", "other family", false},
        {"Foo", "Bar", "ORLENN", false},
        {"Foo", "Foo", "", true, KivoPlatform::Mac, Bit64, Bit64},
        {"Foo", "Foo", "", false, KivoPlatform::Windows},
        {"Foo", "Foo", "", false, KivoPlatform::All, Bit64, All},
        {"Foo", "Foo", "", false, KivoPlatform::All, Bit32, Bit64},
        {"Foo", "Foo", "", true, KivoPlatform::All, All, Bit32},
    };
    for (const auto& test : cases) {
        pelloro->m_name = test.productName;
        pelloro->m_bitType = test.productBit;
        CPavoProductInfo requirement(test.name, "", "");
        requirement.m_familyName = test.family;
        requirement.m_platform = test.platform;
        requirement.m_bit = test.bit;
        EXPECT_EQ(pelloro->match(requirement), test.matches) << "case " << &test - cases;
    }
}

TEST_F(RequirementMatchingTest, MatchesByHostCodeWithinTheVersions) {
    const struct {
        const char* minimum;
        const char* maximum;
        bool matches;
    } cases[] = {
        {"25.2", "25", true}, {"9", "25.2", true}, {"25.2.1", "", false}, {"", "25.1", false}, {"", "100", true},
    };
    for (const auto& [minimum, maximum, matches] : cases) {
        CPavoProductInfo requirement("pt", minimum, maximum);
        requirement.m_platform = KivoPlatform::Windows;
        EXPECT_EQ(painter->match(requirement), matches) << minimum << " to " << maximum;
    }
    EXPECT_FALSE(orvo->match({"PT", "", ""}));
    EXPECT_FALSE(folvia->hostCodeMatch({"", "", ""}));
}

}  // namespace
