/*
 * Exercises the writer that builds debugger message payloads and the reader that takes them apart.
 * The writer appends little-endian values after Begin, which also sets the message type; that type
 * is kept beside the payload and is not part of its bytes. The reader is given data that is
 * complete, cut short or empty, and must return defined values without reading past the end.
 * Failed checks are collected through the assert hook, so a test can tell a reported problem from
 * a silently tolerated one.
 */
#include "zkf/core/Assert.h"
#include "zkf/debugger/Packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zkf::debugger::PacketReader;
using zkf::debugger::PacketWriter;

// Copies the payload, because the writer reuses its buffer for the next message.
std::vector<uint8_t> Bytes(const PacketWriter& writer)
{
    return std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
}

// The 16-byte head the host sends before a payload: size and type
// little-endian, the module name in eight zeroed bytes.
std::vector<uint8_t> Head(uint32_t size, int32_t type, const char* name)
{
    PacketWriter head;
    head.Begin(0).WriteUInt32(size).WriteInt32(type);
    // Zeroed first, so that a short name is padded: "COMMON" is followed by two zero bytes.
    uint8_t field[8] = {};
    // At most eight bytes are copied, so an eight-character name such as "PROFILER" fills the
    // field and has no terminator.
    std::memcpy(field, name, std::min<size_t>(8, std::strlen(name)));
    head.WriteBytes(field, 8);
    return Bytes(head);
}

