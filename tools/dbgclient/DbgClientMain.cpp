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
//   dbgclient tweak ADDRESS PORT list [--wait MS]
//       prints the program's tweakables, one a line: id, a tab and name
//   dbgclient tweak ADDRESS PORT get ID|NAME [--wait MS]
//       prints a tweakable's values document
//   dbgclient tweak ADDRESS PORT set ID|NAME DOCUMENT [--wait MS]
//       sends a values document to a tweakable
//   dbgclient visual ADDRESS PORT [--wait MS]
//       switches the visualizer on, prints its categories ("index<TAB>
//       on|off<TAB>name") and one frame's objects (id, parent, depth, name
//       and the property names), then switches it off
//   dbgclient console ADDRESS PORT [--wait MS]
//       prints the first console lines the program sends: category, a tab,
//       the colour in hex, a tab and the text
//   dbgclient network ADDRESS PORT on|off [--wait MS]
//       switches the traffic reports; on prints the first events sent:
//       type, a tab, value, a tab, text and the data size
//   dbgclient tessel textures|scene|break|animators|capture-filter|cost ...
//       the engine debugger's textures, scene graph and breaks (see
//       TesselCommands.cpp)
//   dbgclient tessel filter|substitute|shader-test|program-replace ...
//       the engine debugger's analyzer filters, texture substitutes, test
//       shaders and program replacement (see TesselCommands.cpp)
//   dbgclient memory ADDRESS PORT tags|snapshot|events [FRAMES] [--wait MS]
//       the memory monitor: every tag with its live count, bytes and peak
//       ("tag<TAB>name<TAB>count<TAB>bytes<TAB>peak"); a snapshot with its
//       allocations ("block<TAB>tag<TAB>size<TAB>file:line<TAB>mark<TAB>hash");
//       or the allocation events of FRAMES (default 2) frames
//   dbgclient leaks ADDRESS PORT [--wait MS]
//       runs the leak scan and prints the leaked blocks as a snapshot
//   dbgclient callstack ADDRESS PORT HASH [--wait MS]
//       the frames of an allocation's recorded call stack
//   dbgclient macro ADDRESS PORT COMMAND... [--wait MS]
//       drives the MACRO module (list, play, pause, stop, record, select,
//       recorders, entries, types, set, text, watch) and prints its answers
//   dbgclient rm-peer listen PORT|connect ADDRESS PORT [--send ...]...
//       a raw peer of the remote controller link: prints the messages it
//       receives and sends 'E', 'I', 'Q' or any bytes on request
//   dbgclient swf ADDRESS PORT players [--wait MS]
//       asks the Flash players' module for the running players and prints
//       "players: N", then each player id in decimal, one a line
//   dbgclient swf ADDRESS PORT info PLAYER [--wait MS]
//       the movie the player shows: "name: ", "as3: 0|1", "serial: " and
//       "debug id: " with its 16 bytes in hexadecimal, one a line
//   dbgclient swf ADDRESS PORT members|paths|timings PLAYER ID [--wait MS]
//   dbgclient swf ADDRESS PORT set PLAYER ID NAME VALUE [--wait MS]
//   dbgclient swf ADDRESS PORT tree|log|classes|scopes|bitmaps|mark PLAYER [--wait MS]
//   dbgclient swf ADDRESS PORT instances PLAYER CLASS | timemark PLAYER on|off [--wait MS]
//       the player's inspector: an object's members ("name = text", objects
//       with their id), the display tree and its log, class counts,
//       instances, paths to an object, scopes, timings and bitmaps, one
//       record a line; mark and timemark print "done"
//   dbgclient swf ADDRESS PORT timeline|frame|source|isolate|show PLAYER ID [--wait MS]
//   dbgclient swf ADDRESS PORT goto PLAYER ID FRAME | drawmode PLAYER 0|1|2 [--wait MS]
//   dbgclient swf ADDRESS PORT fonts|caches PLAYER | swd PLAYER [FILE] [--wait MS]
//       a sprite's timeline and frame (goto prints the frame reached), a
//       function's source file and line, the font and cache-texture
//       reports, the movie's debug file (its size; written to FILE); the
//       display requests isolate, show (a bitmap) and drawmode print "done"
//   dbgclient swf ADDRESS PORT break|clear|step|continue|pause PLAYER ... [--wait MS]
//       execution control, a sequence on one connection (leaving resumes
//       the player and drops its breakpoints): break OFFSET|FILE LINE,
//       clear OFFSET|FILE LINE|all, step over|into|out, continue, pause.
//       Steps, pause, continue with breakpoints set, and a final break
//       wait for the next stop and print "paused at ..." and the innermost
//       frame's locals; otherwise "done"
// Exit status 0 on success, 1 when nothing answered or the connection
// failed, 2 on a usage error.

