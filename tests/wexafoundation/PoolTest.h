#pragma once

#include <string>

#include "support/RootTest.h"
#include "wexafoundation/core/Exception.h"

namespace wexafoundation {

// A test that runs inside an autorelease pool.
class PoolTest : public support::RootTest {
protected:
    // A string decoded from UTF-8, as the serializer makes them.
    static IWexaString* string(const std::string& text) { return IWexaString::UTF8String(text.data(), text.size()); }

    static std::string textOf(const IWexaType* object) { return object ? object->ToString()->ToStdString() : "(null)"; }

    // The reason of the Exception that the action throws. An exception of another class fails the test.
    template <class Exception, class Action>
    static std::string reasonOf(Action action) {
        try {
            action();
        } catch (const Exception& exception) {
            return exception.What()->ToStdString();
        }
        return "nothing was thrown";
    }

private:
    ScopedPool m_pool;
};

}  // namespace wexafoundation
