#pragma once

// The test client of the program's debugger host: discovery on the multicast
// group, message framing, typed payloads, one connection with an inbox per
// module, every wait bounded. Written on its own sockets and with none of the
// framework's code, so that a fault in the host is not mirrored here.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dbgclient {

// A message on the stream: 16-byte head (payload size and type, both 32-bit
// little-endian, the module name zero-padded to 8 bytes), then the payload.
struct Message {
    std::string module;
    int32_t type = 0;
    std::vector<uint8_t> payload;
};

constexpr size_t kHeadSize = 16;
constexpr size_t kNameSize = 8;

// The bytes of one message; false when the name does not fit.
bool Encode(const Message& message, std::vector<uint8_t>& out);

// Splits a byte stream into messages. A payload larger than the bound is a
// broken stream: Feed answers false and keeps nothing more.
class Decoder {
public:
    explicit Decoder(uint32_t maxPayload = 64u << 20) : mMaxPayload(maxPayload) {}
    bool Feed(const uint8_t* data, size_t size);
    std::optional<Message> Next();
    // Bytes waiting for the rest of their message.
    size_t Pending() const { return mBuffer.size(); }

private:
    uint32_t mMaxPayload;
    bool mBroken = false;
    std::vector<uint8_t> mBuffer;
    std::deque<Message> mReady;
};

// Payload building, little-endian.
class PayloadWriter {
public:
    PayloadWriter& Int8(int8_t v);
    PayloadWriter& Int32(int32_t v);
    PayloadWriter& Int64(int64_t v);
    PayloadWriter& String(const std::string& text);
    PayloadWriter& Bytes(const void* data, size_t size);
    const std::vector<uint8_t>& Data() const { return mData; }

private:
    std::vector<uint8_t> mData;
};

// Payload reading; a read past the end fails (false) and reads nothing.
class PayloadReader {
public:
    explicit PayloadReader(const std::vector<uint8_t>& data) : mData(data) {}
    bool Int8(int8_t& v);
    bool Int16(int16_t& v);
    bool Int32(int32_t& v);
    bool Int64(int64_t& v);
    // Up to a zero byte, or to the end.
    bool String(std::string& text);
    size_t Left() const { return mData.size() - mAt; }

private:
    const std::vector<uint8_t>& mData;
    size_t mAt = 0;
};

// "key=value" lines of an identification text.
std::map<std::string, std::string> ParseIdentification(const std::string& text);

struct Answer {
    std::string from;  // the answering socket's address
    std::string text;
    std::map<std::string, std::string> fields;
};

struct DiscoverOptions {
    std::string group = "234.5.6.7";
    int groupPort = 4567;
    // Where answers are asked to go: this address and a port of our own
    // (0: the system picks one).
    std::string replyAddress = "127.0.0.1";
    int replyPort = 0;
    int timeoutMs = 1000;
    // Stop at the first answer whose "host" line ends in ":<port>" (0: any
    // answer; -1: collect until the time-out).
    int wantPort = 0;
};

// Asks the group and collects the answers that arrive within the time-out.
// False, with `error` set, when the sockets fail.
bool Discover(const DiscoverOptions& options, std::vector<Answer>& answers, std::string& error);

// One connection to a host, with an inbox per module.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Connect(const std::string& address, int port, int timeoutMs, std::string& error);
    bool IsOpen() const { return mSocket >= 0; }
    void Close();
    bool Send(const Message& message);
    bool SendRaw(const void* data, size_t size);
    // The next message for `module`, waiting at most `timeoutMs`; nothing on
    // time-out, on a closed connection or a broken stream.
    std::optional<Message> Receive(const std::string& module, int timeoutMs);
    // Whether the host closed the connection, waiting at most `timeoutMs`.
    bool WaitClosed(int timeoutMs);

private:
    // Reads what is waiting, up to `timeoutMs`; false when the stream ended.
    bool Pump(int timeoutMs);

    int mSocket = -1;
    bool mEnded = false;
    Decoder mDecoder;
    std::map<std::string, std::deque<Message>> mInbox;
};

// The profiler's messages ("PROFILER"): a capture comes as one head (3),
// one event list per frame (4), one record per thread that recorded (5) and
// an end marker (6); the category list (7) after every connection and
// change. Decoding fails (false) on a payload cut short, a negative count or
// bytes left over.
struct ProfileEvent {
    std::string label;
    int64_t begin = 0;
    int64_t end = 0;
    int32_t depth = 0;
    bool instant = false;
    std::string description;
};

struct ProfileSample {
    int64_t time = 0;
    int64_t cycles = 0;
    int64_t reserved = 0;
};

struct ProfileHead {
    int32_t zero = 0;
    int32_t frames = 0;
    uint32_t threads = 0;
    std::vector<std::pair<std::string, std::string>> properties;
    int64_t mhz = 0;
    std::vector<ProfileSample> samples;
};

