#include <cmath>
#include <random>

#include "wexafoundation/collections/List.h"
#include "wexafoundation/collections/Map.h"
#include "wexafoundation/io/ChannelTest.h"
#include "wexafoundation/io/MemoryChannel.h"
#include "wexafoundation/io/Serializer.h"
#include "wexafoundation/system/Date.h"
#include "wexafoundation/values/Bool.h"
#include "wexafoundation/values/Data.h"
#include "wexafoundation/values/Null.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation {
namespace {

using testing::EndsWith;
using testing::StartsWith;
using Words = std::vector<uint32_t>;

class SerializerTest : public ChannelTest {
protected:
    static std::string bytesOf(const Words& words) {
        std::string bytes;
        for (const uint32_t word : words) {
            for (const int shift : {24, 16, 8, 0})
                bytes += static_cast<char>(word >> shift);
        }
        return bytes;
    }

    static std::string encode(const IWexaType* value) {
        auto* channel = MakeAutoReleased<MemoryChannel>();
        IWexaSerializer::Orla4Serializer(channel, channel)->Serialize(value);
        return channel->bytes;
    }

    static IWexaType* decode(const std::string& bytes) {
        auto* channel = MakeAutoReleased<MemoryChannel>(bytes);
        return IWexaSerializer::Orla3Serializer(channel, channel)->Deserialize();
    }

    static Words repeated(const Words& words, int times) {
        Words all;
        while (times-- > 0)
            all.insert(all.end(), words.begin(), words.end());
        return all;
    }
};

TEST_F(SerializerTest, EachKindOfValueHasItsBytes) {
    const std::pair<IWexaType*, Words> cases[] = {
        {IWexaNull::Null(), {0}},
        {IWexaNumber::Int(300), {1, 0x12C}},
        {IWexaNumber::Long(-2147483648), {1, 0x80000000}},
        {IWexaNumber::Double(-0.0), {1, 0}},
        {IWexaBool::True(), {2, 1}},
        {IWexaBool::False(), {2, 0}},
        {IWexaNumber::Double(1.5), {3, 0x3FF80000, 0}},
        {IWexaNumber::Double(-0.1), {3, 0xBFB99999, 0x9999999A}},
        {IWexaNumber::Double(INFINITY), {3, 0x7FF00000, 0}},
        {string(""), {4, 0}},
        {string("abc"), {4, 3, 0x61626300}},
        {string("abcd"), {4, 4, 0x61626364}},
        {IWexaString::String(u"\u00E9\U0001F600"), {4, 6, 0xC3A9F09F, 0x98800000}},
        {IWexaData::Data(nullptr, 0), {5, 0}},
        {IWexaData::Data("\0\1\2\3\4", 5), {5, 5, 0x00010203, 0x04000000}},
        {IWexaList::ListWithArgs(), {6, 0}},
        {IWexaList::ListWithArgs(string("a"), IWexaBool::True()), {6, 2, 4, 1, 0x61000000, 2, 1}},
        {IWexaMap::MapWithArgs(string("k"), IWexaMutableMap::Map(0)), {7, 1, 4, 1, 0x6B000000, 7, 0}},
        {IWexaNumber::Long(-2147483649), {8, 0xFFFFFFFF, 0x7FFFFFFF}},
        {IWexaDate::Date(-1.5), {9, 0xFFFFFFFF, 0xFFFFFA24}},
    };
    for (const auto& [value, words] : cases) {
        EXPECT_EQ(encode(value), bytesOf(words)) << textOf(value);
        // As the first of two elements, to show that it is read to its end and no further.
        EXPECT_TRUE(decode(bytesOf({6, 2}) + bytesOf(words) + bytesOf({1, 77}))
                        ->Equals(IWexaList::ListWithArgs(value, IWexaNumber::Int(77))))
            << textOf(value);
    }
}

TEST_F(SerializerTest, ReadsWhatOnlyOtherWritersSend) {
    const std::pair<Words, IWexaType*> cases[] = {
        {{2, 0x100}, IWexaBool::True()},
        {{4, 1, 0x61FFFFFF}, string("a")},
        {{7, 2, 1, 5, 2, 1, 1, 5, 2, 0}, IWexaMap::MapWithArgs(IWexaNumber::Int(5), IWexaBool::True())},
    };
    for (const auto& [words, value] : cases)
        EXPECT_TRUE(decode(bytesOf(words))->Equals(value)) << textOf(value);
    EXPECT_EQ(decode(bytesOf({3, 0, 0})), IWexaNumber::Zero());
}

TEST_F(SerializerTest, LongTextsArriveWhole) {
    for (const size_t length : {508, 509, 510, 511, 512, 1021, 100000}) {
        const auto original = std::string(length, 'x') + "\U0001F600";
        EXPECT_EQ(textOf(decode(encode(string(original)))), original) << length;
    }
}

TEST_F(SerializerTest, RefusesAValueThatHasNoEncoding) {
    EXPECT_THROW(encode(nullptr), WexaNullPtr);
    auto* channel = MakeAutoReleased<MemoryChannel>();
    EXPECT_EQ(failureOf([&] { encode(channel); }),
              "WexaIllegalArgument: WexaSerialize unknown Type: " + textOf(channel));
}

TEST_F(SerializerTest, HostileBytesEndInAnException) {
    const std::pair<Words, std::string> cases[] = {
        {{1}, "WexaEndOfFile"},
        {{4, 100, 0}, "WexaEndOfFile"},
        {{4, 1, 0xFF000000}, "WexaIllegalArgument: decode failed"},
        {{4, 0xFFFFFFFF}, "WexaIllegalArgument: size < 0"},
        {{5, 0xFFFFFFFD}, "WexaIllegalArgument: size < 0"},
        {{6, 0x80000000}, "WexaIllegalArgument: size < 0"},
        {{7, 0xFFFFFFFF}, "WexaIllegalArgument: size < 0"},
        {{4, 0x7FFFFFFF}, "WexaException: WexaSerialize value too large"},
        {{5, 0x7FFFFFFD}, "WexaException: WexaSerialize value too large"},
        {{6, 0x7FFFFFFF}, "WexaException: WexaSerialize value too large"},
        {repeated({7, 1000000}, 2), "WexaException: WexaSerialize value too large"},
        {repeated({6, 1}, 100000), "WexaException: WexaSerialize value nested too deeply"},
        {repeated({7, 1}, 100000), "WexaException: WexaSerialize value nested too deeply"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(failureOf([&] { decode(bytesOf(c.first)); }), StartsWith(c.second)) << c.first[0];
    EXPECT_THAT(failureOf([] { decode(bytesOf({10})); }), EndsWith("InternalDeserialize(): Unknown type id: 10"));
}

TEST_F(SerializerTest, DamagedBytesGiveAValueOrAFoundationException) {
    auto* list = IWexaList::ListWithArgs(IWexaDate::Date(1), IWexaNumber::Double(2.5), IWexaData::Data("xyz", 3));
    const auto intact = encode(IWexaMap::MapWithArgs(string("k\u00E9y"), list, list, IWexaNumber::Long(1LL << 40)));
    std::mt19937 random;
    for (int round = 0; round < 3000; ++round) {
        const ScopedPool pool;
        auto bytes = intact;
        for (int i = 0; i < 2; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random() % 2 ? random() : random() % 10);
        EXPECT_NO_THROW(failureOf([&] { encode(IWexaList::ListWithArgs(decode(bytes), decode(bytes)->ToString())); }));
    }
}

}  // namespace
}  // namespace wexafoundation
