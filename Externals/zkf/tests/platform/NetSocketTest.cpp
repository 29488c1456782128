/*
 * Exercises the socket classes against plain system sockets on the same machine: listening and
 * accepting, multicast datagrams, and reads that end in data, a close or a reset. Servers ask for
 * port 0 and the tests then use the port getPort reports, so no fixed number can collide.
 * Accepting and receiving datagrams return at once, so the tests poll them with a bounded retry.
 * ConsoleLog captures what the classes print, which lets a test demand silence as well as a
 * message.
 */
#include "platform/posix/NetSocket.h"

#include "zkf/core/Console.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using zkf::posix::CNetServerSocket;
using zkf::posix::CNetSocket;

// Console text while it lives.
struct ConsoleLog {
    std::string text;
    bool wasEnabled;
    static void Sink(const char* piece, void* user) { static_cast<ConsoleLog*>(user)->text += piece; }
    // SetEnabled hands back the previous state, kept for the destructor. The sink gets this
    // object's address, so the object must stay where it is while it is attached.
    ConsoleLog() : wasEnabled(zkf::Console::SetEnabled(true)) { zkf::Console::SetSink(&Sink, this); }
    ~ConsoleLog()
    {
        // Detached before text is destroyed. The sink is set to null and not to an earlier one, so
        // two logs should not overlap.
        zkf::Console::SetSink(nullptr, nullptr);
        zkf::Console::SetEnabled(wasEnabled);
    }
};

// A plain client connected to 127.0.0.1:port.
int Connect(int port)
{
    const int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The caller owns the descriptor and has to close it.
    return handle;
}

// A loopback connect has queued the connection by the time it returns; the
// bounded retry only covers a scheduler hiccup.
std::unique_ptr<CNetSocket> AcceptOne(CNetServerSocket& server)
{
    for (int i = 0; i < 100000; ++i) {
        if (CNetSocket* socket = server.accept())
            return std::unique_ptr<CNetSocket>(socket);
        std::this_thread::yield();
    }
    // Reached only when every try found nothing; the caller checks for null.
    return nullptr;
}

TEST(NetSocketTest, ListenAcceptAndReceiveWithoutWaiting)
{
    ASSERT_TRUE(zkf::posix::netStartup());
    ConsoleLog log;
    CNetServerSocket server;
    ASSERT_TRUE(server.listen(0));
    EXPECT_TRUE(server.isOpen());
    EXPECT_GT(server.getPort(), 0);
    // Nothing pending: null at once.
    EXPECT_EQ(server.accept(), nullptr);
    // The same port again fails without a word, so a caller can walk a range.
    CNetServerSocket second;
    EXPECT_FALSE(second.listen(server.getPort()));
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(log.text, "");

    // Datagram sockets: closed answers 0 and leaves the buffer alone;
    // open with nothing waiting answers -1.
    CNetServerSocket datagrams;
    char buffer[8] = {'x'};
    EXPECT_EQ(datagrams.receiveFrom(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_FALSE(datagrams.sendTo("127.0.0.1", 1, "a", 1));
    ASSERT_TRUE(datagrams.joinMulticast("234.5.6.7", 0));
    EXPECT_EQ(datagrams.getAddress(), "234.5.6.7");
    EXPECT_EQ(datagrams.receiveFrom(buffer, sizeof(buffer)), -1);
    datagrams.close();
    EXPECT_FALSE(datagrams.isOpen());
    EXPECT_EQ(datagrams.getAddress(), "");
}

TEST(NetSocketTest, MulticastOnTheLoopbackInterface)
{
    CNetServerSocket group;
    ASSERT_TRUE(group.joinMulticast("234.5.6.7", 0));
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    in_addr loopback = {htonl(INADDR_LOOPBACK)};
    // Sends the datagram through the loopback interface, so the test depends on no network route
    // for multicast.
    ASSERT_EQ(setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof(loopback)), 0);
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16_t(group.getPort()));
    inet_pton(AF_INET, "234.5.6.7", &target.sin_addr);
    ASSERT_EQ(sendto(sender, "hello", 5, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)), 5);
    char buffer[16] = {};
    int received = -1;
    // receiveFrom gives -1 while nothing has arrived, which keeps the loop going; the 5 bytes of
    // "hello" end it.
    for (int i = 0; i < 100000 && received < 0; ++i) {
        received = group.receiveFrom(buffer, sizeof(buffer));
        if (received < 0)
            std::this_thread::yield();
    }
    EXPECT_EQ(received, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    close(sender);
}

