/*
 * Queues console lines and network events while a tool is connected, and sends each queue to it as
 * one packet. The formatting calls lead to Print, which queues the line and hands the same text to
 * the network module as an event. Both queues are filled, sent and cleared under ScopedLock, so a
 * printing thread and a flushing one cannot disturb each other. Events are recorded only while the
 * tool has them switched on.
 */
#include "zkf/debugger/ConsoleModule.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/Packet.h"

#include <cstdio>
#include <cstring>

namespace zkf::debugger {

namespace {

bool Connected()
{
    return Debugger::GetInstance()->IsConnected();
}

}  // namespace

ConsoleModule* ConsoleModule::GetInstance()
{
    // Lives to the end of the program: lines may be printed while static
    // objects go.
    static ConsoleModule* instance = [] {
        Debugger::GetInstance();
        return new ConsoleModule();
    }();
    return instance;
}

ConsoleModule::ConsoleModule() : Module("CONSOLE", "") {}

ConsoleModule::~ConsoleModule()
{
    Unregister();
}

void ConsoleModule::Queue(Line line)
{
    ScopedLock lock;
    mLines.push_back(std::move(line));
}

// A null text means flush now, not an empty line. The queued copy gains a line end, while the
// event keeps the text as given and carries no category or colour.
void ConsoleModule::Print(const char* text, const char* category, uint32_t color)
{
    if (text == nullptr) {
        Flush();
        return;
    }
    if (!Connected())
        return;
    Queue(Line{std::string(text) + "\n", category ? category : "", color, GetMicroseconds()});
    NetworkModule::Request event;
    event.type = NetworkModule::kConsoleLine;
    event.text = text;
    NetworkModule::GetInstance()->AddEvent(event);
}

void ConsoleModule::PrintV(const char* category, uint32_t color, const char* format, va_list args)
{
    if (format == nullptr) {
        Flush();
        return;
    }
    if (!Connected())
        return;
    char buffer[kLineBufferSize];
    // vsnprintf returns the length the whole text needed, without the terminating zero, so a
    // length equal to the buffer size already means a lost character.
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    // A line that does not fit is sent cut, and said so.
    if (length < 0 || size_t(length) >= sizeof(buffer))
        Assert("source/debugger/dconsole", __LINE__, "strlen(buffer) < sizeof(buffer)");
    // After a format error the buffer's content cannot be relied on; emptied, it goes out as a
    // bare line end.
    if (length < 0)
        buffer[0] = 0;
    Print(buffer, category, color);
}

void ConsoleModule::PrintV(const char* category, const char* format, va_list args)
{
    PrintV(category, kDefaultColor, format, args);
}

void ConsoleModule::PrintV(const char* format, va_list args)
{
    PrintV("", kDefaultColor, format, args);
}

void ConsoleModule::Printf(const char* category, uint32_t color, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(category, color, format, args);
    va_end(args);
}

// Has a name of its own because a Printf overload taking two strings would capture calls such as
// Printf("%s", name) and read the format as a category.
void ConsoleModule::PrintfIn(const char* category, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(category, kDefaultColor, format, args);
    va_end(args);
}

void ConsoleModule::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV("", kDefaultColor, format, args);
    va_end(args);
}

// Queues a bare line end with colour and time 0 and, unlike Print, records no network event.
void ConsoleModule::PrintMarker(const char* category)
{
    if (!Connected())
        return;
    Queue(Line{"\n", category ? category : "", 0, 0});
}

void ConsoleModule::Flush()
{
    if (!Connected())
        return;
    ScopedLock lock;
    if (mLines.empty())
        return;
    PacketWriter& packet = GetPacket();
    // The count goes first, since nothing after the last line marks the end of the list.
    packet.Begin(kLines).WriteUInt32(uint32_t(mLines.size()));
    for (const Line& line : mLines) {
        packet.WriteString(line.text).WriteString(line.category).WriteUInt32(line.color);
        packet.WriteInt64(int64_t(line.timestamp));
    }
    Send(packet);
    mLines.clear();
}

size_t ConsoleModule::GetQueuedCount() const
{
    ScopedLock lock;
    return mLines.size();
}

NetworkModule* NetworkModule::GetInstance()
{
    static NetworkModule* instance = [] {
        Debugger::GetInstance();
        return new NetworkModule();
    }();
    return instance;
}

NetworkModule::NetworkModule() : Module("NETWORK", "") {}

NetworkModule::~NetworkModule()
{
    Unregister();
}

void NetworkModule::AddEvent(const Request& request)
{
    ScopedLock lock;
    // Tested under the lock that OnDisconnect also takes, so no event can slip in after it has
    // switched recording off and cleared the queue.
    if (!IsEnabled() || !Connected())
        return;
    Event event{request.type, request.value, request.text ? request.text : "", GetMicroseconds(), {}};
    if (request.data != nullptr && request.size > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(request.data);
        event.data.assign(bytes, bytes + request.size);
    }
    mEvents.push_back(std::move(event));
}

void NetworkModule::Flush()
{
    if (!Connected())
        return;
    ScopedLock lock;
    if (mEvents.empty())
        return;
    PacketWriter& packet = GetPacket();
    packet.Begin(kEvents).WriteUInt32(uint32_t(mEvents.size()));
    for (const Event& event : mEvents) {
        packet.WriteUInt32(event.type).WriteInt64(event.value).WriteString(event.text);
        // The size precedes the bytes and is 0 for an event without data.
        packet.WriteInt64(int64_t(event.timestamp)).WriteUInt32(uint32_t(event.data.size()));
        packet.WriteBytes(event.data.data(), event.data.size());
    }
    Send(packet);
    mEvents.clear();
}

size_t NetworkModule::GetRecordedCount() const
{
    ScopedLock lock;
    return mEvents.size();
}

void NetworkModule::OnMessage(int32_t type, PacketReader& reader)
{
    // Any nonzero value switches recording on. Switching off leaves the events already recorded
    // for the next Flush.
    if (type == kEnable)
        mEnabled.store(reader.ReadInt32() != 0, std::memory_order_relaxed);
}

void NetworkModule::OnDisconnect()
{
    ScopedLock lock;
    mEnabled.store(false, std::memory_order_relaxed);
    mEvents.clear();
}

}  // namespace zkf::debugger