#include "DbgClient.h"
#include "MacroCommands.h"
#include "SwfCommands.h"
#include "TesselCommands.h"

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
                 "       dbgclient tweak ADDRESS PORT list|get ID|set ID DOCUMENT [--wait MS]\n"
                 "       dbgclient visual ADDRESS PORT [--wait MS]\n"
                 "       dbgclient console ADDRESS PORT [--wait MS]\n"
                 "       dbgclient network ADDRESS PORT on|off [--wait MS]\n"
                 "       dbgclient tessel textures|scene|break|animators|capture-filter|cost ADDRESS PORT ...\n"
                 "       dbgclient tessel filter|substitute|shader-test|program-replace ADDRESS PORT ...\n"
                 "       dbgclient memory ADDRESS PORT tags|snapshot|events [FRAMES] [--wait MS]\n"
                 "       dbgclient leaks ADDRESS PORT [--wait MS]\n"
                 "       dbgclient callstack ADDRESS PORT HASH [--wait MS]\n"
                 "       dbgclient macro ADDRESS PORT COMMAND... [--wait MS]\n"
                 "       dbgclient rm-peer listen PORT|connect ADDRESS PORT [--send ...]... [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT players [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT info PLAYER [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT members|paths|timings PLAYER ID [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT set PLAYER ID NAME VALUE [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT tree|log|classes|scopes|bitmaps|mark PLAYER [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT instances PLAYER CLASS | timemark PLAYER on|off [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT timeline|frame|source|isolate|show PLAYER ID [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT goto PLAYER ID FRAME | drawmode PLAYER 0|1|2 [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT fonts|caches PLAYER | swd PLAYER [FILE] [--wait MS]\n"
                 "       dbgclient swf ADDRESS PORT break|clear|step|continue|pause PLAYER ... [--wait MS]\n"
                 "         (break OFFSET|FILE LINE, clear OFFSET|FILE LINE|all,\n"
                 "          step over|into|out, continue, pause)\n");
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

// The tweakables the program announces after the connection, in its order.
bool ListTweakables(dbgclient::Connection& connection, int waitMs, std::vector<dbgclient::TweakableInfo>& list)
{
    if (!connection.Send({"TWEAKERS", 0, {}}))
        return false;
    // The answer to a later question tells that every announcement is in.
    if (!AskCommon(connection, {{"COMMON", 1, {}}}, 4, waitMs))
        return false;
    while (std::optional<dbgclient::Message> message = connection.Receive("TWEAKERS", 0)) {
        dbgclient::TweakableInfo info;
        if (message->type == 3 && dbgclient::DecodeTweakableAnnounce(message->payload, info))
            list.push_back(std::move(info));
    }
    return true;
}

// A decimal id, or the id of the tweakable of that name.
bool ResolveTweakable(dbgclient::Connection& connection, const char* operand, int waitMs, int32_t& id)
{
    char* end = nullptr;
    const long number = std::strtol(operand, &end, 10);
    if (end != operand && *end == 0) {
        id = int32_t(number);
        return true;
    }
    std::vector<dbgclient::TweakableInfo> list;
    if (!ListTweakables(connection, waitMs, list))
        return false;
    for (const dbgclient::TweakableInfo& info : list) {
        if (info.name == operand) {
            id = info.id;
            return true;
        }
    }
    std::fprintf(stderr, "dbgclient: no tweakable %s\n", operand);
    return false;
}

