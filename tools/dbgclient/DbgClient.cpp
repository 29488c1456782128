/*
 * Speaks a framed message protocol with a debug server over TCP, finds such servers by UDP
 * multicast, and turns message payloads into plain structs. Bytes received by Connection::Pump go
 * through Decoder into one queue per module name, from which Receive takes them; Send goes the
 * other way through Encode. The Decode functions need no connection: they read a payload's fields
 * in wire order through PayloadReader, whose position moves forward as fields are read. When one
 * of them returns false, its output may be partly filled and must not be used. Binary numbers on
 * the wire are little endian.
 */
#include "DbgClient.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace dbgclient {

namespace {

using Clock = std::chrono::steady_clock;

// Turns a fixed deadline into a timeout for poll, so that loops which wait several times share one
// time budget. A passed deadline gives 0, because poll takes a negative timeout as "wait forever".
// The cast cuts fractions, so with 0.9 ms left the result is already 0.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Appends the lowest `bytes` bytes of the value, lowest first: 0x1234 with 4 bytes becomes 34 12
// 00 00. Callers cast signed numbers to unsigned first, and the bit pattern is what goes out.
void PutLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The caller must make sure that four bytes can be read at `at`. Each byte is widened to uint32_t
// before its shift, since a plain byte would be promoted to signed int and a top byte of 0x80 or
// more would not fit there after a shift by 24.
uint32_t GetLittleEndian32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Accepts numeric IPv4 text only; inet_pton looks up no host names, so a name makes this return
// false. Port and address are stored in network byte order, as the socket calls expect.
bool ToAddress(const std::string& text, int port, sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    return inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

}  // namespace

// Writes payload size, type, the module name padded with zeros to kNameSize, then the payload. The
// size field counts the payload alone, without the head. A name longer than the field is refused
// before anything is appended, so `out` is untouched on failure. A name of exactly kNameSize bytes
// fits but has no terminating zero, which is why Decoder::Feed reads it with a length limit.
bool Encode(const Message& message, std::vector<uint8_t>& out)
{
    if (message.module.size() > kNameSize)
        return false;
    PutLittleEndian(out, message.payload.size(), 4);
    PutLittleEndian(out, uint32_t(message.type), 4);
    for (size_t i = 0; i < kNameSize; ++i)
        out.push_back(i < message.module.size() ? uint8_t(message.module[i]) : 0);
    out.insert(out.end(), message.payload.begin(), message.payload.end());
    return true;
}

// Takes stream data cut at arbitrary points: complete messages go to mReady, and an incomplete
// tail stays in mBuffer until later calls bring the rest. One call may therefore yield no message
// or several.
bool Decoder::Feed(const uint8_t* data, size_t size)
{
    if (mBroken)
        return false;
    mBuffer.insert(mBuffer.end(), data, data + size);
    size_t at = 0;
    while (mBuffer.size() - at >= kHeadSize) {
        const uint32_t payload = GetLittleEndian32(&mBuffer[at]);
        // The size is checked as soon as the head is there, before waiting for the payload, so an
        // oversized claim cannot make the buffer grow to match it. The broken state is permanent:
        // without a believable size there is no way to find where the next message starts in the
        // stream.
        if (payload > mMaxPayload) {
            mBroken = true;
            mBuffer.clear();
            return false;
        }
        if (mBuffer.size() - at < kHeadSize + payload)
            break;
        Message message;
        message.type = int32_t(GetLittleEndian32(&mBuffer[at + 4]));
        const char* name = reinterpret_cast<const char*>(&mBuffer[at + 8]);
        // strnlen stops at the padding or at the end of the field, so a name that fills the whole
        // field is read correctly without a terminating zero.
        message.module.assign(name, strnlen(name, kNameSize));
        message.payload.assign(mBuffer.begin() + long(at + kHeadSize),
                               mBuffer.begin() + long(at + kHeadSize + payload));
        mReady.push_back(std::move(message));
        at += kHeadSize + payload;
    }
    // Consumed messages are removed in one step after the loop, not one by one, so the remaining
    // bytes are moved only once per call. With nothing consumed, `at` is 0 and the buffer stays as
    // it is.
    mBuffer.erase(mBuffer.begin(), mBuffer.begin() + long(at));
    return true;
}

// Hands out messages in the order in which they were completed on the stream, and an empty
// optional when none is waiting for pickup.
std::optional<Message> Decoder::Next()
{
    if (mReady.empty())
        return std::nullopt;
    Message message = std::move(mReady.front());
    mReady.pop_front();
    return message;
}

PayloadWriter& PayloadWriter::Int8(int8_t v)
{
    PutLittleEndian(mData, uint8_t(v), 1);
    return *this;
}

PayloadWriter& PayloadWriter::Int32(int32_t v)
{
    PutLittleEndian(mData, uint32_t(v), 4);
    return *this;
}

PayloadWriter& PayloadWriter::Int64(int64_t v)
{
    PutLittleEndian(mData, uint64_t(v), 8);
    return *this;
}

// Strings are ended by a zero byte and carry no length. The text must not contain a zero byte
// itself, or PayloadReader::String would stop there and take the rest for the next field.
PayloadWriter& PayloadWriter::String(const std::string& text)
{
    mData.insert(mData.end(), text.begin(), text.end());
    mData.push_back(0);
    return *this;
}

// Adds raw bytes with neither length nor terminator, so the receiving side must know the size from
// elsewhere, such as a count written before them.
PayloadWriter& PayloadWriter::Bytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    mData.insert(mData.end(), bytes, bytes + size);
    return *this;
}

// Like the other number readers, checks the bytes left first: on false, both the position and `v`
// are unchanged.
bool PayloadReader::Int8(int8_t& v)
{
    if (Left() < 1)
        return false;
    v = int8_t(mData[mAt++]);
    return true;
}

