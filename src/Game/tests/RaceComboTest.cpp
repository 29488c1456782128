// Combos and rewards: the race event a car step left is handled at the
// start of the next race frame. Tricks and fast corners add combo steps with
// the announcer, the XP label and a nitro refill; a wall hit breaks the
// combo; the straight tracking arms the combo and finds the fast corners.
// No movie is loaded: the announcer's state is the answer the Flash host is
// given, and its calls are read from the host's trace lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Town/TrackItem.h"
#include "GameStringTable.h"
#include "KitMovie.h"
#include "Modules/FlyingText/FlyingText.h"
#include "RacePathTestAccess.h"
#include "RaceStateProbe.h"
#include "swfcore/script/ASValue.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/video/IVideoDriver.h"

namespace racecombotest {

using tessel::core::vector2di;
using tessel::core::vector3df;

constexpr const char* kMovie = "free_ride.swf";
constexpr float kFrame = 16.0f;
constexpr float kComboTimeLimiter = 2500.0f;
constexpr float kRedFlash = 300.0f;
constexpr int32_t kStuntXP = 25;
// A fast corner is above 800.
constexpr float kMaxSpeed = 1600.0f;
constexpr float kTurnShare = 0.5f;

// The probe with the combo's members in reach.
class ComboRace : public racestateprobe::RaceProbe {
public:
    using GS_RaceState::m_comboArmed;
    using GS_RaceState::m_comboCount;
    using GS_RaceState::m_comboTime;
    using GS_RaceState::m_redFlashTime;
};

// Every position lands on the screen at a fixed point.
class FixedProjection : public tessel::scene::CCollisionManager {
public:
    FixedProjection() : CCollisionManager(nullptr, nullptr) {}
    vector2di getScreenPointFromPosition(const vector3df&, tessel::scene::ICameraSceneNode* camera) override
    {
        cameras.push_back(camera);
        return vector2di(321, 123);
    }
    std::vector<tessel::scene::ICameraSceneNode*> cameras;
};

// Where the player car is when the frame's events are handled.
enum class Spot {
    kStuntWindow,  // carried by the stunt's clip, inside its window
    kStraight,     // on a track item named as a straight
    kStartLine,    // on the start and finish, whose name is no straight's
    kCorner,       // on a track item that is no straight
};

class RaceComboTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        racestateprobe::RaceStateTestBase::SetUp();
        Data()->SetGrandPrix(false);
        Data()->SetRaceCommand(0);
        Game::GetInstance()->SetTimeScale(1.0f);
        Game::GetInstance()->SetQTE(false, 0.0f);
        Game::GetInstance()->SetCollisionManager(m_projection.get());
        cartestoptions::SetFloat("Combo_TimeLimiter", kComboTimeLimiter);
        cartestoptions::SetFloat("Combo_MinTurnSpeedPercentage", kTurnShare);
        cartestoptions::SetBool("Combo_ShowNegativeFeedback", true);
        cartestoptions::SetFloat("RedFleshTimer", kRedFlash);
        char upgrade[64];
        std::snprintf(upgrade, sizeof upgrade, "TRK_STUNT_%02d,%d\n", static_cast<int>(m_stunt->GetLevel()),
                      static_cast<int>(kStuntXP));
        LoadList(DataManager::kElementUpgrades, "element_upgrades", std::string("name,value_92\n") + upgrade);
        m_start.AddFlags(TycoonObject::kFlagStart);
        // The race display, made before any trace is caught; the announcer's
        // state is its root's member.
        m_movies =
            std::make_unique<kitmovie::HostedMovies>(m_folder.Path(), std::initializer_list<const char*>{kMovie});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        ZKLegacy::System::gxStateStack::GetInstance()->Clear();
        ZKLegacy::System::gxStateStack::GetInstance()->DeleteDeferred();
        Game::GetInstance()->SetCollisionManager(nullptr);
        // The race's handles go before the movie they point into.
        m_race.reset();
        m_movies.reset();
        racestateprobe::RaceStateTestBase::TearDown();
    }
    std::unique_ptr<kitmovie::HostedMovies> m_movies;

    // A fresh race whose car stands at `place`, ready for its first frame.
    Car* PutRace(Spot place, float speed)
    {
        auto race = std::make_unique<ComboRace>();
        m_combo = race.get();
        m_race = std::move(race);
        Car* car = PutCar(kWaypoint, speed);
        car->LoadTunables();
        car->SetMaxSpeed(kMaxSpeed);
        TrackItem* item = m_stunt;
        switch (place) {
        case Spot::kStuntWindow: {
            car->StartTrackAnimation(m_stunt, m_stunt->GetWorldPosition(), m_stunt->GetWorldRotation(),
                                     "TRK_STUNT_success", 1, 0);
            tessel::collada::ITimeline& clip = *car->GetTrackAnimator().GetController();
            // Between a quarter and a half of the clip left.
            clip.setCurrentTime(clip.getCurrentClipEnd() - car->GetTrackAnimationLength() * 0.375f);
            break;
        }
        case Spot::kStraight:
            item = &m_straight;
            break;
        case Spot::kStartLine:
            item = &m_start;
            break;
        case Spot::kCorner:
            item = &m_corner;
            break;
        }
        RacePathTestAccess::SetPieces(*m_path, kWaypoint, kWaypoint, item);
        car->SetFuel(0.0f);
        return car;
    }

    void SetScreenHeight(int height) { m_driver->onResize(tessel::core::dimension2di(640, height)); }

    static constexpr int32_t kWaypoint = 40;
    ComboRace* m_combo = nullptr;
    TrackItem m_straight{{}, "RD_STRAIGHT_S", nullptr, 0};
    TrackItem m_start{{}, "TRK_START", nullptr, 0};
    TrackItem m_corner{{}, "TRK_CORNER_POS", nullptr, 0};
    boost::intrusive_ptr<FixedProjection> m_projection{new FixedProjection()};
};

