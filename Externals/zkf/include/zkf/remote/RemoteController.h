#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zkf {

class EventManager;

// Drives the application from another machine: connects to a host and
// port, reads framed events and sends each one at once through the event
// manager with the external flag. A message is a 32-bit little-endian byte
// count followed by that many bytes of a raw event (type first); a count
// below the event header or above the largest event drops the connection.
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