bool PayloadReader::Int16(int16_t& v)
{
    if (Left() < 2)
        return false;
    v = int16_t(mData[mAt] | (mData[mAt + 1] << 8));
    mAt += 2;
    return true;
}

bool PayloadReader::Int32(int32_t& v)
{
    if (Left() < 4)
        return false;
    v = int32_t(GetLittleEndian32(&mData[mAt]));
    mAt += 4;
    return true;
}

// Builds the value from the highest byte down, shifting what it has by 8 each time, so the byte at
// mAt ends up lowest. The work is done unsigned and cast to signed at the end.
bool PayloadReader::Int64(int64_t& v)
{
    if (Left() < 8)
        return false;
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | mData[mAt + size_t(i)];
    v = int64_t(value);
    mAt += 8;
    return true;
}

// Reads up to the next zero byte and steps over it. The end of the payload also ends a string, so
// this returns true in every case, and at the end of the data it gives an empty text. Callers that
// must tell a missing string from an empty one have to check Left() before the call, as
// DecodeVisualFrame does.
bool PayloadReader::String(std::string& text)
{
    text.clear();
    while (mAt < mData.size() && mData[mAt] != 0)
        text.push_back(char(mData[mAt++]));
    if (mAt < mData.size())
        ++mAt;
    return true;
}

// Splits text into lines of the form key=value. The cut is at the first equals sign, so "a=b=c"
// gives key "a" with value "b=c". Lines without an equals sign are skipped, and a key that occurs
// twice keeps its last value.
std::map<std::string, std::string> ParseIdentification(const std::string& text)
{
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
        // The last line needs no newline: `end` then becomes the text size, and `start` one past
        // it, which ends the loop.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return fields;
}

// Sends one request to the multicast group and collects answers until the timeout. A positive
// wantPort keeps only the answer whose host field ends in that port and stops there; 0 stops at
// the first answer; a negative value keeps all that arrive in time. Answers are appended to the
// vector. Hearing nothing is not an error: the result is then true with no answer added.
bool Discover(const DiscoverOptions& options, std::vector<Answer>& answers, std::string& error)
{
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (handle < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in reply;
    sockaddr_in group;
    if (!ToAddress(options.replyAddress, options.replyPort, reply) ||
        !ToAddress(options.group, options.groupPort, group)) {
        error = "bad address";
        close(handle);
        return false;
    }
    socklen_t length = sizeof(reply);
    // The multicast request is sent through the interface that owns the reply address. Without
    // IP_MULTICAST_IF the system would choose one by its routes, and on a machine with several
    // networks that may be the wrong one.
    in_addr interface = reply.sin_addr;
    if (bind(handle, reinterpret_cast<sockaddr*>(&reply), sizeof(reply)) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&reply), &length) != 0 ||
        setsockopt(handle, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof(interface)) != 0) {
        error = std::string("bind: ") + std::strerror(errno);
        close(handle);
        return false;
    }
    // The request is plain text, the reply address, a colon and the port, and tells the receiver
    // where to send its answer.
    const std::string request = options.replyAddress + ":" + std::to_string(ntohs(reply.sin_port));
    if (sendto(handle, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof(group)) < 0) {
        error = std::string("sendto: ") + std::strerror(errno);
        close(handle);
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    // The colon is part of the compared ending, so that a longer port number cannot match by its
    // last digits: with wantPort 80 the ending is ":80", while a host ending in ":8080" has "080"
    // there and is rejected.
    const std::string wanted = ":" + std::to_string(options.wantPort);
    for (;;) {
        pollfd entry = {handle, POLLIN, 0};
        // Both the end of the time budget and a poll error leave the loop; answers collected so
        // far are kept.
        if (poll(&entry, 1, MillisecondsLeft(deadline)) <= 0)
            break;
        char buffer[2048];
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = recvfrom(handle, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            continue;
        Answer answer;
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, address, sizeof(address));
        answer.from = address;
        answer.text.assign(buffer, size_t(n));
        answer.fields = ParseIdentification(answer.text);
        // Looking the field up with [] adds an empty "host" entry when the answer has none, so the
        // key exists in the stored fields either way. An empty host can match only when wantPort
        // is 0.
        const std::string host = answer.fields["host"];
        // Computed before the answer is moved into the vector, since it also decides afterwards
        // whether to stop listening.
        const bool match =
            options.wantPort == 0 || (options.wantPort > 0 && host.size() >= wanted.size() &&
                                      host.compare(host.size() - wanted.size(), wanted.size(), wanted) == 0);
        if (options.wantPort < 0 || match)
            answers.push_back(std::move(answer));
        if (match)
            break;
    }
    close(handle);
    return true;
}

Connection::~Connection()
{
    Close();
}

