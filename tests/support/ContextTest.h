#pragma once

#include <string>

#include "foundation/LibraryContext.h"
#include "support/RootTest.h"

namespace support {

// The library's context as a start-up by ann leaves it: tokens, source, and every path with its folder. The machine's
// folders are root's and the user's are ann's. No database is made and the log is not opened.
class ContextTest : public RootTest {
protected:
    ContextTest();
    ~ContextTest() override;

    // The value of a key in the return data, or "(none)".
    static std::string returnData(const std::string& key);
};

}  // namespace support
