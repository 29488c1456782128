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
// Exit status 0 on success, 1 when nothing answered or the connection
// failed, 2 on a usage error.

#include "DbgClient.h"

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
                 "       dbgclient stack ADDRESS PORT MODULE TAG OFFSET... [--wait MS]\n");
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
    return Usage();
}