// Any earlier connection is closed first. The socket is opened non-blocking so that timeoutMs, and
// not the system's own connect timeout, limits the wait; it stays non-blocking afterwards, which
// SendRaw and Pump rely on.
bool Connection::Connect(const std::string& address, int port, int timeoutMs, std::string& error)
{
    Close();
    sockaddr_in target;
    if (!ToAddress(address, port, target)) {
        error = "bad address " + address;
        return false;
    }
    mSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (mSocket < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // On a non-blocking socket EINPROGRESS is the normal answer and means that the attempt goes on
    // in the background. Other errors are final.
    if (connect(mSocket, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0 && errno != EINPROGRESS) {
        error = std::string("connect: ") + std::strerror(errno);
        Close();
        return false;
    }
    pollfd entry = {mSocket, POLLOUT, 0};
    int failure = 0;
    socklen_t length = sizeof(failure);
    // A writable socket only means that the attempt has ended, not that it worked; SO_ERROR tells
    // the outcome. `failure` remains 0 when poll runs out of time, and that selects the "timed
    // out" text.
    if (poll(&entry, 1, timeoutMs) <= 0 || getsockopt(mSocket, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 ||
        failure != 0) {
        error = failure ? std::string("connect: ") + std::strerror(failure) : "connect: timed out";
        Close();
        return false;
    }
    // State of the previous connection is dropped: half a message or the broken mark in the old
    // decoder would spoil the new stream, and old queued messages would be mistaken for new
    // answers.
    mEnded = false;
    mDecoder = Decoder();
    mInbox.clear();
    return true;
}

// May be called repeatedly: the handle is set to -1, so a number that the system has since given
// to another file is not closed by mistake. Queued messages are kept, and Receive can still hand
// them out after the close.
void Connection::Close()
{
    if (mSocket >= 0)
        close(mSocket);
    mSocket = -1;
}

bool Connection::Send(const Message& message)
{
    std::vector<uint8_t> bytes;
    return Encode(message, bytes) && SendRaw(bytes.data(), bytes.size());
}

// Sends the whole buffer or returns false, with one limit of five seconds for all of it, not for
// each part. On false some bytes may already have gone out, so the stream can no longer be assumed
// to stand at a message boundary.
bool Connection::SendRaw(const void* data, size_t size)
{
    if (mSocket < 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    size_t sent = 0;
    while (sent < size) {
        // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns writing to a
        // closed connection into an error result; otherwise SIGPIPE would by default end the
        // process.
        const ssize_t n = send(mSocket, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        // The send buffer is full: wait until there is room again, for no longer than what is left
        // of the deadline, then try the same bytes once more.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry = {mSocket, POLLOUT, 0};
            if (poll(&entry, 1, MillisecondsLeft(deadline)) > 0)
                continue;
        }
        return false;
    }
    return true;
}

// Waits for data once, reads at most one buffer full and sorts the completed messages into mInbox
// by module. True means that the connection is still usable, even if nothing arrived in time;
// callers must look in the inbox to learn whether something came. False means there is no socket
// or the stream has ended.
bool Connection::Pump(int timeoutMs)
{
    if (mSocket < 0 || mEnded)
        return false;
    pollfd entry = {mSocket, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0)
        return true;
    uint8_t buffer[65536];
    const ssize_t n = recv(mSocket, buffer, sizeof(buffer), 0);
    // A result of 0 is the peer's orderly close. EAGAIN and EWOULDBLOCK only say that no data was
    // there after all and leave the connection open.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        mEnded = true;
        return false;
    }
    if (n > 0) {
        // After a refused size the rest of the stream cannot be split into messages, so the
        // connection counts as ended even though the socket is still open.
        if (!mDecoder.Feed(buffer, size_t(n))) {
            mEnded = true;
            return false;
        }
        while (std::optional<Message> message = mDecoder.Next())
            mInbox[message->module].push_back(std::move(*message));
    }
    return true;
}

// Returns the oldest message of one module. Messages for other modules that arrive during the wait
// stay in their own queues for later calls. The queue is checked before the clock, so a timeout of
// 0 returns a message already queued but reads nothing from the socket.
std::optional<Message> Connection::Receive(const std::string& module, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::deque<Message>& box = mInbox[module];
        if (!box.empty()) {
            Message message = std::move(box.front());
            box.pop_front();
            return message;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || !Pump(left))
            return std::nullopt;
    }
}

// Waits for the peer to end the stream. Pump's result can be ignored because the loop watches
// mEnded, which Pump sets. Messages that arrive meanwhile are queued and remain available to
// Receive.
bool Connection::WaitClosed(int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!mEnded) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0)
            return false;
        Pump(left);
    }
    return true;
}

namespace {

// A count read from the payload: not negative, and not more entries than
// the bytes left could hold at `minSize` bytes each.
bool Count(PayloadReader& reader, size_t minSize, int32_t& count)
{
    // Divides the bytes left instead of multiplying the count, so the test cannot overflow: with
    // 50 bytes left and a minSize of 23, the largest count accepted is 2. Callers resize their
    // vectors right after this, so the limit also keeps a wild count from causing a huge
    // allocation.
    return reader.Int32(count) && count >= 0 && size_t(count) <= reader.Left() / minSize;
}

// The field order here is the wire order, and && stops at the first failed read. Changing the
// fields means changing the minimum size of 23 in Events as well: 1 + 8 + 8 + 4 + 1 + 1.
bool Event(PayloadReader& reader, ProfileEvent& event)
{
    int8_t instant = 0;
    bool ok = reader.String(event.label) && reader.Int64(event.begin) && reader.Int64(event.end) &&
              reader.Int32(event.depth) && reader.Int8(instant) && reader.String(event.description);
    event.instant = instant != 0;
    return ok;
}

bool Events(PayloadReader& reader, std::vector<ProfileEvent>& events)
{
    int32_t count = 0;
    // Label and description terminators, two times, depth and flag.
    if (!Count(reader, 23, count))
        return false;
    events.resize(size_t(count));
    for (ProfileEvent& event : events) {
        if (!Event(reader, event))
            return false;
    }
    return true;
}

// A sample is three 64-bit numbers, hence the minimum of 24 bytes, which here is also the exact
// size.
bool Samples(PayloadReader& reader, std::vector<ProfileSample>& samples)
{
    int32_t count = 0;
    if (!Count(reader, 24, count))
        return false;
    samples.resize(size_t(count));
    for (ProfileSample& sample : samples) {
        if (!reader.Int64(sample.time) || !reader.Int64(sample.cycles) || !reader.Int64(sample.reserved))
            return false;
    }
    return true;
}

}  // namespace

