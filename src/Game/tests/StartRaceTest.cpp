// The start-race popup over the kit's "grandprix.swf": the rival race's fuel,
// vehicle list, rival and start, a start paid once and given back on a
// cancel, and the grand prix's eligibility, carousel and two ways out.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Actors/DialogVehicle.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GrandPrixRace.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_StartRace.h"
#include "Game/States/GS_StateBase.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"

namespace startracetest {

using ZKLegacy::System::gxStateStack;

int64_t sNow = 0;
int64_t Clock()
{
    return sNow;
}

gxStateStack* Stack()
{
    return gxStateStack::GetInstance();
}

// The screen the popup comes up over.
class TownScreen : public GS_StateBase {
public:
    void Render() override {}
};

constexpr const char* kMovie = GS_StartRace::kMovie;

// The kit's "grandprix.swf", "IAP.swf" and the status bar on the UI host,
// the profile on a clock the test moves (a fuel unit every 10 minutes), the
// grand prix's first race (required "BRUNDT" at tier 2) and a town screen at
// the bottom of the stack.
class StartRaceTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        sNow = 1000000;
        UserData::SetWallClock(&Clock);
        LoadList(DataManager::kSystemParameters, "sysParams",
                 "name,value\nFuel_Base,3\nFuel_PerCar,0\nFuel_RefillRate,10\n");
        LoadList(DataManager::kRaces, "racingList", "name,vehicle,required_tier\nUS_RACE01,BRUNDT,2\n");
        LoadList(DataManager::kChallenges, "challengeList",
                 "name,laps,time_limit,progress_1,progress_2\nUS_RACE01_CHALLENGE01,3,90,0,0\n");
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{kMovie, GS_NotEnough::kMovie, PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        Flash()->SetMovieVisible(kMovie, false);
        Flash()->DisableMovieInput(kMovie);

        Own({{"KORVALE", 12}, {"HASK", 7}});
        Profile()->SetCash(0);
        Profile()->SetFuel(1);
        Data()->SetRivalName("BRUNDT");
        Data()->SetSelectedGrandPrixRace(0);
        m_town = new TownScreen();
        Stack()->PushState(m_town);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), m_town);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        SelectionVehicleManager::DestroyInstance();
        m_movies.reset();
        UserData::SetWallClock(nullptr);
        TownDataTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static bool Visible(const char* clip) { return Flash()->IsVisible(kMovie, clip); }
    static std::string Text(const std::string& clip)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip.c_str(), "text");
    }
    static int Frame(const char* clip) { return kitmovie::HostedMovies::Frame(kMovie, clip); }
    static int Frame(swfcore::CharacterHandle row, const char* path)
    {
        swfcore::CharacterHandle clip = row.getRenderFX()->findCharacterHandle(path, row);
        return clip.isValid() ? clip.getCurrentFrame() : -1;
    }

    static void Own(std::initializer_list<std::pair<const char*, int32_t>> vehicles)
    {
        Profile()->ClearOwnedVehicles();
        for (const auto& [id, level] : vehicles) {
            UserData::CarRecord car;
            car.id = id;
            car.level = level;
            Profile()->UpdateOwnedCar(car);
        }
    }

    GS_StartRace* Open(int32_t mode)
    {
        auto* popup = new GS_StartRace(mode);
        StateUtils::PushOverCurrent(popup);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor, then a frame of the stack.
    static void Tap(const char* clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
            Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
        Stack()->Update(16);
    }
    // The movie plays on for a second (its animations end and call the
    // game), then a frame of the stack.
    static void PlayMovie()
    {
        for (int i = 0; i < 40; ++i) {
            Flash()->Update(34);
        }
        Stack()->Update(16);
    }
    // The popup went and the town is back on top, alone.
    void ExpectBackOnTown()
    {
        EXPECT_EQ(Stack()->GetCurrentState(), m_town);
        EXPECT_EQ(Stack()->GetState(1), nullptr);
    }
    template <typename Race>
    void ExpectRaceOverTown()
    {
        EXPECT_EQ(Stack()->GetState(0), m_town);
        EXPECT_NE(dynamic_cast<Race*>(Stack()->GetCurrentState()), nullptr);
        EXPECT_EQ(Stack()->GetStateIndex(), 1);
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // Owned by the stack.
    TownScreen* m_town = nullptr;
};

TEST_F(StartRaceTest, TheRivalPanelShowsTheStartTheRivalAndTheVehicles)
{
    TownTraceCatcher trace;
    GS_StartRace* popup = Open(GS_StartRace::kRivalRaceMode);
    EXPECT_TRUE(popup->IsType(7));
    EXPECT_FALSE(popup->IsType(GS_BASE));
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_popup"), 1);
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsVisible());
    for (const char* clip : {"mc_raceinfo", "mc_RivalRaceBkg", "mc_raceinfo.btn_action.mc_getit"}) {
        EXPECT_TRUE(Visible(clip)) << clip;
    }
    EXPECT_FALSE(Visible("mc_raceinfo.btn_action.mc_goto"));
    EXPECT_EQ(Text("mc_raceinfo.btn_action.mc_race.tf_label"), "START");
    EXPECT_EQ(Text("mc_raceinfo.cost.anim.tf_text"), "-1");
    EXPECT_EQ(Text("mc_raceinfo.btn_random.label.tf_cash"), "20");
    EXPECT_EQ(Text("mc_raceinfo.btn_random.label.tf_label_shadow"), "CHANGE");
    const int32_t rival = Data()->GetRivalIndex();
    EXPECT_GE(rival, 0);
    EXPECT_LT(rival, 4);
    // The rival race loads the name the track builder set, not the index's.
    EXPECT_EQ(Data()->GetRivalName(), "BRUNDT");
    // Both owned vehicles fill the list, so its arrows show.
    EXPECT_TRUE(Visible("mc_raceinfo.upArrow"));
    EXPECT_TRUE(Visible("mc_raceinfo.downArrow"));
}

