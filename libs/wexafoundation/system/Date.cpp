#include "wexafoundation/system/Date.h"

#include <array>
#include <ctime>

#include "wexafoundation/system/Posix.h"

namespace wexafoundation {
namespace {

// A peer may send any time, so the conversion must be one that holds at the ends of the range.
int64_t Truncated(double value) {
    return Posix::TimeSpec(value).tv_sec;
}

}  // namespace

namespace impl {

class Date : public IWexaDate {
public:
    explicit Date(double seconds) : m_seconds(seconds) {}

    double GetTime() const override { return m_seconds; }

private:
    double m_seconds;
};

}  // namespace impl

double IWexaDate::Now() {
    return Posix::TimeVal(Posix::Gettimeofday());
}

IWexaDate* IWexaDate::Date() {
    return Date(Now());
}

IWexaDate* IWexaDate::Date(double seconds) {
    return Create(seconds).AutoRelease();
}

WexaRef<IWexaDate> IWexaDate::Create(double seconds) {
    return MakeRef<impl::Date>(seconds);
}

int64_t IWexaDate::GetMillis() const {
    const double millis = GetTime() * 1000.0;
    return Truncated(millis < 0 ? millis - 0.5 : millis + 0.5);
}

bool IWexaDate::After(const IWexaDate* other) const {
    return GetTime() > WexaAssert::NotNull(other)->GetTime();
}

bool IWexaDate::Before(const IWexaDate* other) const {
    return GetTime() < WexaAssert::NotNull(other)->GetTime();
}

bool IWexaDate::Equals(const IWexaType* other) const {
    const auto* date = dynamic_cast<const IWexaDate*>(other);
    return date == this || (date && date->GetTime() == GetTime());
}

uint32_t IWexaDate::Hash() const {
    return static_cast<uint32_t>(Truncated(GetTime()));
}

void IWexaDate::Describe(IWexaStringAppender& out) const {
    const time_t seconds = Truncated(GetTime());
    std::array<char, 26> text{};
    // The calendar text has no room for a year of five digits.
    if (::ctime_r(&seconds, text.data()))
        out.AppendAscii(text.data(), std::string_view(text.data()).find('\n'));
    else
        out.AppendFormat("%ld", seconds);
}

}  // namespace wexafoundation