// The thread count is just a number in this payload; no thread entries follow it. A property needs
// at least 2 bytes, the terminators of its name and value. Bytes left over after the samples make
// the payload invalid.
bool DecodeProfileHead(const std::vector<uint8_t>& payload, ProfileHead& head)
{
    PayloadReader reader(payload);
    int32_t threads = 0;
    int32_t properties = 0;
    if (!reader.Int32(head.zero) || !reader.Int32(head.frames) || !reader.Int32(threads) ||
        !Count(reader, 2, properties))
        return false;
    // The reader offers signed numbers only. The cast keeps the bits, so -1 on the wire becomes
    // 4294967295; the same is done for the other unsigned fields in the decoders below.
    head.threads = uint32_t(threads);
    head.properties.resize(size_t(properties));
    for (auto& [name, value] : head.properties) {
        if (!reader.String(name) || !reader.String(value))
            return false;
    }
    return reader.Int64(head.mhz) && Samples(reader, head.samples) && reader.Left() == 0;
}

bool DecodeFrameEvents(const std::vector<uint8_t>& payload, std::vector<ProfileEvent>& events)
{
    PayloadReader reader(payload);
    return Events(reader, events) && reader.Left() == 0;
}

// One payload holds a single thread: a number, its name, then the event list and the sample list
// in the same layout as in DecodeFrameEvents and DecodeProfileHead.
bool DecodeProfileThread(const std::vector<uint8_t>& payload, ProfileThread& thread)
{
    PayloadReader reader(payload);
    int32_t reserved = 0;
    if (!reader.Int32(reserved) || !reader.String(thread.name))
        return false;
    thread.reserved = uint32_t(reserved);
    return Events(reader, thread.events) && Samples(reader, thread.samples) && reader.Left() == 0;
}

// An entry takes at least 6 bytes: the name's terminator, the enabled byte and a 4 byte index.
// EncodeCategorySwitches refers to categories by index, not by name.
bool DecodeCategories(const std::vector<uint8_t>& payload, std::vector<ProfileCategory>& categories)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    if (!Count(reader, 6, count))
        return false;
    categories.resize(size_t(count));
    for (ProfileCategory& category : categories) {
        int8_t enabled = 0;
        if (!reader.String(category.name) || !reader.Int8(enabled) || !reader.Int32(category.index))
            return false;
        category.enabled = enabled != 0;
    }
    return reader.Left() == 0;
}

// Writes a count, then 5 bytes per switch, a 4 byte index and a flag of 0 or 1. Two switches
// therefore give 4 + 2 * 5 = 14 bytes.
std::vector<uint8_t> EncodeCategorySwitches(const std::vector<std::pair<int32_t, bool>>& switches)
{
    PayloadWriter writer;
    writer.Int32(int32_t(switches.size()));
    for (const auto& [index, enabled] : switches)
        writer.Int32(index).Int8(enabled ? 1 : 0);
    return writer.Data();
}

// All counters share one sample count, which stands between the counter count and the entries.
// That is why Count does not fit here: the size of an entry is known only after both numbers have
// been read.
bool DecodeCounterBlock(const std::vector<uint8_t>& payload, CounterBlock& block)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    if (!reader.Int32(count) || count < 0 || !reader.Int32(block.sampleCount) || block.sampleCount < 0)
        return false;
    // Terminator of the name plus 4 bytes per sample: 60 samples make at least 241 bytes per
    // counter. The 1 also keeps the division below from dividing by zero when the sample count is
    // 0.
    const size_t entrySize = 1 + 4 * size_t(block.sampleCount);
    if (size_t(count) > reader.Left() / entrySize)
        return false;
    block.counters.resize(size_t(count));
    for (auto& [name, samples] : block.counters) {
        if (!reader.String(name))
            return false;
        samples.resize(size_t(block.sampleCount));
        for (int32_t& sample : samples) {
            if (!reader.Int32(sample))
                return false;
        }
    }
    return reader.Left() == 0;
}

namespace {

// The rest of the payload as a document, without a terminating zero byte.
std::string DocumentFrom(const std::vector<uint8_t>& payload, size_t left)
{
    std::string document(payload.end() - long(left), payload.end());
    if (!document.empty() && document.back() == '\0')
        document.pop_back();
    return document;
}

}  // namespace

// The search for the zero byte is needed because PayloadReader::String also accepts the end of the
// payload as the end of a string; a cut-off name would pass as complete, with an empty document.
// After the search succeeds, the result of String needs no check.
bool DecodeTweakableAnnounce(const std::vector<uint8_t>& payload, TweakableInfo& info)
{
    PayloadReader reader(payload);
    if (!reader.Int32(info.id))
        return false;
    // The name must end in its zero byte before the document starts.
    const size_t nameStart = payload.size() - reader.Left();
    if (std::find(payload.begin() + long(nameStart), payload.end(), uint8_t(0)) == payload.end())
        return false;
    reader.String(info.name);
    info.document = DocumentFrom(payload, reader.Left());
    return true;
}

// Unlike the announcement, this payload has no name: all bytes after the id are the document. The
// name is cleared so that a reused struct does not keep one from an earlier message.
bool DecodeTweakableValues(const std::vector<uint8_t>& payload, TweakableInfo& info)
{
    PayloadReader reader(payload);
    if (!reader.Int32(info.id))
        return false;
    info.name.clear();
    info.document = DocumentFrom(payload, reader.Left());
    return true;
}

// Reads text, category, colour and time per line. A count of 3 needs at least 3 * 14 = 42 bytes
// after it, or the payload is refused before the vector grows.
bool DecodeConsoleLines(const std::vector<uint8_t>& payload, std::vector<ConsoleLine>& lines)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    // Each line takes at least two zero bytes, a colour and a time.
    if (!reader.Int32(count) || count < 0 || size_t(count) > reader.Left() / 14)
        return false;
    lines.resize(size_t(count));
    for (ConsoleLine& line : lines) {
        int32_t color = 0;
        if (!reader.String(line.text) || !reader.String(line.category) || !reader.Int32(color) ||
            !reader.Int64(line.timestamp))
            return false;
        line.color = uint32_t(color);
    }
    return reader.Left() == 0;
}

