#pragma once

#include "wexafoundation/core/Base.h"

namespace wexafoundation {

// What the foundation keeps for each thread.
struct TLS {
    class Base : public IWexaBase {
    public:
        // Called when the thread ends; Get() still answers the thread's record then.
        virtual void TlsFinalize() = 0;
    };

    // The calling thread's record, made on first use.
    static TLS* Get();
    // Does nothing: a record goes with its thread.
    static void Destroy() {}

    // The thread's current autorelease pool.
    Base* pool = nullptr;
};

}  // namespace wexafoundation
