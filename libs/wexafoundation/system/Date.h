#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// A point in time, in seconds since 1970-01-01 00:00 UTC. It equals the dates of exactly the same time.
class IWexaDate : public IWexaType {
public:
    static double Now();

    static IWexaDate* Date();
    static IWexaDate* Date(double seconds);
    static WexaRef<IWexaDate> Create(double seconds);

    virtual double GetTime() const = 0;
    // Rounded half away from zero.
    virtual int64_t GetMillis() const;

    bool After(const IWexaDate* other) const;
    bool Before(const IWexaDate* other) const;

    bool Equals(const IWexaType* other) const override;
    uint32_t Hash() const override;
    // The local time, as in "Thu Jan  1 00:00:00 1970".
    void Describe(IWexaStringAppender& out) const override;
};

}  // namespace wexafoundation