bool DecodeNetworkEvents(const std::vector<uint8_t>& payload, std::vector<NetworkEvent>& events)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    // Each event takes at least 4 + 8 + 1 + 8 + 4 bytes.
    if (!reader.Int32(count) || count < 0 || size_t(count) > reader.Left() / 25)
        return false;
    events.resize(size_t(count));
    for (NetworkEvent& event : events) {
        int32_t type = 0;
        int32_t size = 0;
        // The size of the attached data is compared with the bytes left before the resize. This
        // bounds the allocation and also means the byte loop below cannot run out, so it ignores
        // the result of Int8.
        if (!reader.Int32(type) || !reader.Int64(event.value) || !reader.String(event.text) ||
            !reader.Int64(event.timestamp) || !reader.Int32(size) || size < 0 || size_t(size) > reader.Left())
            return false;
        event.type = uint32_t(type);
        event.data.resize(size_t(size));
        for (uint8_t& byte : event.data) {
            int8_t value = 0;
            reader.Int8(value);
            byte = uint8_t(value);
        }
    }
    return reader.Left() == 0;
}

namespace {

// Appends `count` payload bytes to `out`; false when fewer are left.
bool Take(PayloadReader& reader, size_t count, std::vector<uint8_t>& out)
{
    // Checked once for the whole block, so nothing is appended on failure and the reads in the
    // loop cannot fail.
    if (reader.Left() < count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        int8_t byte = 0;
        reader.Int8(byte);
        out.push_back(uint8_t(byte));
    }
    return true;
}

// A shape: kind byte and its data, as the visualizer writes it.
bool TakeShape(PayloadReader& reader, std::vector<uint8_t>& out)
{
    int8_t kind = 0;
    if (!reader.Int8(kind))
        return false;
    out.push_back(uint8_t(kind));
    // Kinds 0 and 1 begin with a vertex count at 12 bytes per vertex; kind 1 adds an index count
    // at 2 bytes per index. The counts are written back to `out`, so the value is a byte copy of
    // the shape: kind 1 with 3 vertices and 3 indices gives 1 + 4 + 36 + 4 + 6 = 51 bytes.
    if (kind == 0 || kind == 1) {
        int32_t vertices = 0;
        if (!reader.Int32(vertices) || vertices < 0 || size_t(vertices) > reader.Left() / 12)
            return false;
        PayloadWriter count;
        count.Int32(vertices);
        out.insert(out.end(), count.Data().begin(), count.Data().end());
        if (!Take(reader, 12 * size_t(vertices), out))
            return false;
        if (kind == 1) {
            int32_t indices = 0;
            if (!reader.Int32(indices) || indices < 0 || size_t(indices) > reader.Left() / 2)
                return false;
            PayloadWriter indexCount;
            indexCount.Int32(indices);
            out.insert(out.end(), indexCount.Data().begin(), indexCount.Data().end());
            return Take(reader, 2 * size_t(indices), out);
        }
        return true;
    }
    // Number of 4 byte values for kinds 2 to 6, indexed by kind - 2: kind 5 uses entry 3 and so
    // takes 3 * 4 = 12 bytes. Any other kind is accepted with its kind byte alone.
    static constexpr size_t kFloats[] = {1, 2, 2, 3, 2};
    if (kind >= 2 && kind <= 6)
        return Take(reader, 4 * kFloats[kind - 2], out);
    return true;
}

}  // namespace

// Objects follow the time without a count, up to the end of the payload. The properties of an
// object are ended by an empty name, so an object without properties still has one zero byte after
// its own name.
bool DecodeVisualFrame(const std::vector<uint8_t>& payload, VisualFrame& frame)
{
    PayloadReader reader(payload);
    if (!reader.Int64(frame.time))
        return false;
    frame.objects.clear();
    while (reader.Left() > 0) {
        VisualObject object;
        int32_t id = 0;
        int32_t parent = 0;
        int32_t depth = 0;
        // The check of Left() belongs to the name read below: String would succeed at the end of
        // the data and pass a missing name off as an empty one.
        if (!reader.Int32(id) || !reader.Int32(parent) || !reader.Int32(depth) || reader.Left() == 0)
            return false;
        object.id = uint32_t(id);
        object.parent = uint32_t(parent);
        object.depth = uint32_t(depth);
        reader.String(object.name);
        for (;;) {
            // Without this check a payload that breaks off here would look complete, because
            // String gives an empty name at the end of the data and an empty name means the end of
            // the list.
            if (reader.Left() == 0)
                return false;
            VisualProperty property;
            reader.String(property.name);
            if (property.name.empty())
                break;
            if (!reader.Int8(property.type))
                return false;
            bool ok = false;
            switch (property.type) {
            // The value keeps the text without its terminator. Even an empty text takes one zero
            // byte, so no bytes left means that the text is missing.
            case 3: {
                std::string text;
                ok = reader.Left() > 0 && reader.String(text);
                property.value.assign(text.begin(), text.end());
                break;
            }
            case 5:
                ok = Take(reader, 4, property.value);
                break;
            case 10:
                ok = Take(reader, 1 + 64, property.value);
                break;
            case 11:
                ok = TakeShape(reader, property.value);
                break;
            // `ok` stays false for other types and the whole frame is refused: the length of such
            // a value is not known, so the start of the next property could not be found.
            default:
                break;
            }
            if (!ok)
                return false;
            object.properties.push_back(std::move(property));
        }
        frame.objects.push_back(std::move(object));
    }
    return true;
}

// Same layout as in DecodeCategories, but with an explicit test that bytes are left before the
// name is read.
bool DecodeVisualCategories(const std::vector<uint8_t>& payload, std::vector<VisualCategory>& categories)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    if (!reader.Int32(count) || count < 0 || size_t(count) > reader.Left() / 6)
        return false;
    categories.resize(size_t(count));
    for (VisualCategory& category : categories) {
        int8_t enabled = 0;
        if (reader.Left() == 0 || !reader.String(category.name) || !reader.Int8(enabled) ||
            !reader.Int32(category.index))
            return false;
        category.enabled = enabled != 0;
    }
    return reader.Left() == 0;
}

