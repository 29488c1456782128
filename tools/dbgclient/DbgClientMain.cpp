// dbgclient: talks to a program's debugger host from the command line.
//   dbgclient discover [--port N] [--timeout MS]
//       asks the discovery group and prints every answer
//   dbgclient send ADDRESS PORT MODULE TYPE [HEX] [--wait MS]
//       sends one message (payload given as hex digits) and prints the
//       messages the host sends back within the wait
//   dbgclient modules ADDRESS PORT [--wait MS]
//       prints the program's debugger modules, one a line: name, a tab and
//       the tool plug-in path
//   dbgclient hello ADDRESS PORT [--wait MS]
//       asks for the program's identification and announces the tool, as
//       the desktop tool does first; prints the identification
//   dbgclient stack ADDRESS PORT MODULE TAG OFFSET... [--wait MS]
//       asks the program to name code offsets (from its load address, in
//       decimal or 0x hex) and prints each frame as "file(line): function"
//   dbgclient categories ADDRESS PORT [INDEX=0|1]... [--wait MS]
//       prints the profiler's categories ("index<TAB>on|off<TAB>name"), then
//       switches the ones given
//   dbgclient profile ADDRESS PORT FRAMES [--wait MS]
//       captures at least FRAMES frames with the profiler and prints the
//       capture as a timeline: the head, the first FRAMES frame records'
//       events, each thread's events and the end marker
//   dbgclient perf ADDRESS PORT [BLOCKS] [--wait MS]
//       switches the performance counters on and prints BLOCKS (default 1)
//       blocks of their samples, one counter a line, then switches them off
//   dbgclient swf ADDRESS PORT players [--wait MS]
//       asks the Flash players' module for the running players and prints
//       "players: N", then each player id in decimal, one a line
// Exit status 0 on success, 1 when nothing answered or the connection
// failed, 2 on a usage error.

#include "DbgClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: dbgclient discover [--port N] [--timeout MS]\n"
                 "       dbgclient send ADDRESS PORT MODULE TYPE [HEX] [--wait MS]\n"
                 "       dbgclient modules ADDRESS PORT [--wait MS]\n"
                 "       dbgclient hello ADDRESS PORT [--wait MS]\n"
                 "       dbgclient stack ADDRESS PORT MODULE TAG OFFSET... [--wait MS]\n"
                 "       dbgclient categories ADDRESS PORT [INDEX=0|1]... [--wait MS]\n"
                 "       dbgclient profile ADDRESS PORT FRAMES [--wait MS]\n"
                 "       dbgclient perf ADDRESS PORT [BLOCKS] [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT players [--wait MS]\n");
    return 2;
}

bool ParseHex(const char* text, std::vector<uint8_t>& out)
{
    const size_t length = std::strlen(text);
    if (length % 2 != 0)
        return false;
    for (size_t i = 0; i < length; i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const long value = std::strtol(pair, &end, 16);
        if (*end != 0)
            return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

int Discover(int argc, char** argv)
{
    dbgclient::DiscoverOptions options;
    options.wantPort = -1;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            options.groupPort = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            options.timeoutMs = std::atoi(argv[++i]);
        else
            return Usage();
    }
    std::vector<dbgclient::Answer> answers;
    std::string error;
    if (!dbgclient::Discover(options, answers, error)) {
        std::fprintf(stderr, "dbgclient: %s\n", error.c_str());
        return 1;
    }
    for (const dbgclient::Answer& answer : answers)
        std::printf("from=%s\n%s\n", answer.from.c_str(), answer.text.c_str());
    return answers.empty() ? 1 : 0;
}

int Send(int argc, char** argv)
{
    if (argc < 6)
        return Usage();
    dbgclient::Message message;
    message.module = argv[4];
    message.type = std::atoi(argv[5]);
    int waitMs = 500;
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            waitMs = std::atoi(argv[++i]);
        else if (!ParseHex(argv[i], message.payload))
            return Usage();
    }
    if (message.module.size() > dbgclient::kNameSize)
        return Usage();
    dbgclient::Connection connection;
    std::string error;
    if (!connection.Connect(argv[2], std::atoi(argv[3]), 2000, error)) {
        std::fprintf(stderr, "dbgclient: %s\n", error.c_str());
        return 1;
    }
    if (!connection.Send(message)) {
        std::fprintf(stderr, "dbgclient: send failed\n");
        return 1;
    }
    while (std::optional<dbgclient::Message> reply = connection.Receive(message.module, waitMs)) {
        std::printf("%s %d", reply->module.c_str(), reply->type);
        for (uint8_t byte : reply->payload)
            std::printf(" %02x", byte);
        std::printf("\n");
    }
    return 0;
}