// Collects the messages of failed checks for as long as it lives. The hook is a single global
// setting, so two of these must not overlap: the first to be destroyed would remove the hook for
// both.
struct AssertLog {
    std::vector<std::string> messages;
    static int Hook(const zkf::AssertReport& report, void* user)
    {
        static_cast<AssertLog*>(user)->messages.push_back(report.message);
        // Lets execution go on past the failed check, which is how the tests can see what the
        // reader returns afterwards.
        return zkf::ASSERT_CONTINUE;
    }
    AssertLog() { zkf::SetAssertHook(&Hook, this); }
    ~AssertLog() { zkf::SetAssertHook(nullptr, nullptr); }
    bool Saw(const char* text) const
    {
        for (const std::string& m : messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST(DebuggerPacketTest, WritesLittleEndianPayloads)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*write)(PacketWriter&);
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"head of COMMON",
         [](PacketWriter& w) { w.WriteBytes(Head(5, 2, "COMMON").data(), 16); },
         {0x05, 0, 0, 0, 0x02, 0, 0, 0, 0x43, 0x4F, 0x4D, 0x4D, 0x4F, 0x4E, 0, 0}},
        {"head of an 8-character name",
         [](PacketWriter& w) { w.WriteBytes(Head(0, 1, "PROFILER").data(), 16); },
         {0, 0, 0, 0, 1, 0, 0, 0, 'P', 'R', 'O', 'F', 'I', 'L', 'E', 'R'}},
        {"head of a 7-character name",
         [](PacketWriter& w) { w.WriteBytes(Head(0, 1, "PERFCNT").data(), 16); },
         {0, 0, 0, 0, 1, 0, 0, 0, 'P', 'E', 'R', 'F', 'C', 'N', 'T', 0}},
        {"int64", [](PacketWriter& w) { w.WriteInt64(0x0102030405060708LL); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"negative int32", [](PacketWriter& w) { w.WriteInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int16", [](PacketWriter& w) { w.WriteInt16(0x0102); }, {2, 1}},
        {"bools", [](PacketWriter& w) { w.WriteBool(true).WriteBool(false); }, {1, 0}},
        {"empty string", [](PacketWriter& w) { w.WriteString(""); }, {0}},
        {"string", [](PacketWriter& w) { w.WriteString(std::string("ab")); }, {'a', 'b', 0}},
        {"size 0", [](PacketWriter&) {}, {}},
    };
    for (const Case& c : cases) {
        PacketWriter writer;
        writer.Begin(3);
        c.write(writer);
        // The type 3 given to Begin does not show up in the bytes; the "size 0" case writes
        // nothing and stays empty.
        EXPECT_EQ(Bytes(writer), c.bytes) << c.what;
        EXPECT_EQ(writer.GetType(), 3) << c.what;
    }
}

TEST(DebuggerPacketTest, BeginAfterALargeMessageSendsOnlyTheSmallPayload)
{
    PacketWriter writer;
    writer.Begin(1);
    for (int i = 0; i < 1000; ++i)
        writer.WriteInt32(i);
    // Taken after 4000 bytes were written, so a buffer that was released or shrunk by the next
    // Begin would be noticed.
    const size_t capacity = writer.GetCapacity();
    writer.Begin(2).WriteInt8(7);
    EXPECT_EQ(Bytes(writer), std::vector<uint8_t>{7});
    EXPECT_EQ(writer.GetType(), 2);
    // The vector is kept for the next message.
    EXPECT_EQ(writer.GetCapacity(), capacity);
}

TEST(DebuggerPacketTest, ReadersStayInsideThePayload)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        // Runs the reads; answers what they saw as text.
        std::string (*read)(PacketReader&);
        std::string seen;
        const char* report;  // the failed check's text, or null
        // Bytes still unread afterwards. A read that is cut short uses up the rest, so it leaves 0
        // and not the bytes it could not use.
        size_t left;
    };
    // The bytes 1, 2, 3, 4 read as 0x04030201, which is 67305985. With only three bytes both int32
    // reads give 0, but only the plain one reports a failed check. A string may end at a zero byte
    // or at the end of the payload, and neither is reported.
    const Case cases[] = {
        {"int32",
         {1, 2, 3, 4, 9},
         [](PacketReader& r) { return std::to_string(r.ReadInt32()); },
         "67305985",
         nullptr,
         1},
        {"int32 cut short",
         {1, 2, 3},
         [](PacketReader& r) { return std::to_string(r.ReadInt32()); },
         "0",
         "mData + 4 <= mEnd",
         0},
        {"optional int32 cut short",
         {1, 2, 3},
         [](PacketReader& r) { return std::to_string(r.ReadOptionalInt32()); },
         "0",
         nullptr,
         0},
        {"optional int32",
         {1, 2, 3, 4},
         [](PacketReader& r) { return std::to_string(r.ReadOptionalInt32()); },
         "67305985",
         nullptr,
         0},
        {"int8 at the end",
         {},
         [](PacketReader& r) { return std::to_string(r.ReadInt8()); },
         "0",
         "mData + 1 <= mEnd",
         0},
        {"string",
         {'h', 'i', 0, 'x'},
         [](PacketReader& r) { return std::string(r.ReadString().c_str()); },
         "hi",
         nullptr,
         1},
        {"empty string", {0}, [](PacketReader& r) { return std::string(r.ReadString().c_str()); }, "", nullptr, 0},
        {"string at the end",
         {'a', 'b'},
         [](PacketReader& r) { return std::string(r.ReadString().c_str()); },
         "ab",
         nullptr,
         0},
        {"string on nothing", {}, [](PacketReader& r) { return std::string(r.ReadString().c_str()); }, "", nullptr, 0},
        {"bytes cut short",
         {5, 6},
         [](PacketReader& r) {
             // Filled with 9 so that the result shows which bytes were written: two come from the
             // payload and the missing two are set to 0, hence "5600".
             uint8_t out[4] = {9, 9, 9, 9};
             const size_t n = r.Read(out, 4);
             return std::to_string(n) + ":" + std::to_string(out[0]) + std::to_string(out[1]) + std::to_string(out[2]) +
                    std::to_string(out[3]);
         },
         "2:5600",
         "Available() >= size",
         0},
    };
    for (const Case& c : cases) {
        // A new log for each case, so a message from one case cannot satisfy or fail the next.
        AssertLog log;
        // An exact-size copy on the heap, so that a read past it shows under
        // the address sanitizer.
        auto* payload = new uint8_t[c.payload.size()];
        // An empty vector may return null from data(), and memcpy must not be given null even for
        // zero bytes.
        if (!c.payload.empty())
            std::memcpy(payload, c.payload.data(), c.payload.size());
        PacketReader reader(payload, c.payload.size());
        EXPECT_EQ(c.read(reader), c.seen) << c.what;
        EXPECT_EQ(reader.Available(), c.left) << c.what;
        if (c.report)
            EXPECT_TRUE(log.Saw(c.report)) << c.what;
        else
            EXPECT_TRUE(log.messages.empty()) << c.what;
        // Freed only after the last use of the reader, which is given this pointer and not the
        // vector.
        delete[] payload;
    }
}

}  // namespace