namespace {

bool ReadStat(PayloadReader& reader, MemoryStat& stat)
{
    return reader.Int32(stat.count) && reader.Int32(stat.bytes) && reader.Int32(stat.peak);
}

// A named tag with two lists, shared by DecodeMemoryTags and DecodeMemorySnapshot. The minimum
// sizes are 1 + 12 = 13 for a name with its three statistics numbers, and 4 + 12 + 4 = 20 for a
// context with an empty child list. A change to the fields must be matched in these numbers.
bool ReadTagBlock(PayloadReader& reader, MemoryTag& tag)
{
    int32_t count = 0;
    if (!reader.String(tag.name) || !reader.Int32(tag.reserved) || !Count(reader, 13, count))
        return false;
    tag.names.resize(size_t(count));
    for (auto& [name, stat] : tag.names) {
        if (!reader.String(name) || !ReadStat(reader, stat))
            return false;
    }
    if (!Count(reader, 20, count))
        return false;
    tag.contexts.resize(size_t(count));
    for (MemoryContext& context : tag.contexts) {
        int32_t children = 0;
        if (!reader.Int32(context.name) || !ReadStat(reader, context.stat) || !Count(reader, 4, children))
            return false;
        context.children.resize(size_t(children));
        for (int32_t& child : context.children) {
            if (!reader.Int32(child))
                return false;
        }
    }
    return true;
}

}  // namespace

bool DecodeMemoryTags(const std::vector<uint8_t>& payload, std::vector<MemoryTag>& tags)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    // An empty tag takes 13 bytes: the terminator of its name, the reserved number and two list
    // counts of 0.
    if (!Count(reader, 13, count))
        return false;
    tags.resize(size_t(count));
    for (MemoryTag& tag : tags) {
        if (!ReadTagBlock(reader, tag))
            return false;
    }
    return reader.Left() == 0;
}

// Reads the tags, each with optional allocation and file lists, then a section marked "CallStack"
// with functions, call nodes and pairs of hash and leaf. The variable `count` is reused for each
// list, so it is valid only until the next one is read.
bool DecodeMemorySnapshot(const std::vector<uint8_t>& payload, MemorySnapshot& snapshot)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    if (!reader.String(snapshot.name) || !reader.Int32(count) || count < 1 || size_t(count) > reader.Left() / 13)
        return false;
    // The stored number is one higher than the number of tag blocks: a count of 3 means two tags,
    // after which the "CallStack" section must follow. The test for at least 1 above keeps the
    // subtraction from going negative.
    snapshot.tags.resize(size_t(count - 1));
    for (MemoryTag& tag : snapshot.tags) {
        int8_t with = 0;
        if (!ReadTagBlock(reader, tag) || !reader.Int8(with))
            return false;
        tag.hasAllocations = with != 0;
        // Without the flag neither the allocation list nor the file list is in the payload, and
        // the next tag starts right here.
        if (!tag.hasAllocations)
            continue;
        // An allocation has a fixed size of 36 bytes: seven 4 byte numbers and one 8 byte time.
        if (!Count(reader, 36, count))
            return false;
        tag.allocations.resize(size_t(count));
        for (MemoryAllocation& a : tag.allocations) {
            if (!reader.Int32(a.address) || !reader.Int32(a.context) || !reader.Int32(a.size) ||
                !reader.Int32(a.file) || !reader.Int32(a.line) || !reader.Int32(a.mark) || !reader.Int64(a.time) ||
                !reader.Int32(a.hash))
                return false;
        }
        if (!Count(reader, 1, count))
            return false;
        tag.files.resize(size_t(count));
        for (std::string& file : tag.files) {
            if (!reader.String(file))
                return false;
        }
    }
    std::string section;
    int32_t reserved = 0;
    // The section name works as a check that the tags were read in step; if a tag had been
    // misread, the text here would hardly match.
    if (!reader.String(section) || section != "CallStack" || !reader.Int32(reserved) || !Count(reader, 13, count))
        return false;
    snapshot.functions.resize(size_t(count));
    for (std::string& function : snapshot.functions) {
        // The three numbers are not kept, but they must be read to reach the next function name.
        MemoryStat unused;
        if (!reader.String(function) || !ReadStat(reader, unused))
            return false;
    }
    if (!Count(reader, 20, count))
        return false;
    snapshot.nodes.resize(size_t(count));
    for (MemoryCallNode& node : snapshot.nodes) {
        int32_t function = 0;
        int32_t children = 0;
        if (!reader.Int32(function) || !ReadStat(reader, node.stat) || !Count(reader, 4, children))
            return false;
        node.function = uint32_t(function);
        node.children.resize(size_t(children));
        for (uint32_t& child : node.children) {
            int32_t value = 0;
            if (!reader.Int32(value))
                return false;
            child = uint32_t(value);
        }
    }
    int8_t flag = 0;
    // The flag is read only to move past it. Each pair after it is two 4 byte numbers, hence the
    // minimum of 8.
    if (!reader.Int8(flag) || !Count(reader, 8, count))
        return false;
    snapshot.callStacks.resize(size_t(count));
    for (auto& [hash, leaf] : snapshot.callStacks) {
        if (!reader.Int32(hash) || !reader.Int32(leaf))
            return false;
    }
    return reader.Left() == 0;
}