TEST_F(RaceComboTest, EachEventOfTheLastCarStepIsScoredBrokenOrDropped)
{
    struct Row {
        const char* what;
        // Before the frame.
        Spot place = Spot::kCorner;
        float speed = 500.0f;
        int32_t straight = 0;
        int32_t event = 0;
        bool armed = true;
        int32_t count = 0;
        float comboTime = 0.0f;
        // The announcer's state as the movie answers it: 1 is one of the
        // movie's own fading states, neither showing a combo nor gone.
        int32_t announcer = 1;
        bool feedback = true;
        int screenHeight = 768;
        // After it.
        int32_t countAfter = 0;
        bool armedAfter = true;
        float comboTimeAfter = 0.0f;
        int32_t straightAfter = 0;
        int32_t hits = 0;
        int32_t tricks = 0;
        int32_t xp = 0;
        // The announcer's new combo ("text", "title"), its title from the
        // game's table, and whether the wall hit's two texts are shown.
        const char* announced = nullptr;
        bool negative = false;
        // The XP label and its vertical offset.
        const char* label = nullptr;
        float offset = 0.0f;
        float redFlash = 0.0f;
    };
    const Row rows[] = {
        {.what = "first trick",
         .place = Spot::kStuntWindow,
         .event = Car::kEventStuntSucceeded,
         .announcer = 3,
         .countAfter = 1,
         .armedAfter = false,
         .comboTimeAfter = kComboTimeLimiter - kFrame,
         .tricks = 1,
         .xp = kStuntXP,
         .announced = "\"x1\", \"Great!\"",
         .label = " 25",
         .offset = -60.0f},
        {.what = "second trick while the announcer is up",
         .place = Spot::kStuntWindow,
         .event = Car::kEventStuntSucceeded,
         .count = 1,
         .comboTime = 900.0f,
         .announcer = 3,
         .screenHeight = 480,
         .countAfter = 2,
         .armedAfter = false,
         .comboTimeAfter = kComboTimeLimiter - kFrame,
         .tricks = 1,
         .xp = kStuntXP,
         .announced = "\"x2\", \"Combo!\"",
         .label = " 25",
         .offset = -37.0f},
        {.what = "wall hit in a combo of 4",
         .event = Car::kEventWallHit,
         .count = 4,
         .comboTime = 900.0f,
         .announcer = 0,
         .armedAfter = false,
         // The "too fast" the hit shows is up at once, and its time runs.
         .comboTimeAfter = 1500.0f - kFrame,
         .hits = 1,
         .negative = true,
         .redFlash = kRedFlash},
        {.what = "wall hit in a combo of 4 without the negative feedback",
         .event = Car::kEventWallHit,
         .count = 4,
         .comboTime = 900.0f,
         .announcer = 0,
         .feedback = false,
         .armedAfter = false,
         .comboTimeAfter = 1500.0f,
         .hits = 1,
         .redFlash = kRedFlash},
        {.what = "speed step from 2 to 3",
         .event = Car::kEventFastCorner,
         .count = 2,
         .comboTime = 900.0f,
         .announcer = 3,
         .screenHeight = 480,
         .countAfter = 3,
         .armedAfter = false,
         .comboTimeAfter = kComboTimeLimiter - kFrame,
         .xp = 3,
         .announced = "\"x3\", \"Combo!\"",
         .label = " 3",
         .offset = -37.0f},
        {.what = "failed stunt",
         .place = Spot::kStuntWindow,
         .event = Car::kEventStuntFailed,
         .count = 2,
         .comboTime = 700.0f,
         .countAfter = 2,
         .comboTimeAfter = 700.0f},
        {.what = "wall hit inside a stunt window",
         .place = Spot::kStuntWindow,
         .event = Car::kEventWallHit,
         .count = 2,
         .comboTime = 700.0f,
         .countAfter = 2,
         .comboTimeAfter = 700.0f},
        {.what = "wall hit in the frame after a scored step",
         .event = Car::kEventWallHit,
         .armed = false,
         .count = 3,
         .comboTime = 700.0f,
         .countAfter = 3,
         .armedAfter = false,
         .comboTimeAfter = 700.0f},
        {.what = "fast corner in the frame after a scored step",
         .event = Car::kEventFastCorner,
         .armed = false,
         .count = 3,
         .comboTime = 700.0f,
         .countAfter = 3,
         .armedAfter = false,
         .comboTimeAfter = 700.0f},
        {.what = "straight entered at exactly the threshold speed",
         .place = Spot::kStraight,
         .speed = 800.0f,
         .straight = 2,
         .straightAfter = 1},
        {.what = "straight entered just above the threshold speed",
         .place = Spot::kStraight,
         .speed = 801.0f,
         .straight = 2,
         .countAfter = 1,
         .armedAfter = false,
         // The step's announcer is up at once, and its time runs.
         .comboTimeAfter = kComboTimeLimiter - kFrame,
         .straightAfter = 1,
         .xp = 1,
         .announced = "\"x1\", \"Great!\"",
         .label = " 1",
         .offset = -60.0f},
        {.what = "start and finish entered fast",
         .place = Spot::kStartLine,
         .speed = 1200.0f,
         .straight = 2,
         .countAfter = 1,
         .armedAfter = false,
         // The step's announcer is up at once, and its time runs.
         .comboTimeAfter = kComboTimeLimiter - kFrame,
         .straightAfter = 1,
         .xp = 1,
         .announced = "\"x1\", \"Great!\"",
         .label = " 1",
         .offset = -60.0f},
        {.what = "corner entered fast from a straight",
         .place = Spot::kCorner,
         .speed = 1200.0f,
         .straight = 1,
         .straightAfter = 2},
        {.what = "corner entered with an event pending",
         .place = Spot::kCorner,
         .speed = 1200.0f,
         .straight = 1,
         .event = Car::kEventWallHit,
         .armed = false,
         .armedAfter = false,
         .straightAfter = 1},
        {.what = "combo whose announcer has gone",
         .count = 2,
         .comboTime = -5.0f,
         .announcer = 0,
         .comboTimeAfter = 1500.0f},
    };
    // The titles and the wall hit's texts come from the game's table.
    const GameStringTable strings(m_folder, *Game::GetInstance(),
                                  "MESSAGE.GREAT.text\tGreat!\nMESSAGE.COMBO.text\tCombo!\n"
                                  "MESSAGE.FPP_POPUP_TOO.text\tToo\nMESSAGE.FPP_POPUP_FAST.text\tfast!\n");
    const std::string call = std::string("FlashManager::InvokeRootFunction ") + kMovie + " ";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Car* car = PutRace(row.place, row.speed);
        ASSERT_EQ(car->IsInStuntWindow(), row.place == Spot::kStuntWindow);
        car->SetRaceEvent(row.event);
        car->SetStraightState(row.straight);
        m_combo->m_comboArmed = row.armed;
        m_combo->m_comboCount = row.count;
        m_combo->m_comboTime = row.comboTime;
        cartestoptions::SetBool("Combo_ShowNegativeFeedback", row.feedback);
        kitmovie::HostedMovies::SetRootMember(kMovie, "announcerState",
                                              swfcore::ASValue(static_cast<double>(row.announcer)));
        SetScreenHeight(row.screenHeight);
        m_projection->cameras.clear();

        TownTraceCatcher trace;
        m_race->UpdateRaceEvents(kFrame);

        EXPECT_EQ(car->GetRaceEvent(), Car::kEventNone);
        EXPECT_EQ(car->GetStraightState(), row.straightAfter);
        EXPECT_EQ(m_combo->m_comboCount, row.countAfter);
        EXPECT_EQ(m_combo->m_comboArmed, row.armedAfter);
        EXPECT_EQ(m_combo->m_comboTime, row.comboTimeAfter);
        EXPECT_EQ(m_race->GetHits(), row.hits);
        EXPECT_EQ(m_race->GetTricks(), row.tricks);
        EXPECT_EQ(m_race->GetXPEarned(), row.xp);
        EXPECT_EQ(m_combo->m_redFlashTime, row.redFlash);
        // Every scored step refills the nitro.
        EXPECT_EQ(car->GetFuel() > 0.0f, row.announced != nullptr);

        std::vector<std::string> announced;
        if (row.announced != nullptr) {
            announced.push_back(call + "setNewComboAnnouncer(" + row.announced + ")");
        }
        EXPECT_EQ(trace.Starting(call + "setNewComboAnnouncer("), announced);
        EXPECT_EQ(trace.Starting(call + "setAnnouncer("),
                  row.negative ? std::vector<std::string>{call + "setAnnouncer(\"Too\", \"fast!\", 0, 1)"}
                               : std::vector<std::string>{});
        // A step's announcer is hidden and played again after the label.
        EXPECT_EQ(trace.Count(call + "hideAnnouncer()"), row.announced != nullptr ? 1 : 0);

        FlyingText& labels = m_race->GetFlyingTexts();
        ASSERT_EQ(labels.GetLabelCount(), row.label != nullptr ? 1 : 0);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_collect_xp"), row.label != nullptr ? 1 : 0);
        if (row.label == nullptr) {
            continue;
        }
        const FlyingText::Label& label = labels.GetLabel(0);
        std::wstring text;
        for (const char* c = row.label; *c != '\0'; ++c) {
            text.push_back(static_cast<wchar_t>(*c));
        }
        EXPECT_TRUE(label.text == text);
        EXPECT_EQ(label.kind, FlyingText::kExperience);
        EXPECT_EQ(label.position, car->getAbsolutePosition());
        EXPECT_FLOAT_EQ(label.verticalSpeed, 0.1f);
        EXPECT_TRUE(label.fixedOnScreen);
        EXPECT_EQ(label.lifetime, 500.0f);
        EXPECT_EQ(label.fixedScreenPosition, vector2di(321, 123));
        EXPECT_EQ(m_projection->cameras, std::vector<tessel::scene::ICameraSceneNode*>{nullptr});
        EXPECT_EQ(label.verticalOffset, row.offset);
        EXPECT_EQ(label.value, row.xp);
    }
}