TEST(NetSocketTest, ReadsAndWritesOnAConnection)
{
    // A read of 4 that meets the peer's close gives what came before it, for example 2 for "ab",
    // and the socket stays valid. Only a reset makes it invalid and prints an error.
    struct Case {
        const char* what;
        const char* sent;  // bytes the peer sends before it ends
        int sentLength;
        bool reset;  // the peer resets instead of closing
        int want;
        int got;
        bool valid;
        const char* printed;  // expected in the console, or ""
    };
    const Case cases[] = {
        {"whole", "abcd", 4, false, 4, 4, true, ""},
        {"peer closes after 2 of 4", "ab", 2, false, 4, 2, true, ""},
        {"peer closes at once", "", 0, false, 4, 0, true, ""},
        {"reset", "", 0, true, 4, 0, false, "netinterface error: CNetSocket::read() error in recv, error code = "},
    };
    CNetServerSocket server;
    ASSERT_TRUE(server.listen(0));
    for (const Case& c : cases) {
        // A fresh log for each case, so text from an earlier one cannot satisfy or spoil the check
        // at the end.
        ConsoleLog log;
        const int peer = Connect(server.getPort());
        std::unique_ptr<CNetSocket> socket = AcceptOne(server);
        ASSERT_TRUE(socket) << c.what;
        // Reads in this test are meant to wait for data or for the end of the connection.
        socket->setNonBlocking(false);
        EXPECT_FALSE(socket->hasData()) << c.what;
        if (c.sentLength) {
            ASSERT_EQ(send(peer, c.sent, size_t(c.sentLength), 0), c.sentLength);
        }
        if (c.reset) {
            // Unread data at close makes the kernel reset the connection.
            char unread[4] = {};
            socket->write(unread, 4, 1.0f);
            // Linger switched on with a time of 0 makes close drop the connection with a reset
            // instead of the normal ending.
            linger hard = {1, 0};
            setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        }
        close(peer);
        // True even when no byte was sent: a close or a reset also makes a socket readable, and
        // the read is what tells them apart.
        EXPECT_TRUE(socket->hasData()) << c.what;
        char buffer[8] = {};
        EXPECT_EQ(socket->read(buffer, c.want, 5.0f), c.got) << c.what;
        EXPECT_EQ(std::string(buffer, size_t(c.got)), std::string(c.sent, size_t(c.got))) << c.what;
        EXPECT_EQ(socket->isValid(), c.valid) << c.what;
        EXPECT_EQ(socket->getLastError() == 0, c.valid) << c.what;
        if (*c.printed) {
            EXPECT_NE(log.text.find(c.printed), std::string::npos) << c.what << ": " << log.text;
        } else {
            EXPECT_EQ(log.text, "") << c.what;
        }
    }
}

TEST(NetSocketTest, AddressTexts)
{
    struct Case {
        const char* text;
        bool dotted;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true, true}, {"127.0.1.1", true, true}, {"192.168.0.5", true, false}, {"localhost", false, false},
        {"1.2.3", false, false},   {"", false, false},        {"256.1.1.1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zkf::posix::isDottedIPv4(c.text), c.dotted) << c.text;
        EXPECT_EQ(zkf::posix::isLoopbackAddress(c.text), c.loopback) << c.text;
    }
    // Asking for the host name works on a socket that was never opened. The buffer starts zeroed,
    // so a first byte other than 0 was written by the call.
    CNetServerSocket any;
    char name[256] = {};
    EXPECT_TRUE(any.getHostName(name, sizeof(name)));
    EXPECT_NE(name[0], 0);
}

}  // namespace