int Tweak(int argc, char** argv)
{
    int waitMs = 5000;
    if (argc < 5)
        return Usage();
    const std::vector<const char*> operands = Operands(argc, argv, 5, waitMs);
    const std::string action = argv[4];
    const size_t wanted = action == "list" ? 0 : action == "get" ? 1 : action == "set" ? 2 : 99;
    if (operands.size() != wanted)
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection) || !Announce(connection, waitMs))
        return 1;
    if (action == "list") {
        std::vector<dbgclient::TweakableInfo> list;
        if (!ListTweakables(connection, waitMs, list))
            return 1;
        for (const dbgclient::TweakableInfo& info : list)
            std::printf("%d\t%s\n", int(info.id), info.name.c_str());
        return 0;
    }
    int32_t id = 0;
    if (!ResolveTweakable(connection, operands[0], waitMs, id))
        return 1;
    if (action == "get") {
        if (!connection.Send({"TWEAKERS", 1, dbgclient::PayloadWriter().Int32(id).Data()}))
            return 1;
        std::optional<dbgclient::Message> values = Expect(connection, "TWEAKERS", 5, waitMs);
        dbgclient::TweakableInfo info;
        if (!values || !dbgclient::DecodeTweakableValues(values->payload, info))
            return 1;
        std::printf("%s", info.document.c_str());
        return 0;
    }
    const std::string document = operands[1];
    if (!connection.Send(
            {"TWEAKERS", 2, dbgclient::PayloadWriter().Int32(id).Bytes(document.data(), document.size()).Data()}))
        return 1;
    // The answer to a later question tells that the document was applied.
    if (!AskCommon(connection, {{"COMMON", 1, {}}}, 4, waitMs))
        return 1;
    std::printf("set %d\n", int(id));
    return 0;
}

int Visual(int argc, char** argv)
{
    int waitMs = 5000;
    if (argc < 4 || !Operands(argc, argv, 4, waitMs).empty())
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection) || !Announce(connection, waitMs))
        return 1;
    if (!connection.Send({"VISUALZR", 0, {}}))
        return 1;
    std::optional<dbgclient::Message> list = Expect(connection, "VISUALZR", 4, waitMs);
    std::vector<dbgclient::VisualCategory> categories;
    if (!list || !dbgclient::DecodeVisualCategories(list->payload, categories))
        return 1;
    for (const dbgclient::VisualCategory& category : categories)
        std::printf("%d\t%s\t%s\n", int(category.index), category.enabled ? "on" : "off", category.name.c_str());
    std::optional<dbgclient::Message> message = Expect(connection, "VISUALZR", 3, waitMs);
    dbgclient::VisualFrame frame;
    if (!message || !dbgclient::DecodeVisualFrame(message->payload, frame))
        return 1;
    std::printf("frame at %lld us: %zu objects\n", static_cast<long long>(frame.time), frame.objects.size());
    for (const dbgclient::VisualObject& object : frame.objects) {
        std::printf("%u\t%u\t%u\t%s", object.id, object.parent, object.depth, object.name.c_str());
        for (const dbgclient::VisualProperty& property : object.properties)
            std::printf("\t%s:%d", property.name.c_str(), int(property.type));
        std::printf("\n");
    }
    connection.Send({"VISUALZR", 1, {}});
    return 0;
}

int Console(int argc, char** argv)
{
    int waitMs = 5000;
    if (argc < 4 || !Operands(argc, argv, 4, waitMs).empty())
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection) || !Announce(connection, waitMs))
        return 1;
    std::optional<dbgclient::Message> message = Expect(connection, "CONSOLE", 0, waitMs);
    std::vector<dbgclient::ConsoleLine> lines;
    if (!message || !dbgclient::DecodeConsoleLines(message->payload, lines))
        return 1;
    for (const dbgclient::ConsoleLine& line : lines)
        std::printf("%s\t%08x\t%s", line.category.c_str(), unsigned(line.color), line.text.c_str());
    return 0;
}

int Network(int argc, char** argv)
{
    int waitMs = 5000;
    if (argc < 5)
        return Usage();
    const std::string state = argv[4];
    if ((state != "on" && state != "off") || !Operands(argc, argv, 5, waitMs).empty())
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection) || !Announce(connection, waitMs))
        return 1;
    if (!connection.Send({"NETWORK", 0, dbgclient::PayloadWriter().Int32(state == "on" ? 1 : 0).Data()}))
        return 1;
    if (state == "off") {
        if (!AskCommon(connection, {{"COMMON", 1, {}}}, 4, waitMs))
            return 1;
        std::printf("network off\n");
        return 0;
    }
    std::optional<dbgclient::Message> message = Expect(connection, "NETWORK", 1, waitMs);
    std::vector<dbgclient::NetworkEvent> events;
    if (!message || !dbgclient::DecodeNetworkEvents(message->payload, events))
        return 1;
    for (const dbgclient::NetworkEvent& event : events)
        std::printf("%u\t%lld\t%s\t%zu bytes\n", unsigned(event.type), static_cast<long long>(event.value),
                    event.text.c_str(), event.data.size());
    return 0;
}

void PrintTags(const std::vector<dbgclient::MemoryTag>& tags)
{
    for (size_t i = 0; i < tags.size(); ++i) {
        dbgclient::MemoryStat total;
        for (const auto& [name, stat] : tags[i].names) {
            total.count += stat.count;
            total.bytes += stat.bytes;
            total.peak += stat.peak;
        }
        std::printf("tag\t%s\t%d\t%d\t%d\n", tags[i].name.c_str(), int(total.count), int(total.bytes), int(total.peak));
    }
}

