#include "zkf/remote/RemoteController.h"

#include "zkf/core/LittleEndian.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventSerializer.h"

#include "platform/posix/SocketCalls.h"

#include <cstdio>
#include <cstring>

namespace zkf {

namespace {
constexpr size_t kMessageHeaderSize = 4;
// Every serialised event starts with its 16-bit type and flags.
constexpr size_t kEventHeaderSize = 4;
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

bool RemoteController::WriteMessage(const EventManager& events, const CoreEvent& event, ByteArray& out)
{
    EventSerializer* serializer = events.GetSerializer(event.mType);
    if (!serializer)
        return false;
    ByteArray payload;
    if (!serializer->Write(payload, event))
        return false;
    const int32_t count = payload.GetSize();
    if (count < static_cast<int32_t>(kEventHeaderSize) || count > static_cast<int32_t>(CoreEvent::MAX_SIZE))
        return false;
    out.WriteUInt32(static_cast<uint32_t>(count));
    out.WriteBytes(payload.GetData(), count);
    return true;
}

bool RemoteController::Receive(const uint8_t* data, size_t size)
{
    mBuffer.insert(mBuffer.end(), data, data + size);
    size_t offset = 0;
    while (mBuffer.size() - offset >= kMessageHeaderSize) {
        const uint8_t* header = mBuffer.data() + offset;
        const uint32_t count = ReadLe32(header);
        if (count < kEventHeaderSize || count > CoreEvent::MAX_SIZE) {
            std::fprintf(stderr, "RemoteController: bad message size %u\n", count);
            Disconnect();
            return false;
        }
        if (mBuffer.size() - offset - kMessageHeaderSize < count)
            break;
        const uint8_t* payload = header + kMessageHeaderSize;
        const int type = payload[0] | (payload[1] << 8);
        // Types without a serializer have no wire form: the message is
        // skipped, as is a record its serializer refuses (it says why).
        if (EventSerializer* serializer = mEvents.GetSerializer(type)) {
            alignas(16) uint8_t storage[CoreEvent::MAX_SIZE] = {};
            ByteArrayReader reader(payload, static_cast<int32_t>(count));
            if (CoreEvent* event = serializer->Read(storage, reader)) {
                event->mFlags = static_cast<uint16_t>(event->mFlags | EVENT_FLAG_EXTERNAL);
                ++mReceived;
                mEvents.SendEvent(*event);
            }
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
