#include "SwfCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "DbgClient.h"

namespace {

namespace swf = dbgclient::swf;

// Messages of the player's inspector (to the player, then its answer).
enum : int32_t {
    kSetMember = 0,
    kAskMembers = 1,
    kMember = 2,
    kBitmaps = 14,
    kDisplayTree = 19,
    kScopes = 20,
    kTimings = 24,
    kDisplayLog = 25,
    kAskBitmaps = 26,
    kClassCounts = 27,
    kInstances = 28,
    kPaths = 29,
    kAskDisplayTree = 31,
    kAskScopes = 32,
    kAskTimings = 36,
    kAskDisplayLog = 37,
    kAskClassCounts = 39,
    kAskInstances = 40,
    kAskPaths = 41,
    kMarkCollection = 43,
    kSetTimeMark = 44,
};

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
    if (!connection.Send(swf::Request(swf::kAskPlayers, 0)))
        return 1;
    int printed = 0;
    while (std::optional<dbgclient::Message> message = connection.Receive(swf::kModule, waitMs)) {
        if (message->type == swf::kPlayers)
            return printed > 0 ? 0 : 1;
        swf::Member member;
        if (message->type != kMember || !swf::DecodeMember(message->payload, member) || member.player != player)
            continue;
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
    return 1;
}

}  // namespace

int SwfInspectCommand(char** argv, const std::vector<const char*>& operands, int waitMs)
{
    if (operands.empty())
        return -1;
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
    std::optional<dbgclient::Message> reply = Await(connection, answer, waitMs);
    if (!reply)
        return 1;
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
            if (!reader.Int32(bitmap) || !reader.String(name) || !reader.Int32(bytes) || !reader.Int32(width) ||
                !reader.Int32(height) || !reader.Int8(texture))
                return 1;
            std::printf("%d %dx%d%s\n", int(bitmap), int(width), int(height), texture != 0 ? " texture" : "");
        }
    }
    return 0;
}
