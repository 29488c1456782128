/*
 * Turns a command line into requests to the SWF inspector of a running player and prints the
 * decoded replies. SwfInspectCommand is the entry: it offers the operands first to the report
 * commands, then to the execution-control ones, and handles the remaining names itself. A helper
 * that doesn't know the command answers -1 and the next one gets its turn; other results are exit
 * statuses. Operands are checked before a connection is opened. Because some requests have no
 * reply, a request for the player list is often sent behind them, and the list's arrival marks the
 * point up to which requests were handled.
 */
#include "SwfCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "DbgClient.h"

namespace {

namespace swf = dbgclient::swf;

// Messages of the player's inspector (to the player, then its answer).
enum : int32_t {
    // One number can stand for two messages, since requests and replies are counted apart: 2 sent
    // is kResume, 2 received is kMember. A constant must therefore be used in its own direction;
    // the compiler can't catch a mix-up, because both are plain int32_t values.
    kSetMember = 0,
    kAskMembers = 1,
    kMember = 2,
    kResume = 2,
    kPause = 3,
    kAs2Paused = 3,
    kAs3Paused = 4,
    kAddAs2Breakpoint = 4,
    kAs2Locals = 5,
    kRemoveAs2Breakpoint = 5,
    kAs3Locals = 6,
    kClearAs2Breakpoints = 6,
    kSwd = 7,
    kAddAs3Breakpoint = 7,
    kRemoveAs3Breakpoint = 8,
    kClearAs3Breakpoints = 9,
    kCacheTextures = 10,
    kStepOver = 10,
    kStepInto = 11,
    kStepOut = 12,
    kAskAs2Locals = 13,
    kAskAs3Locals = 14,
    kBitmaps = 14,
    kFonts = 17,
    kAskSwd = 19,
    kDisplayTree = 19,
    kScopes = 20,
    kTimeline = 21,
    kCurrentFrame = 22,
    kAskCacheTextures = 22,
    kDebugDrawMode = 23,
    kIsolate = 24,
    kShowBitmap = 25,
    kTimings = 24,
    kDisplayLog = 25,
    kAskBitmaps = 26,
    kClassCounts = 27,
    kInstances = 28,
    kPaths = 29,
    kAskFonts = 29,
    kFunctionSource = 30,
    kAskDisplayTree = 31,
    kAskScopes = 32,
    kAskTimeline = 33,
    kAskCurrentFrame = 34,
    kGotoFrame = 35,
    kAskTimings = 36,
    kAskDisplayLog = 37,
    kAskClassCounts = 39,
    kAskInstances = 40,
    kAskPaths = 41,
    kAskFunctionSource = 42,
    kMarkCollection = 43,
    kSetTimeMark = 44,
};

// Takes a decimal number that fills the whole text: "12" gives 12, while "12x" and an empty text
// fail. On failure value keeps what it held, so callers can try one form of an operand and then
// another.
bool Number(const char* text, uint32_t& value)
{
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    value = uint32_t(number);
    return true;
}

// The next message of the module with `type`, skipping others.
std::optional<dbgclient::Message> Await(dbgclient::Connection& connection, int32_t type, int waitMs)
{
    // Messages of other types are dropped, not kept for a later call, so nothing the caller still
    // needs may arrive ahead of the awaited type. The full wait is passed to each Receive, so a
    // stream of other messages can stretch the total beyond waitMs.
    while (std::optional<dbgclient::Message> message = connection.Receive(swf::kModule, waitMs)) {
        if (message->type == type)
            return message;
    }
    std::fprintf(stderr, "dbgclient: no message %d from %s\n", int(type), swf::kModule);
    return std::nullopt;
}

const char* Kind(int16_t kind)
{
    return kind == 3 ? "object" : "value";
}

// Members until the player list asked after them arrives.
int PrintMembers(dbgclient::Connection& connection, uint32_t player, int waitMs)
{
    // The caller has already sent the request that yields the members. Their number isn't known in
    // advance, so the player list requested here serves as the end mark.
    if (!connection.Send(swf::Request(swf::kAskPlayers, 0)))
        return 1;
    int printed = 0;
    while (std::optional<dbgclient::Message> message = connection.Receive(swf::kModule, waitMs)) {
        if (message->type == swf::kPlayers)
            return printed > 0 ? 0 : 1;
        swf::Member member;
        // Members of another player are skipped as well, since the module's messages aren't
        // limited to the player asked about.
        if (message->type != kMember || !swf::DecodeMember(message->payload, member) || member.player != player)
            continue;
        // A member with object 0 prints no line but raises the count that decides the exit status
        // once the list arrives.
        if (member.object == 0) {
            ++printed;
            continue;
        }
        if (member.value.kind == 3)
            std::printf("%s = %s [%s %u]\n", member.name.c_str(), member.value.text.c_str(), Kind(member.value.kind),
                        unsigned(member.value.id));
        else
            std::printf("%s = %s\n", member.name.c_str(), member.value.text.c_str());
    }
    // The wait ran out before the list came, so the members may be incomplete; this counts as a
    // failure even when some were printed.
    return 1;
}

// Sends the request, then asks for the player list: the reply of type
// `answer` that came before the list, or nothing when the module answered
// nothing (the list came first) or the wait ran out.
std::optional<dbgclient::Message> Ask(dbgclient::Connection& connection, const dbgclient::Message& request,
                                      int32_t answer, int waitMs)
{
    // The order of the two sends matters: the list must be requested second, or its arrival would
    // say nothing about the first request. With this end mark a request that gets no reply is
    // noticed as soon as the list comes, without sitting out the wait as Await does.
    if (!connection.Send(request) || !connection.Send(swf::Request(swf::kAskPlayers, 0)))
        return std::nullopt;
    std::optional<dbgclient::Message> found;
    while (std::optional<dbgclient::Message> message = connection.Receive(swf::kModule, waitMs)) {
        if (message->type == swf::kPlayers) {
            if (!found)
                std::fprintf(stderr, "dbgclient: no message %d from %s\n", int(answer), swf::kModule);
            // The reply is handed over only when the list arrives, which also takes the list off
            // the connection, so a later Ask doesn't mistake it for its own end mark.
            return found;
        }
        // The first message of the wanted type wins and later ones are dropped. Only the type is
        // compared, not the player the message came from.
        if (message->type == answer && !found)
            found = std::move(message);
    }
    std::fprintf(stderr, "dbgclient: no answer from %s\n", swf::kModule);
    return std::nullopt;
}

// Reads argv[2] and argv[3] unchecked, so the caller must have made sure that both are there. A
// port that isn't a number becomes 0 through atoi.
bool Connect(char** argv, dbgclient::Connection& connection)
{
    std::string error;
    if (!connection.Connect(argv[2], std::atoi(argv[3]), 2000, error)) {
        std::fprintf(stderr, "dbgclient: %s\n", error.c_str());
        return false;
    }
    return true;
}

// An object gets its id behind the text, so that it can be used as an operand of a later command:
// text "Foo" with id 12 gives "Foo [object 12]". Other kinds are the bare text.
std::string ValueText(const swf::Value& value)
{
    if (value.kind == 3)
        return value.text + " [" + Kind(value.kind) + " " + std::to_string(value.id) + "]";
    return value.text;
}

// Message 21: labels, children, and per frame the tags that run.
bool PrintTimeline(const std::vector<uint8_t>& payload)
{
    // Lines are printed while the payload is read, so a payload that breaks off midway leaves
    // partial output, and only the false result tells that it is incomplete.
    dbgclient::PayloadReader reader(payload);
    int32_t player = 0, count = 0;
    if (!reader.Int32(player) || !reader.Int32(count) || count < 0)
        return false;
    std::printf("labels: %d\n", int(count));
    for (int32_t i = 0; i < count; ++i) {
        std::string label;
        int32_t frame = 0;
        if (!reader.String(label) || !reader.Int32(frame))
            return false;
        std::printf("%s %d\n", label.c_str(), int(frame));
    }
    // count is reused for the three lists, which follow one another without any separator. Each
    // list must be read to its end before the next count can be found, even if its entries were of
    // no interest.
    if (!reader.Int32(count) || count < 0)
        return false;
    std::printf("children: %d\n", int(count));
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t depth = 0;
        if (!reader.String(name) || !reader.Int32(depth))
            return false;
        std::printf("%d %s\n", int(depth), name.c_str());
    }
    if (!reader.Int32(count) || count < 0)
        return false;
    std::printf("frames: %d\n", int(count));
    for (int32_t frame = 0; frame < count; ++frame) {
        int32_t tags = 0;
        if (!reader.Int32(tags) || tags < 0)
            return false;
        std::printf("frame %d:", int(frame));
        for (int32_t i = 0; i < tags; ++i) {
            int32_t depth = 0;
            int8_t action = 0, place = 0, keyed = 0, events = 0;
            if (!reader.Int32(depth) || !reader.Int8(action) || !reader.Int8(place) || !reader.Int8(keyed) ||
                !reader.Int8(events))
                return false;
            std::string flags;
            // Joins the names of the flags that are set: a tag at depth 3 with action and keyed
            // set prints as "3:action+keyed", and one with no flag set as "3:". The pairs fix the
            // order of the words, which is the order the flags are read in.
            for (const auto& [set, word] : {std::pair{action, "action"}, std::pair{place, "place"},
                                            std::pair{keyed, "keyed"}, std::pair{events, "events"}}) {
                if (set != 0)
                    flags += (flags.empty() ? "" : "+") + std::string(word);
            }
            std::printf(" %d:%s", int(depth), flags.c_str());
        }
        std::printf("\n");
    }
    // Bytes left over mean the payload has another layout than the one read here, so the result is
    // a failure although the lines are already printed.
    return reader.Left() == 0;
}