struct ProfileThread {
    uint32_t reserved = 0;
    std::string name;
    std::vector<ProfileEvent> events;
    std::vector<ProfileSample> samples;
};

struct ProfileCategory {
    std::string name;
    bool enabled = false;
    int32_t index = 0;
};

bool DecodeProfileHead(const std::vector<uint8_t>& payload, ProfileHead& head);
bool DecodeFrameEvents(const std::vector<uint8_t>& payload, std::vector<ProfileEvent>& events);
bool DecodeProfileThread(const std::vector<uint8_t>& payload, ProfileThread& thread);
bool DecodeCategories(const std::vector<uint8_t>& payload, std::vector<ProfileCategory>& categories);
// Message 2 to the profiler: each {index, enabled}.
std::vector<uint8_t> EncodeCategorySwitches(const std::vector<std::pair<int32_t, bool>>& switches);

// One block of the counters ("PERFCNT" message 1): every counter's samples,
// in name order.
struct CounterBlock {
    int32_t sampleCount = 0;
    std::vector<std::pair<std::string, std::vector<int32_t>>> counters;
};
bool DecodeCounterBlock(const std::vector<uint8_t>& payload, CounterBlock& block);

// The tweakables' messages ("TWEAKERS"): an announcement (3) is an id, a
// name and a document to the end of the payload; values (5) an id and a
// document. A document read from a file may end in a zero byte, which is
// left out here. Decoding fails on a payload without its id or name.
struct TweakableInfo {
    int32_t id = 0;
    std::string name;
    std::string document;
};
bool DecodeTweakableAnnounce(const std::vector<uint8_t>& payload, TweakableInfo& info);
bool DecodeTweakableValues(const std::vector<uint8_t>& payload, TweakableInfo& info);

// "CONSOLE" message 0: the lines of one frame. "NETWORK" message 1: the
// events of one frame. Decoding fails on a payload cut short, a negative
// count or bytes left over.
struct ConsoleLine {
    std::string text;
    std::string category;
    uint32_t color = 0;
    int64_t timestamp = 0;
};
bool DecodeConsoleLines(const std::vector<uint8_t>& payload, std::vector<ConsoleLine>& lines);

struct NetworkEvent {
    uint32_t type = 0;
    int64_t value = 0;
    std::string text;
    int64_t timestamp = 0;
    std::vector<uint8_t> data;
};
bool DecodeNetworkEvents(const std::vector<uint8_t>& payload, std::vector<NetworkEvent>& events);

// "VISUALZR" message 3: the time, then objects, each a head and typed
// properties (3 string, 5 colour, 10 matrix, 11 geometry) ended by an empty
// name; message 4: the categories. A property's value is kept as its bytes
// (for a string, without the zero byte). Decoding fails on a payload cut
// short, an unknown property type or, for the categories, bytes left over.
struct VisualProperty {
    std::string name;
    int8_t type = 0;
    std::vector<uint8_t> value;
};
struct VisualObject {
    uint32_t id = 0;
    uint32_t parent = 0;
    uint32_t depth = 0;
    std::string name;
    std::vector<VisualProperty> properties;
};
struct VisualFrame {
    int64_t time = 0;
    std::vector<VisualObject> objects;
};
bool DecodeVisualFrame(const std::vector<uint8_t>& payload, VisualFrame& frame);
struct VisualCategory {
    std::string name;
    bool enabled = false;
    int32_t index = 0;
};
bool DecodeVisualCategories(const std::vector<uint8_t>& payload, std::vector<VisualCategory>& categories);

// The memory monitor's messages ("MEMORYMO"): tag statistics (6), a snapshot
// (7) and allocation events (8). Decoding fails (false) on a payload cut
// short, a negative count or bytes left over.
struct MemoryStat {
    int32_t count = 0;
    int32_t bytes = 0;
    int32_t peak = 0;
};

struct MemoryContext {
    int32_t name = 0;
    MemoryStat stat;
    std::vector<int32_t> children;
};

struct MemoryAllocation {
    int32_t address = 0;
    int32_t context = 0;
    int32_t size = 0;
    int32_t file = 0;
    int32_t line = 0;
    int32_t mark = 0;
    int64_t time = 0;
    int32_t hash = 0;
};

struct MemoryTag {
    std::string name;
    int32_t reserved = 0;
    std::vector<std::pair<std::string, MemoryStat>> names;
    std::vector<MemoryContext> contexts;
    bool hasAllocations = false;
    std::vector<MemoryAllocation> allocations;
    std::vector<std::string> files;
};

struct MemoryCallNode {
    uint32_t function = 0;
    MemoryStat stat;
    std::vector<uint32_t> children;
};

struct MemorySnapshot {
    std::string name;
    std::vector<MemoryTag> tags;
    std::vector<std::string> functions;
    std::vector<MemoryCallNode> nodes;
    // Hash and leaf node index, in hash order.
    std::vector<std::pair<int32_t, int32_t>> callStacks;
};

