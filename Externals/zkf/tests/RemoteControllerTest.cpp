#include <gtest/gtest.h>

#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"
#include "zkf/remote/RemoteController.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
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

// Keeps every event as its type's serializer writes it, so that events of
// any type compare field by field.
class WireLog : public EventReceiver {
public:
    explicit WireLog(EventManager& events) : mEvents(events) {}
    bool OnEvent(const CoreEvent& event) override
    {
        ByteArray bytes;
        EventSerializer* serializer = mEvents.GetSerializer(event.mType);
        if (serializer)
            serializer->Write(bytes, event);
        records.push_back({event.mType, event.mFlags, Bytes(bytes)});
        return false;
    }
    struct Record {
        int type;
        int flags;
        std::vector<uint8_t> wire;
    };
    static std::vector<uint8_t> Bytes(const ByteArray& bytes)
    {
        const uint8_t* data = bytes.GetData();
        return data ? std::vector<uint8_t>(data, data + bytes.GetSize()) : std::vector<uint8_t>();
    }
    std::vector<Record> records;

private:
    EventManager& mEvents;
};

// One framed message: the byte count, then the given payload.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload)
{
    const auto count = static_cast<uint32_t>(payload.size());
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The message another process sends for an event: its type's serializer
// writes it.
std::vector<uint8_t> Message(EventManager& events, const CoreEvent& event)
{
    ByteArray bytes;
    EventSerializer* serializer = events.GetSerializer(event.mType);
    EXPECT_NE(serializer, nullptr);
    if (serializer) {
        EXPECT_TRUE(serializer->Write(bytes, event));
    }
    return Frame(WireLog::Bytes(bytes));
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RemoteControllerTest : public ::testing::Test {
protected:
    void SetUp() override { SetEventScreenSize(1136, 640); }
    void TearDown() override { SetEventScreenSize(0, 0); }
};

// Input events carry their device as a pointer; one that comes from another
// process must not be called through.
TEST_F(RemoteControllerTest, InputEventsFromOutsideArriveWithoutADevice)
{
    EventManager events;
    MoveLog log;
    events.AddEventReceiver(&log, 10);
    RemoteController remote(events, "", 9);

    MouseEvent move(IET_MOUSE_MOVED);
    move.mDevice = reinterpret_cast<InputDevice*>(uintptr_t{0xDEAD0000});
    move.mX = 12;
    move.mY = 34;
    const std::vector<uint8_t> bytes = Message(events, move);
    EXPECT_TRUE(remote.Receive(bytes.data(), bytes.size()));

    ASSERT_EQ(log.moves.size(), 1u);
    EXPECT_EQ(log.moves[0].mDevice, nullptr);
    EXPECT_EQ(log.moves[0].mX, 12);
    EXPECT_EQ(log.moves[0].mY, 34);
    EXPECT_EQ(remote.GetReceivedCount(), 1u);
    events.RemoveEventReceiver(&log);
}

// Events travel in their serialised form: the receiving side rebuilds each
// with the serializer of its type, keeps the sender's flags and marks it
// external. Positions are 568, 320 on a 1136 x 640 screen.
TEST_F(RemoteControllerTest, SerialisedEventsArriveWithTheirFieldsAndTheExternalFlag)
{
    MouseEvent down(IET_MOUSE_BTN_DOWN);
    down.mButton = 2;
    down.mX = 568;
    down.mY = 320;
    MouseEvent wheel(IET_MOUSE_WHEEL);
    wheel.mWheelDelta = -1.5f;
    wheel.mFlags = EVENT_FLAG_POSTED;
    KeyEvent key(IET_KEY_RELEASED);
    key.mCharacter = 0x0141;
    key.mKeyCode = 52;
    key.mModifiers = KEY_MODIFIER_SHIFT;
    key.mExtra = 99;  // not part of the serialised form
    GamepadSensorEvent gyro(IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED);
    gyro.mIndex = 1;
    gyro.mX = 0.25f;
    gyro.mZ = 9.75f;
    TouchEvent touch(IET_TOUCHPAD_ENDED);
    touch.mTouchPad = 1;
    touch.mTouchId = 7;
    touch.mX = 568;
    touch.mY = 320;
    OrientationEvent orientation;
    orientation.mOrientation = 2;
    SystemEvent system;
    system.mState = SYSTEM_STATE_BACKGROUND;

    struct Case {
        const char* name;
        const CoreEvent& event;
    };
    const Case cases[] = {{"mouse down", down}, {"wheel, posted", wheel}, {"key released", key},
                          {"gyroscope", gyro},  {"touch ended", touch},   {"orientation", orientation},
                          {"system", system}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventManager events;
        WireLog log(events);
        events.AddEventReceiver(&log, 10);
        RemoteController remote(events, "", 9);
        const std::vector<uint8_t> message = Message(events, c.event);
        EXPECT_TRUE(remote.Receive(message.data(), message.size()));

        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].type, c.event.mType);
        EXPECT_EQ(log.records[0].flags, c.event.mFlags | EVENT_FLAG_EXTERNAL);
        // The same bytes after the flags: every field came through.
        EXPECT_EQ(std::vector<uint8_t>(log.records[0].wire.begin() + 4, log.records[0].wire.end()),
                  std::vector<uint8_t>(message.begin() + 8, message.end()));
        EXPECT_EQ(remote.GetReceivedCount(), 1u);
        events.RemoveEventReceiver(&log);
    }
}

