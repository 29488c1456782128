#include <gtest/gtest.h>

#include "zkf/core/Console.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"
#include "zkf/remote/Canvas.h"
#include "zkf/remote/RemoteController.h"
#include "zkf/remote/RemoteSocket.h"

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

// One message of the link: 'R', 'M', the type, the whole size, the payload.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload, uint8_t type = 'E')
{
    std::vector<uint8_t> bytes = {'R', 'M', type, static_cast<uint8_t>(payload.size() + 4)};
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

// Keeps what the console prints.
class ConsoleText {
public:
    ConsoleText()
    {
        mWasEnabled = Console::SetEnabled(true);
        Console::SetSink([](const char* piece, void* user) { static_cast<ConsoleText*>(user)->text += piece; }, this);
    }
    ~ConsoleText()
    {
        Console::SetSink(nullptr, nullptr);
        Console::SetEnabled(mWasEnabled);
    }
    std::string text;

private:
    bool mWasEnabled = false;
};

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
    remote.ReadBlock(bytes.data(), bytes.size());

    ASSERT_EQ(log.moves.size(), 1u);
    EXPECT_EQ(log.moves[0].mDevice, nullptr);
    EXPECT_EQ(log.moves[0].mX, 12);
    EXPECT_EQ(log.moves[0].mY, 34);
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
        remote.ReadBlock(message.data(), message.size());

        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].type, c.event.mType);
        EXPECT_EQ(log.records[0].flags, c.event.mFlags | EVENT_FLAG_EXTERNAL);
        // The same bytes after the flags: every field came through.
        EXPECT_EQ(std::vector<uint8_t>(log.records[0].wire.begin() + 4, log.records[0].wire.end()),
                  std::vector<uint8_t>(message.begin() + 8, message.end()));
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

// A user event travels through the serializer its type has in the event
// manager; two messages in one block arrive in order.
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
    const std::vector<uint8_t> wire = Concat(Message(events, name), Message(events, move));
    // Size 16: header, type, flags, length and 7 letters; size 28: header,
    // then the move: type, flags, mouse, button, x, y and wheel.
    ASSERT_EQ(wire.size(), 16u + 28u);
    EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 4), (std::vector<uint8_t>{'R', 'M', 'E', 16}));

    remote.ReadBlock(wire.data(), wire.size());
    EXPECT_EQ(names.names, std::vector<std::string>{"lap two"});
    ASSERT_EQ(moves.moves.size(), 1u);
    EXPECT_EQ(moves.moves[0].mX, 284);
    EXPECT_EQ(moves.moves[0].mY, 160);
    events.RemoveEventReceiver(&names);
    events.RemoveEventReceiver(&moves);
}

// A malformed message is reported and drops the rest of its block; a well
// framed message the serializer refuses is skipped and the next one still
// arrives. Each serializer reads only its own message's bytes.
TEST_F(RemoteControllerTest, BadMessagesAreReportedOrSkipped)
{
    // Made before each case's manager: a process has one at a time.
    const std::vector<uint8_t> good = [] {
        EventManager probe;
        MouseEvent move(IET_MOUSE_MOVED);
        move.mX = 100;
        return Message(probe, move);
    }();
    std::vector<uint8_t> badDevice(good.begin() + 4, good.end());
    badDevice[4] = 9;  // the mouse index: only 0 to 3 name a device
    std::vector<uint8_t> farPosition(good.begin() + 4, good.end());
    farPosition[15] = 0x7f;                             // x becomes a huge float
    const uint8_t noSerializer[] = {0x2c, 0x01, 0, 0};  // type 300
    const uint8_t unknownType[] = {0xe7, 0x03, 0, 0};   // type 999
    std::vector<uint8_t> tooLong = good;
    tooLong[3] = static_cast<uint8_t>(good.size() + 1);
    std::vector<uint8_t> sizeZero = good;
    sizeZero[3] = 0;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* printed;
        size_t moves;
    };
    const Case cases[] = {
        {"two in one block", Concat(good, good), "", 2},
        {"not a remote message", Concat({'X', 'M', 'E', 4}, good), "Not a remote message\n", 0},
        {"size beyond the block", tooLong, "Bad message size\n", 0},
        {"size zero ends the walk", Concat(sizeZero, good), "", 0},
        {"fewer than four bytes left", Concat(good, {'R', 'M'}), "Too small message size\n", 1},
        {"unknown message type", Concat(Frame({}, 'Z'), good), "Unknown message type\n", 1},
        {"short record", Concat(Frame({good.begin() + 4, good.end() - 4}), good), "", 1},
        {"device index out of range", Concat(Frame(badDevice), good), "", 1},
        {"position far off the screen", Concat(Frame(farPosition), good), "", 1},
        {"type without a serializer", Concat(Frame({noSerializer, noSerializer + 4}), good), "", 1},
        {"unregistered type", Concat(Frame({unknownType, unknownType + 4}), good), "", 1},
        {"trailing bytes after the record", Concat(Frame(Concat({good.begin() + 4, good.end()}, {1, 2})), good), "", 2},
        {"identification", Concat(Frame({'p', 'c', 0, 'L', 'i', 'n', 'u', 'x', 0}, 'I'), good),
         "Receive identification from:\n - Hostname: pc\n - Platform: Linux\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventManager events;
        MoveLog log;
        events.AddEventReceiver(&log, 10);
        RemoteController remote(events, "", 9);
        ConsoleText console;
        remote.ReadBlock(c.bytes.data(), c.bytes.size());
        // The serializers say why they refuse a record; only the walk's
        // own lines are compared.
        std::string walk;
        for (size_t at = 0; at < console.text.size();) {
            const size_t end = console.text.find('\n', at);
            const std::string line = console.text.substr(at, end - at + 1);
            if (line.find("Event record") != 0)
                walk += line;
            at = end == std::string::npos ? console.text.size() : end + 1;
        }
        EXPECT_EQ(walk, c.printed);
        EXPECT_EQ(log.moves.size(), c.moves);
        events.RemoveEventReceiver(&log);
    }
}