void PrintSnapshot(const dbgclient::MemorySnapshot& snapshot)
{
    std::printf("snapshot \"%s\": %zu tags, %zu functions, %zu call nodes, %zu call stacks\n", snapshot.name.c_str(),
                snapshot.tags.size(), snapshot.functions.size(), snapshot.nodes.size(), snapshot.callStacks.size());
    PrintTags(snapshot.tags);
    for (const dbgclient::MemoryTag& tag : snapshot.tags) {
        for (const dbgclient::MemoryAllocation& a : tag.allocations) {
            const char* file = size_t(a.file) < tag.files.size() ? tag.files[size_t(a.file)].c_str() : "?";
            std::printf("block\t%s\t%d\t%s:%d\t%d\t%d\n", tag.name.c_str(), int(a.size), file, int(a.line), int(a.mark),
                        int(a.hash));
        }
    }
}

// One message of the monitor of `type`, decoded by `decode`.
template <typename T, typename Decode>
bool ReceiveMemory(dbgclient::Connection& connection, int32_t type, int waitMs, T& out, Decode decode)
{
    std::optional<dbgclient::Message> message = Expect(connection, "MEMORYMO", type, waitMs);
    if (!message || !decode(message->payload, out)) {
        std::fprintf(stderr, "dbgclient: no memory message %d\n", int(type));
        return false;
    }
    return true;
}

int Memory(int argc, char** argv)
{
    int waitMs = 10000;
    if (argc < 5)
        return Usage();
    const std::vector<const char*> operands = Operands(argc, argv, 5, waitMs);
    const std::string what = argv[4];
    dbgclient::Connection connection;
    if (what == "tags" && operands.empty()) {
        std::vector<dbgclient::MemoryTag> tags;
        if (!Open(argv, connection) || !connection.Send({"MEMORYMO", 0, {}}) ||
            !ReceiveMemory(connection, 6, waitMs, tags, dbgclient::DecodeMemoryTags))
            return 1;
        PrintTags(tags);
        return 0;
    }
    if (what == "snapshot" && operands.empty()) {
        dbgclient::MemorySnapshot snapshot;
        if (!Open(argv, connection) ||
            !connection.Send({"MEMORYMO", 1, dbgclient::PayloadWriter().Int32(1).Int32(0).Int32(0).Data()}) ||
            !ReceiveMemory(connection, 7, waitMs, snapshot, dbgclient::DecodeMemorySnapshot))
            return 1;
        PrintSnapshot(snapshot);
        return 0;
    }
    if (what == "events" && operands.size() <= 1) {
        const int frames = operands.empty() ? 2 : std::atoi(operands[0]);
        if (frames < 1)
            return Usage();
        if (!Open(argv, connection) || !connection.Send({"MEMORYMO", 3, {}}))
            return 1;
        // Each answered question is a frame of the host's.
        for (int frame = 0; frame < frames; ++frame) {
            if (!AskCommon(connection, {{"COMMON", 1, {}}}, 4, waitMs))
                return 1;
        }
        std::vector<dbgclient::MemoryTag> tags;
        std::vector<dbgclient::MemoryEvent> events;
        if (!connection.Send({"MEMORYMO", 4, {}}) ||
            !ReceiveMemory(connection, 6, waitMs, tags, dbgclient::DecodeMemoryTags) ||
            !ReceiveMemory(connection, 8, waitMs, events, dbgclient::DecodeMemoryEvents))
            return 1;
        PrintTags(tags);
        std::printf("events: %zu\n", events.size());
        for (const dbgclient::MemoryEvent& e : events) {
            if (e.allocation && e.address == 0 && e.size == 0)
                std::printf("frame\n");
            else
                std::printf("%s\t%d\t%d\t%s:%d\n", e.allocation ? "alloc" : "free", int(e.tag), int(e.size),
                            e.file.c_str(), int(e.line));
        }
        return 0;
    }
    return Usage();
}

int Leaks(int argc, char** argv)
{
    int waitMs = 10000;
    if (argc < 4 || !Operands(argc, argv, 4, waitMs).empty())
        return Usage();
    dbgclient::Connection connection;
    dbgclient::MemorySnapshot snapshot;
    if (!Open(argv, connection) ||
        !connection.Send({"MEMORYMO", 1, dbgclient::PayloadWriter().Int32(1).Int32(0).Int32(1).Data()}) ||
        !ReceiveMemory(connection, 7, waitMs, snapshot, dbgclient::DecodeMemorySnapshot))
        return 1;
    PrintSnapshot(snapshot);
    return 0;
}