// The minimum of 34 bytes per event is made up of the flag byte, six 4 byte numbers, an 8 byte
// time and the terminator of the file name: 1 + 24 + 8 + 1.
bool DecodeMemoryEvents(const std::vector<uint8_t>& payload, std::vector<MemoryEvent>& events)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    if (!Count(reader, 34, count))
        return false;
    events.resize(size_t(count));
    for (MemoryEvent& e : events) {
        int8_t allocation = 0;
        if (!reader.Int8(allocation) || !reader.Int32(e.address) || !reader.Int32(e.tag) || !reader.Int32(e.context) ||
            !reader.Int32(e.size) || !reader.String(e.file) || !reader.Int32(e.line) || !reader.Int64(e.time) ||
            !reader.Int32(e.hash))
            return false;
        e.allocation = allocation != 0;
    }
    return reader.Left() == 0;
}

// Two strings come before the frames. A frame takes at least 6 bytes, two terminators and a 4 byte
// line number.
bool DecodeCallStack(const std::vector<uint8_t>& payload, std::string& module, std::string& tag,
                     std::vector<StackFrame>& frames)
{
    PayloadReader reader(payload);
    int32_t count = 0;
    if (!reader.String(module) || !reader.String(tag) || !Count(reader, 6, count))
        return false;
    frames.resize(size_t(count));
    for (StackFrame& frame : frames) {
        if (!reader.String(frame.function) || !reader.String(frame.file) || !reader.Int32(frame.line))
            return false;
    }
    return reader.Left() == 0;
}

