/*
 * Links two programs over TCP so that framework events raised on the listening side are replayed
 * on the connecting side. Update is called per frame and either reads messages or, at intervals,
 * tries to connect; a lost link is closed and retried the same way. Arriving events are sent into
 * the local EventManager marked as external, and OnEvent uses that mark to keep them from being
 * forwarded again. OnEvent also turns events into canvas shapes, which DrawCanvas paints, so each
 * side can watch the traffic.
 */
#include "zkf/remote/RemoteController.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/Console.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"
#include "zkf/remote/Canvas.h"

#include "platform/posix/SocketCalls.h"

#include <climits>
#include <cstring>
#include <limits>

namespace zkf {

namespace {

constexpr size_t kHeaderSize = sizeof(RemoteMessageHeader);
constexpr int kPriority = 0x7FFFFFFF;
constexpr uint32_t kSocketOptions = RemoteSocket::OPTION_NO_DELAY;
constexpr uint32_t kLoopback = 0x7F000001u;
// The 'I' message names the platform as the debugger's identification does.
constexpr char kPlatform[] = "Linux";

}  // namespace

// A null or empty address means this machine; an address of zero makes this the listening side.
// mListening is computed from mAddress, so mAddress must be declared before it in the class. The
// lowest possible mNextAttempt lets the first Update try at once.
RemoteController::RemoteController(EventManager& events, const char* address, int port, bool anyInterface)
    : mEvents(events),
      mCanvas(std::make_unique<Canvas>()),
      mAddress(address && *address ? address : "127.0.0.1", static_cast<uint16_t>(port)),
      mListening(mAddress.mAddress == 0),
      mAnyInterface(anyInterface),
      mNextAttempt(std::numeric_limits<int64_t>::min()),
      mClock(GetMilliseconds)
{
    char name[256] = {};
    // If the lookup fails the name stays empty and is sent as an empty string.
    if (posix::HostName(name, sizeof(name)))
        mHostName = name;
    mEvents.AddEventReceiver(this, kPriority);
}

RemoteController::~RemoteController()
{
    // Unregistering comes first so that no event reaches a half-destroyed object; the quit message
    // has to leave before the socket closes.
    mEvents.RemoveEventReceiver(this);
    if (IsConnected())
        SendQuit();
    mCanvas.reset();
    mSocket.Close();
}

bool RemoteController::IsConnected() const
{
    // A state beyond STATE_OK counts as disconnected even if a connection is still on the books,
    // which sends Update into TryConnect to clean up.
    return mSocket.GetState() <= RemoteSocket::STATE_OK && mSocket.GetConnectionCount() > 0;
}

void RemoteController::Update()
{
    // Nobody drew the canvas since the last frame: its shapes must not pile up.
    if (mUpdated)
        mCanvas->Draw(nullptr);
    if (IsConnected())
        ReadMessages();
    else
        TryConnect();
    mUpdated = true;
}

void RemoteController::DrawCanvas(CanvasRenderer* renderer)
{
    mCanvas->Draw(renderer);
    // Tells the next Update that the canvas was drawn, so the shapes still alive are kept rather
    // than cleared.
    mUpdated = false;
}

// Makes at most one attempt per interval and returns true only when a link was just made. The
// canvas shows blue while opening or waiting, green once linked and red if no socket could be set
// up.
bool RemoteController::TryConnect()
{
    // Done before the time check, so a broken link is reported and closed at once even when the
    // next attempt is not yet due.
    if (mSocket.GetState() != RemoteSocket::STATE_OK) {
        Console::Print(mListening ? "Disconnected from remote receiver\n" : "Disconnected from remote controller\n");
        mSocket.Close();
        mSocket.ClearState();
    }
    const auto now = static_cast<int64_t>(mClock());
    if (now < mNextAttempt)
        return false;
    // Set before trying, so every outcome waits at least RETRY_MS; a socket that cannot be set up
    // adds FAILURE_DELAY_MS to that.
    mNextAttempt = now + RETRY_MS;
    if (mListening) {
        if (!mSocket.IsCreated()) {
            // Listens on loopback only unless any interface was asked for.
            const RemoteAddress local(mAnyInterface ? 0 : kLoopback, mAddress.mPort);
            // Bind and Listen run only on a created socket, and a failure of either closes it, so
            // the single check below covers all three steps.
            if (mSocket.CreateTcp(kSocketOptions) && (!mSocket.Bind(local) || !mSocket.Listen(1)))
                mSocket.Close();
            if (!mSocket.IsCreated()) {
                Console::Print("Unable to connect to remote receiver\n");
                mCanvas->ShowStatus(2, false);
                mNextAttempt += FAILURE_DELAY_MS;
                return false;
            }
            Console::Print("Remote controller is listening on port %d\n", mSocket.GetLocalPort());
            mCanvas->ShowStatus(4, false);
        }
        RemoteAddress peer;
        // With no peer yet the socket keeps listening, and the next attempt goes straight to
        // Accept.
        if (mSocket.Accept(peer) < 0) {
            mCanvas->ShowStatus(4, true);
            return false;
        }
        SendIdentification();
        Console::Print("Connected to remote receiver\n");
        mCanvas->ShowStatus(3, false);
        return true;
    }
    if (!mSocket.IsCreated()) {
        if (!mSocket.CreateTcp(kSocketOptions)) {
            Console::Print("Unable to connect to remote controller\n");
            mCanvas->ShowStatus(2, false);
            mNextAttempt += FAILURE_DELAY_MS;
            return false;
        }
        mCanvas->ShowStatus(4, false);
    }
    // A failed attempt leaves the socket in place. If it also left an error state, the first block
    // of the next call replaces the socket.
    if (!mSocket.Connect(mAddress)) {
        mCanvas->ShowStatus(4, true);
        return false;
    }
    SendIdentification();
    Console::Print("Connected to remote controller\n");
    mCanvas->ShowStatus(3, false);
    return true;
}

void RemoteController::ReadMessages()
{
    uint8_t block[RECEIVE_SIZE];
    // Only slot 0 carries the link: the listening side accepts one peer and
    // the connecting side's main socket sits in no slot.
    const int slot = mListening ? 0 : -1;
    // A quit message closes the socket inside ReadBlock, so this is tested again before each
    // receive.
    while (mSocket.IsCreated()) {
        const int got = mSocket.Receive(block, sizeof(block), slot);
        if (got <= 0)
            return;
        ReadBlock(block, static_cast<size_t>(got));
    }
}

// Walks the messages packed into one received block. Each states its whole size, header included,
// in its fourth byte: a size of 10 at offset 0 puts the next message at offset 10. A malformed
// header abandons the rest of the block, because the next start can no longer be found.
void RemoteController::ReadBlock(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const size_t left = size - at;
        if (left < kHeaderSize) {
            Console::Print("Too small message size\n");
            return;
        }
        const uint8_t* message = data + at;
        if (message[0] != 'R' || message[1] != 'M') {
            Console::Print("Not a remote message\n");
            return;
        }
        const size_t messageSize = message[3];
        if (left < messageSize) {
            Console::Print("Bad message size\n");
            return;
        }
        // A size below the header would never advance.
        if (messageSize < kHeaderSize)
            return;
        switch (message[2]) {
        case 'E':
            OnEventMessage(message, messageSize);
            break;
        case 'I': {
            std::string host;
            std::string platform;
            const char* text = reinterpret_cast<const char*>(message + kHeaderSize);
            const size_t length = messageSize - kHeaderSize;
            // The text comes from the peer and may lack its terminators, so both searches stop at
            // the message end. For "box", a zero, "Linux" and a zero the length is 10 and hostEnd
            // is 3, leaving 6 bytes from offset 4 for the platform.
            const size_t hostEnd = strnlen(text, length);
            host.assign(text, hostEnd);
            if (hostEnd < length)
                platform.assign(text + hostEnd + 1, strnlen(text + hostEnd + 1, length - hostEnd - 1));
            Console::Print("Receive identification from:\n");
            Console::Print(" - Hostname: %s\n", host.c_str());
            Console::Print(" - Platform: %s\n", platform.c_str());
            break;
        }
        case 'Q':
            mSocket.Close();
            // Whatever follows a quit in the block is dropped.
            return;
        default:
            // An unknown type is still stepped over by its size, so the messages after it are
            // read.
            Console::Print("Unknown message type\n");
            break;
        }
        at += messageSize;
    }
}

