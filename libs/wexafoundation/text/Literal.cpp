#include <array>
#include <mutex>
#include <optional>

#include "wexafoundation/core/Protector.h"
#include "wexafoundation/text/ASCIIWrapper.h"

namespace wexafoundation {
namespace impl {

class WexaLiteral final : public WexaASCIIWrapper {
public:
    using WexaASCIIWrapper::WexaASCIIWrapper;

private:
    WexaRef<IWexaCloning> MakeCopy() const override { return Self(); }
};

// An open-addressing table that never fills up, so that every probe ends.
class WexaLiteralCache {
public:
    // Null when there is no room for another literal.
    IWexaString* MakeLiteral(std::string_view text) {
        size_t index = WexaASCIIWrapper(text).Hash() % kSlots;
        const std::lock_guard lock(m_mutex);
        for (; m_slots[index]; index = (index + 1) % kSlots) {
            if (auto* literal = m_slots[index]->get(); literal->Text() == text)
                return literal;
        }
        return Add(m_slots[index], text);
    }

    uint32_t Count() {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    using Slot = std::optional<Immortal<WexaLiteral>>;

    static constexpr size_t kSlots = 512;
    static constexpr uint32_t kMaxLiterals = 384;

    IWexaString* Add(Slot& slot, std::string_view text) {
        if (m_count == kMaxLiterals)
            return nullptr;
        ++m_count;
        return slot.emplace(text).get();
    }

    std::mutex m_mutex;
    uint32_t m_count = 0;
    std::array<Slot, kSlots> m_slots;
};

}  // namespace impl

namespace {

// Ready before any code runs, since other files make literals while the library is loaded.
constinit impl::WexaLiteralCache literalCache;

}  // namespace

IWexaString* WexaStringMakeLiteral(const char* text, size_t length) noexcept {
    auto* literal = literalCache.MakeLiteral({text, length});
    if (!literal) {
        WexaProtector::Terminate("wexafoundation::data::IWexaString *wexafoundation::impl::WexaLiteralCache::Add("
                                 "wexafoundation::impl::WexaLiteral *, const char *, size_t)",
                                 "Literal Cache overrun!");
    }
    return literal;
}

uint32_t WexaStringLiteralCount() {
    return literalCache.Count();
}

}  // namespace wexafoundation
