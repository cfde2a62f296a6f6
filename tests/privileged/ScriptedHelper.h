// A peer at the helper's socket that writes the protocol's bytes by hand and answers as a test tells it to.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileDescriptor.h"

namespace wire {

std::string word(std::int32_t value);
std::string integer(std::int32_t value);
std::string boolean(bool value);
std::string text(const std::string& value);
std::string list(const std::vector<std::string>& elements);
std::string map(const std::vector<std::pair<std::string, std::string>>& entries);

// The final response that carries this answer.
std::string result(std::int32_t answer);

}  // namespace wire

class ScriptedHelper {
public:
    // Gives the bytes that answer a call; with none, the connection is closed.
    using Script = std::function<std::optional<std::string>(const std::string& call)>;

    // Answers "TestConnection" with 0 and every other call with `answer`.
    static Script whenConnected(const std::optional<std::string>& answer);

    explicit ScriptedHelper(Script script, std::string greeting = "WXNC" + wire::word(300) + wire::map({}));
    ~ScriptedHelper();

    // The bytes of each request so far.
    std::vector<std::string> requests() const;

private:
    void serve(const platform::FileDescriptor& client);

    Script m_script;
    std::string m_greeting;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    platform::FileDescriptor m_listener;
    std::jthread m_thread;
};
