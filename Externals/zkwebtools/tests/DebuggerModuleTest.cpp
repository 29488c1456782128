/*
 * Tests the debugger module from its fixed name and plug-in path to its listing by a running
 * debugger host. The start-up test makes a core, finds the module already registered, then
 * connects a client over loopback and asks for the module list. The host moves only when Update is
 * called, so AskHost steps it on the test's thread while the client blocks on another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"
#include "zkwebtools/DebuggerModule.h"

#include "DbgClient.h"
#include "WebToolsCore.h"

namespace {

TEST(DebuggerModuleTest, NamesTheLibraryAndItsPlugIn)
{
    zkwebtools::DebuggerModule& module = zkwebtools::DebuggerModule::GetInstance();
    EXPECT_EQ(&module, &zkwebtools::DebuggerModule::GetInstance());
    EXPECT_EQ(module.GetName(), "ZKWT20");
    EXPECT_EQ(module.GetPluginPath(), "zkwebtools/tools/bin/debugger_module/zkwebtools_2_0.jar");
    // The host's calls do nothing yet.
    module.Update();
    module.OnConnect();
    zkf::debugger::PacketReader reader("x", 1);
    module.OnMessage(1, reader);
    module.OnDisconnect();
    module.OnDebuggerShutdown();
}

// Steps the host's frames on this thread until the client, on another,
// has its answer (its own wait bounds the loop).
std::optional<dbgclient::Message> AskHost(dbgclient::Connection& client, const dbgclient::Message& question)
{
    // Written only by the worker and read after the join, so it needs no lock; it stays empty if
    // sending fails.
    std::optional<dbgclient::Message> answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        if (client.Send(question))
            answer = client.Receive(question.module, 5000);
        // Set after a failed send as well, otherwise the loop below would not end.
        done = true;
    });
    while (!done) {
        zkf::debugger::Debugger::GetInstance()->Update();
        std::this_thread::yield();
    }
    worker.join();
    return answer;
}

TEST(DebuggerModuleStartUpTest, TheLibrarysStartUpRegistersItAndTheToolSeesIt)
{
    // The library's process-wide start-up, as every manager's core makes it.
    zkwebtools::WebToolsCore core;
    zkf::debugger::Debugger* host = zkf::debugger::Debugger::GetInstance();
    // Registered before anyone asks for the module: CTest runs this suite in
    // a process of its own.
    zkf::debugger::Module* registered = host->FindModule("ZKWT20");
    zkwebtools::DebuggerModule& module = zkwebtools::DebuggerModule::GetInstance();
    EXPECT_EQ(registered, &module);
    EXPECT_EQ(module.GetDebugger(), host);

    // Port 0 lets the system pick a free port, which GetPort then reports to the client.
    host->SetPort(0);
    ASSERT_TRUE(host->Start(0));
    dbgclient::Connection client;
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", host->GetPort(), 5000, error)) << error;
    std::optional<dbgclient::Message> list = AskHost(client, {"COMMON", 2, {}});
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->type, 10);
    dbgclient::PayloadReader reader(list->payload);
    // The payload is a count followed by that many pairs of name and path; the check of Left
    // proves nothing trails them.
    int32_t count = 0;
    ASSERT_TRUE(reader.Int32(count));
    std::map<std::string, std::string> listed;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        std::string path;
        reader.String(name);
        reader.String(path);
        listed[name] = path;
    }
    EXPECT_EQ(reader.Left(), 0u);
    EXPECT_EQ(listed["ZKWT20"], "zkwebtools/tools/bin/debugger_module/zkwebtools_2_0.jar");
    // Checked before the lookup below, because operator[] would insert a missing name with an
    // empty path and the comparison would pass.
    EXPECT_EQ(listed.count("COMMON"), 1u);
    EXPECT_EQ(listed["COMMON"], "");
    client.Close();
    host->StopNetwork();
}

TEST(DebuggerModuleTest, NamesAreCutToEightCharacters)
{
    struct Case {
        const char* name;
        const char* path;
        std::string expectedName;
        std::string expectedPath;
    };
    // Ten letters are cut to the first eight, while the path is kept whole; null pointers read as
    // empty strings.
    const Case cases[] = {
        {"ZKWT20", "a.jar", "ZKWT20", "a.jar"},
        {"ABCDEFGHIJ", "b.jar", "ABCDEFGH", "b.jar"},
        {nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        const zkf::debugger::Module module(c.name, c.path);
        EXPECT_EQ(module.GetName(), c.expectedName);
        EXPECT_EQ(module.GetPluginPath(), c.expectedPath);
    }
}

}  // namespace
