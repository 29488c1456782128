#include <gtest/gtest.h>

#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/input/InputEvents.h"
#include "zkf/remote/RemoteController.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zkf {
namespace {

// Keeps the mouse moves that came from outside.
class MoveLog : public EventReceiver {
public:
    bool OnEvent(const CoreEvent& event) override
    {
        if (event.mType == IET_MOUSE_MOVED && (event.mFlags & EVENT_FLAG_EXTERNAL))
            moves.push_back(static_cast<const MouseEvent&>(event));
        return false;
    }
    std::vector<MouseEvent> moves;
};

// One framed message: the byte count, then the event's bytes as they are.
template <typename Event>
std::vector<uint8_t> Message(const Event& event)
{
    const uint32_t count = sizeof(Event);
    std::vector<uint8_t> bytes(4 + count);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
    std::memcpy(bytes.data() + 4, &event, count);
    return bytes;
}

// Raw input events carry their device as a pointer; one that comes from
// another process must not be called through.
TEST(RemoteControllerTest, InputEventsFromOutsideArriveWithoutADevice)
{
    EventManager events;
    MoveLog log;
    events.AddEventReceiver(&log, 10);
    RemoteController remote(events, "", 9);

    MouseEvent move(IET_MOUSE_MOVED);
    move.mDevice = reinterpret_cast<InputDevice*>(uintptr_t{0xDEAD0000});
    move.mX = 12;
    move.mY = 34;
    const std::vector<uint8_t> bytes = Message(move);
    EXPECT_TRUE(remote.Receive(bytes.data(), bytes.size()));

    ASSERT_EQ(log.moves.size(), 1u);
    EXPECT_EQ(log.moves[0].mDevice, nullptr);
    EXPECT_EQ(log.moves[0].mX, 12);
    EXPECT_EQ(log.moves[0].mY, 34);
    EXPECT_EQ(remote.GetReceivedCount(), 1u);
    events.RemoveEventReceiver(&log);
}

}  // namespace
}  // namespace zkf