// Levels of two digits show their tens and units, on the list's rows (in
// ascending name order: HASK, then KORVALE) and on the rival.
TEST_F(StartRaceTest, LevelsShowTheirTwoDigits)
{
    struct Case {
        int32_t level;
        int left;
        int right;
    };
    const Case cases[] = {{12, 1, 2}, {7, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Own({{"HASK", c.level}, {"KORVALE", 1}, {"BRUNDT", c.level}});
        Open(GS_StartRace::kRivalRaceMode);
        swfcore::CharacterHandle list = Flash()->GetCharacterHandle(kMovie, "mc_raceinfo.mc_list");
        swfcore::CharacterHandle row = ListProtocol::GetItemByDataIndex(list, 0);
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(Frame(row, "rank.leftnumber"), c.left);
        EXPECT_EQ(Frame(row, "rank.rightnumber"), c.right);
        EXPECT_EQ(Frame("mc_raceinfo.mc_rival.rank.leftnumber"), c.left);
        EXPECT_EQ(Frame("mc_raceinfo.mc_rival.rank.rightnumber"), c.right);
        Tap("mc_raceinfo.btn_cancel");
        ExpectBackOnTown();
    }
}

// Without a tapped rival (the town's race button) the popup shows the rival
// of its index, and the race loads that one.
TEST_F(StartRaceTest, WithoutATappedRivalTheIndexsRivalIsTheRace)
{
    Data()->SetRivalName("");
    Open(GS_StartRace::kRivalRaceMode);
    EXPECT_EQ(Data()->GetRivalName(), GS_StartRace::RivalName(Data()->GetRivalIndex()));
}

TEST_F(StartRaceTest, ASingleVehicleHidesTheListsArrows)
{
    Own({{"KORVALE", 1}});
    Open(GS_StartRace::kRivalRaceMode);
    EXPECT_FALSE(Visible("mc_raceinfo.upArrow"));
    EXPECT_FALSE(Visible("mc_raceinfo.downArrow"));
}

// The start takes one unit, the refill due by now counted first; the cost
// animation then starts the rival race over the town. Without fuel the
// refuel panel comes up over the popup.
TEST_F(StartRaceTest, TheStartSpendsAFuelUnitAndTheCostAnimationStartsTheRace)
{
    struct Case {
        const char* what;
        int32_t stored;
        int64_t elapsed;  // seconds since the last fuel change
        bool races;
    };
    const Case cases[] = {
        {"one unit", 1, 0, true},
        {"a unit refilled by the clock", 0, 600, true},
        {"none", 0, 599, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile()->SetFuel(c.stored);
        sNow += c.elapsed;
        GS_StartRace* popup = Open(GS_StartRace::kRivalRaceMode);
        TownTraceCatcher trace;
        Tap("mc_raceinfo.btn_action");
        EXPECT_EQ(Profile()->GetFuel(), 0);
        if (!c.races) {
            auto* refuel = dynamic_cast<GS_NotEnough*>(Stack()->GetCurrentState());
            ASSERT_NE(refuel, nullptr);
            EXPECT_TRUE(refuel->IsFuel());
            EXPECT_EQ(Stack()->GetState(1), popup);
            EXPECT_FALSE(popup->IsPaid());
            Stack()->Clear();
            Stack()->DeleteDeferred();
            m_town = new TownScreen();
            Stack()->PushState(m_town);
            Stack()->Update(0);
            continue;
        }
        EXPECT_TRUE(popup->IsPaid());
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_buy_coin"), 1);
        EXPECT_TRUE(Flash()->IsPlaying(kMovie, "mc_raceinfo.cost"));
        EXPECT_EQ(Stack()->GetCurrentState(), popup) << "the race waits for the animation";
        PlayMovie();
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_race"), 1);
        ExpectRaceOverTown<GS_RivalRace>();
        EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsVisible());
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), m_town);
    }
}

