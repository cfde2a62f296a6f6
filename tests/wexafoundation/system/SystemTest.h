#pragma once

#include <string>
#include <system_error>

#include "../PoolTest.h"
#include "wexafoundation/system/SysError.h"

namespace wexafoundation {

class SystemTest : public PoolTest {
protected:
    static IWexaString* stringAt(const std::string& machinePath) { return string(at(machinePath)); }

    // The class and the reason of what the action throws, as "WexaFileExists: reason".
    template <class Action>
    static std::string failureOf(Action action) {
        try {
            action();
        } catch (const WexaException& failure) {
            const auto name = textOf(failure.ClassName());
            return name.substr(name.rfind(':') + 1) + ": " + textOf(failure.What());
        }
        return "no failure";
    }

    // What a message says about an error number.
    static std::string suffix(int error) {
        return " <" + std::to_string(error) + ": " + std::system_category().message(error) + ">";
    }
};

}  // namespace wexafoundation
