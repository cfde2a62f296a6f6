#include "wexafoundation/values/Number.h"

#include <cmath>

#include "wexafoundation/system/Debug.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/String.h"

namespace wexafoundation {
namespace {

// Truncates toward zero. What lies beyond the type's limits becomes the nearer one, and NaN becomes 0.
template <class Integer>
Integer saturate(double value) {
    using Limits = std::numeric_limits<Integer>;
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(Limits::max()))
        return Limits::max();
    if (value <= static_cast<double>(Limits::min()))
        return Limits::min();
    return static_cast<Integer>(value);
}

template <class Value>
IWexaString* numberText(const char* format, Value value) {
    char text[32];
    WexaStrSNPrintf_np(text, sizeof text, format, value);
    return IWexaString::String(text, IWexaEncoding::ASCII());
}

}  // namespace

namespace impl {

class Int final : public IWexaNumber {
public:
    explicit Int(long long value) : m_value(value) {}

    int IntValue() const override { return static_cast<int>(m_value); }
    long long LongValue() const override { return m_value; }
    double DoubleValue() const override { return static_cast<double>(m_value); }
    bool IsFloat() const override { return false; }
    bool Is64Bit() const override { return !std::in_range<int32_t>(m_value); }

    uint32_t Hash() const override {
        const auto lowBits = static_cast<uint32_t>(m_value);
        return m_value < 0 ? -lowBits : lowBits;
    }

    void Describe(IWexaStringAppender& out) const override { out.AppendFormat("%lld", m_value); }

private:
    const long long m_value;
};

class Double final : public IWexaNumber {
public:
    explicit Double(double value) : m_value(value) {}

    int IntValue() const override { return saturate<int>(m_value); }
    long long LongValue() const override { return saturate<long long>(m_value); }
    double DoubleValue() const override { return m_value; }
    bool IsFloat() const override { return true; }
    bool Is64Bit() const override { return true; }

    uint32_t Hash() const override {
        constexpr double kLargestHash = std::numeric_limits<uint32_t>::max();
        const double magnitude = std::fabs(m_value);
        const double whole = std::floor(magnitude);
        return saturate<uint32_t>((magnitude - whole) * kLargestHash) +
               saturate<uint32_t>(std::fmod(whole, kLargestHash));
    }

    void Describe(IWexaStringAppender& out) const override { out.AppendFormat("%f", m_value); }

private:
    const double m_value;
};

}  // namespace impl

namespace {

constexpr int kSmallestShared = -1;
constexpr int kLargestShared = 9;

template <int... offsets>
IWexaNumber* sharedInteger(long long value, std::integer_sequence<int, offsets...>) {
    static Immortal<impl::Int> table[] = {Immortal<impl::Int>(kSmallestShared + offsets)...};
    return table[value - kSmallestShared].get();
}

}  // namespace

WexaRef<IWexaNumber> IWexaNumber::CreateInt(int value) {
    return CreateLong(value);
}

WexaRef<IWexaNumber> IWexaNumber::CreateLong(long long value) {
    if (value < kSmallestShared || value > kLargestShared)
        return MakeRef<impl::Int>(value);
    return sharedInteger(value, std::make_integer_sequence<int, kLargestShared - kSmallestShared + 1>());
}

WexaRef<IWexaNumber> IWexaNumber::CreateDouble(double value) {
    if (value == 0.0)
        return Zero();
    return MakeRef<impl::Double>(value);
}

IWexaNumber* IWexaNumber::Zero() {
    return Int(0);
}

IWexaNumber* IWexaNumber::Int(int value) {
    return CreateInt(value).AutoRelease();
}

IWexaNumber* IWexaNumber::Long(long long value) {
    return CreateLong(value).AutoRelease();
}

IWexaNumber* IWexaNumber::Double(double value) {
    return CreateDouble(value).AutoRelease();
}

IWexaString* IWexaNumber::ToString(int value) {
    return numberText("%d", value);
}

IWexaString* IWexaNumber::ToString(long long value) {
    return numberText("%lld", value);
}

IWexaString* IWexaNumber::ToString(double value) {
    return numberText("%f", value);
}

bool IWexaNumber::Equals(const IWexaType* other) const {
    const auto* number = dynamic_cast<const IWexaNumber*>(other);
    if (!number)
        return false;
    if (!IsFloat() && !number->IsFloat())
        return LongValue() == number->LongValue();
    return DoubleValue() == number->DoubleValue() || (std::isnan(DoubleValue()) && std::isnan(number->DoubleValue()));
}

}  // namespace wexafoundation
