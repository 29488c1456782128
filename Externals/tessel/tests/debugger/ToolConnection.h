#pragma once

// What the engine debugger's tests share: the process's debugger host,
// started once on a port the system picks, and a test client connected to
// it. Frames and network pumps run on the test's thread; a client that must
// wait while the render thread stands still runs on a thread of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DbgClient.h"
#include "zkf/debugger/Debugger.h"

namespace debuggertest {

inline zkf::debugger::Debugger& Host()
{
    return *zkf::debugger::Debugger::GetInstance();
}

inline bool StartHost()
{
    static const bool started = [] {
        Host().SetPort(0);
        return Host().Start(0);
    }();
    return started;
}

// Pumps the host's network until `done` holds; the bound only matters when
// the host is broken, since loopback bytes arrive as fast as the pumps run.
// It is generous: a pump answers the request too (a texture level read back
// and encoded), which under the sanitizers on a loaded machine took over 10 s.
template <typename Condition>
bool PumpUntil(Condition done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        Host().PumpNetwork();
    }
    return true;
}

// A test client connected to the host and accepted by it.
class Tool {
public:
    Tool() = default;
    ~Tool() { close(); }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    bool connect()
    {
        if (!StartHost()) {
            return false;
        }
        std::string error;
        if (!client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return PumpUntil([] { return Host().IsConnected(); });
    }
    void close()
    {
        if (client.IsOpen()) {
            client.Close();
            EXPECT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
        }
    }
    bool send(int32_t type, const std::vector<uint8_t>& payload = {}, const char* module = "TESSEL")
    {
        return client.Send({module, type, payload});
    }
    // Every message the host sent before is in the client's inboxes
    // afterwards, and every message sent to it before has been handled.
    bool fence()
    {
        if (!send(1, {}, "COMMON")) {
            return false;
        }
        std::optional<dbgclient::Message> answer;
        return PumpUntil([&] {
            answer = client.Receive("COMMON", 20);
            return answer.has_value();
        });
    }
    // The messages of `module` waiting in the inbox, in order.
    std::vector<dbgclient::Message> drain(const char* module = "TESSEL")
    {
        std::vector<dbgclient::Message> messages;
        while (std::optional<dbgclient::Message> message = client.Receive(module, 0)) {
            messages.push_back(std::move(*message));
        }
        return messages;
    }
    static std::vector<int32_t> types(const std::vector<dbgclient::Message>& messages)
    {
        std::vector<int32_t> result;
        for (const dbgclient::Message& message : messages) {
            result.push_back(message.type);
        }
        return result;
    }

    dbgclient::Connection client;
};

inline std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    dbgclient::PayloadWriter writer;
    for (int32_t value : values) {
        writer.Int32(value);
    }
    return writer.Data();
}

}  // namespace debuggertest
