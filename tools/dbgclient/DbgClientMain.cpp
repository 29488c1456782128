// dbgclient: talks to a program's debugger host from the command line.
//   dbgclient discover [--port N] [--timeout MS]
//       asks the discovery group and prints every answer
//   dbgclient send ADDRESS PORT MODULE TYPE [HEX] [--wait MS]
//       sends one message (payload given as hex digits) and prints the
//       messages the host sends back within the wait
// Exit status 0 on success, 1 when nothing answered or the connection
// failed, 2 on a usage error.

#include "DbgClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: dbgclient discover [--port N] [--timeout MS]\n"
                 "       dbgclient send ADDRESS PORT MODULE TYPE [HEX] [--wait MS]\n");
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    if (std::strcmp(argv[1], "discover") == 0)
        return Discover(argc, argv);
    if (std::strcmp(argv[1], "send") == 0)
        return Send(argc, argv);
    return Usage();
}