// A connection to ADDRESS PORT (argv[2], argv[3]); false after printing why.
bool Open(char** argv, dbgclient::Connection& connection)
{
    std::string error;
    if (!connection.Connect(argv[2], std::atoi(argv[3]), 2000, error)) {
        std::fprintf(stderr, "dbgclient: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Sends the questions to COMMON and waits for the answer of `type`.
std::optional<dbgclient::Message> AskCommon(dbgclient::Connection& connection,
                                            const std::vector<dbgclient::Message>& questions, int32_t type, int waitMs)
{
    for (const dbgclient::Message& question : questions) {
        if (!connection.Send(question)) {
            std::fprintf(stderr, "dbgclient: send failed\n");
            return std::nullopt;
        }
    }
    while (std::optional<dbgclient::Message> reply = connection.Receive("COMMON", waitMs)) {
        if (reply->type == type)
            return reply;
    }
    std::fprintf(stderr, "dbgclient: no answer of type %d from COMMON\n", int(type));
    return std::nullopt;
}

// The arguments from `first` on, without a trailing "--wait MS" (which sets
// `waitMs`).
std::vector<const char*> Operands(int argc, char** argv, int first, int& waitMs)
{
    std::vector<const char*> operands;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            waitMs = std::atoi(argv[++i]);
        else
            operands.push_back(argv[i]);
    }
    return operands;
}

int Modules(int argc, char** argv)
{
    int waitMs = 2000;
    if (argc < 4 || !Operands(argc, argv, 4, waitMs).empty())
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection))
        return 1;
    std::optional<dbgclient::Message> list = AskCommon(connection, {{"COMMON", 2, {}}}, 10, waitMs);
    if (!list)
        return 1;
    dbgclient::PayloadReader reader(list->payload);
    int32_t count = 0;
    if (!reader.Int32(count) || count < 0)
        return 1;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        std::string path;
        reader.String(name);
        reader.String(path);
        std::printf("%s\t%s\n", name.c_str(), path.c_str());
    }
    return 0;
}

int Hello(int argc, char** argv)
{
    int waitMs = 2000;
    if (argc < 4 || !Operands(argc, argv, 4, waitMs).empty())
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection))
        return 1;
    std::optional<dbgclient::Message> text = AskCommon(connection, {{"COMMON", 1, {}}, {"COMMON", 3, {}}}, 4, waitMs);
    if (!text)
        return 1;
    dbgclient::PayloadReader reader(text->payload);
    std::string identification;
    reader.String(identification);
    std::printf("%s", identification.c_str());
    return 0;
}

int Stack(int argc, char** argv)
{
    int waitMs = 5000;
    if (argc < 6)
        return Usage();
    const std::vector<const char*> offsets = Operands(argc, argv, 6, waitMs);
    dbgclient::PayloadWriter request;
    request.String(argv[4]).String(argv[5]).Int32(int32_t(offsets.size()));
    for (const char* offset : offsets) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(offset, &end, 0);
        if (*offset == 0 || *end != 0 || value > 0xFFFFFFFFull)
            return Usage();
        request.Int32(int32_t(uint32_t(value)));
    }
    dbgclient::Connection connection;
    if (!Open(argv, connection))
        return 1;
    std::optional<dbgclient::Message> stack = AskCommon(connection, {{"COMMON", 0, request.Data()}}, 6, waitMs);
    if (!stack)
        return 1;
    dbgclient::PayloadReader reader(stack->payload);
    std::string module;
    std::string tag;
    int32_t count = 0;
    reader.String(module);
    reader.String(tag);
    if (!reader.Int32(count) || count < 0)
        return 1;
    for (int32_t i = 0; i < count; ++i) {
        std::string function;
        std::string file;
        int32_t line = 0;
        reader.String(function);
        reader.String(file);
        if (!reader.Int32(line))
            return 1;
        std::printf("%s(%d): %s\n", file.c_str(), int(line), function.c_str());
    }
    return 0;
}

// The next message of `module` with `type`, skipping others; nothing
// (after saying so) when none comes within the wait.
std::optional<dbgclient::Message> Expect(dbgclient::Connection& connection, const char* module, int32_t type,
                                         int waitMs)
{
    while (std::optional<dbgclient::Message> message = connection.Receive(module, waitMs)) {
        if (message->type == type)
            return message;
    }
    std::fprintf(stderr, "dbgclient: no message %d from %s\n", int(type), module);
    return std::nullopt;
}

