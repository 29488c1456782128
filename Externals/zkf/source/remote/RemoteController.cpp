#include "zkf/remote/RemoteController.h"

#include "zkf/core/LittleEndian.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zkf {

namespace {
constexpr size_t kMessageHeaderSize = 4;
}  // namespace

RemoteController::RemoteController(EventManager& events, const char* host, int port)
    : mEvents(events), mHost(host && *host ? host : "127.0.0.1"), mPort(port)
{
    mBuffer.reserve(MAX_MESSAGE + kMessageHeaderSize);
}

RemoteController::~RemoteController()
{
    Disconnect();
}

void RemoteController::Connect()
{
    if (mSocket < 0) {
        mSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (mSocket < 0)
            return;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(mPort));
        if (inet_pton(AF_INET, mHost.c_str(), &address.sin_addr) != 1) {
            std::fprintf(stderr, "RemoteController: bad host \"%s\"\n", mHost.c_str());
            Disconnect();
            return;
        }
        if (connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            mConnected = true;
            return;
        }
        if (errno != EINPROGRESS)
            Disconnect();
        return;
    }
    // A connect in progress: done once the socket reports no error.
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(mSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || (error != 0 && error != EINPROGRESS)) {
        Disconnect();
        return;
    }
    sockaddr_in peer = {};
    socklen_t peerLength = sizeof(peer);
    if (error == 0 && getpeername(mSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
        mConnected = true;
}

void RemoteController::Disconnect()
{
    if (mSocket >= 0)
        close(mSocket);
    mSocket = -1;
    mConnected = false;
    mBuffer.clear();
}

void RemoteController::Update()
{
    if (!mConnected) {
        Connect();
        if (!mConnected)
            return;
    }
    uint8_t chunk[512];
    for (;;) {
        const ssize_t got = recv(mSocket, chunk, sizeof(chunk), 0);
        if (got > 0) {
            if (!Receive(chunk, static_cast<size_t>(got)))
                return;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        Disconnect();
        return;
    }
}

bool RemoteController::Receive(const uint8_t* data, size_t size)
{
    mBuffer.insert(mBuffer.end(), data, data + size);
    size_t offset = 0;
    while (mBuffer.size() - offset >= kMessageHeaderSize) {
        const uint8_t* header = mBuffer.data() + offset;
        const uint32_t count = ReadLe32(header);
        if (count < sizeof(CoreEvent) || count > CoreEvent::MAX_SIZE) {
            std::fprintf(stderr, "RemoteController: bad message size %u\n", count);
            Disconnect();
            return false;
        }
        if (mBuffer.size() - offset - kMessageHeaderSize < count)
            break;
        alignas(8) uint8_t storage[CoreEvent::MAX_SIZE] = {};
        std::memcpy(storage, header + kMessageHeaderSize, count);
        auto* event = reinterpret_cast<CoreEvent*>(storage);
        EventTypeInfo info;
        if (!mEvents.GetEventTypeInfo(event->mType, info) || info.size != count) {
            std::fprintf(stderr, "RemoteController: event type %u of %u bytes is not known\n",
                         static_cast<unsigned>(event->mType), count);
        } else {
            event->mFlags = static_cast<uint16_t>(event->mFlags | EVENT_FLAG_EXTERNAL);
            ++mReceived;
            mEvents.SendEvent(*event);
        }
        offset += kMessageHeaderSize + count;
    }
    mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(offset));
    if (mBuffer.size() > MAX_MESSAGE + kMessageHeaderSize) {
        Disconnect();
        return false;
    }
    return true;
}

}  // namespace zkf
