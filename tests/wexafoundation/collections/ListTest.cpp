/*
 * Checks how lists retain, search and edit their elements, mostly with one-letter strings. listOf
 * builds a list from letters, and joined walks an iterator to its end and returns the texts in
 * order, so one string comparison covers both content and order. The retain counts include the
 * reference that the fixture's pool holds.
 */
#include "../PoolTest.h"
#include "wexafoundation/collections/List.h"

namespace wexafoundation {
namespace {

class ListTest : public PoolTest {
protected:
    // A list that holds the only reference to a string for each letter.
    static IWexaMutableList* listOf(const std::u16string& letters) {
        auto* list = IWexaMutableList::List(0);
        for (const char16_t letter : letters)
            list->Add(IWexaString::Create(&letter, 1).get());
        return list;
    }

    static std::string joined(IWexaIterator* elements) {
        std::string text;
        while (elements->HasNext())
            text += textOf(elements->Next());
        // Each use of joined thus also checks that a step past the end throws.
        EXPECT_EQ(reasonOf<WexaIllegalState>([&] { elements->Next(); }), "current_ == limit_");
        return text;
    }

    static std::string joined(const IWexaList* list) { return joined(list->Iterator()); }
};

TEST_F(ListTest, IsMadeOfObjectsThatItRetains) {
    auto* a = string("a");
    IWexaType* objects[] = {a, Literal("b"), nullptr};
    {
        const auto list = IWexaList::Create(2, objects);
        EXPECT_EQ(a->RetainCount(), 2U);
        EXPECT_EQ(list->Copy().get(), list.get());
    }
    EXPECT_THROW(IWexaList::List(3, objects), WexaNullPtr);
    EXPECT_THROW(listOf(u"")->Add(3, objects), WexaNullPtr);
    EXPECT_THROW(IWexaList::List(-1, objects), WexaIllegalArgument);
    EXPECT_THROW(IWexaMutableList::List(-1), WexaIllegalArgument);
    // The reference left is the pool's: the calls that met the null at index 2 kept nothing of
    // what came before it.
    EXPECT_EQ(a->RetainCount(), 1U);

    EXPECT_EQ(joined(IWexaList::ListWithArgs(a, objects[1], nullptr, a)), "ab");
    EXPECT_THAT(textOf(IWexaList::ListWithArgs(a, objects[1])),
                testing::EndsWith("> { count = 2, values = (\n\t0 : a\n\t1 : b\n) }"));
}

TEST_F(ListTest, SearchesAndComparesByValue) {
    auto* source = listOf(u"abcbd");
    const auto list = source->Copy();
    EXPECT_TRUE(list->Equals(source) && list->Hash() == source->Hash());
    EXPECT_FALSE(list->Equals(source->Set(4, Literal("e"))) || list->Equals(listOf(u"abcb")));

    auto* b = Literal("b");
    EXPECT_EQ(list->IndexOf(b), 1);
    EXPECT_EQ(list->IndexOf(b, {2, 3}), 3);
    EXPECT_EQ(list->IndexOf(b, {2, 1}), kNotFound);
    EXPECT_EQ(list->LastIndexOf(b), 3);
    // The range counts down from its location, over indices 2, 1 and 0, so the b at 3 is not seen.
    EXPECT_EQ(list->LastIndexOf(b, {2, 3}), 1);
    EXPECT_TRUE(list->ContainsAll(listOf(u"da")) && !list->ContainsAll(source));

    EXPECT_EQ(joined(list->SubArray({1, 3})), "bcb");
    EXPECT_EQ(joined(list->ReverseIterator()), "dbcba");
    EXPECT_EQ(joined(listOf(u"")->ReverseIterator()), "");
    EXPECT_THROW(list->Get(5), WexaOutOfRange);
    EXPECT_THROW(list->SubArray({3, 3}), WexaOutOfRange);
}

TEST_F(ListTest, IsEditedInPlace) {
    auto* list = listOf(u"ad");
    EXPECT_EQ(joined(list->InsertAll(1, listOf(u"bc"))->Insert(4, Literal("e"))), "abcde");
    // Without b and c, three elements are left; the fourth place gets an object whose text is
    // "null", as a null pointer would read "(null)".
    EXPECT_EQ(joined(list->Remove(WexaRange{1, 2})->SetSize(4)), "adenull");
    EXPECT_EQ(joined(list->SetSize(1)), "a");
    EXPECT_EQ(reasonOf<WexaOutOfRange>([&] { list->Insert(2, list); }), "Index out of bounds 2  [0:2]");
    EXPECT_THROW(list->Set(0, nullptr), WexaNullPtr);

    EXPECT_EQ(joined(listOf(u"aabaa")->RemoveInRange(Literal("a"), {1, 3})), "aba");
    EXPECT_EQ(joined(listOf(u"abcab")->RemoveAll(listOf(u"bax"))), "c");
}

TEST_F(ListTest, TakesItsArgumentsFromItself) {
    auto* list = listOf(u"aba");
    // The list holds the only reference to each string, so Set must not free the old element
    // before it keeps the new one, and Remove must not lose its argument while it still compares.
    EXPECT_EQ(joined(list->Set(1, list->Get(1))->Remove(list->Get(2))), "b");
    // "bc" doubles to "bcbc", which then goes in whole after the first b: b, bcbc, cbc.
    EXPECT_EQ(joined(list->Add(Literal("c"))->AddAll(list)->InsertAll(1, list)), "bbcbccbc");
    EXPECT_TRUE(list->RemoveAll(list)->IsEmpty());
}

}  // namespace
}  // namespace wexafoundation
