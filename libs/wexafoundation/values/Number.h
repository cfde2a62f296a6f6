#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// An immutable integer or double. Numbers of the same value are equal, whatever their kind, and so are two NaNs.
class IWexaNumber : public IWexaType {
public:
    // The integers -1 to 9 are immortal and shared. A double zero is the integer zero.
    static IWexaNumber* Zero();
    static IWexaNumber* Int(int value);
    static IWexaNumber* Long(long long value);
    static IWexaNumber* Double(double value);
    static WexaRef<IWexaNumber> CreateInt(int value);
    static WexaRef<IWexaNumber> CreateLong(long long value);
    static WexaRef<IWexaNumber> CreateDouble(double value);

    using IWexaType::ToString;
    static IWexaString* ToString(int value);
    static IWexaString* ToString(long long value);
    // With six digits after the point, cut to 31 characters.
    static IWexaString* ToString(double value);

    // An integer that does not fit is cut to its low bits; a double is truncated and saturates.
    virtual int IntValue() const = 0;
    virtual long long LongValue() const = 0;
    virtual double DoubleValue() const = 0;
    virtual bool IsFloat() const = 0;
    // Whether the value needs more than a 32-bit integer.
    virtual bool Is64Bit() const = 0;

    bool Equals(const IWexaType* other) const override;
};

}  // namespace wexafoundation
