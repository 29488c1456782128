// "macro": drives the program's MACRO module and prints its answers.
// "rm-peer": a raw peer of the remote controller link ('R' 'M' messages),
// listening or connecting, that prints what arrives and sends on request.

#include "MacroCommands.h"

#include "DbgClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns the exit status for bad operands, 2, so a caller can print the usage and leave in one
// statement. Failures at run time return 1 instead.
int MacroUsage()
{
    std::fprintf(stderr,
                 "usage: dbgclient macro ADDRESS PORT list LOCATION|play|pause|stop|record|\n"
                 "           select INDEX SEND|recorders DESCRIPTION...|entries|types|\n"
                 "           set DESCRIPTION|text|watch [--wait MS]\n"
                 "       DESCRIPTION: file:LOCATION:NAME (a local macro loaded from its file),\n"
                 "           save:LOCATION:NAME:TEXTFILE (a local macro with the text of TEXTFILE),\n"
                 "           tool:TEXTFILE (the tool's own macro)\n"
                 "       dbgclient rm-peer listen PORT|connect ADDRESS PORT [--send E:HEX|I|Q|RAW:HEX]...\n"
                 "           [--count N] [--wait MS]\n");
    return 2;
}

// Reads the whole file unchanged, line ends included. False means only that the file could not be
// opened.
bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    // An empty file inserts no characters and sets the fail bit of bytes, not of in. text then
    // becomes empty and the result is still true.
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// Cuts at the first separators until most parts exist; the last part keeps any further separators.
// With most 4, "save:3:lead:/tmp/a:b" gives "save", "3", "lead" and "/tmp/a:b", so a text file's
// path may hold colons there.
std::vector<std::string> Split(const std::string& text, char separator, size_t most)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < most) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos)
            break;
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// A recorder description as the module reads it; false for a bad operand.
bool Description(const std::string& operand, dbgclient::PayloadWriter& out)
{
    // Part counts are compared exactly below, so an extra colon in a "file:" or "tool:" operand
    // makes it a bad one.
    const std::vector<std::string> parts = Split(operand, ':', 4);
    std::string text;
    int32_t local = 0;
    int32_t content = 1;
    int32_t location = 1024;
    std::string name;
    if (parts[0] == "file" && parts.size() == 3) {
        local = 1;
        content = 0;
        location = std::atoi(parts[1].c_str());
        name = parts[2];
    } else if (parts[0] == "save" && parts.size() == 4 && ReadFile(parts[3], text)) {
        // ReadFile runs inside the condition, after the part count is known to fit. A text file
        // that cannot be opened therefore falls through to the final else and is reported as a bad
        // operand.
        local = 1;
        location = std::atoi(parts[1].c_str());
        name = parts[2];
    } else if (parts[0] == "tool" && parts.size() == 2 && ReadFile(parts[1], text)) {
        name = "tool";
    } else {
        return false;
    }
    // Nothing is written to out before the operand has proved good. The order is fixed: local
    // flag, content flag, location, name length, name bytes.
    out.Int32(local).Int32(content).Int32(location).Int32(int32_t(name.size())).Bytes(name.data(), name.size());
    // Only the "file" form (local 1, content 0) ends after the name. The other two add the text's
    // length and bytes, even when the text is empty.
    if (!local || content)
        out.Int32(int32_t(text.size())).Bytes(text.data(), text.size());
    return true;
}

