#pragma once

// What the debugger's test files share: the process's host, its frame stepped
// on the test's thread while a client waits on another, and a client
// connection the host has accepted. The test program's environment starts
// the host once on a port the system picks.

#include "zkf/debugger/Debugger.h"

#include "DbgClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {

inline zkf::debugger::Debugger& Host()
{
    return *zkf::debugger::Debugger::GetInstance();
}

// Steps the host's frame on this thread while `client` runs on another; the
// client's own waits bound the loop.
inline void PumpWhile(const std::function<void()>& client)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        client();
        done = true;
    });
    while (!done) {
        Host().Update();
        std::this_thread::yield();
    }
    worker.join();
}

// Steps frames until `done` holds; the bound only matters when the host is
// broken, since loopback bytes arrive as fast as the frames run.
template <typename Condition>
bool PumpUntil(Condition done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Host().Update();
    }
    return true;
}

// A client connected and accepted by the host.
inline void Connect(dbgclient::Connection& client)
{
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", Host().GetPort(), 5000, error)) << error;
    ASSERT_TRUE(PumpUntil([] { return Host().IsConnected(); }));
}

inline void PumpUntilDisconnected()
{
    EXPECT_TRUE(PumpUntil([] { return !Host().IsConnected(); }));
}

// Every message the host sent so far is in the client's inboxes afterwards:
// the host answers a later question after them. The bound is only for a
// broken host.
inline void Fence(dbgclient::Connection& client)
{
    ASSERT_TRUE(client.Send({"COMMON", 1, {}}));
    std::optional<dbgclient::Message> answer;
    ASSERT_TRUE(PumpUntil([&] {
        answer = client.Receive("COMMON", 20);
        return answer.has_value();
    }));
}

// The messages of `module` in the client's inbox, in order.
inline std::vector<dbgclient::Message> Drain(dbgclient::Connection& client, const char* module)
{
    std::vector<dbgclient::Message> messages;
    while (std::optional<dbgclient::Message> message = client.Receive(module, 0))
        messages.push_back(std::move(*message));
    return messages;
}

}  // namespace hosttest
