/*
 * Checks the contents of maps, the order in which they yield their entries, and what they retain
 * or copy. mapOf stores each key as its own value, so the values that valuesOf collects from the
 * entry iterator also show the order of the keys. That order is neither sorted nor the order of
 * insertion, and the expected sequences pin it down: a change to hashing, capacity or growth shows
 * up here.
 */
#include "../PoolTest.h"
#include "wexafoundation/collections/Map.h"
#include "wexafoundation/text/MutableString.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation {
namespace {

using testing::ElementsAre;

class MapTest : public PoolTest {
protected:
    // Each key is its own value.
    static IWexaMutableMap* mapOf(const std::vector<std::string>& keys) {
        auto* map = IWexaMutableMap::Map(0);
        for (const auto& key : keys)
            map->Set(string(key), string(key));
        return map;
    }

    static std::vector<std::string> valuesOf(const IWexaMap* map) {
        std::vector<std::string> values;
        auto* entries = map->EntryIterator();
        while (entries->HasNext())
            values.push_back(textOf(entries->Next().second));
        EXPECT_EQ(reasonOf<WexaIllegalState>([&] { entries->Next(); }), "Iterator at end");
        return values;
    }
};

TEST_F(MapTest, YieldsTheProtocolsKeysInTheOrderThatPeersExpect) {
    EXPECT_THAT(valuesOf(mapOf({"srcPath", "destPath", "hash"})), ElementsAre("srcPath", "hash", "destPath"));
    EXPECT_THAT(valuesOf(mapOf({"version", "protocol", "client-id", "pid"})),
                ElementsAre("client-id", "version", "pid", "protocol"));
}

TEST_F(MapTest, TheOrderFollowsCapacityAndGrowth) {
    // Six keys and seven, or twelve and thirteen, come out in unrelated orders, since the map has
    // grown between them. A map given room for seven or thirteen at the start orders the same keys
    // differently from one that grew to hold them.
    const std::pair<int, std::string> cases[] = {
        {0, "bcfdea"}, {0, "cdfagbe"}, {7, "cfdagbe"}, {0, "kicdfjaglbhe"}, {0, "kajlbicmfdgeh"}, {13, "kjalbicmfdghe"},
    };
    for (const auto& [capacity, order] : cases) {
        auto* map = IWexaMutableMap::Map(capacity);
        // The expected order also sets the number of keys: "bcfdea" has the letters a to f, so the
        // loop ends at g.
        for (char letter = 'a'; order.find(letter) != order.npos; ++letter)
            map->Add(IWexaString::Format("parameter-%c", letter), string({letter}));
        std::string letters;
        map->ForEach([&](IWexaType*, IWexaType* value) { letters += textOf(value); });
        EXPECT_EQ(letters, order);
    }
}

TEST_F(MapTest, AddReplaceAndSetDifferOnPresentAndAbsentKeys) {
    auto* map = mapOf({"srcPath", "destPath", "hash"});
    map->Add(Literal("srcPath"), Literal("added"))->Set(Literal("destPath"), Literal("set"));
    map->Replace(Literal("hash"), Literal("replaced"))->Replace(Literal("absent"), Literal("replaced"));
    // Add left the value of a present key alone, Set and Replace overwrote theirs, and Replace did
    // not insert the absent key.
    EXPECT_THAT(valuesOf(map), ElementsAre("srcPath", "replaced", "set"));
    EXPECT_TRUE(map->ContainsValue(string("set")) && !map->ContainsValue(string("hash")));
    EXPECT_EQ(map->Get(nullptr), nullptr);
    EXPECT_THROW(map->Set(Literal("hash"), nullptr), WexaNullPtr);

    map->Remove(Literal("hash"))->Remove(Literal("absent"));
    EXPECT_THAT(valuesOf(map), ElementsAre("srcPath", "set"));
    EXPECT_EQ(map->Count(), 2);
    EXPECT_EQ(map->Clear()->Count(), 0);
    EXPECT_THAT(valuesOf(map), ElementsAre());
}

TEST_F(MapTest, FreezesItsKeysAndRetainsItsValues) {
    auto* key = Literal("key")->MutableString();
    auto* value = IWexaNumber::Int(100);
    auto* map = IWexaMutableMap::Map(0)->Set(key, value)->Set(value, value);
    key->Clear();
    EXPECT_EQ(map->Get(Literal("key")), value);
    EXPECT_EQ(map->Get(IWexaNumber::Double(100)), value);
    // One reference is the pool's, one is the value under "key", and two come from the entry in
    // which the number is both key and value.
    EXPECT_EQ(value->RetainCount(), 4U);
    map->Remove(value)->Set(Literal("key"), key);
    EXPECT_EQ(value->RetainCount(), 1U);
}

TEST_F(MapTest, CopiesAreEqualAndIndependent) {
    IWexaType* a = string("a");
    IWexaType* b = string("b");
    IWexaType* keys[] = {a, b, a};
    IWexaType* values[] = {a, b, b};
    auto* map = IWexaMap::Map(keys, values, 3);
    // The first value of a repeated key stays, so a maps to a and not to b. In the argument list,
    // the pair after the null value has no effect.
    EXPECT_TRUE(map->Equals(IWexaMap::MapWithArgs(b, b, a, a, string("without a value"), nullptr, b, a)));
    EXPECT_EQ(map->Copy().get(), map);

    auto* changed = map->MutableMap();
    const auto frozen = changed->Copy();
    // The left side runs first: a is set to b, then removed. That leaves b alone for the text
    // check below, while the frozen copy keeps both entries.
    EXPECT_FALSE(map->Equals(changed->Set(a, b)) || changed->Remove(a)->Equals(map));
    EXPECT_TRUE(frozen->Equals(map) && frozen->Hash() == map->Hash());
    EXPECT_THAT(textOf(changed->Set(b, a)), testing::EndsWith("> { count = 1, pairs = (\n\tb = a\n) }"));
    EXPECT_THROW(IWexaMap::Map(keys, nullptr, 1), WexaNullPtr);
    EXPECT_EQ(reasonOf<WexaIllegalArgument>([] { IWexaMutableMap::Map(-1); }), "size < 0");
}

}  // namespace
}  // namespace wexafoundation