// After a paid tap the start and change buttons do nothing more, and a
// cancel gives the unit back without a race, even when the animation plays
// on.
TEST_F(StartRaceTest, APaidStartIsPaidOnceAndACancelGivesTheUnitBack)
{
    Profile()->SetFuel(3);
    Profile()->SetCash(100);
    GS_StartRace* popup = Open(GS_StartRace::kRivalRaceMode);
    const std::string rival = Data()->GetRivalName();
    Tap("mc_raceinfo.btn_action");
    ASSERT_TRUE(popup->IsPaid());
    EXPECT_EQ(Profile()->GetFuel(), 2);
    Tap("mc_raceinfo.btn_action");
    Tap("mc_raceinfo.btn_random");
    EXPECT_EQ(Profile()->GetFuel(), 2);
    EXPECT_EQ(Profile()->GetCash(), 100);
    EXPECT_EQ(Data()->GetRivalName(), rival);

    // The cancel pops (and deletes) the popup: no race follows it.
    Tap("mc_raceinfo.btn_cancel");
    EXPECT_EQ(Profile()->GetFuel(), 3);
    ExpectBackOnTown();
    PlayMovie();
    ExpectBackOnTown();
    EXPECT_EQ(Profile()->GetFuel(), 3);
}

// Each change costs 20 cash, shows the next rival and makes it the race's;
// four return to the first. Short of the cash the store comes up instead.
TEST_F(StartRaceTest, TheChangeCyclesThePaidRivals)
{
    Profile()->SetCash(80);
    GS_StartRace* popup = Open(GS_StartRace::kRivalRaceMode);
    const int32_t first = Data()->GetRivalIndex();
    for (int i = 1; i <= 4; ++i) {
        Tap("mc_raceinfo.btn_random");
        EXPECT_EQ(Data()->GetRivalIndex(), (first + i) % 4);
        EXPECT_EQ(Data()->GetRivalName(), GS_StartRace::RivalName((first + i) % 4));
        EXPECT_EQ(Profile()->GetCash(), 80 - 20 * i);
    }
    EXPECT_EQ(Data()->GetRivalIndex(), first);
    EXPECT_EQ(GS_StartRace::RivalName(0), std::string("KORVALE"));
    EXPECT_EQ(GS_StartRace::RivalName(3), std::string("HASK"));

    Tap("mc_raceinfo.btn_random");
    EXPECT_NE(dynamic_cast<GS_IAP*>(Stack()->GetCurrentState()), nullptr);
    EXPECT_EQ(Stack()->GetState(1), popup);
    EXPECT_TRUE(popup->IsPaused());
    EXPECT_EQ(Data()->GetRivalIndex(), first);
    EXPECT_EQ(Profile()->GetCash(), 0);
}