// One MACRO message as text lines; false for a payload that does not decode.
bool PrintMacroMessage(const dbgclient::Message& message)
{
    // The reader consumes the payload in order, so the reads in each case must follow the
    // message's layout. The || chains stop at the first read that fails, before a half-read value
    // is printed.
    dbgclient::PayloadReader reader(message.payload);
    int32_t a = 0;
    int32_t b = 0;
    std::string text;
    switch (message.type) {
    case 11: {
        int32_t count = 0;
        if (!reader.Int32(a) || !reader.String(text) || !reader.Int32(count) || count < 0)
            return false;
        std::printf("files of location %d in %s: %d\n", int(a), text.c_str(), int(count));
        for (int32_t i = 0; i < count; ++i) {
            if (!reader.String(text))
                return false;
            std::printf("%s\n", text.c_str());
        }
        return true;
    }
    case 12:
        std::printf("playback ended\n");
        return true;
    case 14:
        if (!reader.Int32(a) || !reader.Int32(b))
            return false;
        std::printf("line %u of %u\n", unsigned(a), unsigned(b));
        return true;
    case 15:
        // The length must match what is left after it exactly; a shorter or longer payload is
        // refused. The text itself is then taken from offset 4, just past that length.
        if (!reader.Int32(a) || a < 0 || size_t(a) != reader.Left())
            return false;
        std::printf("macro text, %d bytes:\n%s", int(a),
                    std::string(message.payload.begin() + 4, message.payload.end()).c_str());
        return true;
    case 16:
    // Both lists share one layout, a count and then texts, but type 17 has a number after each
    // text. It has to be read even if it were not printed, or the next text would start at the
    // wrong place.
    case 17: {
        int32_t count = 0;
        if (!reader.Int32(count) || count < 0)
            return false;
        std::printf("%s: %d\n", message.type == 16 ? "entries" : "event types", int(count));
        for (int32_t i = 0; i < count; ++i) {
            if (!reader.String(text) || (message.type == 17 && !reader.Int32(a)))
                return false;
            if (message.type == 17)
                std::printf("%u\t%s\n", unsigned(a), text.c_str());
            else
                std::printf("%s\n", text.c_str());
        }
        return true;
    }
    // An unknown type is shown by number and size and counts as success, so the callers' receive
    // loops carry on past it.
    default:
        std::printf("message %d, %zu bytes\n", int(message.type), message.payload.size());
        return true;
    }
}

}  // namespace

int MacroCommand(int argc, char** argv)
{
    int waitMs = 5000;
    std::vector<std::string> operands;
    // Operands start after the address and port. --wait may stand anywhere among them and is taken
    // out with its value, so the operand counts checked below do not include it.
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            waitMs = std::atoi(argv[++i]);
        else
            operands.emplace_back(argv[i]);
    }
    // argc alone is not enough: "--wait 100" with nothing else leaves operands empty, and
    // operands[0] is read next.
    if (argc < 5 || operands.empty())
        return MacroUsage();
    const std::string& command = operands[0];
    const size_t extra = operands.size() - 1;
    // The whole request is built before connecting, so a bad operand ends with the usage text and
    // nothing is sent.
    dbgclient::PayloadWriter payload;
    int32_t type = -1;
    // The answer that ends the command; -1 when none is due.
    int32_t answer = -1;
    if (command == "list" && extra == 1) {
        type = 0;
        answer = 11;
        payload.Int32(std::atoi(operands[1].c_str()));
    } else if (command == "play" && extra == 0) {
        type = 1;
    } else if (command == "pause" && extra == 0) {
        type = 2;
    } else if (command == "stop" && extra == 0) {
        type = 3;
    } else if (command == "record" && extra == 0) {
        type = 4;
    } else if (command == "select" && extra == 2) {
        type = 5;
        payload.Int32(std::atoi(operands[1].c_str())).Int32(std::atoi(operands[2].c_str()));
    } else if (command == "recorders") {
        // The count comes first, then that many descriptions. With no descriptions a count of 0 is
        // sent.
        type = 6;
        payload.Int32(int32_t(extra));
        for (size_t i = 1; i < operands.size(); ++i) {
            if (!Description(operands[i], payload))
                return MacroUsage();
        }
    } else if (command == "entries" && extra == 0) {
        type = 7;
        answer = 16;
    } else if (command == "types" && extra == 0) {
        type = 8;
        answer = 17;
    } else if (command == "set" && extra == 1) {
        type = 9;
        if (!Description(operands[1], payload))
            return MacroUsage();
    } else if (command == "text" && extra == 0) {
        type = 10;
        answer = 15;
    } else if (command == "watch" && extra == 0) {
        // type stays -1, so no MACRO request goes out. The command just prints what arrives until
        // message 12.
        answer = 12;
    } else {
        return MacroUsage();
    }
    dbgclient::Connection connection;
    std::string error;
    if (!connection.Connect(argv[2], std::atoi(argv[3]), 2000, error)) {
        std::fprintf(stderr, "dbgclient: %s\n", error.c_str());
        return 1;
    }
    // Announced, as the tool is: progress is sent to a connected tool only.
    if (!connection.Send({"COMMON", 3, {}}))
        return 1;
    if (type >= 0 && !connection.Send({"MACRO", type, payload.Data()}))
        return 1;
    if (answer < 0) {
        // Answers that may come (the text after stop or select), then the
        // fence: COMMON answers after the host handled the command.
        if (!connection.Send({"COMMON", 1, {}}))
            return 1;
        std::optional<dbgclient::Message> fence;
        // Skips other COMMON messages until type 4. Each Receive gets the full waitMs again, and
        // an empty result ends the loop with fence unset.
        while ((fence = connection.Receive("COMMON", waitMs)) && fence->type != 4) {}
        if (!fence) {
            std::fprintf(stderr, "dbgclient: no answer from COMMON\n");
            return 1;
        }
        // The fence has already arrived, so no further waiting is needed: a wait of 0 takes what
        // is there and stops at the first empty result.
        while (std::optional<dbgclient::Message> message = connection.Receive("MACRO", 0)) {
            if (!PrintMacroMessage(*message))
                return 1;
        }
        return 0;
    }
    // Other MACRO messages that come before the answer are printed too. The answer is printed
    // before its type is compared, so "entries" shows message 16 and then returns 0.
    while (std::optional<dbgclient::Message> message = connection.Receive("MACRO", waitMs)) {
        if (!PrintMacroMessage(*message))
            return 1;
        if (message->type == answer)
            return 0;
    }
    std::fprintf(stderr, "dbgclient: no message %d from MACRO\n", int(answer));
    return 1;
}