// Announces the tool, as the desktop tool does after asking who it talks to.
bool Announce(dbgclient::Connection& connection, int waitMs)
{
    return AskCommon(connection, {{"COMMON", 1, {}}, {"COMMON", 3, {}}}, 4, waitMs).has_value();
}

int Categories(int argc, char** argv)
{
    int waitMs = 5000;
    if (argc < 4)
        return Usage();
    std::vector<std::pair<int32_t, bool>> switches;
    for (const char* operand : Operands(argc, argv, 4, waitMs)) {
        const char* equals = std::strchr(operand, '=');
        if (!equals || (std::strcmp(equals + 1, "0") != 0 && std::strcmp(equals + 1, "1") != 0))
            return Usage();
        switches.emplace_back(std::atoi(operand), equals[1] == '1');
    }
    dbgclient::Connection connection;
    if (!Open(argv, connection) || !Announce(connection, waitMs))
        return 1;
    std::optional<dbgclient::Message> list = Expect(connection, "PROFILER", 7, waitMs);
    std::vector<dbgclient::ProfileCategory> categories;
    if (!list || !dbgclient::DecodeCategories(list->payload, categories)) {
        std::fprintf(stderr, "dbgclient: no category list\n");
        return 1;
    }
    for (const dbgclient::ProfileCategory& category : categories)
        std::printf("%d\t%s\t%s\n", int(category.index), category.enabled ? "on" : "off", category.name.c_str());
    if (!switches.empty()) {
        if (!connection.Send({"PROFILER", 2, dbgclient::EncodeCategorySwitches(switches)}))
            return 1;
        // The answer to a last question tells that the switches were read.
        if (!AskCommon(connection, {{"COMMON", 1, {}}}, 4, waitMs))
            return 1;
        for (const auto& [index, enabled] : switches)
            std::printf("switched %d %s\n", int(index), enabled ? "on" : "off");
    }
    return 0;
}

void PrintEvents(const std::vector<dbgclient::ProfileEvent>& events)
{
    for (const dbgclient::ProfileEvent& event : events) {
        std::printf("  %*s%s %lld..%lld us%s", int(2 * std::max(event.depth, 0)), "", event.label.c_str(),
                    static_cast<long long>(event.begin), static_cast<long long>(event.end),
                    event.instant ? " (instant)" : "");
        if (!event.description.empty())
            std::printf(" [%s]", event.description.c_str());
        std::printf("\n");
    }
}

// One capture of at least about `frames` frames: the host reads what waits
// for it once per frame, so every question asked after the last answer
// arrived is read a frame later. The start goes with the first question, the
// stop after one answer more than the frames asked for (a question that
// arrives while the host still reads the previous one shares its frame).
bool Capture(dbgclient::Connection& connection, int frames, int waitMs)
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> question;
    dbgclient::Encode({"PROFILER", 0, {}}, bytes);
    dbgclient::Encode({"COMMON", 1, {}}, question);
    bytes.insert(bytes.end(), question.begin(), question.end());
    if (!connection.SendRaw(bytes.data(), bytes.size()) || !Expect(connection, "COMMON", 4, waitMs))
        return false;
    for (int frame = 0; frame < frames; ++frame) {
        if (!AskCommon(connection, {{"COMMON", 1, {}}}, 4, waitMs))
            return false;
    }
    return connection.Send({"PROFILER", 1, {}});
}

