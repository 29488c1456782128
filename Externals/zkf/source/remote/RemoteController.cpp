#include "zkf/remote/RemoteController.h"

#include "zkf/core/LittleEndian.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputEvents.h"

#include "platform/posix/SocketCalls.h"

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
        mSocket = posix::OpenStreamSocket();
        if (mSocket < 0)
            return;
        const posix::ConnectState state = posix::StartConnect(mSocket, mHost.c_str(), mPort);
        if (state == posix::ConnectState::BadAddress) {
            std::fprintf(stderr, "RemoteController: bad host \"%s\"\n", mHost.c_str());
            Disconnect();
            return;
        }
        if (state == posix::ConnectState::Connected) {
            mConnected = true;
            return;
        }
        if (state == posix::ConnectState::Failed)
            Disconnect();
        return;
    }
    // A connect in progress.
    const posix::ConnectState state = posix::CheckConnect(mSocket);
    if (state == posix::ConnectState::Failed) {
        Disconnect();
        return;
    }
    if (state == posix::ConnectState::Connected)
        mConnected = true;
}

void RemoteController::Disconnect()
{
    if (mSocket >= 0)
        posix::CloseSocket(mSocket);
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
        const int64_t got = posix::ReceiveSome(mSocket, chunk, sizeof(chunk));
        if (got > 0) {
            if (!Receive(chunk, static_cast<size_t>(got)))
                return;
            continue;
        }
        if (got == posix::kReceiveWouldBlock)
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
            // A device pointer from another process names nothing here, and
            // the event manager would call through it.
            if (IsInputEventType(event->mType))
                static_cast<InputEvent*>(event)->mDevice = nullptr;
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
