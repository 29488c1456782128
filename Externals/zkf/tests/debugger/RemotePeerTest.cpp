// The remote controller against dbgclient's raw peer ("rm-peer"), and the
// MACRO module driven by dbgclient's "macro" commands.

#include "zkf/event/ByteArray.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"
#include "zkf/remote/RemoteController.h"

#include <zktest/RunProgram.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps the external key presses.
class KeyLog : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        if (event.mType == zkf::IET_KEY_PRESSED && (event.mFlags & zkf::EVENT_FLAG_EXTERNAL))
            keys.push_back(static_cast<const zkf::KeyEvent&>(event).mKeyCode);
        return false;
    }
    std::vector<int> keys;
};

std::string Hex(const zkf::ByteArray& bytes)
{
    std::string text;
    char pair[3];
    for (int32_t i = 0; i < bytes.GetSize(); ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", bytes.GetData()[i]);
        text += pair;
    }
    return text;
}

// The listening side forwards a scripted key press to a peer that connects.
TEST(RemotePeerTest, ListeningSideForwardsAKeyPressToThePeer)
{
    zkf::EventManager events;
    zkf::RemoteController controller(events, "0.0.0.0", 0);
    // Every frame is a retry. The clock is the test's from the first frame: a
    // first frame on the system clock (milliseconds since boot) would put the
    // next attempt hours of fake retries away.
    uint64_t now = 0;
    controller.SetClock([&now] { return now += zkf::RemoteController::RETRY_MS; });
    controller.Update();
    const int port = controller.GetListeningPort();
    ASSERT_GT(port, 0);

    std::atomic<bool> done{false};
    zktest::CommandOutcome outcome;
    std::thread peer([&] {
        outcome = zktest::RunCommand(std::string(DBGCLIENT_PROGRAM) + " rm-peer connect 127.0.0.1 " +
                                     std::to_string(port) + " --count 2 --wait 10000");
        done = true;
    });
    // Frames until the peer has its two messages.
    bool sent = false;
    while (!done) {
        controller.Update();
        if (controller.IsConnected() && !sent) {
            zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
            key.mKeyCode = 0x2a;
            events.SendEvent(key);
            sent = true;
        }
        std::this_thread::yield();
    }
    peer.join();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("I "), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(" Linux\n"), std::string::npos) << outcome.output;
    // 'E', then the key press as its serializer writes it: type 204 first.
    EXPECT_NE(outcome.output.find("E cc00"), std::string::npos) << outcome.output;
}

// The connecting side takes the key press a listening peer sends.
TEST(RemotePeerTest, ConnectingSideReceivesThePeersKeyPress)
{
    zkf::EventManager events;
    KeyLog log;
    events.AddEventReceiver(&log, 10);
    zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
    key.mKeyCode = 0x33;
    zkf::ByteArray bytes;
    ASSERT_TRUE(events.GetSerializer(key.mType)->Write(bytes, key));

    const std::string command =
        std::string(DBGCLIENT_PROGRAM) + " rm-peer listen 0 --send E:" + Hex(bytes) + " --count 1 --wait 10000";
    FILE* peer = popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[128] = {};
    int port = 0;
    if (std::fgets(line, sizeof(line), peer))
        std::sscanf(line, "listening on port %d", &port);
    ASSERT_GT(port, 0) << line;

    zkf::RemoteController receiver(events, "127.0.0.1", port);
    uint64_t now = 0;
    receiver.SetClock([&now] { return now += zkf::RemoteController::RETRY_MS; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.keys.empty() && std::chrono::steady_clock::now() < end)
        receiver.Update();
    EXPECT_EQ(log.keys, std::vector<int>{0x33});
    std::string rest;
    while (std::fgets(line, sizeof(line), peer))
        rest += line;
    EXPECT_EQ(pclose(peer), 0) << rest;
    // The peer heard the receiver's identification.
    EXPECT_NE(rest.find(" Linux\n"), std::string::npos) << rest;
    events.RemoveEventReceiver(&log);
}

}  // namespace