// A user event with its own serializer: a name of any length that no raw
// copy of the event could carry.
struct NameEvent : CoreEvent {
    explicit NameEvent(int type) : CoreEvent(type) {}
    char mName[32] = {};
};

class NameSerializer : public EventSerializer {
public:
    explicit NameSerializer(int type) : mType(type) {}
    bool Write(ByteArray& out, const CoreEvent& event) override
    {
        const auto& name = static_cast<const NameEvent&>(event);
        const auto length = static_cast<int32_t>(std::strlen(name.mName));
        out.WriteInt16(static_cast<int16_t>(event.mType));
        out.WriteInt16(static_cast<int16_t>(event.mFlags));
        out.WriteInt8(static_cast<int8_t>(length));
        out.WriteBytes(name.mName, length);
        return true;
    }
    CoreEvent* Read(void* buffer, ByteArrayReader& in) override
    {
        const int type = static_cast<uint16_t>(in.ReadInt16());
        const int flags = static_cast<uint16_t>(in.ReadInt16());
        const int length = in.ReadInt8();
        if (in.Failed() || type != mType || length < 0 || length >= 32)
            return nullptr;
        auto* event = new (buffer) NameEvent(type);
        event->mFlags = static_cast<uint16_t>(flags);
        return in.ReadBytes(event->mName, length) ? event : nullptr;
    }

private:
    int mType;
};

class NameLog : public EventReceiver {
public:
    explicit NameLog(int type) : mType(type) {}
    bool OnEvent(const CoreEvent& event) override
    {
        if (event.mType == mType)
            names.emplace_back(static_cast<const NameEvent&>(event).mName);
        return false;
    }
    std::vector<std::string> names;

private:
    int mType;
};