void RemoteController::OnEventMessage(const uint8_t* message, size_t size)
{
    const uint8_t* payload = message + kHeaderSize;
    const size_t length = size - kHeaderSize;
    if (length < 2)
        return;
    // The type is sent low byte first: 0x34, 0x12 reads as 0x1234. The reader below starts at the
    // payload's beginning, so the serializer meets these two bytes again.
    const int type = payload[0] | (payload[1] << 8);
    EventSerializer* serializer = mEvents.GetSerializer(type);
    if (!serializer)
        return;
    // The serializer is given this stack buffer for the event, so the event must not be used after
    // this method returns.
    alignas(16) uint8_t storage[CoreEvent::MAX_SIZE] = {};
    // Only this message's bytes: a short record never reads into the next.
    ByteArrayReader reader(payload, static_cast<int32_t>(length));
    CoreEvent* event = serializer->Read(storage, reader);
    if (!event)
        return;
    // Marked before sending, because SendEvent can lead back to OnEvent, which would otherwise
    // treat the event as local.
    event->mFlags = static_cast<uint16_t>(event->mFlags | EVENT_FLAG_EXTERNAL);
    mEvents.SendEvent(*event);
}

bool RemoteController::OnEvent(const CoreEvent& event)
{
    const bool external = (event.mFlags & EVENT_FLAG_EXTERNAL) != 0;
    // Only the listening side forwards, and only its own events; this is what prevents an echo
    // between the two sides.
    if (mListening && !external && IsConnected())
        ForwardEvent(event);
    // The listening side shows local and received events alike, the connecting side only those
    // that came in.
    if (mListening || external)
        ShowEvent(event);
    return false;
}

