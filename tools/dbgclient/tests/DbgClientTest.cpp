/*
 * Tests the debugger client at three levels: wire format and payload decoders in memory, discovery
 * and connection over loopback sockets, and the command line program run through a shell. A
 * message is a 16-byte header (payload size, type, 8-byte module name) and then the payload. The
 * decoder tests build their input with PayloadWriter, whose own output is therefore checked
 * against bytes typed out by hand. The network tests play the other side themselves, on ports the
 * kernel picks. The tests share no state, so their order does not matter.
 */
#include "DbgClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Both directions are held to hand-written bytes, since an encoder and a decoder with the same
// mistake would still agree with each other. Numbers are little-endian: a size of 5 is 5, 0, 0, 0
// and a type of -1 is four 0xFF bytes.
TEST(DbgClientTest, FramesMessagesFromHandComputedBytes)
{
    struct Case {
        const char* what;
        dbgclient::Message message;
        std::vector<uint8_t> bytes;
    };
    // COMMON is padded with two zeros, while PROFILER fills the name field exactly and has no
    // terminator, so a reader must stop at eight bytes. The first case is 16 + 5 = 21 bytes; the
    // second is a bare header, complete at byte 16.
    const Case cases[] = {
        {"COMMON, 5 bytes, type 2", {"COMMON", 2, {1, 2, 3, 4, 5}}, {5,   0,   0,   0, 2, 0, 0, 0, 'C', 'O', 'M',
                                                                     'M', 'O', 'N', 0, 0, 1, 2, 3, 4,   5}},
        {"8-character name, empty payload",
         {"PROFILER", -1, {}},
         {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'P', 'R', 'O', 'F', 'I', 'L', 'E', 'R'}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(dbgclient::Encode(c.message, bytes)) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
        // Fed one byte at a time, the decoder gives the message back whole.
        dbgclient::Decoder decoder;
        // Next is asked before each byte goes in, so a message handed out early fails here.
        for (uint8_t byte : c.bytes) {
            EXPECT_FALSE(decoder.Next().has_value()) << c.what;
            ASSERT_TRUE(decoder.Feed(&byte, 1)) << c.what;
        }
        std::optional<dbgclient::Message> back = decoder.Next();
        ASSERT_TRUE(back.has_value()) << c.what;
        EXPECT_EQ(back->module, c.message.module) << c.what;
        EXPECT_EQ(back->type, c.message.type) << c.what;
        EXPECT_EQ(back->payload, c.message.payload) << c.what;
        // Nothing may stay buffered once the message is taken, or it would be read as the start of
        // the next header.
        EXPECT_EQ(decoder.Pending(), 0u) << c.what;
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(dbgclient::Encode({"NINECHARS", 1, {}}, bytes));
    // A size above the bound breaks the stream.
    dbgclient::Decoder bounded(16);
    // The other 15 bytes are zero, which makes a whole header announcing a 17-byte payload, one
    // past the bound of 16. Feed has to refuse on the announced size alone, as no payload byte is
    // given.
    const uint8_t large[16] = {17};
    EXPECT_FALSE(bounded.Feed(large, sizeof(large)));
}

TEST(DbgClientTest, TypedPayloads)
{
    dbgclient::PayloadWriter writer;
    writer.Int8(-1).Int32(0x01020304).Int64(0x0102030405060708LL).String("hi").String("");
    // 1 + 4 + 8 + 3 + 1 = 17 bytes: strings carry no length, just a closing zero, so the empty
    // string is a single zero byte.
    const std::vector<uint8_t> expected = {0xFF, 4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1, 'h', 'i', 0, 0};
    EXPECT_EQ(writer.Data(), expected);
    dbgclient::PayloadReader reader(writer.Data());
    int8_t i8 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    std::string text;
    EXPECT_TRUE(reader.Int8(i8));
    EXPECT_TRUE(reader.Int32(i32));
    EXPECT_TRUE(reader.Int64(i64));
    EXPECT_TRUE(reader.String(text));
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(i64, 0x0102030405060708LL);
    EXPECT_EQ(text, "hi");
    // text still holds "hi" here; reading the empty string has to replace it.
    EXPECT_TRUE(reader.String(text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(reader.Int32(i32));
    EXPECT_EQ(reader.Left(), 0u);
}

// A responder on a group of its own port: answers one request with `text`
// sent to the address and port the request names.
TEST(DbgClientTest, DiscoversAFakeResponder)
{
    const int responder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    inet_pton(AF_INET, "234.5.6.7", &bound.sin_addr);
    // The port is still 0, so the kernel picks a free one; getsockname then reads it back into
    // bound, where groupPort gets it from.
    ASSERT_EQ(bind(responder, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
    socklen_t length = sizeof(bound);
    getsockname(responder, reinterpret_cast<sockaddr*>(&bound), &length);
    ip_mreq join = {};
    join.imr_multiaddr = bound.sin_addr;
    join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(setsockopt(responder, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)), 0);

    // Written by the thread and read by the test without a lock, which holds because the test
    // looks at it after join.
    std::string request;
    std::thread answering([&] {
        pollfd entry = {responder, POLLIN, 0};
        // The wait is bounded so that join returns even if no request comes.
        if (poll(&entry, 1, 5000) <= 0)
            return;
        char buffer[300] = {};
        const ssize_t n = recv(responder, buffer, sizeof(buffer) - 1, 0);
        if (n <= 0)
            return;
        request.assign(buffer, size_t(n));
        const size_t colon = request.find(':');
        sockaddr_in reply = {};
        reply.sin_family = AF_INET;
        reply.sin_port = htons(uint16_t(std::stoi(request.substr(colon + 1))));
        inet_pton(AF_INET, request.substr(0, colon).c_str(), &reply.sin_addr);
        const char text[] = "host=box:7940\nrenderer=OpenGL GLSL\nos=Linux\nidentifier=Default Identifier\n";
        sendto(responder, text, sizeof(text) - 1, 0, reinterpret_cast<sockaddr*>(&reply), sizeof(reply));
    });
    dbgclient::DiscoverOptions options;
    options.groupPort = ntohs(bound.sin_port);
    options.wantPort = 7940;
    options.timeoutMs = 5000;
    std::vector<dbgclient::Answer> answers;
    std::string error;
    // EXPECT rather than ASSERT: returning here would destroy a thread that has not been joined,
    // which terminates the process.
    EXPECT_TRUE(dbgclient::Discover(options, answers, error)) << error;
    answering.join();
    close(responder);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(request.rfind("127.0.0.1:", 0), 0u) << request;
    EXPECT_EQ(answers[0].fields["host"], "box:7940");
    EXPECT_EQ(answers[0].fields["renderer"], "OpenGL GLSL");
    EXPECT_EQ(answers[0].fields["os"], "Linux");
    EXPECT_EQ(answers[0].fields["identifier"], "Default Identifier");
    // The answer's text names the host as box, so this address has to come from the datagram's
    // sender.
    EXPECT_EQ(answers[0].from, "127.0.0.1");
}

TEST(DbgClientTest, ASilentPeerTimesOutCleanly)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    dbgclient::Connection connection;
    std::string error;
    // One thread can play both sides because the kernel completes the handshake into the listen
    // queue, before accept is called.
    ASSERT_TRUE(connection.Connect("127.0.0.1", ntohs(address.sin_port), 2000, error)) << error;
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(connection.Send({"COMMON", 1, {}}));
    // Half a message, then silence: nothing arrives, the wait ends.
    const uint8_t half[] = {0, 0, 0, 0, 1, 0, 0};
    ASSERT_EQ(send(peer, half, sizeof(half), 0), ssize_t(sizeof(half)));
    // Both waits run out with those seven bytes held. Neither may drop them, or the nine sent next
    // would be taken for the start of a header.
    EXPECT_FALSE(connection.Receive("COMMON", 50).has_value());
    EXPECT_FALSE(connection.WaitClosed(20));
    // The other half completes it; then the peer closes.
    const uint8_t rest[] = {0, 'C', 'O', 'M', 'M', 'O', 'N', 0, 0};
    ASSERT_EQ(send(peer, rest, sizeof(rest), 0), ssize_t(sizeof(rest)));
    std::optional<dbgclient::Message> message = connection.Receive("COMMON", 5000);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->type, 1);
    // The peer has not read the message sent to it above, so on Linux this close can reach the
    // client as a reset instead of an orderly end. WaitClosed has to count either as closed.
    close(peer);
    EXPECT_TRUE(connection.WaitClosed(5000));
    // A closed connection gives the same empty result as a timeout; WaitClosed is what tells them
    // apart.
    EXPECT_FALSE(connection.Receive("COMMON", 10).has_value());
    close(listener);
}

TEST(DbgClientTest, ProgramRefusesBadUsage)
{
    struct Case {
        std::string arguments;
        int status;
    };
    // Numbers are checked to their end and for range: 12x has trailing text, and 0x100000000 is
    // one past the largest unsigned 32-bit value. The '' reaches the program as an empty argument
    // once the shell has removed the quotes.
    const Case cases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"send 127.0.0.1 1 COMMON", 2},
        {"send 127.0.0.1 1 NINECHARS 1", 2},
        {"send 127.0.0.1 1 COMMON 1 abc", 2},
        {"modules 127.0.0.1", 2},
        {"modules 127.0.0.1 1 extra", 2},
        {"hello 127.0.0.1 1 extra", 2},
        {"stack 127.0.0.1 1 MODULE", 2},
        {"stack 127.0.0.1 1 MODULE TAG 12x", 2},
        {"stack 127.0.0.1 1 MODULE TAG 0x100000000", 2},
        {"categories 127.0.0.1", 2},
        {"categories 127.0.0.1 1 3=2", 2},
        {"categories 127.0.0.1 1 3", 2},
        {"profile 127.0.0.1 1", 2},
        {"profile 127.0.0.1 1 0", 2},
        {"profile 127.0.0.1 1 5 6", 2},
        {"perf 127.0.0.1 1 0", 2},
        {"stack 127.0.0.1 1 MODULE TAG ''", 2},
        {"tweak 127.0.0.1 1", 2},
        {"tweak 127.0.0.1 1 frob", 2},
        {"tweak 127.0.0.1 1 get", 2},
        {"tweak 127.0.0.1 1 set 3", 2},
        {"console 127.0.0.1 1 extra", 2},
        {"network 127.0.0.1 1", 2},
        {"network 127.0.0.1 1 maybe", 2},
        {"visual 127.0.0.1 1 extra", 2},
    };
    for (const Case& c : cases) {
        const std::string command = std::string(DBGCLIENT_PROGRAM) + " " + c.arguments + " 2>/dev/null";
        const int status = std::system(command.c_str());
        // WEXITSTATUS has a meaning after a normal exit, so that is settled first.
        ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments;
    }
}

TEST(DbgClientTest, ProfilerAndCounterPayloadsDecodeOnlyWhenWhole)
{
    dbgclient::PayloadWriter event;
    // A count of 1, then label, begin 5, end 9, depth 2, the instant flag and the description: 36
    // bytes together.
    event.Int32(1).String("label").Int64(5).Int64(9).Int32(2).Int8(1).String("desc");
    std::vector<dbgclient::ProfileEvent> events;
    ASSERT_TRUE(dbgclient::DecodeFrameEvents(event.Data(), events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, "label");
    EXPECT_EQ(events[0].end - events[0].begin, 4);
    EXPECT_EQ(events[0].depth, 2);
    EXPECT_TRUE(events[0].instant);
    EXPECT_EQ(events[0].description, "desc");

    dbgclient::PayloadWriter block;
    // Two counters with two samples apiece. The sample count stands once in front and holds for
    // both, so a counter is its name followed by bare values.
    block.Int32(2).Int32(2).String("a").Int32(1).Int32(2).String("b").Int32(-3).Int32(4);
    dbgclient::CounterBlock counters;
    ASSERT_TRUE(dbgclient::DecodeCounterBlock(block.Data(), counters));
    ASSERT_EQ(counters.counters.size(), 2u);
    EXPECT_EQ(counters.counters[1].second, (std::vector<int32_t>{-3, 4}));

    std::vector<dbgclient::ProfileCategory> categories;
    ASSERT_TRUE(dbgclient::DecodeCategories(
        dbgclient::PayloadWriter().Int32(1).String("<default>").Int8(1).Int32(0).Data(), categories));
    EXPECT_EQ(categories[0].name, "<default>");
    EXPECT_TRUE(categories[0].enabled);

    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        // The lambdas below capture nothing, so they convert to this plain pointer. They bring
        // decoders with different output types to one signature.
        bool (*decode)(const std::vector<uint8_t>&);
    };
    auto frame = [](const std::vector<uint8_t>& p) {
        std::vector<dbgclient::ProfileEvent> e;
        return dbgclient::DecodeFrameEvents(p, e);
    };
    auto counterBlock = [](const std::vector<uint8_t>& p) {
        dbgclient::CounterBlock b;
        return dbgclient::DecodeCounterBlock(p, b);
    };
    auto head = [](const std::vector<uint8_t>& p) {
        dbgclient::ProfileHead h;
        return dbgclient::DecodeProfileHead(p, h);
    };
    std::vector<uint8_t> cut = event.Data();
    // The last ten bytes are the depth (4), the instant flag (1) and "desc" with its zero (5). The
    // payload thus ends cleanly after the end time, and the decoder has to notice whole fields
    // missing.
    cut.resize(cut.size() - 10);
    std::vector<uint8_t> longer = event.Data();
    longer.push_back(0);
    // The row with 0 counters and -30 samples shows that the sample count is checked even when no
    // counter would use it.
    const Case cases[] = {
        {"an event cut short", cut, frame},
        {"bytes after the events", longer, frame},
        {"a negative count", dbgclient::PayloadWriter().Int32(-1).Data(), frame},
        {"more events than bytes", dbgclient::PayloadWriter().Int32(1000).Data(), frame},
        {"a block cut short", std::vector<uint8_t>(block.Data().begin(), block.Data().end() - 1), counterBlock},
        {"a negative sample count", dbgclient::PayloadWriter().Int32(0).Int32(-30).Data(), counterBlock},
        {"an empty head", {}, head},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.decode(c.payload)) << c.what;
}

TEST(DbgClientTest, ToolModulePayloadsDecodeOnlyWhenWhole)
{
    dbgclient::TweakableInfo info;
    // The document has no length of its own: it is what follows the name. The 6 bytes here include
    // a closing zero, which is left out of the result; the values payload below sends 5 bytes
    // without one and is accepted too.
    ASSERT_TRUE(dbgclient::DecodeTweakableAnnounce(
        dbgclient::PayloadWriter().Int32(7).String("Name").Bytes("<a />\0", 6).Data(), info));
    EXPECT_EQ(info.id, 7);
    EXPECT_EQ(info.name, "Name");
    EXPECT_EQ(info.document, "<a />");
    ASSERT_TRUE(dbgclient::DecodeTweakableValues(dbgclient::PayloadWriter().Int32(3).Bytes("<b />", 5).Data(), info));
    EXPECT_EQ(info.id, 3);
    EXPECT_EQ(info.document, "<b />");

    dbgclient::PayloadWriter lines;
    // Colours cross as signed numbers: -16777216 is 0xFF000000 once read as unsigned. Line breaks
    // belong to the text, so the second line stays a bare newline.
    lines.Int32(2).String("one\n").String("cat").Int32(-16777216).Int64(5).String("\n").String("").Int32(0).Int64(0);
    std::vector<dbgclient::ConsoleLine> console;
    ASSERT_TRUE(dbgclient::DecodeConsoleLines(lines.Data(), console));
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[0].color, 0xFF000000u);
    EXPECT_EQ(console[1].text, "\n");

    dbgclient::PayloadWriter events;
    events.Int32(1).Int32(1).Int64(-2).String("e").Int64(9).Int32(3).Int8(1).Int8(2).Int8(3);
    std::vector<dbgclient::NetworkEvent> network;
    ASSERT_TRUE(dbgclient::DecodeNetworkEvents(events.Data(), network));
    EXPECT_EQ(network[0].data, (std::vector<uint8_t>{1, 2, 3}));

    dbgclient::PayloadWriter frame;
    frame.Int64(11).Int32(4).Int32(0).Int32(1).String("obj");
    // A property is a name, a type byte and a value whose length follows from the type: a string
    // for 3, four bytes for 5, 1 + 3 * 4 = 13 bytes for 11. No property count is sent; the final
    // zero byte stands where the next name would start and closes the object.
    frame.String("S").Int8(3).String("text").String("C").Int8(5).Int8(1).Int8(2).Int8(3).Int8(4);
    frame.String("G").Int8(11).Int8(5).Int32(0).Int32(0).Int32(0).Int8(0);
    dbgclient::VisualFrame visual;
    ASSERT_TRUE(dbgclient::DecodeVisualFrame(frame.Data(), visual));
    ASSERT_EQ(visual.objects.size(), 1u);
    ASSERT_EQ(visual.objects[0].properties.size(), 3u);
    EXPECT_EQ(visual.objects[0].properties[2].value.size(), 13u);

    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool (*decode)(const std::vector<uint8_t>&);
    };
    auto announce = [](const std::vector<uint8_t>& p) {
        dbgclient::TweakableInfo i;
        return dbgclient::DecodeTweakableAnnounce(p, i);
    };
    auto consoleLines = [](const std::vector<uint8_t>& p) {
        std::vector<dbgclient::ConsoleLine> l;
        return dbgclient::DecodeConsoleLines(p, l);
    };
    auto networkEvents = [](const std::vector<uint8_t>& p) {
        std::vector<dbgclient::NetworkEvent> e;
        return dbgclient::DecodeNetworkEvents(p, e);
    };
    auto visualFrame = [](const std::vector<uint8_t>& p) {
        dbgclient::VisualFrame f;
        return dbgclient::DecodeVisualFrame(p, f);
    };
    auto visualCategories = [](const std::vector<uint8_t>& p) {
        std::vector<dbgclient::VisualCategory> c;
        return dbgclient::DecodeVisualCategories(p, c);
    };
    // n must not exceed the size, or the end would fall before the beginning.
    const auto cutBy = [](const std::vector<uint8_t>& bytes, size_t n) {
        return std::vector<uint8_t>(bytes.begin(), bytes.end() - long(n));
    };
    // Cutting 1 byte from frame removes just the object's closing zero; cutting 3 also takes two
    // bytes of the 13-byte value. Type 9 has to fail because no length is sent, so the decoder
    // cannot tell where the next field starts.
    const Case cases[] = {
        {"an announcement without its id", {1, 2}, announce},
        {"an announcement without the name's end", dbgclient::PayloadWriter().Int32(1).Bytes("Na", 2).Data(), announce},
        {"lines cut short", cutBy(lines.Data(), 1), consoleLines},
        {"more lines than bytes", dbgclient::PayloadWriter().Int32(1000).Data(), consoleLines},
        {"events cut in their data", cutBy(events.Data(), 1), networkEvents},
        {"a negative data size",
         dbgclient::PayloadWriter().Int32(1).Int32(1).Int64(0).String("").Int64(0).Int32(-1).Data(), networkEvents},
        {"a frame cut in a property", cutBy(frame.Data(), 3), visualFrame},
        {"a frame without an object's end", cutBy(frame.Data(), 1), visualFrame},
        {"an unknown property type",
         dbgclient::PayloadWriter().Int64(0).Int32(1).Int32(0).Int32(1).String("o").String("p").Int8(9).Data(),
         visualFrame},
        {"categories with bytes left", dbgclient::PayloadWriter().Int32(0).Int8(1).Data(), visualCategories},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.decode(c.payload)) << c.what;
}

}  // namespace
