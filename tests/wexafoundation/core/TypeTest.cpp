/*
 * Checks reference counts, autorelease pools and the allocator. Objects from make note their id in
 * destroyed when they die, so the tests can compare both the moment and the order of destruction.
 * The fixture opens no pool of its own, because the tests count, nest and drain pools themselves.
 * An object from make must die before the fixture does, as it writes to the fixture's vector.
 */
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>

#include <gmock/gmock.h>

#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/core/Exception.h"
#include "wexafoundation/system/Log.h"
#include "wexafoundation/values/Bool.h"

namespace wexafoundation {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::MatchesRegex;
using Pool = IWexaAutoReleasePool;

// Runs a given action in its destructor, which lets a test observe, or disturb, the release that
// ends it.
class Mortal : public IWexaType {
public:
    explicit Mortal(std::function<void()> lastAct) : m_lastAct(std::move(lastAct)) {}
    ~Mortal() override { m_lastAct(); }

private:
    std::function<void()> m_lastAct;
};

class TypeTest : public testing::Test {
protected:
    WexaRef<IWexaType> make(int id) {
        return MakeRef<Mortal>([this, id] { destroyed.push_back(id); });
    }

    std::vector<int> destroyed;
};

TEST_F(TypeTest, LivesAsLongAsItsLastReference) {
    auto first = make(1);
    WexaRef<IWexaType> second = first.get();
    {
        const auto count = [&] {
            for (int i = 0; i < 20'000; ++i)
                const WexaRef<IWexaType> copy = first;  // NOLINT(performance-unnecessary-copy-initialization)
        };
        // Both threads are joined at the end of this block, so the count is read after 40,000
        // paired changes; a count that is not atomic could lose some of them.
        const std::jthread one(count), another(count);
    }
    EXPECT_EQ(first->RetainCount(), 2U);

    first = make(2);
    // Second is now the sole owner of object 1, so this assignment must retain before it releases.
    second = second.get();
    EXPECT_THAT(destroyed, ElementsAre());
    second = std::move(first);
    EXPECT_THAT(destroyed, ElementsAre(1));
    EXPECT_EQ(second->RetainCount(), 1U);
}

TEST_F(TypeTest, ImmortalAndNullObjectsAreNotCounted) {
    const ScopedPool pool;
    for (IWexaType* object : std::initializer_list<IWexaType*>{IWexaBool::True(), nullptr}) {
        IWexaType::Retain(object);
        // Two releases against one retain would end a counted object.
        IWexaType::Release(object);
        IWexaType::Release(object);
        EXPECT_EQ(IWexaType::AutoRelease(object), object);
        EXPECT_EQ(IWexaType::RetainCount(object), object ? 666U : 0U);
    }
    EXPECT_EQ(Pool::Count(), 0U);
    EXPECT_EQ(IWexaType::ClassName(nullptr)->ToStdString(), "<nullptr>");
    EXPECT_EQ(IWexaType::ClassName(IWexaBool::True())->ToStdString(), "wexafoundation::impl::Bool");
    EXPECT_THAT(IWexaAllocator::Malloc()->ToString()->ToStdString(),
                MatchesRegex("<wexafoundation::impl::Malloc 0x[0-9a-f]+>"));
}

TEST_F(TypeTest, APoolDrainsItsNewestBlockFirst) {
    {
        const ScopedPool pool;
        const IWexaType* oldest = make(1).AutoRelease();
        for (int id = 2; id <= 128; ++id)
            make(id).AutoRelease();
        EXPECT_EQ(Pool::Count(), 128U);
        EXPECT_TRUE(Pool::Contains(oldest));
        EXPECT_FALSE(Pool::Contains(IWexaBool::True()));

        struct : Pool::IVisitor {
            bool Accept(IWexaType*) override { return ++visited < 3; }
            int visited = 0;
        } visitor;
        Pool::Traverse(visitor);
        EXPECT_EQ(visitor.visited, 3);
    }
    std::vector<int> expected(128);
    std::iota(expected.begin(), expected.end(), 0);
    // The 128th object sits alone in the newest block and dies first. The 127 before it fill the
    // older block and follow from oldest to newest: 128, 1, 2, up to 127.
    expected[0] = 128;
    EXPECT_EQ(destroyed, expected);
}

TEST_F(TypeTest, PoolsNestAndTheOutermostIsUsedAgain) {
    auto* outer = Pool::Create();
    auto* twice = make(1).AutoRelease();
    // This hands the pool a second reference to the same object, which must still die just once.
    WexaRef(twice).AutoRelease();
    MakeAutoReleased<Mortal>([&] {
        // This runs while the outer pool drains. Object 2 is destroyed within the AutoRelease
        // call, which is why it comes before 3.
        make(2).AutoRelease();
        destroyed.push_back(3);
    });
    Pool::Create();
    make(0).AutoRelease();
    EXPECT_EQ(Pool::Level(), 2U);
    // Contains looks in the innermost pool, and this object is in the outer one.
    EXPECT_FALSE(Pool::Contains(twice));

    // Disposing the outer pool drains the inner one first, hence the leading 0.
    outer->Dispose();
    EXPECT_THAT(destroyed, ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(Pool::Level(), 0U);
    EXPECT_EQ(Pool::Create(), outer);
    EXPECT_EQ(Pool::Level(), 1U);
    outer->Dispose();
}

TEST_F(TypeTest, AThreadThatEndsDrainsAllItsPools) {
    std::thread([&] {
        for (int id : {1, 2}) {
            Pool::Create();
            make(id).AutoRelease();
        }
    }).join();
    EXPECT_THAT(destroyed, ElementsAre(2, 1));
}

TEST_F(TypeTest, LogsAMissingPoolAndAPoolsContent) {
    testing::internal::CaptureStderr();
    IWexaType* unpooled = make(1).AutoRelease();
    WexaLog::Default()->SetLogLevel(WexaLogLevel::Debug);
    const ScopedPool pool;
    IWexaString::String(u"pooled");
    Pool::Dump();

    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                ContainsRegex("ERROR .*Mortal autoreleased with no pool in place - just leaking\n"
                              ".*> \\{ count = 1, values = \\(\n.*\t0 : pooled\n.*\\) \\}\n"));
    EXPECT_THAT(destroyed, ElementsAre());
    // No pool took the reference, so the test gives it up itself while the fixture is still alive.
    unpooled->Release();
}

TEST_F(TypeTest, ADestructorThatThrowsEndsTheProcess) {
    // The log names the exception's class and reason when it has them; a thrown int leaves the
    // rest of the line empty.
    const std::pair<void (*)(), std::string> cases[] = {
        {[] { WexaAbort::Throw("no %d", 7); }, "\nwexafoundation::WexaAbort: no 7\nTrace: "},
        {[] { throw std::runtime_error("broken"); }, "\nstd::runtime_error - broken\n"},
        {[] { throw 1; }, "\n"},
    };
    for (const auto& [lastAct, details] : cases)
        EXPECT_DEATH(MakeRef<Mortal>(lastAct), "FATAL Fatal error in void .*IWexaType::Release\\(\\)" + details);
}

TEST_F(TypeTest, HeapMemoryIsZeroedAndKeptWhenItGrows) {
    auto* heap = IWexaAllocator::Malloc();
    auto* text = static_cast<char*>(heap->Allocate(4));
    std::memcpy(text, "abc", 3);  // NOLINT(bugprone-not-null-terminated-result): the fourth byte is zeroed
    // The block may move when it grows, so the old address must not be used again.
    text = static_cast<char*>(heap->Reallocate(text, 100'000));
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(heap->Reallocate(text, 0), nullptr);
    EXPECT_THROW(Pool::TempMemory(1, nullptr), WexaNullPtr);
}

}  // namespace
}  // namespace wexafoundation