// Message 17: the face table, the movie's fonts, then the text fields to
// the end of the payload.
bool PrintFonts(const std::vector<uint8_t>& payload)
{
    dbgclient::PayloadReader reader(payload);
    int32_t player = 0, count = 0;
    if (!reader.Int32(player) || !reader.Int32(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string key, path;
        int32_t bytes = 0, glyphs = 0;
        if (!reader.String(key) || !reader.String(path) || !reader.Int32(bytes) || !reader.Int32(glyphs))
            return false;
        std::printf("face %s \"%s\" %d bytes %d glyphs\n", key.c_str(), path.c_str(), int(bytes), int(glyphs));
    }
    if (!reader.Int32(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t glyphs = 0;
        if (!reader.String(name) || !reader.Int32(glyphs))
            return false;
        std::printf("font %s %d glyphs\n", name.c_str(), int(glyphs));
    }
    // This list has no count in front, unlike the two before it. No bytes left is its regular end,
    // also when there are no text fields at all, while a field that breaks off in the middle fails
    // in the reads below.
    while (reader.Left() > 0) {
        std::string path, text;
        int32_t lines = 0;
        if (!reader.String(path) || !reader.String(text) || !reader.Int32(lines) || lines < 0)
            return false;
        std::printf("text %s \"%s\"\n", path.c_str(), text.c_str());
        for (int32_t i = 0; i < lines; ++i) {
            std::string font;
            int8_t bold = 0, italic = 0;
            int32_t height = 0;
            if (!reader.String(font) || !reader.Int8(bold) || !reader.Int8(italic) || !reader.Int32(height))
                return false;
            std::printf("  line %s %d%s%s\n", font.c_str(), int(height), bold != 0 ? " bold" : "",
                        italic != 0 ? " italic" : "");
        }
    }
    return true;
}

// Message 10: each cache texture's size and a checksum of its pixels
// (FNV-1a), which tells two pictures apart without printing them.
bool PrintCaches(const std::vector<uint8_t>& payload)
{
    dbgclient::PayloadReader reader(payload);
    int32_t player = 0, count = 0;
    if (!reader.Int32(player) || !reader.Int32(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t bytesPerPixel = 0, width = 0, height = 0;
        if (!reader.Int32(bytesPerPixel) || !reader.Int32(width) || !reader.Int32(height) || bytesPerPixel < 0 ||
            width < 0 || height < 0)
            return false;
        // The factors are widened before they are multiplied: 4 bytes by 40000 by 40000 is
        // 6400000000, which doesn't fit in 32 bits.
        const uint64_t size = uint64_t(bytesPerPixel) * uint64_t(width) * uint64_t(height);
        // This check has to come before the loop. It bounds the loop by the bytes at hand, which
        // is why the result of the reads inside needn't be looked at.
        if (size > reader.Left())
            return false;
        uint32_t hash = 2166136261u;
        for (uint64_t b = 0; b < size; ++b) {
            int8_t byte = 0;
            reader.Int8(byte);
            // Int8 delivers a signed byte, and the cast back to uint8_t keeps its sign from
            // spreading: 0xff read as -1 would otherwise flip all 32 bits of the hash instead of
            // the low 8. A texture without pixels keeps the start value and prints 811c9dc5.
            hash = (hash ^ uint8_t(byte)) * 16777619u;
        }
        std::printf("cache %d: %dx%d, %d bytes per pixel, checksum %08x\n", int(i), int(width), int(height),
                    int(bytesPerPixel), unsigned(hash));
    }
    return reader.Left() == 0;
}

// The report commands: one request, its decoded reply (or "done" for the
// requests without one).
int SwfReportCommand(char** argv, const std::vector<const char*>& operands, int waitMs)
{
    const std::string command = operands[0];
    static const char* const kCommands[] = {"timeline", "frame",   "goto", "fonts",    "caches",
                                            "swd",      "isolate", "show", "drawmode", "source"};
    // An unknown name must give -1 and not 2, so that SwfInspectCommand goes on to the other
    // groups. Once the name is known, wrong operands end in 2 and the search stops.
    if (std::none_of(std::begin(kCommands), std::end(kCommands), [&](const char* name) { return command == name; }))
        return -1;
    uint32_t player = 0;
    if (operands.size() < 2 || !Number(operands[1], player))
        return 2;
    const auto needs = [&](size_t count) { return operands.size() == count; };
    uint32_t id = 0;
    uint32_t number = 0;
    dbgclient::PayloadWriter payload;
    int32_t type = 0;
    // Stays -1 for isolate, show and drawmode, which have no reply; the code after connecting
    // branches on that.
    int32_t answer = -1;
    // Each branch checks the operand count and converts the numbers in its own condition, so a
    // missing, surplus or malformed operand falls through to the usage status at the end of the
    // chain. The count comes first, as it guards the access to operands[2] and operands[3].
    if (command == "timeline" && needs(3) && Number(operands[2], id)) {
        type = kAskTimeline;
        payload.Int32(int32_t(id));
        answer = kTimeline;
    } else if (command == "frame" && needs(3) && Number(operands[2], id)) {
        type = kAskCurrentFrame;
        payload.Int32(int32_t(id));
        answer = kCurrentFrame;
    } else if (command == "goto" && needs(4) && Number(operands[2], id) && Number(operands[3], number)) {
        type = kGotoFrame;
        payload.Int32(int32_t(id)).Int32(int32_t(number));
        answer = kCurrentFrame;
    } else if (command == "fonts" && needs(2)) {
        type = kAskFonts;
        answer = kFonts;
    } else if (command == "caches" && needs(2)) {
        type = kAskCacheTextures;
        answer = kCacheTextures;
    } else if (command == "swd" && (needs(2) || needs(3))) {
        // The optional third operand is the file to write. It isn't part of the request and is
        // used once the reply is there.
        type = kAskSwd;
        answer = kSwd;
    } else if (command == "isolate" && needs(3) && Number(operands[2], id)) {
        type = kIsolate;
        payload.Int32(int32_t(id));
    } else if (command == "show" && needs(3) && Number(operands[2], id)) {
        type = kShowBitmap;
        payload.Int32(int32_t(id));
    } else if (command == "drawmode" && needs(3) && Number(operands[2], number) && number <= 2) {
        type = kDebugDrawMode;
        payload.Int32(int32_t(number));
    } else if (command == "source" && needs(3) && Number(operands[2], id)) {
        type = kAskFunctionSource;
        payload.Int32(int32_t(id));
        answer = kFunctionSource;
    } else {
        return 2;
    }

    dbgclient::Connection connection;
    if (!Connect(argv, connection))
        return 1;
    if (answer < 0) {
        // Handled once the player list asked after it comes back.
        if (!connection.Send(swf::Request(type, player, payload.Data())) ||
            !connection.Send(swf::Request(swf::kAskPlayers, 0)) || !Await(connection, swf::kPlayers, waitMs))
            return 1;
        std::printf("done\n");
        return 0;
    }
    if (type == kGotoFrame) {
        // The move has no answer of its own: the frame asked after it is.
        if (!connection.Send(swf::Request(type, player, payload.Data())))
            return 1;
        type = kAskCurrentFrame;
        // A fresh payload is needed because the old one still holds the operands of the move. For
        // "goto 1 7 12" the move carries 7 and 12, and the question after it must carry 7 alone;
        // appending would send 7, 12, 7.
        payload = dbgclient::PayloadWriter();
        payload.Int32(int32_t(id));
    } else if (type == kAskSwd) {
        // The debug file is asked for by the serial of the movie shown.
        std::optional<dbgclient::Message> info =
            Ask(connection, swf::Request(swf::kAskMovieInfo, player), swf::kMovieInfo, waitMs);
        swf::MovieInfo movie;
        if (!info || !swf::DecodeMovieInfo(info->payload, movie))
            return 1;
        payload.Int32(int32_t(movie.serial));
    }
    std::optional<dbgclient::Message> reply =
        Ask(connection, swf::Request(type, player, payload.Data()), answer, waitMs);
    if (!reply)
        return 1;
    if (answer == kTimeline)
        return PrintTimeline(reply->payload) ? 0 : 1;
    if (answer == kFonts)
        return PrintFonts(reply->payload) ? 0 : 1;
    if (answer == kCacheTextures)
        return PrintCaches(reply->payload) ? 0 : 1;
    // The replies handled from here on begin with a number that is read past and not compared with
    // the player. The three replies with longer layouts have gone to their own functions above.
    dbgclient::PayloadReader reader(reply->payload);
    int32_t from = 0;
    if (!reader.Int32(from))
        return 1;
    if (answer == kCurrentFrame) {
        int32_t frame = 0;
        if (!reader.Int32(frame) || reader.Left() != 0)
            return 1;
        std::printf("frame: %d\n", int(frame));
    } else if (answer == kFunctionSource) {
        std::string file;
        int32_t line = 0;
        if (!reader.String(file) || !reader.Int32(line) || reader.Left() != 0)
            return 1;
        std::printf("%s:%d\n", file.c_str(), int(line));
    } else if (answer == kSwd) {
        // The file's bytes start behind the leading 4-byte number. Reading that number has already
        // succeeded, so the subtraction can't go below zero.
        const size_t size = reply->payload.size() - 4;
        if (needs(3)) {
            FILE* out = std::fopen(operands[2], "wb");
            // The result of fclose counts too, because buffered bytes may be written out only
            // then, and a full disk would otherwise go unnoticed.
            const bool written =
                out != nullptr && std::fwrite(reply->payload.data() + 4, 1, size, out) == size && std::fclose(out) == 0;
            if (!written) {
                std::fprintf(stderr, "dbgclient: cannot write %s\n", operands[2]);
                return 1;
            }
        }
        std::printf("swd: %zu bytes\n", size);
    }
    return 0;
}

// One step of an execution-control sequence.
struct Action {
    std::string verb;     // break, clear, step, continue, pause
    std::string word;     // step's kind, or the file of an ActionScript 3 breakpoint
    uint32_t number = 0;  // the offset or the line
    // Tells the two forms of breakpoint apart, not whether number is set: it is true for a lone
    // OFFSET and stays false for FILE LINE, which fills number as well. SwfControlCommand picks
    // the ActionScript 2 or 3 request by it.
    bool hasNumber = false;
    bool all = false;  // clear all
};

// Serves two purposes: it recognises a control command by its first word, and it ends the operands
// of the action before it. A verb therefore can't be used as a file name in a breakpoint, since it
// would start a new action.
bool IsVerb(const char* word)
{
    for (const char* verb : {"break", "clear", "step", "continue", "pause"}) {
        if (std::strcmp(word, verb) == 0)
            return true;
    }
    return false;
}

// The verbs after the player id: "break OFFSET|FILE LINE", "clear
// OFFSET|FILE LINE|all", "step over|into|out", "continue", "pause".
bool ParseActions(const std::vector<const char*>& operands, std::vector<Action>& actions)
{
    // For "break 1 120 continue" the first round takes "break", steps over the player id 1 and
    // collects "120"; the second takes "continue" with no words. The id itself is checked by the
    // caller.
    size_t at = 0;
    while (at < operands.size()) {
        Action action;
        action.verb = operands[at++];
        // The first verb comes before the player id.
        if (actions.empty())
            ++at;
        std::vector<const char*> words;
        while (at < operands.size() && !IsVerb(operands[at]))
            words.push_back(operands[at++]);
        if (action.verb == "break" || action.verb == "clear") {
            // The number of words decides the form: "break 40" is an offset, "break Main.as 40" a
            // file and a line. "clear all" also has one word, but Number rejects it, so it reaches
            // the third test.
            if (words.size() == 1 && Number(words[0], action.number)) {
                action.hasNumber = true;
            } else if (words.size() == 2 && Number(words[1], action.number)) {
                action.word = words[0];
            } else if (action.verb == "clear" && words.size() == 1 && std::strcmp(words[0], "all") == 0) {
                action.all = true;
            } else {
                return false;
            }
        } else if (action.verb == "step") {
            if (words.size() != 1 || (std::strcmp(words[0], "over") != 0 && std::strcmp(words[0], "into") != 0 &&
                                      std::strcmp(words[0], "out") != 0))
                return false;
            action.word = words[0];
        } else if (!words.empty()) {
            return false;
        }
        actions.push_back(action);
    }
    return !actions.empty();
}

// Waits for the player to stop (message 3 or 4), prints where, then the
// locals of the innermost frame.
bool PrintPause(dbgclient::Connection& connection, uint32_t player, int waitMs)
{
    std::optional<dbgclient::Message> stop;
    // Messages ahead of the stop are dropped. Which of the two types arrives decides how the
    // payload is read and which pair of messages fetches the locals.
    while (std::optional<dbgclient::Message> message = connection.Receive(swf::kModule, waitMs)) {
        if (message->type == kAs2Paused || message->type == kAs3Paused) {
            stop = std::move(message);
            break;
        }
    }
    if (!stop) {
        std::fprintf(stderr, "dbgclient: the player did not stop\n");
        return false;
    }
    uint32_t depth = 0;
    if (stop->type == kAs2Paused) {
        swf::As2Pause pause;
        if (!swf::DecodeAs2Pause(stop->payload, pause))
            return false;
        std::string frames;
        for (const std::string& name : pause.frames)
            frames += (frames.empty() ? "" : " < ") + name;
        std::printf("paused at offset %u: %s\n", unsigned(pause.offset), frames.c_str());
        depth = uint32_t(pause.frames.size());
    } else {
        dbgclient::PayloadReader reader(stop->payload);
        int32_t from = 0, count = 0;
        if (!reader.Int32(from) || !reader.Int32(count) || count < 0)
            return false;
        // The first entry is the place where the player stands; the others are the callers,
        // printed indented below it.
        for (int32_t i = 0; i < count; ++i) {
            std::string method, file;
            int32_t line = 0;
            if (!reader.String(method) || !reader.String(file) || !reader.Int32(line))
                return false;
            if (i == 0)
                std::printf("paused at %s:%d in %s\n", file.c_str(), int(line), method.c_str());
            else
                std::printf("  from %s:%d in %s\n", file.c_str(), int(line), method.c_str());
        }
        depth = uint32_t(count);
    }
    // Without frames there are no locals to ask for, and depth - 1 would wrap around to
    // 4294967295. The stop itself was still reported, so this is a success.
    if (depth == 0)
        return true;
    // Question and answer must be of the same kind as the stop: 14 is answered by 6 for
    // ActionScript 3, 13 by 5 for ActionScript 2. With three frames the request carries 2.
    const bool as3 = stop->type == kAs3Paused;
    const int32_t localsAnswer = as3 ? kAs3Locals : kAs2Locals;
    std::optional<dbgclient::Message> reply =
        Ask(connection,
            swf::Request(as3 ? kAskAs3Locals : kAskAs2Locals, player,
                         dbgclient::PayloadWriter().Int32(int32_t(depth - 1)).Data()),
            localsAnswer, waitMs);
    swf::Locals locals;
    if (!reply || !swf::DecodeLocals(reply->payload, locals))
        return false;
    for (const auto& [name, value] : locals.values)
        std::printf("  %s = %s\n", name.c_str(), ValueText(value).c_str());
    return true;
}

// The execution-control commands, one connection for the whole sequence
// (leaving resumes the player and drops its breakpoints). A step or
// "continue" goes on from a stop, so with breakpoints set on a running
// player it first waits for their hit. Steps, "pause" and "continue" with
// breakpoints set wait for the next stop, as does a sequence ending in
// "break"; each stop prints where and the innermost locals.
int SwfControlCommand(char** argv, const std::vector<const char*>& operands, int waitMs)
{
    if (!IsVerb(operands[0]))
        return -1;
    uint32_t player = 0;
    std::vector<Action> actions;
    if (operands.size() < 2 || !Number(operands[1], player) || !ParseActions(operands, actions))
        return 2;
    dbgclient::Connection connection;
    if (!Connect(argv, connection))
        return 1;
    // Counted from the actions of this sequence, not asked from the player. It decides whether a
    // stop can be expected at all, and with it whether the command waits.
    int breakpoints = 0;
    // waited tells whether the latest action ended with a printed stop, and is reset for every
    // action; stopped tells whether the player still stands at one, and outlives the breakpoint
    // actions in between.
    bool waited = false;
    bool stopped = false;
    for (const Action& action : actions) {
        dbgclient::PayloadWriter payload;
        waited = false;
        if (action.verb == "break" || action.verb == "clear") {
            const bool add = action.verb == "break";
            std::vector<dbgclient::Message> requests;
            if (action.all) {
                // Which kind of breakpoint was set isn't tracked, so "all" sends the clearing
                // request for both kinds.
                requests.push_back(swf::Request(kClearAs2Breakpoints, player));
                requests.push_back(swf::Request(kClearAs3Breakpoints, player));
                breakpoints = 0;
            } else if (action.hasNumber) {
                payload.Int32(0).Int32(int32_t(action.number));
                requests.push_back(
                    swf::Request(add ? kAddAs2Breakpoint : kRemoveAs2Breakpoint, player, payload.Data()));
            } else {
                payload.String(action.word).Int32(int32_t(action.number));
                requests.push_back(
                    swf::Request(add ? kAddAs3Breakpoint : kRemoveAs3Breakpoint, player, payload.Data()));
            }
            // A clear with nothing counted leaves the count at 0 instead of making it negative.
            if (!action.all)
                breakpoints += add ? 1 : breakpoints > 0 ? -1 : 0;
            for (const dbgclient::Message& request : requests) {
                if (!connection.Send(request))
                    return 1;
            }
            continue;
        }
        // The last case needs no test, because ParseActions lets through no step word but over,
        // into and out.
        const int32_t type = action.verb == "pause"      ? kPause
                             : action.verb == "continue" ? kResume
                             : action.word == "over"     ? kStepOver
                             : action.word == "into"     ? kStepInto
                                                         : kStepOut;
        // A step or continue goes on from a stop: with breakpoints set and
        // the player still running, their hit comes first.
        if (type != kPause && !stopped && breakpoints > 0 && !PrintPause(connection, player, waitMs))
            return 1;
        if (!connection.Send(swf::Request(type, player)))
            return 1;
        stopped = false;
        // With no breakpoint set nothing is expected to stop the player, and waiting would end in
        // a failure after waitMs.
        if (type == kResume && breakpoints == 0)
            continue;
        if (!PrintPause(connection, player, waitMs))
            return 1;
        stopped = true;
        waited = true;
    }
    // A closing "break" on a running player waits for its hit, since returning would close the
    // connection and drop the breakpoint. If the player is already stopped no hit can come, so the
    // sequence ends below. ParseActions guarantees at least one action, which back() needs.
    if (actions.back().verb == "break" && !stopped) {
        return PrintPause(connection, player, waitMs) ? 0 : 1;
    }
    // Reached with waited false when the last action was a clear, a continue without breakpoints,
    // or a break set during a stop. Leaving at once could close the connection before those
    // requests were handled.
    if (!waited) {
        // Handled once the player list asked after it comes back.
        if (!connection.Send(swf::Request(swf::kAskPlayers, 0)) || !Await(connection, swf::kPlayers, waitMs))
            return 1;
        std::printf("done\n");
    }
    return 0;
}

}  // namespace

int SwfInspectCommand(char** argv, const std::vector<const char*>& operands, int waitMs)
{
    if (operands.empty())
        return -1;
    // Usage errors and failures are zero or more as well, so they end the search here; only -1
    // moves on to the next group.
    if (const int status = SwfReportCommand(argv, operands, waitMs); status >= 0)
        return status;
    if (const int status = SwfControlCommand(argv, operands, waitMs); status >= 0)
        return status;
    const std::string command = operands[0];
    static const char* const kCommands[] = {"members", "set",    "tree",    "log",     "classes", "instances",
                                            "paths",   "scopes", "timings", "bitmaps", "mark",    "timemark"};
    bool known = false;
    for (const char* name : kCommands)
        known = known || command == name;
    if (!known)
        return -1;
    uint32_t player = 0;
    if (operands.size() < 2 || !Number(operands[1], player))
        return 2;
    const auto needs = [&](size_t count) { return operands.size() == count; };
    uint32_t id = 0;
    dbgclient::PayloadWriter payload;
    int32_t type = 0;
    int32_t answer = -1;
    // members and set leave answer at -1 although they do print something. They are told apart by
    // type after the request is sent, so that test has to stay ahead of the one for a negative
    // answer.
    if (command == "members" && needs(3) && Number(operands[2], id)) {
        type = kAskMembers;
        payload.Int32(int32_t(id));
    } else if (command == "set" && needs(5) && Number(operands[2], id)) {
        type = kSetMember;
        payload.Int32(int32_t(id)).String(operands[3]).String(operands[4]);
    } else if (command == "tree" && needs(2)) {
        type = kAskDisplayTree;
        answer = kDisplayTree;
    } else if (command == "log" && needs(2)) {
        type = kAskDisplayLog;
        answer = kDisplayLog;
    } else if (command == "classes" && needs(2)) {
        type = kAskClassCounts;
        answer = kClassCounts;
    } else if (command == "instances" && needs(3)) {
        // The class name goes out as text, so unlike for paths and scopes no id is needed; the ids
        // printed for the instances can serve as the operand of paths.
        type = kAskInstances;
        payload.String(operands[2]);
        answer = kInstances;
    } else if (command == "paths" && needs(3) && Number(operands[2], id)) {
        type = kAskPaths;
        payload.Int32(int32_t(id));
        answer = kPaths;
    } else if (command == "scopes" && needs(2)) {
        type = kAskScopes;
        answer = kScopes;
    } else if (command == "timings" && needs(3) && Number(operands[2], id)) {
        type = kAskTimings;
        payload.Int32(int32_t(id));
        answer = kTimings;
    } else if (command == "bitmaps" && needs(2)) {
        type = kAskBitmaps;
        answer = kBitmaps;
    } else if (command == "mark" && needs(2)) {
        type = kMarkCollection;
    } else if (command == "timemark" && needs(3) &&
               (std::strcmp(operands[2], "on") == 0 || std::strcmp(operands[2], "off") == 0)) {
        type = kSetTimeMark;
        payload.Int8(std::strcmp(operands[2], "on") == 0 ? 1 : 0);
    } else {
        return 2;
    }

    dbgclient::Connection connection;
    std::string error;
    if (!connection.Connect(argv[2], std::atoi(argv[3]), 2000, error)) {
        std::fprintf(stderr, "dbgclient: %s\n", error.c_str());
        return 1;
    }
    if (!connection.Send(swf::Request(type, player, payload.Data())))
        return 1;
    if (type == kAskMembers || type == kSetMember)
        return PrintMembers(connection, player, waitMs);
    if (answer < 0) {
        // No answer of its own: the player list asked after it says it
        // was handled.
        if (!connection.Send(swf::Request(swf::kAskPlayers, 0)) || !Await(connection, swf::kPlayers, waitMs))
            return 1;
        std::printf("done\n");
        return 0;
    }
    // No player list is requested here, so a request that gets no reply is noticed only when the
    // wait runs out.
    std::optional<dbgclient::Message> reply = Await(connection, answer, waitMs);
    if (!reply)
        return 1;
    // Filled by the decoders below and not compared with the player asked about.
    uint32_t from = 0;
    if (answer == kDisplayTree) {
        std::vector<swf::TreeNode> nodes;
        if (!swf::DecodeDisplayTree(reply->payload, from, nodes))
            return 1;
        for (const swf::TreeNode& node : nodes)
            std::printf("%u %u %s %s %s\n", unsigned(node.id), unsigned(node.parent), node.name.c_str(),
                        node.className.c_str(), node.kind.c_str());
    } else if (answer == kDisplayLog) {
        std::vector<swf::LogEntry> entries;
        if (!swf::DecodeDisplayLog(reply->payload, from, entries))
            return 1;
        for (const swf::LogEntry& entry : entries)
            std::printf("%s %u %u %s %s %s\n", entry.added ? "added" : "removed", unsigned(entry.id),
                        unsigned(entry.parent), entry.name.c_str(), entry.className.c_str(), entry.kind.c_str());
    } else if (answer == kClassCounts) {
        std::vector<std::pair<std::string, uint32_t>> counts;
        if (!swf::DecodeClassCounts(reply->payload, from, counts))
            return 1;
        for (const auto& [name, count] : counts)
            std::printf("%s %u\n", name.c_str(), unsigned(count));
    } else if (answer == kInstances) {
        std::vector<swf::Instance> instances;
        if (!swf::DecodeInstances(reply->payload, from, instances))
            return 1;
        for (const swf::Instance& instance : instances)
            std::printf("%u %u %s\n", unsigned(instance.id), unsigned(instance.references), instance.text.c_str());
    } else if (answer == kPaths) {
        std::vector<std::string> paths;
        if (!swf::DecodePaths(reply->payload, from, paths))
            return 1;
        for (const std::string& path : paths)
            std::printf("%s\n", path.c_str());
    } else if (answer == kScopes) {
        std::vector<std::pair<uint32_t, std::string>> scopes;
        if (!swf::DecodeScopes(reply->payload, from, scopes))
            return 1;
        for (const auto& [scope, name] : scopes)
            std::printf("%u %s\n", unsigned(scope), name.c_str());
    } else if (answer == kTimings) {
        swf::Timings timings;
        if (!swf::DecodeTimings(reply->payload, timings))
            return 1;
        std::printf("advance: %d\ndisplay: %d\n", int(timings.advance), int(timings.display));
    } else if (answer == kBitmaps) {
        dbgclient::PayloadReader reader(reply->payload);
        int32_t playerId = 0;
        int32_t count = 0;
        if (!reader.Int32(playerId) || !reader.Int32(count) || count < 0)
            return 1;
        for (int32_t i = 0; i < count; ++i) {
            int32_t bitmap = 0, bytes = 0, width = 0, height = 0;
            std::string name;
            int8_t texture = 0;
            // The name and the byte count aren't printed, but they must be read to reach the
            // fields behind them. An entry that breaks off fails the command after the earlier
            // bitmaps have been printed.
            if (!reader.Int32(bitmap) || !reader.String(name) || !reader.Int32(bytes) || !reader.Int32(width) ||
                !reader.Int32(height) || !reader.Int8(texture))
                return 1;
            std::printf("%d %dx%d%s\n", int(bitmap), int(width), int(height), texture != 0 ? " texture" : "");
        }
    }
    return 0;
}
