/*
 * Checks RemoteSocket over real TCP connections on the loopback interface, with both ends driven
 * from one thread. Table cases each run a short socket scenario and reduce it to a return value
 * and the state code left behind, because a result of 0 or -1 does not tell by itself what
 * happened. A listener has to exist before its client, since the client takes the port from it,
 * and Accept comes after the connect has been started. Two further tests cover what Close and
 * ClearState leave of the state, and how address text becomes a number.
 */
#include <gtest/gtest.h>

#include "zkf/remote/RemoteSocket.h"

#include <functional>
#include <memory>
#include <vector>

namespace zkf {
namespace remotesockettest {

constexpr uint32_t kLoopback = 0x7F000001u;

// A listening socket on a port the system picks; blocking, so that Accept
// waits for a connection that is on its way instead of the test sleeping.
std::unique_ptr<RemoteSocket> Listener(uint32_t options = RemoteSocket::OPTION_BLOCKING)
{
    auto socket = std::make_unique<RemoteSocket>();
    EXPECT_TRUE(socket->CreateTcp(options | RemoteSocket::OPTION_REUSE_ADDRESS));
    EXPECT_TRUE(socket->Bind(RemoteAddress(kLoopback, 0)));
    // The backlog lets the system complete connections before Accept is called. Without it a
    // blocking Connect on this same thread could not return first.
    EXPECT_TRUE(socket->Listen(80));
    return socket;
}

// A blocking client connected to `listener`.
std::unique_ptr<RemoteSocket> Client(const RemoteSocket& listener)
{
    auto socket = std::make_unique<RemoteSocket>();
    EXPECT_TRUE(socket->CreateTcp(RemoteSocket::OPTION_BLOCKING));
    EXPECT_TRUE(socket->Connect(RemoteAddress(kLoopback, listener.GetLocalPort())));
    return socket;
}

// What a case leaves: `result` is a byte count, a slot index or a bool as 1 or 0, depending on the
// call under test; `state` is read right after it.
struct Outcome {
    int result;
    int state;
};

// `run` creates its own sockets when the loop calls it, so no case inherits a connection or state
// from another.
struct SocketCase {
    const char* name;
    std::function<Outcome()> run;
    int result;
    int state;
};

TEST(RemoteSocketTest, ResultsAndStateCodes)
{
    const std::vector<SocketCase> cases = {
        {"send before creation",
         [] {
             RemoteSocket socket;
             const char byte = 'x';
             const int sent = socket.Send(&byte, 1, -1);
             return Outcome{sent, socket.GetState()};
         },
         0, RemoteSocket::STATE_NOT_CREATED},
        {"receive before creation",
         [] {
             RemoteSocket socket;
             char byte = 0;
             const int got = socket.Receive(&byte, 1, 0);
             return Outcome{got, socket.GetState()};
         },
         0, RemoteSocket::STATE_NOT_CREATED},
        {"receive with nothing waiting",
         [] {
             auto listener = Listener();
             RemoteSocket client;
             // Without OPTION_BLOCKING, Connect may return false while the connection is still
             // being made. Accept then waits for it, and the second Connect, skipped if the first
             // succeeded, picks up the finished connection.
             EXPECT_TRUE(client.CreateTcp(RemoteSocket::OPTION_NO_DELAY));
             const RemoteAddress address(kLoopback, listener->GetLocalPort());
             const bool first = client.Connect(address);
             RemoteAddress peer;
             EXPECT_EQ(listener->Accept(peer), 0);
             EXPECT_EQ(peer.mAddress, kLoopback);
             EXPECT_TRUE(first || client.Connect(address));
             char buffer[16];
             // Receive gives 0 here and also when the peer has closed; STATE_OK against
             // STATE_PEER_CLOSED tells the two apart.
             const int got = client.Receive(buffer, sizeof(buffer), -1);
             return Outcome{got, client.GetState()};
         },
         0, RemoteSocket::STATE_OK},
        {"peer closes",
         [] {
             auto listener = Listener();
             auto client = Client(*listener);
             RemoteAddress peer;
             EXPECT_EQ(listener->Accept(peer), 0);
             client->Close();
             char buffer[16];
             const int got = listener->Receive(buffer, sizeof(buffer), 0);
             return Outcome{got, listener->GetState()};
         },
         0, RemoteSocket::STATE_PEER_CLOSED},
        {"bytes arrive on the accepted slot",
         [] {
             auto listener = Listener();
             auto client = Client(*listener);
             RemoteAddress peer;
             EXPECT_EQ(listener->Accept(peer), 0);
             // Four bytes: 'R', 'M', 'Q' and the octal escape for 4; the literal's closing NUL is
             // not sent. The client names its own connection with -1, the listener its accepted
             // one with slot 0.
             EXPECT_EQ(client->Send("RMQ\4", 4, -1), 4);
             char buffer[16];
             const int got = listener->Receive(buffer, sizeof(buffer), 0);
             return Outcome{got, listener->GetState()};
         },
         4, RemoteSocket::STATE_OK},
        {"accept with every slot taken",
         [] {
             auto listener = Listener();
             std::vector<std::unique_ptr<RemoteSocket>> clients;
             RemoteAddress peer;
             for (int i = 0; i < RemoteSocket::MAX_CLIENTS; ++i) {
                 clients.push_back(Client(*listener));
                 // Slots are handed out in order from 0, so the last one is MAX_CLIENTS - 1.
                 EXPECT_EQ(listener->Accept(peer), i);
             }
             // This connect succeeds through the backlog although no slot is free. Accept then
             // returns -1, and the state stays OK because a full table does not count as a socket
             // error.
             auto pending = Client(*listener);
             const int slot = listener->Accept(peer);
             EXPECT_EQ(listener->GetConnectionCount(), RemoteSocket::MAX_CLIENTS);
             return Outcome{slot, listener->GetState()};
         },
         -1, RemoteSocket::STATE_OK},
        {"second connect after the first completed",
         [] {
             auto listener = Listener();
             RemoteSocket client;
             EXPECT_TRUE(client.CreateTcp(RemoteSocket::OPTION_NO_DELAY));
             const RemoteAddress address(kLoopback, listener->GetLocalPort());
             const bool first = client.Connect(address);
             RemoteAddress peer;
             // Returns once the connection is established.
             EXPECT_EQ(listener->Accept(peer), 0);
             const bool second = first || client.Connect(address);
             EXPECT_EQ(client.GetConnectionCount(), 1);
             return Outcome{second ? 1 : 0, client.GetState()};
         },
         1, RemoteSocket::STATE_OK},
        {"connect to a closed port",
         [] {
             auto listener = Listener();
             // Read before Close, while the socket still has its port.
             const uint16_t port = listener->GetLocalPort();
             listener->Close();
             RemoteSocket client;
             EXPECT_TRUE(client.CreateTcp(RemoteSocket::OPTION_BLOCKING));
             const bool connected = client.Connect(RemoteAddress(kLoopback, port));
             // A refused connect shows in the return value alone; the state stays OK.
             return Outcome{connected ? 1 : 0, client.GetState()};
         },
         0, RemoteSocket::STATE_OK},
    };
    for (const SocketCase& test : cases) {
        SCOPED_TRACE(test.name);
        const Outcome outcome = test.run();
        EXPECT_EQ(outcome.result, test.result);
        EXPECT_EQ(outcome.state, test.state);
    }
}

TEST(RemoteSocketTest, CloseKeepsTheStateAndResetsTheCount)
{
    auto listener = Listener();
    auto client = Client(*listener);
    RemoteAddress peer;
    ASSERT_EQ(listener->Accept(peer), 0);
    client->Close();
    char buffer[4];
    // Receive is what notices the closed peer and sets the state checked below.
    EXPECT_EQ(listener->Receive(buffer, sizeof(buffer), 0), 0);
    listener->Close();
    EXPECT_FALSE(listener->IsCreated());
    EXPECT_EQ(listener->GetConnectionCount(), 0);
    // The state outlives Close, so a caller can still learn why the link ended; ClearState resets
    // it.
    EXPECT_EQ(listener->GetState(), RemoteSocket::STATE_PEER_CLOSED);
    listener->ClearState();
    EXPECT_EQ(listener->GetState(), RemoteSocket::STATE_OK);
}

TEST(RemoteSocketTest, AddressesFromText)
{
    EXPECT_EQ(RemoteAddress("127.0.0.1", 5).mAddress, kLoopback);
    EXPECT_EQ(RemoteAddress("0.0.0.0", 5).mAddress, 0u);
    EXPECT_EQ(RemoteAddress("no address", 5).mAddress, 0xFFFFFFFFu);
    EXPECT_EQ(RemoteAddress("127.0.0.1", 5).mPort, 5);
}

}  // namespace remotesockettest
}  // namespace zkf