namespace swf {

// Builds a message for the module kModule and puts the player id in front of the payload as 4
// bytes. Callers pass only what follows the id; an empty payload gives a request of just those 4
// bytes.
Message Request(int32_t type, uint32_t player, const std::vector<uint8_t>& payload)
{
    Message message;
    message.module = kModule;
    message.type = type;
    message.payload = PayloadWriter().Int32(int32_t(player)).Data();
    message.payload.insert(message.payload.end(), payload.begin(), payload.end());
    return message;
}

// The first number must be 0, where the other decoders in this namespace that take a payload read
// a player id. Two players make a payload of 4 + 4 + 8 = 16 bytes.
bool DecodePlayers(const std::vector<uint8_t>& payload, std::vector<uint32_t>& players)
{
    PayloadReader reader(payload);
    int32_t zero = -1;
    int32_t count = 0;
    if (!reader.Int32(zero) || zero != 0 || !reader.Int32(count) || count < 0 || size_t(count) > reader.Left() / 4)
        return false;
    players.resize(size_t(count));
    for (uint32_t& id : players) {
        int32_t value = 0;
        if (!reader.Int32(value))
            return false;
        id = uint32_t(value);
    }
    return reader.Left() == 0;
}

// Reads one value at the reader's position and leaves the reader behind it, so DecodeLocals and
// DecodeMember can embed it. A 2 byte kind and a zero come first; kinds other than 2 and 3 are
// refused, since their layout is not known here.
bool DecodeValue(PayloadReader& reader, Value& value)
{
    int32_t zero = -1;
    if (!reader.Int16(value.kind) || !reader.Int32(zero) || zero != 0)
        return false;
    if (value.kind == 3) {
        int32_t id = 0;
        if (!reader.Int32(id) || !reader.String(value.text))
            return false;
        value.id = uint32_t(id);
        return true;
    }
    // Kind 2 carries its text twice, and both copies must be equal. It has no id, so the id is
    // reset to 0 in case the struct is reused.
    std::string again;
    value.id = 0;
    return value.kind == 2 && reader.String(value.text) && reader.String(again) && again == value.text;
}

bool DecodeAs2Pause(const std::vector<uint8_t>& payload, As2Pause& pause)
{
    PayloadReader reader(payload);
    int32_t player = 0;
    int32_t serial = 0;
    int32_t offset = 0;
    int32_t count = 0;
    // A frame name takes at least its terminator, one byte, so the count may not exceed the bytes
    // left.
    if (!reader.Int32(player) || !reader.Int32(serial) || !reader.Int32(offset) || !reader.Int32(count) || count < 0 ||
        size_t(count) > reader.Left())
        return false;
    pause.player = uint32_t(player);
    pause.serial = uint32_t(serial);
    pause.offset = uint32_t(offset);
    // assign replaces earlier entries with empty strings, so a reused struct keeps no old names.
    pause.frames.assign(size_t(count), std::string());
    for (std::string& name : pause.frames) {
        if (!reader.String(name))
            return false;
    }
    return reader.Left() == 0;
}

// Has no count: pairs of name and value are read until the payload is used up, and a pair that
// breaks off inside its value makes the whole result false.
bool DecodeLocals(const std::vector<uint8_t>& payload, Locals& locals)
{
    PayloadReader reader(payload);
    int32_t player = 0;
    int32_t index = 0;
    if (!reader.Int32(player) || !reader.Int32(index))
        return false;
    locals.player = uint32_t(player);
    locals.index = uint32_t(index);
    locals.values.clear();
    while (reader.Left() > 0) {
        std::pair<std::string, Value> entry;
        if (!reader.String(entry.first) || !DecodeValue(reader, entry.second))
            return false;
        locals.values.push_back(std::move(entry));
    }
    return true;
}

bool DecodeMovieInfo(const std::vector<uint8_t>& payload, MovieInfo& info)
{
    PayloadReader reader(payload);
    int32_t player = 0;
    int8_t as3 = 0;
    int32_t serial = 0;
    if (!reader.Int32(player) || !reader.String(info.name) || !reader.Int8(as3) || !reader.Int32(serial) ||
        reader.Left() != 16)
        return false;
    info.player = uint32_t(player);
    info.as3 = as3 != 0;
    info.serial = uint32_t(serial);
    info.debugId.assign(payload.end() - 16, payload.end());
    return true;
}

bool DecodeMember(const std::vector<uint8_t>& payload, Member& member)
{
    PayloadReader reader(payload);
    int32_t player = 0;
    int32_t object = 0;
    if (!reader.Int32(player) || !reader.Int32(object) || !reader.String(member.name) ||
        !DecodeValue(reader, member.value))
        return false;
    member.player = uint32_t(player);
    member.object = uint32_t(object);
    return reader.Left() == 0;
}

namespace {

// A count that the bytes left could hold, at `least` bytes per entry.
bool ReadCount(PayloadReader& reader, size_t least, size_t& count)
{
    int32_t value = 0;
    if (!reader.Int32(value) || value < 0 || size_t(value) > reader.Left() / least)
        return false;
    count = size_t(value);
    return true;
}

}  // namespace

// Nodes come without a count. The list ends with a row of id 0, which has no parent field and must
// hold the three column titles; a payload that ends before that row is refused, so a cut-off tree
// is not taken for a complete one.
bool DecodeDisplayTree(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<TreeNode>& nodes)
{
    PayloadReader reader(payload);
    int32_t from = 0;
    if (!reader.Int32(from))
        return false;
    player = uint32_t(from);
    nodes.clear();
    for (;;) {
        int32_t id = 0;
        if (!reader.Int32(id))
            return false;
        if (id == 0) {
            std::string target, className, type;
            return reader.String(target) && reader.String(className) && reader.String(type) && target == "<Target>" &&
                   className == "<Class>" && type == "<Type>" && reader.Left() == 0;
        }
        TreeNode node;
        int32_t parent = 0;
        node.id = uint32_t(id);
        if (!reader.Int32(parent) || !reader.String(node.name) || !reader.String(node.className) ||
            !reader.String(node.kind))
            return false;
        node.parent = uint32_t(parent);
        nodes.push_back(std::move(node));
    }
}

// Entries take at least 12 bytes: the flag byte, two 4 byte ids and three terminators. They are
// kept in wire order, with the flag telling additions from the other entries.
bool DecodeDisplayLog(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<LogEntry>& entries)
{
    PayloadReader reader(payload);
    int32_t from = 0;
    size_t count = 0;
    if (!reader.Int32(from) || !ReadCount(reader, 12, count))
        return false;
    player = uint32_t(from);
    entries.assign(count, LogEntry());
    for (LogEntry& entry : entries) {
        int8_t added = 0;
        int32_t id = 0;
        int32_t parent = 0;
        if (!reader.Int8(added) || !reader.Int32(id) || !reader.Int32(parent) || !reader.String(entry.name) ||
            !reader.String(entry.className) || !reader.String(entry.kind))
            return false;
        entry.added = added != 0;
        entry.id = uint32_t(id);
        entry.parent = uint32_t(parent);
    }
    return reader.Left() == 0;
}

// An entry is a name and a 4 byte number, so at least 5 bytes; a count of 2 needs 10 bytes after
// it.
bool DecodeClassCounts(const std::vector<uint8_t>& payload, uint32_t& player,
                       std::vector<std::pair<std::string, uint32_t>>& counts)
{
    PayloadReader reader(payload);
    int32_t from = 0;
    size_t count = 0;
    if (!reader.Int32(from) || !ReadCount(reader, 5, count))
        return false;
    player = uint32_t(from);
    counts.assign(count, {});
    for (auto& [name, number] : counts) {
        int32_t value = 0;
        if (!reader.String(name) || !reader.Int32(value))
            return false;
        number = uint32_t(value);
    }
    return reader.Left() == 0;
}

// The minimum of 9 bytes is made up of id, reference number and the terminator of the text.
bool DecodeInstances(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<Instance>& instances)
{
    PayloadReader reader(payload);
    int32_t from = 0;
    size_t count = 0;
    if (!reader.Int32(from) || !ReadCount(reader, 9, count))
        return false;
    player = uint32_t(from);
    instances.assign(count, Instance());
    for (Instance& instance : instances) {
        int32_t id = 0;
        int32_t references = 0;
        if (!reader.Int32(id) || !reader.Int32(references) || !reader.String(instance.text))
            return false;
        instance.id = uint32_t(id);
        instance.references = uint32_t(references);
    }
    return reader.Left() == 0;
}

// Pairs of id and name run to the end of the payload without a count, so a payload with only the
// player id is valid and gives an empty list.
bool DecodeScopes(const std::vector<uint8_t>& payload, uint32_t& player,
                  std::vector<std::pair<uint32_t, std::string>>& scopes)
{
    PayloadReader reader(payload);
    int32_t from = 0;
    if (!reader.Int32(from))
        return false;
    player = uint32_t(from);
    scopes.clear();
    while (reader.Left() > 0) {
        int32_t id = 0;
        std::string name;
        if (!reader.Int32(id) || !reader.String(name))
            return false;
        scopes.emplace_back(uint32_t(id), name);
    }
    return true;
}

// A path may be as short as its terminator, hence the minimum of 1 byte. An empty path is kept, so
// the number of entries matches the count sent.
bool DecodePaths(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<std::string>& paths)
{
    PayloadReader reader(payload);
    int32_t from = 0;
    size_t count = 0;
    if (!reader.Int32(from) || !ReadCount(reader, 1, count))
        return false;
    player = uint32_t(from);
    paths.assign(count, std::string());
    for (std::string& path : paths) {
        if (!reader.String(path))
            return false;
    }
    return reader.Left() == 0;
}

// A fixed layout of four 4 byte numbers: the payload must be exactly 16 bytes long. The last two
// are stored as signed numbers, the ids as unsigned.
bool DecodeTimings(const std::vector<uint8_t>& payload, Timings& timings)
{
    PayloadReader reader(payload);
    int32_t player = 0;
    int32_t id = 0;
    if (!reader.Int32(player) || !reader.Int32(id) || !reader.Int32(timings.advance) || !reader.Int32(timings.display))
        return false;
    timings.player = uint32_t(player);
    timings.id = uint32_t(id);
    return reader.Left() == 0;
}

}  // namespace swf

}  // namespace dbgclient