// The race frame handles the events once, before the car step, and the XP
// label it shows is the state's own, drawn with the frame.
TEST_F(RaceComboTest, ARaceFrameHandlesTheEventsOnceBeforeTheCarStep)
{
    Car* car = PutRace(Spot::kCorner, 500.0f);
    car->PlayAnimation("idle", true);
    m_race->SetCountdownPhase(7);
    kitmovie::HostedMovies::SetRootMember(kMovie, "announcerState", swfcore::ASValue(3.0));
    car->SetRaceEvent(Car::kEventFastCorner);
    m_combo->m_comboArmed = true;

    const std::string call = std::string("FlashManager::InvokeRootFunction ") + kMovie + " ";
    const std::string nitroBar = std::string("FlashManager::GotoFrame ") + kMovie + " mc_nitro.boost_bar ";
    {
        TownTraceCatcher trace;
        m_race->Update(static_cast<int64_t>(kFrame));
        ASSERT_EQ(m_race->GetFlyingTexts().GetLabelCount(), 1);
        const FlyingText::Label& label = m_race->GetFlyingTexts().GetLabel(0);
        EXPECT_TRUE(label.text == L" 1");
        EXPECT_EQ(label.kind, FlyingText::kExperience);
        EXPECT_EQ(m_race->GetXPEarned(), 1);
        EXPECT_EQ(trace.Count(call + "stopAnnouncerRightHere()"), 1);
        int sound = -1;
        int step = -1;
        for (size_t i = 0; i < trace.lines.size(); ++i) {
            if (sound < 0 && trace.lines[i] == "AuloSoundManager::Play ev_sfx_collect_xp") {
                sound = static_cast<int>(i);
            }
            if (step < 0 && trace.lines[i].rfind(nitroBar, 0) == 0) {
                step = static_cast<int>(i);
            }
        }
        ASSERT_GE(sound, 0);
        ASSERT_GE(step, 0) << "the car step ran";
        EXPECT_LT(sound, step);
    }
    // The next frames handle nothing new, once each; the label lives on.
    for (int frame = 0; frame < 3; ++frame) {
        TownTraceCatcher trace;
        m_race->Update(static_cast<int64_t>(kFrame));
        EXPECT_EQ(trace.Count(call + "stopAnnouncerRightHere()"), 1);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_collect_xp"), 0);
    }
    ASSERT_EQ(m_race->GetFlyingTexts().GetLabelCount(), 1);
    EXPECT_EQ(m_race->GetFlyingTexts().GetLabel(0).lifetime, 500.0f - 3 * kFrame);
    EXPECT_EQ(m_race->GetXPEarned(), 1);
}

}  // namespace racecombotest