// The required vehicle's level - 1 must reach the required tier 2; a
// vehicle not owned counts as level 1. Eligible, the outro's end starts the
// grand prix for one unit (none without fuel); otherwise it changes the
// whole stack to the garage's loading.
TEST_F(StartRaceTest, TheGrandPrixStartsForAnEligibleVehicleElseTheGarage)
{
    struct Case {
        const char* what;
        int32_t level;  // of "BRUNDT"; 0 for not owned
        int32_t fuel;
        bool eligible;
    };
    const Case cases[] = {
        {"level 3", 3, 1, true},
        {"level 3 without fuel", 3, 0, true},
        {"level 2", 2, 1, false},
        {"not owned", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.level > 0) {
            Own({{"BRUNDT", c.level}, {"KORVALE", 1}});
        } else {
            Own({{"KORVALE", 1}});
        }
        Profile()->SelectCar("KORVALE");
        Profile()->SetFuel(c.fuel);
        GS_StartRace* popup = Open(GS_StartRace::kGrandPrixMode);
        EXPECT_EQ(popup->IsEligible(), c.eligible);
        EXPECT_TRUE(Visible("mc_trackinfo"));
        EXPECT_EQ(Visible("mc_trackinfo.btn_action.mc_getit"), c.eligible);
        EXPECT_EQ(Visible("mc_trackinfo.btn_action.mc_goto"), !c.eligible);
        // The required tier + 1 while the challenge is open.
        EXPECT_EQ(Text("mc_trackinfo.mc_require_select.tf_tier"), "3");
        EXPECT_EQ(Text("mc_trackinfo.mc_challenge.tf_challenge_shadow"), "Finish 3 laps under");
        if (c.eligible) {
            EXPECT_EQ(Text("mc_trackinfo.btn_action.mc_getit.tf_text"), "2");
        }
        // Only the required vehicle is a candidate.
        ASSERT_EQ(SelectionVehicleManager::GetInstance()->GetVehicles().size(), 1u);
        EXPECT_EQ(SelectionVehicleManager::GetInstance()->GetCurrentName(), "BRUNDT");

        TownTraceCatcher trace;
        PlayMovie();
        Tap("mc_trackinfo.btn_action");
        EXPECT_TRUE(popup->IsStartRequested());
        EXPECT_EQ(Stack()->GetCurrentState(), popup) << "the outro plays first";
        PlayMovie();
        if (c.eligible) {
            ExpectRaceOverTown<GS_GrandPrixRace>();
            EXPECT_EQ(Profile()->GetFuel(), 0);
            EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_buy_coin"), c.fuel > 0 ? 1 : 0);
            EXPECT_EQ(Profile()->GetCurrentCar()->id, "BRUNDT");
            EXPECT_TRUE(Data()->IsGrandPrix());
        } else {
            EXPECT_NE(dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState()), nullptr);
            EXPECT_EQ(Stack()->GetStateIndex(), 0);
            EXPECT_EQ(Profile()->GetFuel(), c.fuel);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_town = new TownScreen();
        Stack()->PushState(m_town);
        Stack()->Update(0);
    }
}

// A completed challenge offers every owned vehicle, in reverse name order,
// and shows the player's level of the required vehicle - 1 as the tier.
TEST_F(StartRaceTest, ACompletedChallengeOffersEveryOwnedVehicleReversed)
{
    Own({{"BRUNDT", 4}, {"HASK", 1}, {"KORVALE", 1}});
    DataManager::SetChallengeDone(Data()->GetChallenge("US_RACE01_CHALLENGE01"), 1);
    Open(GS_StartRace::kGrandPrixMode);
    std::vector<std::string> shown;
    for (DialogVehicle* vehicle : SelectionVehicleManager::GetInstance()->GetVehicles()) {
        shown.push_back(vehicle->GetName());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"KORVALE", "HASK", "BRUNDT"}));
    EXPECT_EQ(Text("mc_trackinfo.mc_require_select.tf_tier"), "3");
}

TEST_F(StartRaceTest, TheCarouselSitsLeftOfTheCentre)
{
    struct Case {
        int32_t w, h;
        int32_t x, y, width, height;
    };
    // x = 3w/4 + trunc(-w/1.85), y = h/4 - h/12, size trunc(w/1.75) by
    // trunc(h/1.75).
    const Case cases[] = {
        {800, 480, 168, 80, 457, 274},
        {1280, 720, 269, 120, 731, 411},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const tessel::core::rect<int32_t> rect = GS_StartRace::CarouselRect(c.w, c.h);
        EXPECT_EQ(rect.UpperLeftCorner.X, c.x);
        EXPECT_EQ(rect.UpperLeftCorner.Y, c.y);
        EXPECT_EQ(rect.getWidth(), c.width);
        EXPECT_EQ(rect.getHeight(), c.height);
    }
}

}  // namespace startracetest