int Profile(int argc, char** argv)
{
    int waitMs = 10000;
    if (argc < 5)
        return Usage();
    const std::vector<const char*> operands = Operands(argc, argv, 4, waitMs);
    if (operands.size() != 1)
        return Usage();
    const int frames = std::atoi(operands[0]);
    if (frames < 1)
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection) || !Announce(connection, waitMs))
        return 1;

    // A capture that came out shorter than asked is taken again; of a longer
    // one the first frames are shown (the threads' records cover all).
    constexpr int kTries = 5;
    for (int attempt = 1;; ++attempt) {
        if (!Capture(connection, frames, waitMs))
            return 1;
        std::optional<dbgclient::Message> headMessage = Expect(connection, "PROFILER", 3, waitMs);
        dbgclient::ProfileHead head;
        if (!headMessage || !dbgclient::DecodeProfileHead(headMessage->payload, head)) {
            std::fprintf(stderr, "dbgclient: no capture head\n");
            return 1;
        }
        std::vector<std::vector<dbgclient::ProfileEvent>> records(size_t(std::max(head.frames, 0)));
        for (std::vector<dbgclient::ProfileEvent>& events : records) {
            std::optional<dbgclient::Message> message = Expect(connection, "PROFILER", 4, waitMs);
            if (!message || !dbgclient::DecodeFrameEvents(message->payload, events))
                return 1;
        }
        std::vector<dbgclient::ProfileThread> threads(head.threads);
        for (dbgclient::ProfileThread& thread : threads) {
            std::optional<dbgclient::Message> message = Expect(connection, "PROFILER", 5, waitMs);
            if (!message || !dbgclient::DecodeProfileThread(message->payload, thread))
                return 1;
        }
        if (!Expect(connection, "PROFILER", 6, waitMs))
            return 1;
        if (head.frames < frames && attempt < kTries)
            continue;

        const int shown = std::min(frames, int(records.size()));
        std::printf("capture: %d frames, %u threads, %lld MHz, %zu properties, %zu main-thread samples\n", shown,
                    head.threads, static_cast<long long>(head.mhz), head.properties.size(), head.samples.size());
        for (int frame = 0; frame < shown; ++frame) {
            std::printf("frame %d: %zu events\n", frame, records[size_t(frame)].size());
            PrintEvents(records[size_t(frame)]);
        }
        for (const dbgclient::ProfileThread& thread : threads) {
            std::printf("thread \"%s\": %zu events, %zu samples\n", thread.name.c_str(), thread.events.size(),
                        thread.samples.size());
            PrintEvents(thread.events);
        }
        std::printf("end of capture\n");
        return head.frames < frames ? 1 : 0;
    }
}

int Perf(int argc, char** argv)
{
    int waitMs = 10000;
    if (argc < 4)
        return Usage();
    const std::vector<const char*> operands = Operands(argc, argv, 4, waitMs);
    if (operands.size() > 1)
        return Usage();
    const int blocks = operands.empty() ? 1 : std::atoi(operands[0]);
    if (blocks < 1)
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection) || !Announce(connection, waitMs))
        return 1;
    if (!connection.Send({"PERFCNT", 0, dbgclient::PayloadWriter().Int32(1).Data()}))
        return 1;
    for (int block = 0; block < blocks; ++block) {
        std::optional<dbgclient::Message> message = Expect(connection, "PERFCNT", 1, waitMs);
        dbgclient::CounterBlock decoded;
        if (!message || !dbgclient::DecodeCounterBlock(message->payload, decoded)) {
            std::fprintf(stderr, "dbgclient: no counter block\n");
            return 1;
        }
        std::printf("block %d: %zu counters, %d samples\n", block, decoded.counters.size(), int(decoded.sampleCount));
        for (const auto& [name, samples] : decoded.counters) {
            std::printf("%s:", name.c_str());
            for (int32_t sample : samples)
                std::printf(" %d", int(sample));
            std::printf("\n");
        }
    }
    connection.Send({"PERFCNT", 0, dbgclient::PayloadWriter().Int32(0).Data()});
    return 0;
}

// The Flash players' module: one request, its decoded reply.
int Swf(int argc, char** argv)
{
    int waitMs = 2000;
    if (argc < 5)
        return Usage();
    const std::vector<const char*> operands = Operands(argc, argv, 4, waitMs);
    if (operands.size() != 1 || std::strcmp(operands[0], "players") != 0)
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection))
        return 1;
    if (!connection.Send(dbgclient::swf::Request(dbgclient::swf::kAskPlayers, 0)))
        return 1;
    std::optional<dbgclient::Message> reply =
        Expect(connection, dbgclient::swf::kModule, dbgclient::swf::kPlayers, waitMs);
    std::vector<uint32_t> players;
    if (!reply || !dbgclient::swf::DecodePlayers(reply->payload, players)) {
        std::fprintf(stderr, "dbgclient: no player list\n");
        return 1;
    }
    std::printf("players: %zu\n", players.size());
    for (uint32_t id : players)
        std::printf("%u\n", unsigned(id));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    if (std::strcmp(argv[1], "discover") == 0)
        return Discover(argc, argv);
    if (std::strcmp(argv[1], "send") == 0)
        return Send(argc, argv);
    if (std::strcmp(argv[1], "modules") == 0)
        return Modules(argc, argv);
    if (std::strcmp(argv[1], "hello") == 0)
        return Hello(argc, argv);
    if (std::strcmp(argv[1], "stack") == 0)
        return Stack(argc, argv);
    if (std::strcmp(argv[1], "categories") == 0)
        return Categories(argc, argv);
    if (std::strcmp(argv[1], "profile") == 0)
        return Profile(argc, argv);
    if (std::strcmp(argv[1], "perf") == 0)
        return Perf(argc, argv);
    if (std::strcmp(argv[1], "swf") == 0)
        return Swf(argc, argv);
    return Usage();
}
