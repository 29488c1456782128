/*
 * Tests the parts the game relies on before and around its main loop: window size, creation
 * settings, device profile, initial feed, purchase ledger text, network check and state helpers.
 * The first tests work on local objects or static functions and compare results with tables. The
 * sanity check tests share a fixture, because the check and the state stack are single instances
 * that must be destroyed after each test. State changes are queued on that stack and take effect
 * in its Update, so several checks look at the pending count instead of the current state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Game/Application.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Device/InitialFeedLoader.h"
#include "Game/Device/ResolutionSelector.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_SystemError.h"
#include "GameTestDevice.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "oi/OfflineStore.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/CreationSettings.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace {

// Typed sizes are read from at most four characters and then clamped, so 100 by 5000 becomes 250
// by 4500 and "12345" becomes 1234. If either side is unusable, both are dropped: a width of "0"
// with a height of "700" still gives 1136 by 640.
TEST(ResolutionSelectorTest, PresetsTypedSizesAndClosing)
{
    struct Case {
        const char* name;
        int32_t button;  // -1: the typed fields with "<Select>"; -2: closed
        const char* typedWidth;
        const char* typedHeight;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {"typed sizes are clamped", -1, "100", "5000", 250, 4500},
        {"only four characters are read", -1, "12345", "700", 1234, 700},
        {"a typed 0 keeps the default", -1, "0", "700", 1136, 640},
        {"text that is no number keeps the default", -1, "abc", "700", 1136, 640},
        {"a negative size keeps the default", -1, "-500", "700", 1136, 640},
        {"iOS 1024x768", 2, "", "", 1024, 768},
        {"android 1024x768", 8, "", "", 1024, 768},
        {"the first preset", 0, "", "", 2048, 1536},
        {"the last preset", 17, "", "", 480, 320},
        {"closing keeps the default", -2, "", "", 1136, 640},
    };
    for (const Case& c : cases) {
        ResolutionSelector selector;
        // Button -2 matches neither branch, so the selector reaches Apply with nothing chosen.
        if (c.button == -1) {
            selector.Select(c.typedWidth, c.typedHeight);
        } else if (c.button >= 0) {
            EXPECT_TRUE(selector.Press(c.button)) << c.name;
        }
        // Apply works on the caller's values in place. They start at the default size, which is
        // how the rows that keep the default can see that nothing was written.
        int32_t width = 1136;
        int32_t height = 640;
        selector.Apply(width, height);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST(ResolutionSelectorTest, AnArgumentOrTheEnvironmentSkipsTheWindow)
{
    char program[] = "zkgame";
    char option[] = "-resolution";
    char size[] = "800x600";
    char* withArgument[] = {program, option, size, nullptr};
    char* without[] = {program, nullptr};
    int32_t width = 0;
    int32_t height = 0;
    // The argument wins over the third parameter: 800x600 is taken although 1024x768 is offered as
    // well.
    EXPECT_TRUE(ResolutionSelector::ReadPresetSize(3, withArgument, "1024x768", width, height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(ResolutionSelector::ReadPresetSize(1, without, "1136x640", width, height));
    EXPECT_EQ(width, 1136);
    EXPECT_EQ(height, 640);
    EXPECT_FALSE(ResolutionSelector::ReadPresetSize(1, without, nullptr, width, height));
    EXPECT_FALSE(ResolutionSelector::ReadPresetSize(1, without, "", width, height));
    // Both numbers must be there and above zero, and nothing may follow the second one, so
    // "800x600junk" is refused instead of being read as 800x600.
    for (const char* bad : {"800", "x600", "800x", "0x600", "800x-1", "800x600junk"}) {
        EXPECT_FALSE(ResolutionSelector::ParseSize(bad, width, height)) << bad;
    }
}

TEST(ApplicationSettingsTest, TheGameAsksForItsWindow)
{
    zkf::CreationSettings settings;
    Application::FillCreationSettings(settings);
    EXPECT_EQ(settings.x, 50);
    EXPECT_EQ(settings.y, 50);
    EXPECT_EQ(settings.width, 1136);
    EXPECT_EQ(settings.height, 640);
    EXPECT_EQ(settings.multisample, 1);
    EXPECT_TRUE(settings.stencil);
    EXPECT_FALSE(settings.vsync);
    EXPECT_EQ(settings.renderer, 8);
    EXPECT_TRUE(settings.WantsOpenGL());
    EXPECT_EQ(settings.colorBits, 24);
    EXPECT_EQ(settings.depthBits, 24);
}

// One profile object is moved through several types, so each SetDeviceType must replace the
// earlier answers completely. A new profile starts as type 2.
TEST(DeviceProfileTest, CapabilitiesAndDensityFollowTheDeviceType)
{
    DeviceProfile profile;
    EXPECT_EQ(profile.GetDeviceType(), 2);
    EXPECT_TRUE(profile.GetCapability(0));
    EXPECT_TRUE(profile.GetCapability(1));
    EXPECT_TRUE(profile.GetCapability(2));
    EXPECT_FALSE(profile.GetCapability(3));
    EXPECT_EQ(profile.GetScreenDensity(), 100);
    // The factor is multiplied by the density of the current type: 1.5 times 100 gives 150.
    EXPECT_EQ(profile.ScaleByDensity(1.5f), 150);
    profile.SetDeviceType(17);
    EXPECT_FALSE(profile.GetCapability(0));
    EXPECT_FALSE(profile.GetCapability(1));
    EXPECT_FALSE(profile.GetCapability(2));
    EXPECT_TRUE(profile.GetCapability(3));
    EXPECT_EQ(profile.GetScreenDensity(), 163);
    // Type 13 loses the effects but keeps the second flag.
    profile.SetDeviceType(13);
    EXPECT_FALSE(profile.GetPostEffectsFlag());
    EXPECT_TRUE(profile.GetCapability(1));
    EXPECT_FALSE(profile.GetCapability(2));
    // For this type the density is 0, so scaling any factor gives 0; a caller that divides by the
    // result has to allow for that.
    profile.SetDeviceType(42);
    EXPECT_EQ(profile.GetScreenDensity(), 0);
    EXPECT_EQ(profile.ScaleByDensity(3.0f), 0);
}

TEST(InitialFeedLoaderTest, TheFeedGoesToTheOfflineStoreOnceItExists)
{
    zktest::TempFolder data("feed");
    zkf::AppGlobals globals;
    globals.GetFs()->SetDataDir(data.Path().c_str());
    // The log is reached through a function and may hold earlier calls; clearing it lets the
    // comparison at the end cover this test alone.
    oi::CallLog().clear();
    {
        // The loader lives in an inner block so that its destruction, and with it the store's, is
        // logged before the calls are compared.
        InitialFeedLoader loader;
        loader.Update();
        EXPECT_EQ(loader.GetState(), InitialFeedLoader::kIdle);
        // A request without the file stays open: two updates leave the state at kReadRequested and
        // no store is made. Writing the file later lets the next update finish the read.
        loader.RequestRead();
        loader.Update();
        loader.Update();
        EXPECT_EQ(loader.GetState(), InitialFeedLoader::kReadRequested);
        EXPECT_TRUE(oi::CallLog().empty());
        data.Write("InitialFeed.dat", "offers");
        loader.Update();
        EXPECT_EQ(loader.GetState(), InitialFeedLoader::kReadDone);
        // The pending step moves on to kPendingDone without another store call, since the expected
        // log has just one construction and one Init.
        loader.SetState(InitialFeedLoader::kPending);
        loader.Update();
        EXPECT_EQ(loader.GetState(), InitialFeedLoader::kPendingDone);
    }
    const std::vector<std::string> expected = {"OfflineStore::OfflineStore", "OfflineStore::Init 6",
                                               "OfflineStore::~OfflineStore"};
    EXPECT_EQ(oi::CallLog(), expected);
}

// The number after the third field is the item count and must agree with what follows: 2 takes a
// and b, 0 takes none, and 3 with two items present is refused.
TEST(PurchaseLedgerTextTest, FieldsAndItems)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"#cash:5#coins:7#fuel:1#2#a#b#\n", true, {"a", "b"}},
        {"#cash:5#coins:7#fuel:1#0#\n", true, {}},
        {Game::kDefaultPurchaseLedger, true, {}},
        {"#cash:5#coins:7#fuel:1#3#a#b#\n", false, {}},
        {"cash:5#coins:7#fuel:1#0#", false, {}},
        {"#cash:5#coins:7", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        Game::PurchaseLedgerFields fields;
        EXPECT_EQ(Game::ParsePurchaseLedger(c.text, fields), c.ok) << c.text;
        // Items are compared only after a successful parse; nothing is promised here about the
        // fields after a refusal.
        if (c.ok) {
            EXPECT_EQ(fields.items, c.items) << c.text;
        }
    }
    Game::PurchaseLedgerFields fields;
    ASSERT_TRUE(Game::ParsePurchaseLedger(Game::kDefaultPurchaseLedger, fields));
    // Each field keeps its label together with its value, so a reader has to split off the part
    // before the colon.
    EXPECT_EQ(fields.cash, "cash:0");
    EXPECT_EQ(fields.coins, "coins:10000");
    EXPECT_EQ(fields.fuel, "fuel:0");
}

// The answer Network gives. SetUp does not reset it, so a test must set it before it calls Check.
bool gNetwork = true;
// Ignores its argument, so differences between modes come from SystemSanityCheck itself.
bool Network(int32_t)
{
    return gNetwork;
}

// A state that records its exit requests.
class ExitState : public GS_StateBase {
public:
    void RequestExit() override
    {
        ++requests;
        // Forwards to the base class, so counting does not replace the normal exit handling.
        GS_StateBase::RequestExit();
    }
    int requests = 0;
};

// Installs Network for each test and removes it, the check and the state stack afterwards.
// TearDown runs before the members are destroyed, so the stack goes while the game still exists.
class SanityCheckTest : public testing::Test {
protected:
    void SetUp() override { SystemSanityCheck::SetNetworkTest(Network); }
    void TearDown() override
    {
        SystemSanityCheck::SetNetworkTest(nullptr);
        SystemSanityCheck::DestroyInstance();
        ZKLegacy::System::gxStateStack::DestroyInstance();
    }
    Game game;
    TraceLog trace;
};

TEST_F(SanityCheckTest, APopupOnlyWhenAskedAndNeverTwo)
{
    SystemSanityCheck* check = SystemSanityCheck::CreateInstance();
    gNetwork = true;
    EXPECT_TRUE(check->Check(0, true));
    // While the network answers true, a popup being allowed makes no difference.
    EXPECT_TRUE(check->Check(7, true));
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    gNetwork = false;
    // With false as second argument a failed check is only reported; nothing is pushed.
    EXPECT_FALSE(check->Check(0, false));
    EXPECT_EQ(stack->GetPendingPushCount(), 0);
    // Modes other than 0 and 1 have no network test.
    EXPECT_TRUE(check->Check(2, true));
    EXPECT_FALSE(SystemSanityCheck::IsSystemErrorShown());
    EXPECT_FALSE(check->Check(1, true));
    // Pushed, and shown from then on, though the stack makes it later.
    EXPECT_TRUE(GS_SystemError::IsWaiting());
    EXPECT_TRUE(SystemSanityCheck::IsSystemErrorShown());
    // The check still fails, but a popup is already waiting, so no second one is queued and the
    // pending count below stays at 1.
    EXPECT_FALSE(check->Check(0, true));
    EXPECT_TRUE(game.IsStateChanging());
    EXPECT_EQ(stack->GetPendingPushCount(), 1);
    EXPECT_STREQ(SystemSanityCheck::GetMessage(0), "You need an Internet connection to continue.");
    EXPECT_STREQ(SystemSanityCheck::GetMessage(9), "An unknown problem has occurred.");
    // The popup's retry checks again without a popup.
    gNetwork = true;
    EXPECT_TRUE(SystemSanityCheck::Retry(1));
}

TEST_F(SanityCheckTest, StateUtilsReachTheCurrentState)
{
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    EXPECT_EQ(StateUtils::GetCurrentState(), nullptr);
    // There is no current state yet; the call has to return without reaching for one.
    StateUtils::RequestExit(nullptr);
    auto* first = new ExitState();
    stack->PushState(first);
    // PushState only queues the state; this Update makes it the current one.
    stack->Update(0);
    EXPECT_EQ(StateUtils::GetCurrentState(), first);
    StateUtils::RequestExit(nullptr);
    EXPECT_EQ(first->requests, 1);
    auto* second = new ExitState();
    // Asks the current state to exit, which raises its count from 1 to 2, and queues the new
    // state. No Update follows, so the push is still pending.
    StateUtils::PushOverCurrent(second);
    EXPECT_EQ(first->requests, 2);
    EXPECT_EQ(stack->GetPendingPushCount(), 1);
    EXPECT_TRUE(game.IsStateChanging());
    StateUtils::SetPeriodicSaveEnabled(false);
    EXPECT_FALSE(UserData::IsPeriodicSaveEnabled());
    // The flag is read through a static function and would outlast this test, so it is switched on
    // again.
    StateUtils::SetPeriodicSaveEnabled(true);
}

}  // namespace
