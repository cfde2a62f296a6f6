#include "ScriptedHelper.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/Root.h"

namespace wire {
namespace {

enum Code { kNull = 0, kInteger = 1, kBoolean = 2, kText = 4, kList = 6, kMap = 7 };

}  // namespace

std::string word(std::int32_t value) {
    const auto bigEndian = htonl(static_cast<std::uint32_t>(value));
    return {reinterpret_cast<const char*>(&bigEndian), sizeof bigEndian};
}

std::string integer(std::int32_t value) {
    return word(kInteger) + word(value);
}

std::string boolean(bool value) {
    return word(kBoolean) + word(value ? 1 : 0);
}

std::string text(const std::string& value) {
    return word(kText) + word(static_cast<int>(value.size())) + value + std::string(-value.size() % 4, '\0');
}

std::string list(const std::vector<std::string>& elements) {
    auto bytes = word(kList) + word(static_cast<int>(elements.size()));
    for (const auto& element : elements)
        bytes += element;
    return bytes;
}

std::string map(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto bytes = word(kMap) + word(static_cast<int>(entries.size()));
    for (const auto& [key, value] : entries)
        bytes += text(key) + value;
    return bytes;
}

std::string result(std::int32_t answer) {
    return list({integer(0), map({{"results", integer(answer)}})});
}

}  // namespace wire

namespace {

struct ClientLeft {};

std::string socketPath() {
    return platform::realPath("/tmp/com.corvane.kivo7_0.fileoperationserver");
}

std::string receive(const platform::FileDescriptor& client, size_t size) {
    std::string bytes(size, '\0');
    if (size > 0 && ::recv(client.get(), bytes.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size))
        throw ClientLeft();
    return bytes;
}

std::uint32_t numberAt(const std::string& bytes, size_t offset) {
    std::uint32_t bigEndian = 0;
    std::memcpy(&bigEndian, bytes.data() + offset, sizeof bigEndian);
    return ntohl(bigEndian);
}

std::string receiveValue(const platform::FileDescriptor& client) {
    auto bytes = receive(client, 4);
    const auto code = numberAt(bytes, 0);
    if (code == wire::kNull)
        throw ClientLeft();
    bytes += receive(client, 4);
    const auto count = numberAt(bytes, 4);
    if (code == wire::kText)
        return bytes + receive(client, (count + 3) / 4 * 4);
    for (auto left = code == wire::kMap ? 2 * count : code == wire::kList ? count : 0; left > 0; --left)
        bytes += receiveValue(client);
    return bytes;
}

void send(const platform::FileDescriptor& client, const std::string& bytes) {
    ::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

}  // namespace

ScriptedHelper::Script ScriptedHelper::whenConnected(const std::optional<std::string>& answer) {
    return [answer](const std::string& call) { return call == "TestConnection" ? wire::result(0) : answer; };
}

ScriptedHelper::ScriptedHelper(Script script, std::string greeting)
    : m_script(std::move(script)), m_greeting(std::move(greeting)), m_listener(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{.sun_family = AF_UNIX};
    socketPath().copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_listener.get(), SOMAXCONN), 0);

    m_thread = std::jthread([this](const std::stop_token& stop) {
        while (const platform::FileDescriptor client{::accept(m_listener.get(), nullptr, nullptr)}) {
            const std::stop_callback hangUp(stop, [&] { ::shutdown(client.get(), SHUT_RDWR); });
            serve(client);
        }
    });
}

ScriptedHelper::~ScriptedHelper() {
    ::shutdown(m_listener.get(), SHUT_RDWR);
    ::unlink(socketPath().c_str());
}

std::vector<std::string> ScriptedHelper::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void ScriptedHelper::serve(const platform::FileDescriptor& client) {
    try {
        EXPECT_EQ(receive(client, 8), "WXNC" + wire::word(300));
        send(client, m_greeting);
        receiveValue(client);
        while (true) {
            const auto request = receiveValue(client);
            {
                const std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const auto answer = m_script(request.substr(16, numberAt(request, 12)));
            if (!answer)
                return;
            send(client, *answer);
        }
    } catch (const ClientLeft&) {
    }
}