struct MemoryEvent {
    bool allocation = false;
    int32_t address = 0;
    int32_t tag = 0;
    int32_t context = 0;
    int32_t size = 0;
    std::string file;
    int32_t line = 0;
    int64_t time = 0;
    int32_t hash = 0;
};

bool DecodeMemoryTags(const std::vector<uint8_t>& payload, std::vector<MemoryTag>& tags);
bool DecodeMemorySnapshot(const std::vector<uint8_t>& payload, MemorySnapshot& snapshot);
bool DecodeMemoryEvents(const std::vector<uint8_t>& payload, std::vector<MemoryEvent>& events);

// A call stack COMMON sends (message 6): the module and tag it is for, then
// each frame's function, file and line.
struct StackFrame {
    std::string function;
    std::string file;
    int32_t line = 0;
};
bool DecodeCallStack(const std::vector<uint8_t>& payload, std::string& module, std::string& tag,
                     std::vector<StackFrame>& frames);

// The Flash players' module ("SWFCORE"). Every message to it begins with the
// player id (any for the player list); every reply begins with it too,
// except the player list (message 8), which carries 0 there.
namespace swf {
constexpr const char* kModule = "SWFCORE";
constexpr int32_t kAskPlayers = 20;
constexpr int32_t kPlayers = 8;
constexpr int32_t kAskMovieInfo = 21;
constexpr int32_t kMovieInfo = 9;
// A message to the module for `player`, the payload after the id.
Message Request(int32_t type, uint32_t player, const std::vector<uint8_t>& payload = {});
// Message 8: the ids of the running players, in registration order. Fails
// on a payload cut short, a non-zero first field or bytes left over.
bool DecodePlayers(const std::vector<uint8_t>& payload, std::vector<uint32_t>& players);

// A value as the module writes it: an object (kind 3) with its id and text,
// anything else (kind 2) as its text.
struct Value {
    int16_t kind = 0;
    uint32_t id = 0;
    std::string text;
};
bool DecodeValue(PayloadReader& reader, Value& value);

// Message 3: an ActionScript 2 player stopped at a SWF byte offset; the
// names of the running blocks and functions, innermost first.
struct As2Pause {
    uint32_t player = 0;
    uint32_t serial = 0;
    uint32_t offset = 0;
    std::vector<std::string> frames;
};
bool DecodeAs2Pause(const std::vector<uint8_t>& payload, As2Pause& pause);

// Messages 5 and 6: the locals of one frame (index from the outermost), in
// order; ActionScript 3 frames start with "this".
struct Locals {
    uint32_t player = 0;
    uint32_t index = 0;
    std::vector<std::pair<std::string, Value>> values;
};
bool DecodeLocals(const std::vector<uint8_t>& payload, Locals& locals);

// Message 9: the movie a player shows.
struct MovieInfo {
    uint32_t player = 0;
    std::string name;
    bool as3 = false;
    uint32_t serial = 0;
    std::vector<uint8_t> debugId;
};
bool DecodeMovieInfo(const std::vector<uint8_t>& payload, MovieInfo& info);

// Message 2: one member of an object (object 0 and name "" start a list).
struct Member {
    uint32_t player = 0;
    uint32_t object = 0;
    std::string name;
    Value value;
};
bool DecodeMember(const std::vector<uint8_t>& payload, Member& member);

// Message 19: the display tree depth first, without its closing record
// (which must end the payload).
struct TreeNode {
    uint32_t id = 0;
    uint32_t parent = 0;
    std::string name;
    std::string className;
    std::string kind;
};
bool DecodeDisplayTree(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<TreeNode>& nodes);

// Message 25: the display objects added and removed since the last asking.
struct LogEntry {
    bool added = false;
    uint32_t id = 0;
    uint32_t parent = 0;
    std::string name;
    std::string className;
    std::string kind;
};
bool DecodeDisplayLog(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<LogEntry>& entries);

// Messages 27 and 31: a count per class name.
bool DecodeClassCounts(const std::vector<uint8_t>& payload, uint32_t& player,
                       std::vector<std::pair<std::string, uint32_t>>& counts);

// Message 28: the live objects of one class.
struct Instance {
    uint32_t id = 0;
    uint32_t references = 0;
    std::string text;
};
bool DecodeInstances(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<Instance>& instances);

// Message 20: the scopes a tool starts browsing from, id and name.
bool DecodeScopes(const std::vector<uint8_t>& payload, uint32_t& player,
                  std::vector<std::pair<uint32_t, std::string>>& scopes);

// Message 29: every path from the stage (and classes) to an object.
bool DecodePaths(const std::vector<uint8_t>& payload, uint32_t& player, std::vector<std::string>& paths);

// Message 24: the last advance and display time of a display object, in
// microseconds (-1 for none).
struct Timings {
    uint32_t player = 0;
    uint32_t id = 0;
    int32_t advance = 0;
    int32_t display = 0;
};
bool DecodeTimings(const std::vector<uint8_t>& payload, Timings& timings);
}  // namespace swf

}  // namespace dbgclient