int CallStack(int argc, char** argv)
{
    int waitMs = 5000;
    if (argc < 5)
        return Usage();
    const std::vector<const char*> operands = Operands(argc, argv, 4, waitMs);
    if (operands.size() != 1)
        return Usage();
    char* end = nullptr;
    const long long hash = std::strtoll(operands[0], &end, 0);
    if (*end != 0)
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection) ||
        !connection.Send({"MEMORYMO", 5, dbgclient::PayloadWriter().Int32(int32_t(hash)).Data()}))
        return 1;
    // An unknown hash gets no answer: the identification asked behind it
    // says when to stop waiting.
    if (!connection.Send({"COMMON", 1, {}}))
        return 1;
    std::optional<dbgclient::Message> stack;
    while (std::optional<dbgclient::Message> reply = connection.Receive("COMMON", waitMs)) {
        if (reply->type == 6)
            stack = std::move(reply);
        else if (reply->type == 4)
            break;
    }
    std::string module;
    std::string tag;
    std::vector<dbgclient::StackFrame> frames;
    if (!stack || !dbgclient::DecodeCallStack(stack->payload, module, tag, frames)) {
        std::fprintf(stderr, "dbgclient: no call stack for %lld\n", hash);
        return 1;
    }
    std::printf("call stack of %s:\n", module.c_str());
    for (const dbgclient::StackFrame& frame : frames)
        std::printf("%s(%d): %s\n", frame.file.c_str(), int(frame.line), frame.function.c_str());
    return 0;
}

// "swf info PLAYER": message 21, its reply 9.
int SwfInfo(char** argv, const char* player, int waitMs)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(player, &end, 10);
    if (end == player || *end != '\0')
        return Usage();
    dbgclient::Connection connection;
    if (!Open(argv, connection))
        return 1;
    if (!connection.Send(dbgclient::swf::Request(dbgclient::swf::kAskMovieInfo, uint32_t(id))))
        return 1;
    std::optional<dbgclient::Message> reply =
        Expect(connection, dbgclient::swf::kModule, dbgclient::swf::kMovieInfo, waitMs);
    dbgclient::swf::MovieInfo info;
    if (!reply || !dbgclient::swf::DecodeMovieInfo(reply->payload, info)) {
        std::fprintf(stderr, "dbgclient: no movie information for player %lu\n", id);
        return 1;
    }
    std::printf("name: %s\nas3: %d\nserial: %u\ndebug id: ", info.name.c_str(), info.as3 ? 1 : 0,
                unsigned(info.serial));
    for (uint8_t b : info.debugId)
        std::printf("%02x", unsigned(b));
    std::printf("\n");
    return 0;
}

// The Flash players' module: one request, its decoded reply.
int Swf(int argc, char** argv)
{
    int waitMs = 2000;
    if (argc < 5)
        return Usage();
    const std::vector<const char*> operands = Operands(argc, argv, 4, waitMs);
    if (operands.size() == 2 && std::strcmp(operands[0], "info") == 0)
        return SwfInfo(argv, operands[1], waitMs);
    if (const int status = SwfInspectCommand(argv, operands, waitMs); status >= 0)
        return status == 2 ? Usage() : status;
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
    if (std::strcmp(argv[1], "tweak") == 0)
        return Tweak(argc, argv);
    if (std::strcmp(argv[1], "visual") == 0)
        return Visual(argc, argv);
    if (std::strcmp(argv[1], "console") == 0)
        return Console(argc, argv);
    if (std::strcmp(argv[1], "network") == 0)
        return Network(argc, argv);
    if (std::strcmp(argv[1], "tessel") == 0)
        return dbgclient::TesselCommand(argc, argv);
    if (std::strcmp(argv[1], "memory") == 0)
        return Memory(argc, argv);
    if (std::strcmp(argv[1], "leaks") == 0)
        return Leaks(argc, argv);
    if (std::strcmp(argv[1], "callstack") == 0)
        return CallStack(argc, argv);
    if (std::strcmp(argv[1], "macro") == 0)
        return MacroCommand(argc, argv);
    if (std::strcmp(argv[1], "rm-peer") == 0)
        return RemotePeerCommand(argc, argv);
    if (std::strcmp(argv[1], "swf") == 0)
        return Swf(argc, argv);
    return Usage();
}
