#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/Application.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/IAP/IAPManager.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_SystemError.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "GameTestDevice.h"
#include "InProcessGame.h"
#include "MkdataLists.h"
#include "Modules/SWF/MyHostInterface.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "RecordingStore.h"
#include "SampleData.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "aulo/engine/AuloEngine.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/String.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/Main.h"
#include "zkf/event/AppEvents.h"
#include "zkf/io/Stream.h"
#include "zktest/ConsoleCapture.h"

namespace {

bool gNetworkUp = true;

bool TestNetwork(int32_t)
{
    return gNetworkUp;
}

// The game on the sample data directory, with a device without a window
// whose driver records its calls into the trace, an injected frame clock
// and no network.
class GameStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The string tables are the process's: each case reads its own.
        MenuStringManager::DestroyInstance();
        ASSERT_NO_FATAL_FAILURE(zkgametest::SampleData::CopyTo(data));
        gNetworkUp = true;
        Game::SetDeviceMaker(GameTestDevice::Make);
        harness.Install(data.Path(), home.Path(), TestNetwork);
    }
    void TearDown() override
    {
        harness.Destroy();
        // The options the game loaded outlive it in the process's registry,
        // where a later race in the process would read them (its countdown
        // would take the data's second a step); with the game's options and
        // tweakables gone, nothing points at them any more.
        GameOptionsRegistry::GetInstance().Clear();
        MenuStringManager::DestroyInstance();
        Game::SetDeviceMaker(nullptr);
        harness.Uninstall();
    }

    // One main-loop iteration, 16 ms after the last.
    void Frame() { harness.Frame(16); }
    // Frames until loading completes (at most `limit`); answers how many.
    int LoadAll(int limit = 200)
    {
        int frames = 0;
        while (!Game::GetInstance()->IsLoadingComplete() && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }
    // Frames until the state the loading screen pushed once loading was
    // complete has settled and the screen is drawn again (at most `limit`).
    void Settle(int limit = 20)
    {
        Frame();
        for (int frames = 0; Game::GetInstance()->IsStateChanging() && frames < limit; ++frames) {
            Frame();
        }
    }

    zktest::TempFolder data{"gamedata"};
    zktest::TempFolder home{"gamehome"};
    zkgametest::InProcessGame harness;
    TraceLog trace;
};

TEST_F(GameStartTest, TheFirstUpdateInitialisesTheGameInsteadOfAFrame)
{
    Frame();
    Game* game = Game::GetInstance();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->IsInitialised());
    EXPECT_EQ(game->GetLoadStep(), 1);
    EXPECT_EQ(trace.Count("driver beginScene"), 0);
    EXPECT_EQ(trace.Count("Profile Detected: frequency="), 1);
    // The language is English and the game's table is read from the data.
    EXPECT_EQ(MenuStringManager::GetLanguage(), "EN");
    EXPECT_EQ(game->GetLanguageTable(), MenuStringManager::TableId("ZEPH_TEXT"));
    ASSERT_NE(MenuStringManager::GetTable(game->GetLanguageTable()), nullptr);
    EXPECT_EQ(MenuStringManager::GetTable(game->GetLanguageTable())->GetEntryCount(), 778);
    EXPECT_STREQ(MenuStringManager::GetString("MENU_HUD.EDT_Decoration.text", game->GetLanguageTable()), "Decoration");
    EXPECT_EQ(trace.Count("GS_LoadingSystem 0"), 1);
    EXPECT_EQ(ZKLegacy::System::gxStateStack::GetInstance()->GetPendingPushCount(), 1);
    EXPECT_TRUE(game->IsStateChanging());
    EXPECT_EQ(game->GetExpansionVersionField(), 0);

    tessel::video::CGlobalMaterialParameterManager* globalsManager =
        game->GetVideoDriver()->getGlobalMaterialParameterManager();
    for (const char* name : {"Overcast_Texture", "Env_Texture", "CAR_EnvTexture", "Ambient_Shadow", "Ambient_Color",
                             "fogColor", "fogStart", "fogEnd", "fogOpacity", "darknessParameter"}) {
        EXPECT_NE(globalsManager->getParameterID(name), tessel::video::CGlobalMaterialParameterManager::INVALID_ID)
            << name;
    }
    // The overlays, placed for the window (1136 x 640 unless a test sets
    // another): the FPS box shown, the load step hidden.
    ASSERT_NE(game->GetFPSText(), nullptr);
    ASSERT_NE(game->GetLoadStepText(), nullptr);
    EXPECT_TRUE(game->GetFPSText()->isVisible());
    EXPECT_FALSE(game->GetLoadStepText()->isVisible());
}

