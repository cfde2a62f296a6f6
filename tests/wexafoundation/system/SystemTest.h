#pragma once

#include <string>
#include <system_error>

#include "support/RootTest.h"
#include "wexafoundation/system/SysError.h"

namespace wexafoundation {

class SystemTest : public support::RootTest {
protected:
    static IWexaString* string(const std::string& text) { return IWexaString::UTF8String(text.c_str()); }
    static IWexaString* stringAt(const std::string& machinePath) { return string(at(machinePath)); }
    static std::string text(const IWexaType* object) { return object ? object->ToString()->ToStdString() : "(null)"; }

    // The class and the reason of what the action throws, as "WexaFileExists: reason".
    template <class Action>
    static std::string failureOf(Action action) {
        try {
            action();
        } catch (const WexaException& failure) {
            const auto name = text(failure.ClassName());
            return name.substr(name.rfind(':') + 1) + ": " + text(failure.What());
        }
        return "no failure";
    }

    // What a message says about an error number.
    static std::string suffix(int error) {
        return " <" + std::to_string(error) + ": " + std::system_category().message(error) + ">";
    }

private:
    ScopedPool m_pool;
};

}  // namespace wexafoundation
