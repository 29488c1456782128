#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zkf {

class ByteArray;
struct CoreEvent;
class EventManager;

// Drives the application from another machine: connects to a host and
// port, reads framed events and sends each one at once through the event
// manager with the external flag. A message is a 32-bit little-endian byte
// count followed by that many bytes of an event as the serializer of its
// type writes it (16-bit type and flags first). Pointers and padding never
// travel: the other process is free to lay its events out differently. A
// count below the type and flags or above the largest event drops the
// connection; a message whose type has no serializer, or whose record the
// serializer refuses, is skipped.
//
// Threads: main thread; Update once per frame.
class RemoteController {
public:
    static constexpr size_t MAX_MESSAGE = 1024;

    // An empty host is "127.0.0.1".
    RemoteController(EventManager& events, const char* host, int port);
    ~RemoteController();
    RemoteController(const RemoteController&) = delete;
    RemoteController& operator=(const RemoteController&) = delete;

    // One step: connect when not connected, then read what has arrived.
    void Update();

    bool IsConnected() const { return mConnected; }
    const std::string& GetHost() const { return mHost; }
    int GetPort() const { return mPort; }
    uint64_t GetReceivedCount() const { return mReceived; }

    // Appends the message for `event` to `out`, written by the serializer
    // its type has in `events`. False, and nothing appended, when the type
    // has none or the serializer does not write it.
    static bool WriteMessage(const EventManager& events, const CoreEvent& event, ByteArray& out);

    // Feeds bytes as if read from the connection; returns false when they
    // broke the framing (the connection is then dropped).
    bool Receive(const uint8_t* data, size_t size);

private:
    void Connect();
    void Disconnect();

    EventManager& mEvents;
    std::string mHost;
    int mPort;
    int mSocket = -1;
    bool mConnected = false;
    std::vector<uint8_t> mBuffer;
    uint64_t mReceived = 0;
};

}  // namespace zkf