// Keeps every event with its flags, and counts the input ones.
class InputLog : public EventReceiver {
public:
    bool OnEvent(const CoreEvent& event) override
    {
        types.push_back(event.mType);
        flags.push_back(event.mFlags);
        return false;
    }
    std::vector<int> types;
    std::vector<int> flags;
};

constexpr uint32_t kLoopback = 0x7F000001u;

// One message from a blocking peer socket: header first, then the rest.
std::vector<uint8_t> ReadMessage(RemoteSocket& socket, int slot)
{
    std::vector<uint8_t> message(4);
    int got = 0;
    while (got < 4) {
        const int more = socket.Receive(message.data() + got, 4 - got, slot);
        if (more <= 0)
            return {};
        got += more;
    }
    message.resize(message[3] < 4 ? 4 : message[3]);
    while (got < static_cast<int>(message.size())) {
        const int more = socket.Receive(message.data() + got, static_cast<int>(message.size()) - got, slot);
        if (more <= 0)
            return {};
        got += more;
    }
    return message;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The listening side against a raw peer: identification, local input out,
// the peer's input in (external, never echoed), 'Q' and a new listen.
TEST_F(RemoteControllerTest, ListeningSideForwardsLocalInputAndTakesThePeers)
{
    EventManager events;
    InputLog log;
    events.AddEventReceiver(&log, 10);
    ConsoleText console;
    RemoteController controller(events, "0.0.0.0", 0);
    ASSERT_TRUE(controller.IsListening());
    uint64_t now = 1000;
    controller.SetClock([&now] { return now; });

    controller.Update();
    const int port = controller.GetListeningPort();
    ASSERT_GT(port, 0);
    EXPECT_NE(console.text.find("Remote controller is listening on port " + std::to_string(port) + "\n"),
              std::string::npos)
        << console.text;
    EXPECT_FALSE(controller.IsConnected());

    RemoteSocket peer;
    ASSERT_TRUE(peer.CreateTcp(RemoteSocket::OPTION_BLOCKING));
    ASSERT_TRUE(peer.Connect(RemoteAddress(kLoopback, static_cast<uint16_t>(port))));
    // The next attempt waits for the retry delay.
    controller.Update();
    EXPECT_FALSE(controller.IsConnected());
    now += RemoteController::RETRY_MS;
    controller.Update();
    ASSERT_TRUE(controller.IsConnected());
    EXPECT_NE(console.text.find("Connected to remote receiver\n"), std::string::npos);

    const std::vector<uint8_t> identification = ReadMessage(peer, -1);
    ASSERT_GE(identification.size(), 4u);
    EXPECT_EQ(identification[0], 'R');
    EXPECT_EQ(identification[1], 'M');
    EXPECT_EQ(identification[2], 'I');
    const std::string strings(identification.begin() + 4, identification.end());
    EXPECT_EQ(strings.substr(strings.find('\0') + 1), std::string("Linux", 6));

    KeyEvent key(IET_KEY_PRESSED);
    key.mKeyCode = 20;
    events.SendEvent(key);
    std::vector<uint8_t> forwarded = ReadMessage(peer, -1);
    ASSERT_GE(forwarded.size(), 6u);
    EXPECT_EQ(forwarded[2], 'E');
    EXPECT_EQ(forwarded[4] | (forwarded[5] << 8), IET_KEY_PRESSED);
    // Both sides show the input they handle.
    ASSERT_FALSE(controller.GetCanvas().GetShapes().empty());
    EXPECT_EQ(controller.GetCanvas().GetShapes().back().mKind, 0);
    EXPECT_EQ(controller.GetCanvas().GetShapes().back().mVariant, 2);

    MouseEvent move(IET_MOUSE_MOVED);
    move.mX = 40;
    const std::vector<uint8_t> fromPeer = Message(events, move);
    ASSERT_EQ(peer.Send(fromPeer.data(), static_cast<int>(fromPeer.size()), -1), static_cast<int>(fromPeer.size()));
    log.types.clear();
    log.flags.clear();
    for (int step = 0; step < 100000 && log.types.empty(); ++step)
        controller.Update();
    ASSERT_EQ(log.types, std::vector<int>{IET_MOUSE_MOVED});
    EXPECT_TRUE(log.flags[0] & EVENT_FLAG_EXTERNAL);
    // Not sent back: the next message the peer sees is the next local event.
    KeyEvent release(IET_KEY_RELEASED);
    events.SendEvent(release);
    forwarded = ReadMessage(peer, -1);
    ASSERT_GE(forwarded.size(), 6u);
    EXPECT_EQ(forwarded[4] | (forwarded[5] << 8), IET_KEY_RELEASED);

    // 'Q' closes the link and the listening socket; the next attempt listens
    // again.
    const uint8_t quit[] = {'R', 'M', 'Q', 4};
    ASSERT_EQ(peer.Send(quit, 4, -1), 4);
    for (int step = 0; step < 100000 && controller.IsConnected(); ++step)
        controller.Update();
    EXPECT_FALSE(controller.IsConnected());
    now += RemoteController::RETRY_MS;
    controller.Update();
    EXPECT_EQ(Count(console.text, "Remote controller is listening on port"), 2u) << console.text;

    // A peer that goes away is reported at the next attempt.
    RemoteSocket second;
    ASSERT_TRUE(second.CreateTcp(RemoteSocket::OPTION_BLOCKING));
    ASSERT_TRUE(second.Connect(RemoteAddress(kLoopback, static_cast<uint16_t>(controller.GetListeningPort()))));
    now += RemoteController::RETRY_MS;
    controller.Update();
    ASSERT_TRUE(controller.IsConnected());
    second.Close();
    for (int step = 0; step < 100000 && controller.IsConnected(); ++step)
        controller.Update();
    controller.Update();
    EXPECT_NE(console.text.find("Disconnected from remote receiver\n"), std::string::npos) << console.text;
    events.RemoveEventReceiver(&log);
}

// The connecting side reaches a listening peer, reports a lost link and
// tries again every 250 ms of its clock.
TEST_F(RemoteControllerTest, ConnectingSideRetriesOnTheClock)
{
    EventManager events;
    ConsoleText console;
    RemoteSocket listener;
    ASSERT_TRUE(listener.CreateTcp(RemoteSocket::OPTION_BLOCKING | RemoteSocket::OPTION_REUSE_ADDRESS));
    ASSERT_TRUE(listener.Bind(RemoteAddress(kLoopback, 0)));
    ASSERT_TRUE(listener.Listen(1));
    RemoteController receiver(events, "127.0.0.1", listener.GetLocalPort());
    ASSERT_FALSE(receiver.IsListening());
    uint64_t now = 5000;
    receiver.SetClock([&now] { return now; });

    receiver.Update();
    RemoteAddress peer;
    ASSERT_EQ(listener.Accept(peer), 0);
    for (int step = 0; step < 100 && !receiver.IsConnected(); ++step) {
        now += RemoteController::RETRY_MS;
        receiver.Update();
    }
    ASSERT_TRUE(receiver.IsConnected());
    EXPECT_NE(console.text.find("Connected to remote controller\n"), std::string::npos);
    const std::vector<uint8_t> identification = ReadMessage(listener, 0);
    ASSERT_GE(identification.size(), 4u);
    EXPECT_EQ(identification[2], 'I');

    // The peer goes: the loss is seen, reported, and no attempt is made
    // before 250 ms have passed.
    listener.Close();
    for (int step = 0; step < 100000 && receiver.IsConnected(); ++step)
        receiver.Update();
    ASSERT_FALSE(receiver.IsConnected());
    receiver.Update();
    EXPECT_NE(console.text.find("Disconnected from remote controller\n"), std::string::npos) << console.text;
    receiver.Update();
    EXPECT_TRUE(receiver.GetCanvas().GetShapes().empty());
    now += RemoteController::RETRY_MS - 1;
    receiver.Update();
    EXPECT_TRUE(receiver.GetCanvas().GetShapes().empty());
    now += 1;
    receiver.Update();
    ASSERT_FALSE(receiver.GetCanvas().GetShapes().empty());
    EXPECT_EQ(receiver.GetCanvas().GetShapes().back().mVariant, 4);
}

}  // namespace
}  // namespace zkf