namespace {

using Clock = std::chrono::steady_clock;

// Reads two digits per byte and appends to out: "0aff" adds 10 and 255. An odd length is refused,
// and an empty text succeeds with no bytes. After a failure out may already hold the earlier
// bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end != 0)
            return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

// The bytes of one --send operand.
bool PeerMessage(const std::string& operand, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> payload;
    uint8_t type = 0;
    // RAW bytes go out as given, with no header and no size limit, so a send can hold part of a
    // message or several at once.
    if (operand.rfind("RAW:", 0) == 0)
        return ParseHexBytes(operand.substr(4), out);
    if (operand.rfind("E:", 0) == 0) {
        type = 'E';
        if (!ParseHexBytes(operand.substr(2), payload))
            return false;
    } else if (operand == "I") {
        type = 'I';
        const char text[] = "dbgclient\0Linux";
        // sizeof counts the closing zero, so the payload is 16 bytes: two texts, each ended by a
        // zero.
        payload.assign(text, text + sizeof(text));
    } else if (operand == "Q") {
        type = 'Q';
    } else {
        return false;
    }
    // The length byte counts the 4 header bytes as well, which leaves at most 250 for the payload.
    // "E:0102" becomes 'R' 'M' 'E' 6 1 2.
    if (payload.size() + 4 > 254)
        return false;
    out = {'R', 'M', type, uint8_t(payload.size() + 4)};
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

// An 'I' message prints as its two texts, any other as its type letter and the payload in hex,
// such as "E 0102".
void PrintPeerMessage(const uint8_t* message, size_t size)
{
    if (size >= 4 && message[2] == 'I') {
        const std::string text(reinterpret_cast<const char*>(message + 4), size - 4);
        const size_t zero = text.find('\0');
        // For "dbgclient", zero, "Linux", zero, the first zero is at 9 and the next at 15, so the
        // second text has 15 - 9 - 1 = 5 characters. Without a second zero the length becomes huge
        // and substr cuts it at the end; without a first one the second text prints empty.
        std::printf(
            "I %s %s\n", text.substr(0, zero).c_str(),
            zero == std::string::npos ? "" : text.substr(zero + 1, text.find('\0', zero + 1) - zero - 1).c_str());
        return;
    }
    std::printf("%c", size >= 3 ? char(message[2]) : '?');
    for (size_t i = 4; i < size; ++i)
        std::printf("%s%02x", i == 4 ? " " : "", message[i]);
    std::printf("\n");
}

}  // namespace

int RemotePeerCommand(int argc, char** argv)
{
    if (argc < 4)
        return MacroUsage();
    const bool listening = std::strcmp(argv[2], "listen") == 0;
    if (!listening && (std::strcmp(argv[2], "connect") != 0 || argc < 5))
        return MacroUsage();
    // Options follow the port, which is argv[3] when listening and argv[4] when connecting.
    int at = listening ? 4 : 5;
    std::vector<std::vector<uint8_t>> sends;
    int waitMs = 5000;
    int count = -1;
    for (; at < argc; ++at) {
        if (std::strcmp(argv[at], "--send") == 0 && at + 1 < argc) {
            std::vector<uint8_t> bytes;
            // Messages are built while parsing, so a malformed one is refused before a socket is
            // opened.
            if (!PeerMessage(argv[++at], bytes))
                return MacroUsage();
            sends.push_back(bytes);
        } else if (std::strcmp(argv[at], "--count") == 0 && at + 1 < argc) {
            count = std::atoi(argv[++at]);
        } else if (std::strcmp(argv[at], "--wait") == 0 && at + 1 < argc) {
            waitMs = std::atoi(argv[++at]);
        } else {
            return MacroUsage();
        }
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::atoi(argv[listening ? 3 : 4])));
    // inet_pton takes numeric IPv4 addresses only; a host name gives the usage text. Listening
    // binds to loopback, so only this machine can connect.
    if (inet_pton(AF_INET, listening ? "127.0.0.1" : argv[3], &address.sin_addr) != 1)
        return MacroUsage();
    int peer = -1;
    if (listening) {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Allows binding the port again while connections of an earlier run are still in
        // TIME_WAIT.
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        socklen_t length = sizeof(address);
        // getsockname replaces address with the bound one, so PORT 0 prints the port the system
        // picked.
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "dbgclient: cannot listen: %s\n", std::strerror(errno));
            return 1;
        }
        std::printf("listening on port %d\n", int(ntohs(address.sin_port)));
        // Flushed at once because stdout to a pipe is buffered, and a script may wait for this
        // line before it connects.
        std::fflush(stdout);
        pollfd waiting = {listener, POLLIN, 0};
        // One peer is accepted within the wait, then the listener is closed. On a timeout peer
        // stays -1 and the check below reports it.
        if (poll(&waiting, 1, waitMs) == 1)
            peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
    } else {
        peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (peer >= 0 && connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            close(peer);
            peer = -1;
        }
    }
    if (peer < 0) {
        std::fprintf(stderr, "dbgclient: no remote controller peer\n");
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    for (const std::vector<uint8_t>& bytes : sends) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the tool. A partial send counts as failure.
        if (send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
            close(peer);
            return 1;
        }
    }
    // Prints each message as it arrives until COUNT messages, the peer's
    // close or the wait's end.
    std::vector<uint8_t> pending;
    int received = 0;
    // One deadline covers the whole receive phase, so arriving messages do not extend it. The
    // steady clock keeps it unaffected by changes of the system time.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    while (count < 0 || received < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd readable = {peer, POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, int(left)) != 1)
            break;
        uint8_t block[4096];
        const ssize_t got = recv(peer, block, sizeof(block), 0);
        if (got <= 0) {
            std::printf("closed\n");
            break;
        }
        // TCP keeps no message borders, so bytes collect here. If a 6-byte message comes as 4 and
        // then 2 bytes, the first pass sees length 6 with 4 pending and leaves them for the next.
        pending.insert(pending.end(), block, block + got);
        // The length byte is read only once 4 bytes are pending. A length below 4 must not enter:
        // with 0 nothing would be erased and the loop would not end. The count is tested here too,
        // since one block can hold more messages than were asked for.
        while (pending.size() >= 4 && pending[3] >= 4 && pending.size() >= pending[3] &&
               (count < 0 || received < count)) {
            PrintPeerMessage(pending.data(), pending[3]);
            pending.erase(pending.begin(), pending.begin() + pending[3]);
            ++received;
        }
        std::fflush(stdout);
    }
    close(peer);
    // Without --count a timeout or the peer's close is a normal end. With it, success needs that
    // many messages, so a script can test for them.
    return count < 0 || received >= count ? 0 : 1;
}
