// The loading state on an injected game clock with the kit's movies: the
// first start (licensor logo, splash, the start-up held at its sanity step),
// the movies and the town map one per frame, the timing log, the hand-off
// and where it leads, a return to the town, the way into the garage and the
// way into the grand-prix map, and the profile's periodic save around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/DiskUtils.h"
#include "Core/GameClock.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_GrandPrixMap.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_SampleRace.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/Town/TycoonMapGrid.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "ModelSceneFixture.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "NoJoysticks.h"
#include "Sprite/SimpleSprite.h"
#include "TownRecords.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/core/Assert.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"

namespace loadingsystemtest {

using ZKLegacy::System::gxGameState;
using ZKLegacy::System::gxStateStack;

uint64_t sNowMicroseconds = 0;

uint64_t Now()
{
    return sNowMicroseconds;
}

// The objects of the starting layouts the loading reads.
constexpr int kTownObjects = 3;
constexpr int kTutorialObjects = 2;
constexpr int kGrandPrixObjects = 4;
// Frame length of the frames that only step.
constexpr uint64_t kFrameMs = 16;

// The movies the start-up loads before the loading's own steps.
#define START_UP_MOVIES "load.swf", "dialog_bubble.swf", "social.swf"

// The standard movies still to load after the start-up, in byte order of
// their names.
const std::vector<std::string> kMoviesInLoadingOrder = {
    "IAP.swf",         "free_ride.swf",      "grandprix.swf",      "hud.swf",    "need_cash.swf",
    "settings.swf",    "stickers.swf",       "track_progress.swf", "tycoon.swf", "tycoon_popups.swf",
    "tycoon_shop.swf", "unlock_rewards.swf", "worldmap.swf"};

// A map file: the profile's block, the object block (version 1, `records`
// pieces of `templateName`, the first flagged as the start, a cell apart)
// and the pick-ups' block.
std::string MapImage(int records, const std::string& templateName)
{
    sociallib::CDynamicMemoryStream stream;
    UserData::GetInstance()->WriteMapProfilePart(stream);
    std::string image(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
    image += townrecords::Header(1, records);
    for (int i = 0; i < records; ++i) {
        townrecords::Record record(templateName);
        record.X(3.0f + static_cast<float>(i)).Z(5.0f);
        record.flags = i == 0 ? TycoonObject::kFlagStart : 0;
        image += townrecords::Bytes(record);
    }
    townrecords::PutBytes(image, 0xFFFFFFFFu, 4);
    return image;
}

using gametest::NoJoysticks;

// A state the loading is pushed over.
class StandInState : public GS_StateBase {};

// The loading with its step counter set by hand.
class LoadingProbe : public GS_LoadingSystem {
public:
    using GS_LoadingSystem::GS_LoadingSystem;
    void SetLoadStep(int32_t step) { m_iLoadStep = step; }
};

// The assertion reports made while it lives.
struct ReportCatcher {
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    static int Catch(const zkf::AssertReport& report, void* user)
    {
        static_cast<ReportCatcher*>(user)->reports.push_back({report.file, report.message});
        return zkf::ASSERT_CONTINUE;
    }
    struct Report {
        std::string file;
        std::string message;
    };
    std::vector<Report> reports;
};

bool NetworkUp(int32_t)
{
    return true;
}

// The map data and a scene over the null driver, the game's pictures as
// textures of its driver, the game clock on an injected clock, the display
// times of the sample data and a new run (no logo shown yet).
class LoadingSystemTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sNowMicroseconds = 1'000'000;
        tessel::os::Timer::setTimeSource(&Now);
        GameClock::Reset();
        GameClock::GetTime();
        cartestoptions::SetFloat("LicensorLogoDisplayTime", 1.0f);
        cartestoptions::SetFloat("SplashDisplayTime", 1.0f);
        cartestoptions::SetFloat("LoadDisplayTime", 0.5f);
        GS_LoadingSystem::ResetLogoCounter();
        TutorialManager::SetSkipped(true);
        UserData::SetPeriodicSaveEnabled(true);
        m_folder.MakeDir("home");
        m_fs->SetHomeDir((m_folder / "home").c_str());
        m_game.SetVideoDriver(m_driver.get());
        m_game.SetLoadingComplete(true);
        for (const char* picture : {"morvit.png", "splash.png", "loading.png"}) {
            tessel::video::STextureDesc desc;
            desc.width = 64;
            desc.height = 32;
            m_textures.push_back(m_driver->getTextureManager()->addTexture(picture, desc));
            ASSERT_TRUE(m_textures.back()) << picture;
        }
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_A,2\nRD_STRAIGHT,8\nRD_TOWN_STRAIGHT,0\n");
        m_folder.Write("first_map_town.dat", MapImage(kTownObjects, "RD_TOWN_STRAIGHT"));
        m_folder.Write("first_map_tutorial.dat", MapImage(kTutorialObjects, "RD_TOWN_STRAIGHT"));
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_movies.reset();
        DialogVehicleManager::DestroyInstance();
        SelectionVehicleManager::DestroyInstance();
        SystemSanityCheck::DestroyInstance();
        SystemSanityCheck::SetNetworkTest(nullptr);
        DiskUtils::SetReadObserver(nullptr, nullptr);
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        GS_LoadingSystem::ResetLogoCounter();
        TutorialManager::SetSkipped(true);
        m_game.SetVideoDriver(nullptr);
        m_textures.clear();
        ModelSceneTest::TearDown();
        UserData::SetPeriodicSaveEnabled(true);
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    // The kit's movies the start-up has loaded when the loading's steps
    // start, and no others.
    void PlayStartUpMovies()
    {
        m_movies.reset();
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                            std::initializer_list<const char*>{START_UP_MOVIES});
        ASSERT_TRUE(m_movies->written);
    }
    // The picture file `name` was registered as.
    tessel::video::ITexture* Texture(const char* name) const
    {
        return m_driver->getTextureManager()->getTexture(name).get();
    }
    // One frame `ms` after the last: the stack's update, then the current
    // state drawn.
    static void Frame(uint64_t ms = kFrameMs)
    {
        sNowMicroseconds += ms * 1000;
        Stack()->Update(static_cast<int64_t>(ms));
        if (gxGameState* state = Stack()->GetCurrentState()) {
            state->Render();
        }
    }
    // Pushes the loading (over what is there) and runs the push: created,
    // resumed and drawn once, as the game's first frame with it does.
    template <class State = GS_LoadingSystem>
    static State* Start(int32_t mode)
    {
        auto* loading = new State(mode);
        Stack()->PushState(loading);
        Stack()->Update(0);
        loading->Render();
        return loading;
    }
    // Frames until `loading` is no longer the current state (at most
    // `limit`); answers how many.
    static int RunToHandOff(const gxGameState* loading, int limit = 400)
    {
        int frames = 0;
        while (Stack()->GetCurrentState() == loading && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }
    static size_t TownObjectCount() { return Data()->townTracks.size() + Data()->town_decorations.size(); }
    // A new map manager over an empty scene and no map objects.
    void ResetMaps()
    {
        Data()->ClearTownObjects();
        Data()->ClearTrackObjects();
        TycoonMapManager::DestroyInstance();
        m_sceneManager->getRootSceneNode()->removeAll();
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    std::vector<boost::intrusive_ptr<tessel::video::ITexture>> m_textures;
    TownTraceCatcher m_trace;
};

TEST_F(LoadingSystemTest, TheFirstStartShowsTheLogoThenTheSplashWhileTheStartUpHoldsAtItsSanityStep)
{
    PlayStartUpMovies();
    SystemSanityCheck::SetNetworkTest(NetworkUp);
    SystemSanityCheck::CreateInstance();
    m_game.SetLoadStep(GS_LoadingSystem::kSplashStartUpStep);
    auto* loading = Start(GS_LoadingSystem::kModeFirstStart);
    EXPECT_TRUE(loading->IsType(GS_LoadingSystem::kTypeId));
    EXPECT_EQ(loading->GetBackgroundName(), "morvit");
    ASSERT_NE(loading->GetBackgroundPicture(), nullptr);
    EXPECT_EQ(loading->GetBackgroundPicture()->GetTexture(), Texture("morvit.png"));
    EXPECT_EQ(GS_LoadingSystem::GetLogoCounter(), 1);
    struct Row {
        const char* what;
        uint64_t advanceMs;  // the clock starts at 0 with the loading
        const char* picture;
        int32_t logoCounter;
        bool interactive;
        int32_t startUpStep;  // after the game's loading step of the frame
    };
    const Row rows[] = {
        {"the first frame", 16, "morvit", 1, false, 22},
        {"just before the logo's time is up", 983, "morvit", 1, false, 22},
        {"the logo's time is up", 1, "splash", 2, false, 22},
        {"just before the splash's minimum display", 999, "splash", 2, false, 22},
        {"the splash's minimum display has passed", 1, "splash", 2, true, 23},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Frame(row.advanceMs);
        m_game.UpdateLoading();
        EXPECT_EQ(loading->GetBackgroundName(), row.picture);
        ASSERT_NE(loading->GetBackgroundPicture(), nullptr);
        EXPECT_EQ(loading->GetBackgroundPicture()->GetTexture(), Texture((std::string(row.picture) + ".png").c_str()));
        EXPECT_EQ(GS_LoadingSystem::GetLogoCounter(), row.logoCounter);
        EXPECT_EQ(m_game.IsLoadingInteractive(), row.interactive);
        EXPECT_EQ(m_game.GetLoadStep(), row.startUpStep);
        // The start-up's steps run: none of the loading's own.
        EXPECT_EQ(loading->GetLoadStep(), 0);
    }
    // The splash brought the loading movie with its spinner.
    ASSERT_NE(Flash()->GetMovie("load.swf"), nullptr);
    EXPECT_TRUE(Flash()->GetMovie("load.swf")->IsVisible());
    EXPECT_TRUE(Flash()->IsVisible("load.swf", "spinning"));
    EXPECT_NEAR(loading->GetMinimumDisplayEnd(), 2.0, 1e-6);
    EXPECT_NE(loading->GetStepLog().find("SHOW NEW LOGO: Time=      0.0"), std::string::npos);
    EXPECT_NE(loading->GetStepLog().find("\nSHOW NEW LOGO: Time=      1.0"), std::string::npos);
}

// Away from the sanity step the loading screen takes input as soon as the
// logos are over; the logos show once per run.
TEST_F(LoadingSystemTest, AtOtherStartUpStepsTheScreenTakesInputOnceTheLogosAreOver)
{
    struct Row {
        const char* what;
        int32_t logoCounter;  // at the start
        const char* picture;
        bool interactiveAtOnce;
    };
    const Row rows[] = {
        {"a new run", -1, "morvit", false},
        {"the logos shown already", 2, "splash", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlayStartUpMovies();
        GS_LoadingSystem::SetLogoCounter(row.logoCounter);
        m_game.SetLoadStep(15);
        m_game.SetLoadingInteractive(false);
        auto* loading = Start(GS_LoadingSystem::kModeFirstStart);
        EXPECT_EQ(loading->GetBackgroundName(), row.picture);
        Frame();
        EXPECT_EQ(m_game.IsLoadingInteractive(), row.interactiveAtOnce);
        Frame(1000);
        EXPECT_TRUE(m_game.IsLoadingInteractive());
        EXPECT_EQ(loading->GetBackgroundName(), "splash");
        EXPECT_EQ(GS_LoadingSystem::GetLogoCounter(), 2);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

TEST_F(LoadingSystemTest, MoviesLoadOnePerFrameInByteOrderThenTheMapOneObjectPerFrameThenTheTownComes)
{
    PlayStartUpMovies();
    TutorialManager::GetInstance()->SetStep(0);
    Stack()->PushState(new StandInState());
    Stack()->Update(0);
    auto* loading = Start(GS_LoadingSystem::kModeFirstStart);
    EXPECT_FALSE(UserData::IsPeriodicSaveEnabled());

    Frame();
    EXPECT_EQ(loading->GetLoadStep(), 1);
    // The three the start-up loaded are not loaded again.
    const std::set<std::string> pending(kMoviesInLoadingOrder.begin(), kMoviesInLoadingOrder.end());
    EXPECT_EQ(Flash()->GetPendingMovies(), pending);
    std::vector<std::string> loaded;
    for (size_t i = 0; i < kMoviesInLoadingOrder.size(); ++i) {
        const size_t before = Flash()->GetDrawOrder().size();
        Frame();
        ASSERT_EQ(Flash()->GetDrawOrder().size(), before + 1) << "frame " << i;
        loaded.push_back(Flash()->GetDrawOrder().back());
    }
    EXPECT_EQ(loaded, kMoviesInLoadingOrder);
    EXPECT_EQ(loading->GetLoadStep(), 2);

    // The movies' set-up: their draw order is the standard set's, the race
    // display is put away, the screens' input is off until they open.
    Frame();
    EXPECT_EQ(loading->GetLoadStep(), 3);
    EXPECT_EQ(Flash()->GetDrawOrder(), std::vector<std::string>(std::begin(GS_LoadingSystem::kStandardMovies),
                                                                std::end(GS_LoadingSystem::kStandardMovies)));
    EXPECT_FALSE(Flash()->GetMovie("free_ride.swf")->IsVisible());
    for (const char* movie : {"tycoon.swf", "IAP.swf", "settings.swf", "need_cash.swf", "unlock_rewards.swf"}) {
        EXPECT_FALSE(Flash()->GetMovie(movie)->IsInputActive()) << movie;
    }
    EXPECT_FALSE(Flash()->GetMovie("track_progress.swf")->GetFrameCatchUp());

    Frame();
    Frame();
    EXPECT_EQ(loading->GetLoadStep(), 5);
    EXPECT_TRUE(Flash()->GetMovie("load.swf")->IsVisible());
    EXPECT_EQ(TycoonMapManager::GetInstance()->GetCurrentMapName(), "map_town");
    // One object per frame, and a frame that finds the map complete.
    for (int i = 1; i <= kTownObjects; ++i) {
        Frame();
        EXPECT_EQ(TownObjectCount(), static_cast<size_t>(i));
        EXPECT_EQ(loading->GetLoadStep(), 5);
    }
    Frame();
    EXPECT_EQ(loading->GetLoadStep(), GS_LoadingSystem::kHandOffStep);

    // The hand-off waits for the logo and the splash's minimum display.
    Frame();
    EXPECT_EQ(Stack()->GetCurrentState(), loading);
    EXPECT_EQ(loading->GetBackgroundName(), "morvit");
    const uint64_t toLogoEnd = 1'000'000 - (sNowMicroseconds - 1'000'000);
    Frame(toLogoEnd / 1000);
    EXPECT_EQ(loading->GetBackgroundName(), "splash");
    Frame(999);
    EXPECT_EQ(Stack()->GetCurrentState(), loading);
    EXPECT_EQ(m_trace.Count("=====> GOING TO TYCOON ..."), 0);
    Frame(1);

    // The town replaced the whole stack; the tutorial is skipped.
    EXPECT_EQ(m_trace.Count("=====> GOING TO TYCOON ..."), 1);
    gxGameState* current = Stack()->GetCurrentState();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->IsType(GS_TownTycoon::kTypeId));
    EXPECT_TRUE(static_cast<GS_TownTycoon*>(current)->m_CloudsOutPending);
    EXPECT_EQ(Stack()->GetState(0), current);
    EXPECT_EQ(Stack()->GetState(1), nullptr);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), GS_LoadingSystem::kTutorialSkippedStep);
    EXPECT_FALSE(Flash()->GetMovie("load.swf")->IsVisible());
    EXPECT_TRUE(UserData::IsPeriodicSaveEnabled());
}

TEST_F(LoadingSystemTest, TheHandOffFollowsTheTutorialTheHeldKeyAndTheDevelopersSwitch)
{
    zkf::InputManager input{std::make_unique<NoJoysticks>()};
    enum class Next { kTown, kFirstRace, kTrackEditor, kSampleRace };
    struct Row {
        const char* what;
        bool skipped;
        int32_t tutorialStep;
        bool ctrlHeld;
        bool sampleRace;
        const char* map;
        const char* line;  // the debug line of the hand-off; null for none
        Next next;
        // At the hand-off; the first race moves the tutorial on by itself.
        int32_t tutorialStepAfter;
    };
    const Row rows[] = {
        {"a new profile, tutorial skipped", true, 0, false, false, "map_town", "=====> GOING TO TYCOON ...",
         Next::kTown, 61},
        {"skipped in the tutorial's middle", true, 5, false, false, "map_town", "=====> GOING TO TYCOON ...",
         Next::kTown, 61},
        {"the tutorial's first step", false, 1, false, false, "map_tutorial", nullptr, Next::kFirstRace, -1},
        {"a step on the tutorial's map", false, 5, false, false, "map_tutorial", "=====> GOING TO TYCOON ...",
         Next::kTown, 5},
        {"the tutorial map's last step", false, 16, false, false, "map_tutorial", "=====> GOING TO TYCOON ...",
         Next::kTown, 16},
        {"past the tutorial's map", false, 17, false, false, "map_town", "=====> GOING TO TYCOON ...", Next::kTown, 17},
        {"left Ctrl held", true, 0, true, false, "map_town", "=====> GOING TO TED ...", Next::kTrackEditor, 61},
        {"the developer's sample race", true, 0, false, true, "map_town", "=====> GOING TO THE SAMPLE RACE ...",
         Next::kSampleRace, 61},
        {"left Ctrl over the sample race", true, 0, true, true, "map_town", "=====> GOING TO TED ...",
         Next::kTrackEditor, 61},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetMaps();
        PlayStartUpMovies();
        m_trace.lines.clear();
        GS_LoadingSystem::SetLogoCounter(2);
        TutorialManager::SetSkipped(row.skipped);
        TutorialManager::GetInstance()->SetStep(row.tutorialStep);
        input.GetKeyboard(0)->GetButton(GS_LoadingSystem::kTrackEditorKey).mState = row.ctrlHeld ? 0x8000 : 0;
        m_game.SetSampleRaceWanted(row.sampleRace);
        Stack()->PushState(new StandInState());
        Stack()->Update(0);
        const GS_LoadingSystem* loading = Start(GS_LoadingSystem::kModeFirstStart);
        RunToHandOff(loading);
        EXPECT_EQ(TycoonMapManager::GetInstance()->GetCurrentMapName(), row.map);
        EXPECT_EQ(m_trace.Starting("=====> GOING TO ").size(), row.line != nullptr ? 1u : 0u);
        if (row.line != nullptr) {
            EXPECT_EQ(m_trace.Count(row.line), 1);
        }
        gxGameState* current = Stack()->GetCurrentState();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(Stack()->GetState(0), current) << "the whole stack is replaced";
        EXPECT_EQ(Stack()->GetState(1), nullptr);
        switch (row.next) {
        case Next::kTown:
            EXPECT_TRUE(current->IsType(GS_TownTycoon::kTypeId));
            break;
        case Next::kFirstRace:
            EXPECT_TRUE(current->IsType(GS_RivalRace::kTypeId));
            break;
        case Next::kTrackEditor: {
            auto* editor = dynamic_cast<GS_TrackEditor*>(current);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->GetMode(), 0);
            break;
        }
        case Next::kSampleRace:
            EXPECT_NE(dynamic_cast<GS_SampleRace*>(current), nullptr);
            break;
        }
        if (row.tutorialStepAfter >= 0) {
            EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.tutorialStepAfter);
        } else {
            EXPECT_LT(TutorialManager::GetInstance()->GetStep(), GS_LoadingSystem::kTutorialSkippedStep);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
    m_game.SetSampleRaceWanted(false);
}

TEST_F(LoadingSystemTest, TheTimingLogHasALineAStepAndTheSlowestStep)
{
    PlayStartUpMovies();
    GS_LoadingSystem::SetLogoCounter(2);
    auto* loading = Start(GS_LoadingSystem::kModeReturnToTown);
    struct Row {
        uint64_t advanceMs;
        const char* stepLine;  // null: the step goes on
        const char* slowestLine;
    };
    // The log's clock starts with the loading (the logos are over); the
    // first update finishes step 0, later ones load the movies.
    const Row rows[] = {
        {300, "LOAD STEP: -1, Time +     0.3 =      0.3", " MAX STEP = -1, time =      0.3"},
        {1200, "LOAD STEP: 0, Time +     1.2 =      1.5", " MAX STEP = 0, time =      1.2"},
        {100, nullptr, nullptr},
        {2000, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        Frame(row.advanceMs);
        if (row.stepLine != nullptr) {
            EXPECT_NE(loading->GetStepLog().find(std::string("\n") + row.stepLine + "\n" + row.slowestLine),
                      std::string::npos)
                << loading->GetStepLog();
        }
    }
    EXPECT_EQ(loading->GetLoadStep(), 1);
    // Three movies are loaded; the same step adds a dot a frame.
    EXPECT_EQ(loading->GetStepLog().substr(loading->GetStepLog().size() - 2), "..");
    int frames = 0;
    while (loading->GetLoadStep() == 1 && frames < 20) {
        Frame(20);
        ++frames;
    }
    EXPECT_EQ(frames, 10);
    Frame(200);
    // The update that took 2 seconds on step 1 is now the slowest.
    EXPECT_NE(loading->GetStepLog().find("\nLOAD STEP: 1, Time +     0.2 =      4.0\n MAX STEP = 1, time =      2.0"),
              std::string::npos)
        << loading->GetStepLog();
    // Each completed line went to the trace.
    EXPECT_EQ(m_trace.Count("LOAD STEP: -1, Time +     0.3 =      0.3"), 1);
    EXPECT_EQ(m_trace.Count("LOAD STEP: 0, Time +     1.2 =      1.5"), 1);
    EXPECT_EQ(m_trace.Count(" MAX STEP = 0, time =      1.2" + std::string(12, '.')), 1);
    EXPECT_EQ(m_trace.Count("LOAD STEP: 1, Time +     0.2 =      4.0"), 1);
}

// A later loading back to the town (the garage left, a grand prix closed)
// shows the loading picture for its minimum display, never a logo, with the
// loading movie's animation instead of the spinner.
TEST_F(LoadingSystemTest, ASecondLoadingShowsTheLoadingPictureNeverALogo)
{
    struct Row {
        const char* what;
        int32_t logoCounter;
    };
    const Row rows[] = {{"after the first start", 2}, {"after a later start", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetMaps();
        PlayStartUpMovies();
        GS_LoadingSystem::SetLogoCounter(row.logoCounter);
        const double start = GameClock::GetTime();
        const GS_LoadingSystem* loading = Start(GS_LoadingSystem::kModeReturnToTown);
        EXPECT_NEAR(loading->GetMinimumDisplayEnd(), start + 0.5, 1e-6);
        bool logo = false;
        int frames = 0;
        while (Stack()->GetCurrentState() == loading && frames < 200) {
            logo = logo || loading->GetBackgroundName() != "loading";
            if (loading->GetLoadStep() == 3) {
                EXPECT_TRUE(Flash()->IsVisible("load.swf", "animated"));
                EXPECT_TRUE(Flash()->IsVisible("load.swf", "animated.bkg"));
                EXPECT_FALSE(Flash()->IsVisible("load.swf", "spinning"));
                EXPECT_FALSE(Flash()->IsVisible("load.swf", "mc_advertisement"));
            }
            Frame();
            ++frames;
        }
        EXPECT_FALSE(logo);
        EXPECT_EQ(GS_LoadingSystem::GetLogoCounter(), row.logoCounter);
        EXPECT_EQ(m_trace.Starting("SHOW NEW LOGO").size(), 0u);
        // Not before the picture's minimum display.
        EXPECT_GE(GameClock::GetTime(), start + 0.5);
        EXPECT_TRUE(Stack()->GetCurrentState()->IsType(GS_TownTycoon::kTypeId));
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

TEST_F(LoadingSystemTest, TheGrandPrixLoadingReadsItsTrackABlockPerUpdateAndBuildsTheGround)
{
    Build("ground.json", GS_LoadingSystem::kGrandPrixBackground);
    m_folder.Write("grandprix_01.csv", MapImage(kGrandPrixObjects, "RD_STRAIGHT"));
    Data()->SetDefaultMapFile("grandprix_01.csv");
    // The map the loading hands off to shows the first race's challenge.
    LoadList(DataManager::kChallenges, "challengeList",
             "name,laps,time_limit,progress_1,progress_2\nUS_RACE01_CHALLENGE01,3,90,0,0\n");
    std::vector<std::string> reads;
    DiskUtils::SetReadObserver(
        [](const char* name, int, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); },
        &reads);
    PlayStartUpMovies();
    GS_LoadingSystem::SetLogoCounter(2);
    Stack()->PushState(new StandInState());
    Stack()->Update(0);
    const GS_LoadingSystem* loading = Start(GS_LoadingSystem::kModeGrandPrix);
    EXPECT_EQ(loading->GetBackgroundName(), "loading");

    Frame();
    EXPECT_TRUE(Flash()->IsVisible("load.swf", "animated"));
    EXPECT_FALSE(Flash()->IsVisible("load.swf", "spinning"));
    Frame();
    // Only the grand prix's movies stay; the missing ones load a frame each.
    EXPECT_EQ(Flash()->GetMovie("social.swf"), nullptr);
    ASSERT_NE(Flash()->GetMovie("grandprix.swf"), nullptr);
    EXPECT_EQ(Flash()->GetPendingMovies(), (std::set<std::string>{"free_ride.swf", "hud.swf", "stickers.swf"}));
    Frame();
    Frame();
    Frame();
    EXPECT_TRUE(Flash()->GetPendingMovies().empty());
    EXPECT_EQ(loading->GetLoadStep(), 3);
    Frame();
    const std::vector<std::string>& order = Flash()->GetDrawOrder();
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(order.end() - 4, order.end()),
              (std::vector<std::string>{"stickers.swf", "hud.swf", "dialog_bubble.swf", "load.swf"}));
    EXPECT_FALSE(Flash()->GetMovie("grandprix.swf")->IsVisible());
    EXPECT_FALSE(Flash()->GetMovie("free_ride.swf")->IsVisible());
    EXPECT_FALSE(Flash()->GetMovie("stickers.swf")->IsInputActive());

    reads.clear();
    Frame();
    EXPECT_EQ(reads, std::vector<std::string>{"grandprix_01.csv"});
    for (int i = 1; i <= kGrandPrixObjects; ++i) {
        Frame();
        EXPECT_EQ(Data()->tracks.size(), static_cast<size_t>(i));
        EXPECT_EQ(loading->GetLoadStep(), 5);
    }
    Frame();
    EXPECT_EQ(loading->GetLoadStep(), 6);

    // The ground: its node is the object manager's grid node under the
    // scene's root, the grand prix's background as its grid model at the
    // start object, and no scenery.
    Frame();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    ASSERT_TRUE(objects->m_GridNode);
    EXPECT_EQ(objects->m_GridNode->getParent(), m_sceneManager->getRootSceneNode().get());
    ASSERT_NE(objects->GetGrid(), nullptr);
    EXPECT_EQ(objects->GetGrid()->GetCountX(), 20);
    EXPECT_EQ(objects->GetGrid()->GetCountZ(), 20);
    EXPECT_EQ(objects->GetGrid()->GetSizeX(), 75.0f);
    EXPECT_EQ(objects->GetGrid()->GetTrackSceneNode(), nullptr);
    tessel::scene::ISceneNode* background = objects->GetGrid()->GetGridModelNode();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getParent(), objects->m_GridNode.get());
    ASSERT_NE(objects->getFirstFlaggedObject(), nullptr);
    const tessel::core::vector3df start = objects->getFirstFlaggedObject()->GetWorldPosition();
    EXPECT_EQ(background->getPosition().X, start.X);
    EXPECT_EQ(background->getPosition().Z, start.Z);
    EXPECT_EQ(background->getScale(), tessel::core::vector3df(300.0f, 1.0f, 300.0f));

    Frame();
    gxGameState* current = Stack()->GetCurrentState();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->IsType(GS_GrandPrixMap::kTypeId));
    EXPECT_EQ(Stack()->GetState(0), current);
    EXPECT_FALSE(Flash()->GetMovie("load.swf")->IsVisible());
}

TEST_F(LoadingSystemTest, TheGarageLoadingReplacesItselfWithTheGarageAndReportsANegativeStep)
{
    struct Row {
        const char* what;
        int32_t step;
        bool reported;
    };
    const Row rows[] = {{"the first scene step", 0, false}, {"a negative step", -1, true}};
    // The garage's room, which the garage reports missing.
    Build("garage_floor.json", GS_GarageMode::kLitFloorFile);
    Build("garage_floor.json", GS_GarageMode::kUnlitFloorFile);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlayStartUpMovies();
        Flash()->LoadMovie(PlayerHUD::kMovie, 1, 0);
        Flash()->SetMovieVisible(PlayerHUD::kMovie, false);
        Flash()->SetVisible(PlayerHUD::kMovie, "mc_clouds", false);
        auto* under = new StandInState();
        Stack()->PushState(under);
        Stack()->Update(0);
        auto* loading = Start<LoadingProbe>(GS_LoadingSystem::kModeGarage);
        EXPECT_EQ(loading->GetBackgroundPicture(), nullptr) << "the clouds cover the way";
        // The first update makes the garage and closes the clouds.
        Frame();
        EXPECT_EQ(Stack()->GetCurrentState(), loading);
        EXPECT_TRUE(Flash()->GetMovie(PlayerHUD::kMovie)->IsVisible());
        EXPECT_TRUE(Flash()->IsVisible(PlayerHUD::kMovie, "mc_clouds"));
        swfcore::CharacterHandle clouds = Flash()->GetCharacterHandle(PlayerHUD::kMovie, "mc_clouds");
        EXPECT_EQ(clouds.getCurrentFrame(), clouds.getFrameByLabel("outro"));
        EXPECT_FALSE(clouds.isPlaying());

        loading->SetLoadStep(row.step);
        ReportCatcher reports;
        RunToHandOff(loading, 50);
        ASSERT_EQ(reports.reports.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            EXPECT_EQ(reports.reports[0].file, "GS_LoadingSystem");
            EXPECT_NE(reports.reports[0].message.find("m_iLoadStep >= 0"), std::string::npos)
                << reports.reports[0].message;
        }
        // Only the top state was replaced.
        gxGameState* current = Stack()->GetCurrentState();
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(current->IsType(GS_GarageMode::kTypeId));
        EXPECT_EQ(Stack()->GetState(0), under);
        EXPECT_EQ(Stack()->GetState(1), current);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// The profile's periodic save is off while the loading runs, back on while
// something is over it and once it is gone.
TEST_F(LoadingSystemTest, ThePeriodicSaveIsOffWhileTheLoadingIsActiveAndOnAfter)
{
    PlayStartUpMovies();
    GS_LoadingSystem::SetLogoCounter(2);
    const GS_LoadingSystem* loading = Start(GS_LoadingSystem::kModeReturnToTown);
    struct Row {
        const char* what;
        void (*act)();
        bool enabled;
    };
    const Row rows[] = {
        {"running", [] { Frame(); }, false},
        {"a popup over it",
         [] {
             Stack()->PushState(new StandInState());
             Stack()->Update(0);
         },
         true},
        {"the popup gone",
         [] {
             Stack()->PopState();
             Stack()->Update(0);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        EXPECT_EQ(UserData::IsPeriodicSaveEnabled(), row.enabled);
    }
    // While paused the loading movie takes no input; resumed it does.
    EXPECT_TRUE(Flash()->GetMovie("load.swf")->IsInputActive());
    RunToHandOff(loading);
    EXPECT_NE(Stack()->GetCurrentState(), loading);
    EXPECT_TRUE(UserData::IsPeriodicSaveEnabled());
}

}  // namespace loadingsystemtest
