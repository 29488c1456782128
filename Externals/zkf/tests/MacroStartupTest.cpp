/*
 * Runs an application whose command line names two startup macros and checks that the key presses
 * of the last one reach an event receiver. Each case builds its own directory, globals and
 * application. The arguments, the receiver and both directories have to be in place before
 * Prepare, because the macro is already playing when it returns.
 */
#include "AppTestSupport.h"
#include "FsTestDir.h"

#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/input/InputEvents.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zkf::testing::RecordingApp;
using zkf::testing::TestArguments;

struct KeyCodes : zkf::EventReceiver {
    std::vector<int> codes;
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        if (event.mType == zkf::IET_KEY_PRESSED)
            codes.push_back(static_cast<const zkf::KeyEvent&>(event).mKeyCode);
        return false;
    }
};

struct StartupCase {
    const char* option;
    int location;
    const char* folder;
};

TEST(MacroStartupTest, TheLastNamedMacroPlaysAndIsDroppedWhenDone)
{
    const StartupCase cases[] = {
        {"-startDataMacro", zkf::FsLocation::Data, "data"},
        {"-startHomeMacro", zkf::FsLocation::Home, "home"},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.option);
        zkf::test::FsTestDir dir;
        dir.MakeDir("data");
        dir.MakeDir("home");
        // Each key press follows its own NEW_FRAME line, so codes 21 and 22 must arrive in that
        // order.
        dir.Write(std::string(c.folder) + "/b.macro",
                  "NEW_FRAME 99 1\nIET_KEY_PRESSED 204 none 0 0 0 21 0\nNEW_FRAME 99 1\n"
                  "IET_KEY_PRESSED 204 none 0 0 0 22 0\n");
        // No a.macro is ever written, so taking the first name could not produce the expected
        // keys.
        TestArguments args{{"zkf_app_test", c.option, "a.macro", "b.macro", "-frames", "3"}};
        auto globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(args.argc(), args.argv());
        KeyCodes keys;
        globals->GetEventManager()->AddEventReceiver(&keys, 250);

        std::vector<std::string> log;
        auto* app = new RecordingApp(log, 8);
        // The platform sets up the locations when the application is built.
        globals->GetFs()->SetDataDir((dir / "data").c_str());
        globals->GetFs()->SetHomeDir((dir / "home").c_str());
        ASSERT_TRUE(app->Prepare());
        zkf::EventRecorder* macro = app->GetPlatform()->GetStartupMacro();
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(macro->GetName(), "b.macro");
        EXPECT_EQ(macro->GetLocation(), c.location);
        EXPECT_TRUE(macro->IsPlaying());
        // The platform drops the macro during the run, so the pointer taken above must not be used
        // afterwards.
        app->Run();
        EXPECT_EQ(keys.codes, (std::vector<int>{21, 22}));
        EXPECT_EQ(app->GetPlatform()->GetStartupMacro(), nullptr);
        delete app;
        // The receiver is declared after the globals and is destroyed before them, so it has to be
        // removed while both still exist.
        globals->GetEventManager()->RemoveEventReceiver(&keys);
    }
}

}  // namespace
