#include "wexafoundation/core/Type.h"

#include "wexafoundation/core/Protector.h"
#include "wexafoundation/system/Debug.h"
#include "wexafoundation/system/Log.h"
#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation {

bool IWexaType::Equals(const IWexaType* other) const {
    return other == this;
}

uint32_t IWexaType::Hash() const {
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    return static_cast<uint32_t>(address ^ (address >> 32));
}

void IWexaType::Describe(IWexaStringAppender& out) const {
    out.AppendFormat("<%& %#p>", this, this);
}

void IWexaType::Retain() const noexcept {
    if (!IsImmortal())
        ++m_retainCount;
}

void IWexaType::Release() const noexcept {
    if (!IsImmortal() && --m_retainCount <= 0)
        WexaProtector::Guard("void wexafoundation::IWexaType::Release()", [this] { delete this; });
}

IWexaType* IWexaType::AutoRelease() noexcept {
    if (IsImmortal())
        return this;
    WexaProtector::Guard("wexafoundation::IWexaType *wexafoundation::IWexaType::AutoRelease()", [this] {
        if (!IWexaAutoReleasePool::Add(this)) {
            WexaLog::Error(
                "*** IWexaAutoReleasePool: Object %p of class %& autoreleased with no pool in place - just leaking",
                this, this);
        }
    });
    return this;
}

uint32_t IWexaType::RetainCount() const noexcept {
    return IsImmortal() ? kImmortalRetainCount : static_cast<uint32_t>(m_retainCount.load());
}

IWexaString* IWexaType::ClassName() const {
    return WexaDebug::TypeName(typeid(*this));
}

IWexaString* IWexaType::ToString() const {
    impl::UTF16BuilderT<> text;
    Describe(text);
    return text.ToString();
}

void IWexaType::Retain(const IWexaType* object) noexcept {
    if (object)
        object->Retain();
}

void IWexaType::Release(const IWexaType* object) noexcept {
    if (object)
        object->Release();
}

IWexaType* IWexaType::AutoRelease(IWexaType* object) noexcept {
    return object ? object->AutoRelease() : nullptr;
}

uint32_t IWexaType::RetainCount(const IWexaType* object) noexcept {
    return object ? object->RetainCount() : 0;
}

IWexaString* IWexaType::ClassName(const IWexaType* object) {
    return object ? object->ClassName() : Literal("<nullptr>");
}

}  // namespace wexafoundation