// What one side writes with WriteMessage the other side reads with Receive,
// through the serializer each type has in the event manager.
TEST_F(RemoteControllerTest, MessagesRoundTripThroughTheSerializerOfTheirType)
{
    EventManager events;
    int nameType = -1;
    events.RegisterUserEventType<NameEvent>(nameType, "Name");
    NameSerializer serializer(nameType);
    events.AddSerializer({nameType}, &serializer);
    NameLog names(nameType);
    MoveLog moves;
    events.AddEventReceiver(&names, 10);
    events.AddEventReceiver(&moves, 10);
    RemoteController remote(events, "", 9);

    NameEvent name(nameType);
    std::strcpy(name.mName, "lap two");
    MouseEvent move(IET_MOUSE_MOVED);
    move.mX = 284;
    move.mY = 160;
    ByteArray wire;
    ASSERT_TRUE(RemoteController::WriteMessage(events, name, wire));
    ASSERT_TRUE(RemoteController::WriteMessage(events, move, wire));
    // Count 12, then type, flags, length and 7 letters; count 24, then the
    // move: type, flags, mouse, button, x, y and wheel.
    ASSERT_EQ(wire.GetSize(), 4 + 12 + 4 + 24);
    EXPECT_EQ(std::vector<uint8_t>(wire.GetData(), wire.GetData() + 4), (std::vector<uint8_t>{12, 0, 0, 0}));

    // Fed a byte at a time, as a slow connection would hand them over.
    for (int i = 0; i < wire.GetSize(); ++i)
        EXPECT_TRUE(remote.Receive(wire.GetData() + i, 1));
    EXPECT_EQ(names.names, std::vector<std::string>{"lap two"});
    ASSERT_EQ(moves.moves.size(), 1u);
    EXPECT_EQ(moves.moves[0].mX, 284);
    EXPECT_EQ(moves.moves[0].mY, 160);
    EXPECT_EQ(remote.GetReceivedCount(), 2u);

    // A type without a serializer has no message.
    const int sizeBefore = wire.GetSize();
    DisplayEvent display;
    EXPECT_FALSE(RemoteController::WriteMessage(events, display, wire));
    EXPECT_EQ(wire.GetSize(), sizeBefore);
    events.RemoveEventReceiver(&names);
    events.RemoveEventReceiver(&moves);
}

// A message the framing cannot hold drops the connection; a well framed
// message the serializer refuses is skipped and the next one still arrives.
TEST_F(RemoteControllerTest, BadMessagesAreSkippedOrDropTheConnection)
{
    EventManager probe;
    MouseEvent move(IET_MOUSE_MOVED);
    move.mX = 100;
    const std::vector<uint8_t> good = Message(probe, move);
    std::vector<uint8_t> badDevice(good.begin() + 4, good.end());
    badDevice[4] = 9;  // the mouse index: only 0 to 3 name a device
    std::vector<uint8_t> farPosition(good.begin() + 4, good.end());
    farPosition[15] = 0x7f;                             // x becomes a huge float
    const uint8_t noSerializer[] = {0x2c, 0x01, 0, 0};  // type 300
    const uint8_t unknownType[] = {0xe7, 0x03, 0, 0};   // type 999
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool keepsConnection;
        size_t moves;
    };
    const Case cases[] = {
        {"count below type and flags", Frame({0xca, 0x00, 0}), false, 0},
        {"count above the largest event", Frame(std::vector<uint8_t>(CoreEvent::MAX_SIZE + 1, 0)), false, 0},
        {"short record", Concat(Frame({good.begin() + 4, good.end() - 4}), good), true, 1},
        {"device index out of range", Concat(Frame(badDevice), good), true, 1},
        {"position far off the screen", Concat(Frame(farPosition), good), true, 1},
        {"type without a serializer", Concat(Frame({noSerializer, noSerializer + 4}), good), true, 1},
        {"unregistered type", Concat(Frame({unknownType, unknownType + 4}), good), true, 1},
        {"trailing bytes after the record", Concat(Frame(Concat({good.begin() + 4, good.end()}, {1, 2})), good), true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventManager events;
        MoveLog log;
        events.AddEventReceiver(&log, 10);
        RemoteController remote(events, "", 9);
        EXPECT_EQ(remote.Receive(c.bytes.data(), c.bytes.size()), c.keepsConnection);
        EXPECT_EQ(log.moves.size(), c.moves);
        EXPECT_EQ(remote.GetReceivedCount(), c.moves);
        events.RemoveEventReceiver(&log);
    }
}

}  // namespace
}  // namespace zkf