void RemoteController::ForwardEvent(const CoreEvent& event)
{
    EventSerializer* serializer = mEvents.GetSerializer(event.mType);
    if (!serializer)
        return;
    ByteArray payload;
    // Events without a serializer, or that it declines to write, stay local without a message.
    if (!serializer->Write(payload, event))
        return;
    SendMessage('E', payload.GetData(), static_cast<size_t>(payload.GetSize()));
}

void RemoteController::SendIdentification()
{
    std::string payload = mHostName;
    // Both strings end in a zero, which is how the reader of the 'I' message finds where the host
    // stops and the platform starts.
    payload.push_back('\0');
    payload.append(kPlatform);
    payload.push_back('\0');
    SendMessage('I', reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

void RemoteController::SendQuit()
{
    SendMessage('Q', nullptr, 0);
}

void RemoteController::SendMessage(uint8_t type, const uint8_t* payload, size_t size)
{
    const size_t messageSize = kHeaderSize + size;
    // The size travels in one byte, so a message may take 254 bytes with its header; 255 or more
    // is reported and not sent.
    if (messageSize >= UCHAR_MAX) {
        Assert("zkf/remote/controller", __LINE__, "%s", "messageSize < (uchar)-1");
        return;
    }
    uint8_t message[UCHAR_MAX];
    message[0] = 'R';
    message[1] = 'M';
    message[2] = type;
    message[3] = static_cast<uint8_t>(messageSize);
    // SendQuit passes a null payload, which must not reach memcpy.
    if (size > 0)
        std::memcpy(message + kHeaderSize, payload, size);
    mSocket.Send(message, static_cast<int>(messageSize), mListening ? 0 : -1);
}

void RemoteController::ShowEvent(const CoreEvent& event)
{
    Canvas::Shape shape;
    // DrawShape fills local shapes and outlines external ones, so the origin of an event can be
    // seen.
    shape.mLocal = (event.mFlags & EVENT_FLAG_EXTERNAL) == 0;
    const auto corrected = [&](float size) {
        const Canvas::Point round = mCanvas->ToRoundSize(size);
        shape.mWidth = round.x;
        shape.mHeight = round.y;
    };
    const auto at = [&](int16_t x, int16_t y) {
        const Canvas::Point point = mCanvas->ToNormalizedPoint(x, y);
        shape.mX = point.x;
        shape.mY = point.y;
    };
    switch (event.mType) {
    case AET_ORIENTATION: {
        const int32_t value = static_cast<const OrientationEvent&>(event).mOrientation;
        shape.mKind = 4;
        shape.mX = 0.0f;
        shape.mY = 0.7f;
        shape.mWidth = 0.2f;
        shape.mHeight = 0.2f;
        // SetRotation turns these into angles: orientation 1 gives 180 degrees, 2 gives 90, 3
        // gives 270 and others 0.
        shape.mParameter = value == 1 ? 2 : value == 2 ? 1 : value == 3 ? 3 : 0;
        break;
    }
    case AET_SYSTEM: {
        const int32_t state = static_cast<const SystemEvent&>(event).mState;
        shape.mKind = 3;
        // States sit in a row 0.2 apart: state 0 at x -0.8, state 4 at 0. Their colours repeat
        // after five.
        shape.mX = static_cast<float>(state + 1) * 0.2f - 1.0f;
        shape.mY = -0.8f;
        corrected(0.1f);
        shape.mVariant = state % 5;
        break;
    }
    case IET_MOUSE_BTN_DOWN:
    case IET_MOUSE_BTN_UP:
    case IET_MOUSE_MOVED:
    case IET_MOUSE_WHEEL: {
        const auto& mouse = static_cast<const MouseEvent&>(event);
        const bool wheel = mouse.mButton == MOUSE_BUTTON_WHEEL_UP || mouse.mButton == MOUSE_BUTTON_WHEEL_DOWN;
        shape.mKind = 1;
        at(mouse.mX, mouse.mY);
        corrected(0.03f);
        // Presses are red, releases blue, moves green and the wheel grey.
        shape.mVariant = event.mType == IET_MOUSE_BTN_DOWN ? (wheel ? 1 : 2)
                         : event.mType == IET_MOUSE_BTN_UP ? (wheel ? 1 : 4)
                         : event.mType == IET_MOUSE_MOVED  ? 3
                                                           : 1;
        shape.mLife = 250.0f;
        break;
    }
    case IET_KEY_PRESSED:
    case IET_KEY_RELEASED: {
        const int32_t key = static_cast<const KeyEvent&>(event).mKeyCode;
        shape.mKind = 0;
        // Keys form a grid of 18 per row. Key 40 is in column 4 of row 2, which gives x -0.5 and y
        // -0.2.
        shape.mX = static_cast<float>(key % 18 + 1) * 0.1f - 1.0f;
        shape.mY = static_cast<float>(key / 18) * 0.2f - 0.6f;
        corrected(0.1f);
        shape.mVariant = event.mType == IET_KEY_PRESSED ? 2 : 4;
        // 500 ms is where fading begins, so a key starts opaque; the 250 ms of mouse and touch
        // marks start at about 0.7.
        shape.mLife = 500.0f;
        break;
    }
    case IET_TOUCHPAD_BEGAN:
    case IET_TOUCHPAD_MOVED:
    case IET_TOUCHPAD_ENDED: {
        const auto& touch = static_cast<const TouchEvent&>(event);
        shape.mKind = 0;
        at(touch.mX, touch.mY);
        corrected(0.03f);
        shape.mVariant = event.mType == IET_TOUCHPAD_BEGAN ? 2 : event.mType == IET_TOUCHPAD_MOVED ? 3 : 4;
        shape.mLife = 250.0f;
        break;
    }
    default:
        // Other event types leave before AddShape and so draw nothing.
        return;
    }
    mCanvas->AddShape(shape);
}

}  // namespace zkf