TEST_F(GameStartTest, NewAppAnnouncesTheApplicationItHandsOut)
{
    EXPECT_EQ(NewApp(1, harness.Argv()), harness.App());
    EXPECT_EQ(trace.Count("NewApp(1)"), 1);
    EXPECT_EQ(trace.Count("NewApp OK."), 1);
    EXPECT_LT(trace.Find("NewApp(1)"), trace.Find("NewApp OK."));
}

// The first frame's settings come in their order: the profile line, the
// twelve option groups, the profile selection, the language and the first
// state; the label font stays open.
TEST_F(GameStartTest, TheFirstFrameSetsTheGameUpInOrder)
{
    Frame();
    const auto line = [this](const std::string& text) {
        for (size_t i = 0; i < trace.lines.size(); ++i) {
            if (trace.lines[i].find(text) != std::string::npos) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    std::vector<std::string> order = {"Profile Detected: frequency="};
    for (const char* group : Game::kOptionGroups) {
        order.push_back(std::string("/options/") + group + "_Options.xml");
    }
    order.insert(order.end(), {"The following profiles were loaded:", "GS_LoadingSystem 0"});
    int previous = -1;
    for (const std::string& text : order) {
        const int at = line(text);
        EXPECT_GT(at, previous) << text;
        previous = at;
    }

    Game* game = Game::GetInstance();
    EXPECT_NE(game->GetFontFile(), nullptr);
    EXPECT_EQ(game->GetLoadStep(), 1);
    // The language was set and its table read in that frame.
    EXPECT_EQ(MenuStringManager::GetLanguage(), "EN");
    EXPECT_STREQ(MenuStringManager::GetString("MESSAGE.GREAT.text", game->GetLanguageTable()), "Great!");
}

TEST_F(GameStartTest, LoadingTakesAStepAFrameWithOneFramePerDataList)
{
    Frame();
    Game* game = Game::GetInstance();
    std::vector<int> stepsSeen;
    while (!game->IsLoadingComplete() && stepsSeen.size() < 200) {
        stepsSeen.push_back(game->GetLoadStep());
        Frame();
    }
    ASSERT_TRUE(game->IsLoadingComplete());
    EXPECT_GE(stepsSeen.size(), 23u);
    int step20 = 0;
    for (int step : stepsSeen) {
        step20 += step == 20 ? 1 : 0;
    }
    EXPECT_EQ(step20, 17);
    // The managers made by the steps, in their order.
    std::vector<std::string> made;
    for (const std::string& line : trace.lines) {
        for (const char* name : {"ReplayRecorder::ReplayRecorder", "FlashManager::FlashManager", "PlayerHUD::PlayerHUD",
                                 "DeviceProfile::DeviceProfile", "DialogVehicleManager::DialogVehicleManager",
                                 "SelectionVehicleManager::SelectionVehicleManager", "FlashManager::Init",
                                 "FlashManager::LoadMovie load.swf", "AuloSoundManager::AuloSoundManager",
                                 "FlashManager::LoadMovie dialog_bubble.swf", "FlashManager::LoadMovie social.swf",
                                 "InitialFeedLoader::InitialFeedLoader"}) {
            if (line.rfind(name, 0) == 0) {
                made.push_back(name);
            }
        }
    }
    const std::vector<std::string> expected = {"ReplayRecorder::ReplayRecorder",
                                               "FlashManager::FlashManager",
                                               "PlayerHUD::PlayerHUD",
                                               "DeviceProfile::DeviceProfile",
                                               "DialogVehicleManager::DialogVehicleManager",
                                               "SelectionVehicleManager::SelectionVehicleManager",
                                               "FlashManager::Init",
                                               "FlashManager::LoadMovie load.swf",
                                               "AuloSoundManager::AuloSoundManager",
                                               "FlashManager::LoadMovie dialog_bubble.swf",
                                               "FlashManager::LoadMovie social.swf",
                                               "InitialFeedLoader::InitialFeedLoader"};
    // The feed loader is made by the first update already.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.front(), "InitialFeedLoader::InitialFeedLoader");
    made.erase(made.begin());
    std::vector<std::string> expectedAfterFirst(expected.begin(), expected.end() - 1);
    EXPECT_EQ(made, expectedAfterFirst);
    // The sound manager mounted the sample sound archive of the data directory.
    EXPECT_EQ(trace.Count("AULO added the obb to filesystem: " + data.Path() + "/main.001."), 1);
    // The movies the steps loaded, in drawing order; the loading movie
    // advances one frame per update at most.
    FlashManager* flash = FlashManager::GetInstance();
    EXPECT_EQ(flash->GetDrawOrder(), (std::vector<std::string>{"load.swf", "dialog_bubble.swf", "social.swf"}));
    ASSERT_NE(flash->GetMovie("load.swf"), nullptr);
    EXPECT_FALSE(flash->GetMovie("load.swf")->GetFrameCatchUp());
    EXPECT_TRUE(flash->GetMovie("dialog_bubble.swf")->GetFrameCatchUp());
    // The loading screen made the loading interactive: the spinner shows,
    // its other layers do not.
    EXPECT_TRUE(flash->GetCharacterHandle("load.swf", "spinning").isValid());
    EXPECT_TRUE(flash->IsVisible("load.swf", "spinning"));
    EXPECT_FALSE(flash->IsVisible("load.swf", "mc_advertisement"));
    EXPECT_FALSE(flash->IsVisible("load.swf", "animated"));
}

TEST_F(GameStartTest, AFrameInTheBackgroundNeitherLoadsNorDraws)
{
    Frame();
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    Game* game = Game::GetInstance();
    const int step = game->GetLoadStep();
    const int draws = trace.Count("driver beginScene");
    zkf::SystemEvent background;
    background.mState = 2;
    harness.App()->OnEvent(background);
    Frame();
    Frame();
    EXPECT_EQ(game->GetLoadStep(), step);
    EXPECT_EQ(trace.Count("driver beginScene"), draws);
    zkf::SystemEvent foreground;
    foreground.mState = 1;
    harness.App()->OnEvent(foreground);
    Frame();
    EXPECT_EQ(game->GetLoadStep(), step + 1);
}

TEST_F(GameStartTest, APushedStateBlanksRenderingUntilItHasSettled)
{
    Frame();
    // The loading state is pushed by the first frame: nothing is drawn until
    // it has been updated more than kSettleUpdates times.
    std::vector<int> drawn;
    for (int i = 0; i < 8; ++i) {
        const int before = trace.Count("driver beginScene");
        Frame();
        drawn.push_back(trace.Count("driver beginScene") - before);
    }
    const std::vector<int> expected = {0, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(drawn, expected);
}

TEST_F(GameStartTest, RenderClearsDrawsTheStateTheGUIAndTheMoviesInOrder)
{
    Frame();
    LoadAll();
    Settle();
    trace.lines.clear();
    Frame();
    const int begin = trace.Find("driver beginScene 0");
    ASSERT_GE(begin, 0);
    std::vector<std::string> order;
    for (size_t i = static_cast<size_t>(begin); i < trace.lines.size(); ++i) {
        if (trace.lines[i].rfind("driver", 0) == 0 || trace.lines[i] == "FlashManager::Render") {
            order.push_back(trace.lines[i]);
        }
    }
    // The loading screen draws its picture in its own 2D pass, then the GUI
    // has its pass.
    const std::vector<std::string> expected = {"driver beginScene 0", "driver 2D on",    "driver 2D off",
                                               "driver 2D on",        "driver 2D off",   "FlashManager::Render",
                                               "driver clear 3",      "driver endScene", "driver onEndFrame"};
    EXPECT_EQ(order, expected);

    // The tools' default capture filter in mode 4 keeps the colour buffer:
    // the tool's message sets it, the engine debugger's frame step makes it
    // the filter in force.
    const auto setMode = [](int32_t mode) {
        // Little-endian int32 fields: mode, three switches, the draw range,
        // the name filter and an empty name list.
        const int32_t fields[] = {mode, 0, 0, 0, 0, 1000000, 0, 0};
        zkf::debugger::PacketReader reader(fields, sizeof fields);
        Game::GetInstance()->GetDevice()->getGPUDebugger()->OnMessage(
            tessel::debugger::CGPUDebugger::EIM_DEFAULT_FILTER, reader);
    };
    setMode(4);
    trace.lines.clear();
    Frame();
    setMode(0);
    EXPECT_EQ(trace.Count("driver clear 2"), 1);
    EXPECT_EQ(trace.Count("driver clear 3"), 0);
}

TEST_F(GameStartTest, AFrameUpdatesTheMoviesAndTheHUDBeforeDrawing)
{
    Frame();
    LoadAll();
    Settle();
    trace.lines.clear();
    Frame();
    std::vector<std::string> order;
    for (const std::string& line : trace.lines) {
        if (line.rfind("FlashManager::Update", 0) == 0 || line.rfind("PlayerHUD::Update", 0) == 0 ||
            line.rfind("driver beginScene", 0) == 0) {
            order.push_back(line);
        }
    }
    const std::vector<std::string> expected = {"FlashManager::Update 16", "PlayerHUD::Update 16",
                                               "driver beginScene 0"};
    EXPECT_EQ(order, expected);
}

// The game's frame drives the purchase manager: one fixed store step per
// frame from the first game frame on, loading or not, none in the background;
// the loading step that starts it has the store configured the same frame,
// and the game's callback lets bought transactions complete.
TEST_F(GameStartTest, EveryGameFrameStepsThePurchaseStoreOnce)
{
    auto* store = new game::test::RecordingStore();
    IAPManager::CreateInstance(std::unique_ptr<iap::Store>(store));
    const auto steps = [store] {
        int count = 0;
        for (const std::string& call : store->GetCallLog()) {
            count += call == "Update 33" ? 1 : 0;
        }
        return count;
    };
    Frame();  // starts the game: no game frame yet
    EXPECT_TRUE(store->GetCallLog().empty());
    Frame();  // load step 1
    Frame();  // load step 2 starts the manager
    ASSERT_EQ(store->GetCallLog().size(), 3u);
    EXPECT_EQ(store->GetCallLog()[2].rfind("Initialize {", 0), 0u) << store->GetCallLog()[2];
    EXPECT_EQ(IAPManager::GetInstance()->GetState(), IAPManager::kStateRunning);

    const std::string bought =
        R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"","error_string":"",)"
        R"("payment_state":1,"process_count":0,"seconds_before_transaction":0,"timestamp":"1700000000",)"
        R"("transaction_id":"T1","transaction_state":1,"transaction_time":""})";
    store->PushTransaction(bought);
    Frame();
    EXPECT_EQ(store->GetCallLog().back(), "CompleteTransaction " + bought);

    Game* game = Game::GetInstance();
    const size_t before = store->GetCallLog().size();
    game->SetInBackground(true);
    Frame();
    game->SetInBackground(false);
    EXPECT_EQ(store->GetCallLog().size(), before);

    const int loadingFrames = LoadAll();
    ASSERT_TRUE(game->IsLoadingComplete());
    Frame();
    EXPECT_EQ(steps(), 3 + loadingFrames + 1);
}

TEST_F(GameStartTest, AFailingSanityCheckRepeatsItsStepWithOnePopup)
{
    gNetworkUp = false;
    Frame();
    // Past the logo and the splash's minimum display (a second each on the
    // sample data), which the sanity check's step waits for.
    LoadAll(200);
    Game* game = Game::GetInstance();
    EXPECT_EQ(game->GetLoadStep(), 22);
    // The loading screen is interactive, so the popup opens, once, over
    // it, its movie drawn above the others.
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    auto* popup = dynamic_cast<GS_SystemError*>(stack->GetCurrentState());
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(dynamic_cast<GS_LoadingSystem*>(popup->GetParentState()), nullptr);
    EXPECT_EQ(stack->GetPendingPushCount(), 0);
    EXPECT_EQ(popup->GetRequest().mode, 0);
    EXPECT_TRUE(SystemSanityCheck::IsSystemErrorShown());
    FlashManager* flash = FlashManager::GetInstance();
    ASSERT_FALSE(flash->GetDrawOrder().empty());
    EXPECT_EQ(flash->GetDrawOrder().back(), GS_SystemError::kMovie);
    EXPECT_TRUE(flash->IsVisible(GS_SystemError::kMovie, "mc_error_message"));
    swfcore::ASValue text;
    flash->GetCharacterHandle(GS_SystemError::kMovie, "mc_error_message.tf_error_message")
        .getMember(text, swfcore::String("text"));
    swfcore::String scratch;
    EXPECT_STREQ(text.toString(scratch).c_str(), "You need an Internet connection to continue.");

    // Back on the network the start-up moves on; the popup waits for its
    // button, and the loading goes on once it has closed.
    gNetworkUp = true;
    Frame();
    EXPECT_EQ(game->GetLoadStep(), 23);
    ASSERT_EQ(stack->GetCurrentState(), popup);
    popup->OnClose();
    Frame();
    EXPECT_NE(dynamic_cast<GS_LoadingSystem*>(stack->GetCurrentState()), nullptr);
    EXPECT_FALSE(SystemSanityCheck::IsSystemErrorShown());
    EXPECT_EQ(flash->GetMovie(GS_SystemError::kMovie), nullptr);
    LoadAll();
    EXPECT_TRUE(game->IsLoadingComplete());
}

TEST_F(GameStartTest, ShutdownDeletesTheManagersInOrderAndSavesTheProfile)
{
    Frame();
    LoadAll();
    trace.lines.clear();
    harness.Destroy();
    std::vector<std::string> gone;
    for (const std::string& line : trace.lines) {
        if (line.find("::~") != std::string::npos || line == "Application::Destroy") {
            gone.push_back(line);
        }
    }
    const std::vector<std::string> expected = {"Application::Destroy",
                                               "GS_LoadingSystem::~GS_LoadingSystem",
                                               "PlayerHUD::~PlayerHUD",
                                               "FlashManager::~FlashManager",
                                               "AuloSoundManager::~AuloSoundManager",
                                               "InitialFeedLoader::~InitialFeedLoader",
                                               "ReplayRecorder::~ReplayRecorder",
                                               "DeviceProfile::~DeviceProfile",
                                               "DialogVehicleManager::~DialogVehicleManager",
                                               "SelectionVehicleManager::~SelectionVehicleManager",
                                               "Application::~Application"};
    EXPECT_EQ(gone, expected);
    EXPECT_EQ(aulo::AuloEngine::GetInstance(), nullptr) << "the sound manager took the audio engine with it";
    EXPECT_TRUE(home.Has("udsf.csv"));
    EXPECT_EQ(Game::GetInstance(), nullptr);
    EXPECT_EQ(trace.Count("driver onEndFrame"), 1);
}

TEST_F(GameStartTest, WithoutAVideoDriverTheProgramEndsWithAFailure)
{
    Game::SetDeviceMaker(GameTestDevice::MakeNone);
    Frame();
    Frame();
    EXPECT_TRUE(harness.App()->HasFailed());
    EXPECT_FALSE(harness.App()->IsRunning());
    EXPECT_EQ(trace.Count("Application::Init ERROR: m_Driver is NULL!"), 1);
    EXPECT_EQ(Game::GetInstance()->GetLoadStep(), 0);
    EXPECT_EQ(ZKLegacy::System::gxStateStack::GetInstance()->GetPendingPushCount(), 0);
}

TEST_F(GameStartTest, TheClockGoingBackwardsGivesZeroAndOneWarning)
{
    uint64_t& clock = zkgametest::InProcessGame::Clock();
    Application* app = harness.App();
    clock = 5000;
    EXPECT_EQ(app->ComputeFrameTime(), 0);
    clock = 5040;
    EXPECT_EQ(app->ComputeFrameTime(), 40);
    clock = 5000;
    EXPECT_EQ(app->ComputeFrameTime(), 0);
    clock = 5010;
    EXPECT_EQ(app->ComputeFrameTime(), 10);
    EXPECT_EQ(trace.Starting("WARNING: Frame time is negative"),
              std::vector<std::string>{"WARNING: Frame time is negative (-40)!"});
}

TEST_F(GameStartTest, SystemEventsMoveTheGameInAndOutOfTheBackground)
{
    Frame();
    Game* game = Game::GetInstance();
    struct Case {
        int32_t state;
        bool before;
        bool after;
    };
    const Case cases[] = {{0, false, true}, {2, false, true}, {4, false, true}, {1, true, false},
                          {5, true, false}, {3, true, true},  {3, false, false}};
    for (const Case& c : cases) {
        game->SetInBackground(c.before);
        zkf::SystemEvent event;
        event.mState = c.state;
        EXPECT_FALSE(harness.App()->OnEvent(event));
        EXPECT_EQ(game->IsInBackground(), c.after) << c.state;
    }
}

}  // namespace

namespace {

// Writes the archives of `names` into the data folder, each holding
// "which.txt" with its own name and a file named after itself.
void WriteArchives(const zktest::TempFolder& data, const std::vector<std::string>& names)
{
    std::string json = "{\"archives\": [";
    for (size_t i = 0; i < names.size(); ++i) {
        json += (i > 0 ? ", " : "") + std::string("{\"name\": \"") + names[i] + "\", \"files\": {\"which.txt\": \"" +
                names[i] + "\", \"in_" + names[i] + ".txt\": \"x\"}}";
    }
    json += "]}";
    data.Write("archives.json", json);
    RunMkdata("archives '" + (data / "archives.json") + "' '" + data.Path() + "'");
}

std::string ReadThroughEngine(Game* game, const char* name)
{
    boost::intrusive_ptr<tessel::io::IReadFile> file = game->GetDevice()->getFileSystem()->createAndOpenFile(name);
    if (!file) {
        return std::string();
    }
    std::string text(static_cast<size_t>(file->getSize()), '\0');
    file->read(text.data(), static_cast<tessel::u32>(text.size()));
    return text;
}

TEST_F(GameStartTest, OnlyTheBaseArchivesAreMountedAtStart)
{
    WriteArchives(data, {"main.2.com.zerkanto.android.QDRT.ZkantTRBX.obb", "Images.bar", "garage.bar", "Images_1.bar",
                         "Roads_2.bar"});
    Frame();
    Game* game = Game::GetInstance();
    tessel::io::IFileSystem* files = game->GetDevice()->getFileSystem();
    EXPECT_TRUE(files->existFile("in_main.2.com.zerkanto.android.QDRT.ZkantTRBX.obb.txt"));
    EXPECT_TRUE(files->existFile("in_Images.bar.txt"));
    EXPECT_TRUE(files->existFile("in_garage.bar.txt"));
    EXPECT_FALSE(files->existFile("in_Images_1.bar.txt"));
    EXPECT_FALSE(files->existFile("in_Roads_2.bar.txt"));
    EXPECT_EQ(trace.Count("==>> opening DLC version"), 0);  // printed on standard output
    // Versions 1 and 2 are both present: 2.
    EXPECT_EQ(game->GetExpansionVersion(), 2);

    // With version 2 the archives of every version are mounted.
    files->removeAllArchives();
    game->SetExpansionVersion(2);
    game->OpenExpansionFiles();
    EXPECT_TRUE(files->existFile("in_Images_1.bar.txt"));
    EXPECT_TRUE(files->existFile("in_Roads_2.bar.txt"));
    EXPECT_TRUE(files->existFile("in_Images.bar.txt"));

    // A reload goes back to what the version says (computed again once
    // cleared), and clears its request.
    game->SetExpansionReloadPending(true);
    game->SetExpansionVersion(0);
    game->ReloadExpansion();
    EXPECT_FALSE(game->IsExpansionReloadPending());
    EXPECT_FALSE(files->existFile("in_Roads_2.bar.txt"));
    EXPECT_EQ(ReadThroughEngine(game, "which.txt"), "main.2.com.zerkanto.android.QDRT.ZkantTRBX.obb");
}

TEST_F(GameStartTest, AVersionCountsOnlyWhenEveryEarlierOneIsThere)
{
    WriteArchives(data, {"Roads_2.bar"});
    Frame();
    Game* game = Game::GetInstance();
    EXPECT_EQ(game->GetExpansionVersion(), 0);
    EXPECT_EQ(game->CacheExpansionVersion(), 0);
    game->SetExpansionVersion(-1);
    EXPECT_EQ(game->GetCachedExpansionVersion(), 0);
}

// Archives are searched in mounting order and newer versions are mounted
// first, so a name that several versions hold comes from the newest mounted.
TEST_F(GameStartTest, TheNewestMountedVersionWinsANameSeveralArchivesHold)
{
    WriteArchives(data, {"Images.bar", "Images_1.bar", "Roads_2.bar"});
    Frame();
    Game* game = Game::GetInstance();
    tessel::io::IFileSystem* files = game->GetDevice()->getFileSystem();
    struct Case {
        int32_t version;
        const char* winner;
    };
    const Case cases[] = {{0, "Images.bar"}, {1, "Images_1.bar"}, {2, "Roads_2.bar"}};
    for (const Case& c : cases) {
        files->removeAllArchives();
        game->SetExpansionVersion(c.version);
        game->OpenExpansionFiles();
        EXPECT_EQ(ReadThroughEngine(game, "which.txt"), c.winner) << c.version;
        // The older archives stay reachable for the names only they hold.
        EXPECT_TRUE(files->existFile("in_Images.bar.txt")) << c.version;
    }
}

TEST(GameExpansionNameTest, NamesByVersionAndIndex)
{
    EXPECT_EQ(Game::GetExpansionArchiveName(0, 0), "zeph_strings.bar");
    EXPECT_EQ(Game::GetExpansionArchiveName(0, 16), "garage.bar");
    EXPECT_EQ(Game::GetExpansionArchiveName(1, 1), "Images_1.bar");
    EXPECT_EQ(Game::GetExpansionArchiveName(2, 9), "Roads_2.bar");
    EXPECT_EQ(Game::GetExpansionArchiveName(12, 10), "particlesystems_12.bar");
    EXPECT_EQ(Game::GetExpansionArchiveName(0, 17), "");
    EXPECT_EQ(Game::GetExpansionArchiveName(0, -1), "");
}

}  // namespace

namespace {

std::string FontPath(const char* language, const char* face, bool bold, bool italic)
{
    MenuStringManager::GetInstance()->SetLanguage(language);
    swfcore::FontDescription font;
    font.name = face;
    font.bold = bold;
    font.italic = italic;
    swfcore::FontFileInfo found;
    MyHostInterface host;
    EXPECT_TRUE(host.findFontFile(font, found));
    return found.path.c_str();
}

TEST_F(GameStartTest, FontsAreLookedForByLanguageThenInTheSystemFolder)
{
    zktest::TempFolder system("systemfonts");
    const std::string installed = MyHostInterface::GetSystemFontDirectory();
    MyHostInterface::SetSystemFontDirectory(system.Path() + "/");
    // Nothing anywhere: the last resort.
    EXPECT_EQ(FontPath("FR", "Verdana", false, true), "/arial.ttf");
    EXPECT_EQ(FontPath("JA", "Artbrush", true, true), "/arial.ttf");
    system.Write("VerdanaI.ttf", "font");
    EXPECT_EQ(FontPath("FR", "Verdana", false, true), system.Path() + "/VerdanaI.ttf");
    // The working directory (the data folder) first.
    data.Write("VerdanaI.ttf", "font");
    data.Write("seaBI.ttf", "font");
    data.Write("RodinCattleyaPro-EB.ttf", "font");
    data.Write("NanumGothicB.ttf", "font");
    EXPECT_EQ(FontPath("FR", "Verdana", false, true), "VerdanaI.ttf");
    EXPECT_EQ(FontPath("JA", "Artbrush", true, true), "seaBI.ttf");
    EXPECT_EQ(FontPath("ja_JA", "Verdana", false, false), "RodinCattleyaPro-EB.ttf");
    EXPECT_EQ(FontPath("KO", "Verdana", true, false), "NanumGothicB.ttf");
    MyHostInterface::SetSystemFontDirectory(installed);
    MenuStringManager::GetInstance()->SetLanguage("en");
}

// A machine without its font folder draws every device font with the last
// resort: the console says so, once for the folder, not for every font.
TEST_F(GameStartTest, AMissingSystemFontFolderIsReportedOnce)
{
    zktest::TempFolder system("systemfonts");
    const std::string installed = MyHostInterface::GetSystemFontDirectory();
    const std::string absent = system / "absent/";
    MyHostInterface::SetSystemFontDirectory(absent);
    zktest::ConsoleCapture console;
    EXPECT_EQ(FontPath("FR", "Verdana", false, true), "/arial.ttf");
    EXPECT_EQ(FontPath("FR", "Verdana", true, false), "/arial.ttf");
    const std::string report = "Fonts: cannot open " + absent;
    EXPECT_TRUE(console.Has(report)) << console.text;
    EXPECT_EQ(console.text.find(report), console.text.rfind(report)) << console.text;
    // A folder that is there says nothing.
    console.text.clear();
    MyHostInterface::SetSystemFontDirectory(system.Path() + "/");
    EXPECT_EQ(FontPath("FR", "Verdana", false, true), "/arial.ttf");
    EXPECT_FALSE(console.Has("Fonts:")) << console.text;
    MyHostInterface::SetSystemFontDirectory(installed);
    MenuStringManager::GetInstance()->SetLanguage("en");
}

TEST_F(GameStartTest, MoviesComeThroughTheEngineOtherFilesFromDisk)
{
    Frame();
    data.Write("menu.swf", "FWS movie");
    data.Write("notes.txt", "plain");
    MyHostInterface host;
    std::unique_ptr<zkf::Stream> movie(host.openFile("/menu.swf", "rb"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetSize(), 9u);
    char bytes[9] = {};
    EXPECT_EQ(movie->Read(bytes, 9), 9);
    EXPECT_EQ(std::string(bytes, 9), "FWS movie");
    EXPECT_EQ(MyHostInterface::FirstComponent("//menu.swf/inner"), "menu.swf");
    // A path longer than any fixed buffer is handled whole.
    EXPECT_EQ(host.openFile(("/" + std::string(2000, 'a') + ".swf").c_str(), "rb"), nullptr);
    EXPECT_EQ(host.openFile("/missing.swf", "rb"), nullptr);
    std::unique_ptr<zkf::Stream> plain(host.openFile((data / "notes.txt").c_str(), "rb"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSize(), 5u);
    EXPECT_EQ(host.openFile((data / "absent.txt").c_str(), "rb"), nullptr);
}

}  // namespace
