#include <gtest/gtest.h>

#include <string>

#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"
#include "zkwebtools/DebuggerModule.h"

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
    module.OnNotify(3);
    module.OnDisconnect();
}

TEST(DebuggerModuleTest, NamesAreCutToEightCharacters)
{
    struct Case {
        const char* name;
        const char* path;
        std::string expectedName;
        std::string expectedPath;
    };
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
