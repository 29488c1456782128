#pragma once

#include "zkf/event/EventReceiver.h"
#include "zkf/remote/RemoteSocket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zkf {

class Canvas;
class CanvasRenderer;
struct CoreEvent;
class EventManager;

// The 4-byte head of every message on the link: 'R', 'M', the type ('E'
// event, 'I' identification, 'Q' quit) and the whole message's size.
struct RemoteMessageHeader {
    uint8_t mMagic[2];
    uint8_t mType;
    uint8_t mSize;
};

// Links two running instances so that the input of one drives the other.
// Address 0.0.0.0 makes the controller: it listens and forwards its own
// input events. Any other address makes the receiver: it connects there and
// sends the events it reads into its event manager with the external flag.
// The controller listens on the loopback interface only unless
// `anyInterface` is given, since whoever connects drives the program.
// Both sides add a short-lived canvas shape for the input they handle.
//
// Messages: a RemoteMessageHeader, then for 'E' the event as its type's
// serializer writes it, for 'I' the host name and the platform as
// zero-ended strings, for 'Q' nothing. A received block is walked message
// by message; a malformed message is reported and the rest of the block
// dropped, and a message is never assembled from two receives.
//
// Threads: main thread; the event manager calls OnEvent during dispatch and
// the application calls Update once per frame.
class RemoteController : public EventReceiver {
public:
    static constexpr int RECEIVE_SIZE = 4096;
    static constexpr int64_t RETRY_MS = 250;
    static constexpr int64_t FAILURE_DELAY_MS = 2000;

    RemoteController(EventManager& events, const char* address, int port, bool anyInterface = false);
    ~RemoteController() override;

    // Connects, or reads what has arrived.
    void Update();
    // Never consumes.
    bool OnEvent(const CoreEvent& event) override;
    bool IsConnected() const;
    void DrawCanvas(CanvasRenderer* renderer);

    bool IsListening() const { return mListening; }
    int GetPort() const { return mAddress.mPort; }
    // The port the listening side is bound to (the system's pick for 0).
    int GetListeningPort() const { return mSocket.GetLocalPort(); }
    // The address it is bound to: 127.0.0.1, or 0 with every interface.
    uint32_t GetListeningAddress() const { return mSocket.GetLocalAddress(); }
    Canvas& GetCanvas() { return *mCanvas; }
    // Replaces the millisecond clock the retries run on.
    void SetClock(std::function<uint64_t()> clock) { mClock = std::move(clock); }

    // Walks one received block of `size` bytes.
    void ReadBlock(const uint8_t* data, size_t size);

private:
    bool TryConnect();
    void ReadMessages();
    void OnEventMessage(const uint8_t* message, size_t size);
    void ForwardEvent(const CoreEvent& event);
    void ShowEvent(const CoreEvent& event);
    void SendIdentification();
    void SendQuit();
    void SendMessage(uint8_t type, const uint8_t* payload, size_t size);

    EventManager& mEvents;
    std::unique_ptr<Canvas> mCanvas;
    RemoteAddress mAddress;
    bool mListening;
    bool mAnyInterface;
    std::string mHostName;
    RemoteSocket mSocket;
    int64_t mNextAttempt;
    bool mUpdated = false;
    std::function<uint64_t()> mClock;
};

}  // namespace zkf
