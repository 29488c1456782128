/*
 * Takes a car's QuickTimeEvent through its life and checks each stage against the race display,
 * the tutorial bubble and the game's shared state. Start() activates an event, Tick() counts the
 * wait until the arrow shows, OnGesture() follows the finger and flags success, and Update() goes
 * with the swipe's progress and runs the failure countdown. A flagged success does not end the
 * event: Succeed(), Fail() or Hide() does that. The movies and the Game, TutorialManager and
 * UserData singletons outlive a single event, so tests that loop over cases put the state they
 * read back to a known value before each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Core/GameRandom.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/States/TouchTracker.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "TownDataFixture.h"

namespace quicktimeeventtest {

constexpr const char* kRace = "free_ride.swf";
constexpr const char* kBubble = "dialog_bubble.swf";
// The options of the sample data: the arrow shows after 0.25 x 1.5 s of
// waiting.
constexpr float kSlowMotion = 0.25f;
constexpr float kWaitTime = 1.5f;
constexpr float kMinimumTime = 0.5f;
// On the desktop device (100 dots per inch) 0.05 inch is 5 pixels and 0.75
// inch 75.
constexpr int32_t kShortest = 5;
constexpr int32_t kFull = 75;
// The progress's success and "failed" frames in the race display.
constexpr int kSuccessFrame = 135;
constexpr int kFailedFrame = 141;

// Builds a one-finger gesture. With fingerCount at 1 just position0 is filled in; y grows
// downwards, as in screen coordinates.
TouchGesture Gesture(int32_t type, int32_t x, int32_t y)
{
    TouchGesture gesture;
    gesture.type = type;
    gesture.fingerCount = 1;
    gesture.position0 = tessel::core::vector2di(x, y);
    return gesture;
}

class QuickTimeEventTest : public TownDataTest {
protected:
    // The base fixture comes first. The options and the device type are then in place before the
    // car is built, because the car brings its own QuickTimeEvent. The speed of 1000 stays below
    // the maximum of 1500, so an entry speed of 1000 shows that the current speed was taken and
    // not the top one.
    void SetUp() override
    {
        TownDataTest::SetUp();
        cartestoptions::SetFloat("QTE_SlowMotion", kSlowMotion);
        cartestoptions::SetFloat("QTE_Wait_Time", kWaitTime);
        cartestoptions::SetFloat("QTE_Minimum_Time", kMinimumTime);
        DeviceProfile::GetInstance()->SetDeviceType(2);
        m_car = std::make_unique<Car>(0, 0, 0.0f);
        m_car->SetMaxSpeed(1500.0f);
        m_car->SetSpeed(1000.0f);
        // The race display and the tutorial's bubbles, as a race plays them.
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                            std::initializer_list<const char*>{kRace, kBubble});
        ASSERT_TRUE(m_movies->written);
    }
    // Takes things down in the reverse of SetUp(): the car and its event go while the movies and
    // the device profile still exist, and the base fixture goes last.
    void TearDown() override
    {
        m_car.reset();
        m_movies.reset();
        DeviceProfile::DestroyInstance();
        TownDataTest::TearDown();
    }

    // The event owned by the fixture's car, which is new for each test. Tests that need a fresh
    // event per case build their own on the stack with the same car instead.
    QuickTimeEvent& Event() { return *m_car->GetQuickTimeEvent(); }
    static bool ArrowShown() { return FlashManager::GetInstance()->IsVisible(kRace, "mc_QTE"); }
    // The frame the arrow, or its progress "dir", stands on, and whether it
    // plays on.
    static int ArrowFrame(const char* clip = "mc_QTE") { return kitmovie::HostedMovies::Frame(kRace, clip); }
    static bool ArrowPlays(const char* clip = "mc_QTE") { return FlashManager::GetInstance()->IsPlaying(kRace, clip); }
    static constexpr const char* kProgress = "mc_QTE.dir";

    // Starts a swipe and waits (in steps of 100 ms) until the arrow shows.
    void StartAndShowArrow(QuickTimeEvent& event)
    {
        event.Start(QuickTimeEvent::kSwipe, kSlowMotion, false);
        // The wait is over after 0.375 s, so the limit of 20 steps (2 s) is generous and just
        // keeps a broken event from looping forever. An arrow already visible ends the loop before
        // the first tick, so a test that shows the arrow repeatedly has to reload the movies in
        // between.
        for (int step = 0; step < 20 && !ArrowShown(); ++step) {
            event.Tick(100.0f);
        }
        // A failed ASSERT leaves this helper but not the test that called it; the caller carries
        // on with its next line.
        ASSERT_TRUE(ArrowShown());
    }

    // A drag from `from` to `to`, the finger still down.
    static void Drag(QuickTimeEvent& event, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        event.OnGesture(false, Gesture(TouchGesture::kDragBegan, x0, y0));
        // No kDragEnded is sent, so the event is still tracking the swipe on return and the caller
        // decides whether and where the finger lifts.
        event.OnGesture(false, Gesture(TouchGesture::kDragMoved, x1, y1));
    }

    std::unique_ptr<Car> m_car;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// A swipe starts with the warning sound and slow motion, and shows the
// arrow for a random direction on its own frame; the progress bar starts
// empty.
TEST_F(QuickTimeEventTest, ASwipeStartsWithSoundSlowMotionAndTheDirectionsFrame)
{
    // Indexed by the direction's distance from kRight. The frames are not in the order of the
    // directions: kRight + 1 stands on frame 2 and kRight + 2 on frame 1.
    const int32_t frames[] = {0, 2, 1, 3};
    std::set<int32_t> seen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // The seed is set twice so that the test and the event draw the same number: the first
        // draw predicts the direction, the second seeding rewinds the generator for Start(). A
        // further draw before the one for the direction, in the constructor or in Start(), would
        // break the prediction.
        GameRandom::Seed(seed);
        const int32_t expected = QuickTimeEvent::kRight + GameRandom::Next() % 4;
        GameRandom::Seed(seed);
        const int32_t frame = frames[expected - QuickTimeEvent::kRight];
        // The arrow left on another direction and the bar half filled, as
        // an earlier event may leave them.
        kitmovie::HostedMovies::Clip(kRace, "mc_QTE").gotoAndStop((frame + 1) % 4);
        kitmovie::HostedMovies::Clip(kRace, kProgress).gotoAndPlay(50);
        TownTraceCatcher trace;
        QuickTimeEvent event(m_car.get());
        event.Start(QuickTimeEvent::kSwipe, 0.4f, false);
        ASSERT_TRUE(event.IsType(QuickTimeEvent::kSwipe));
        EXPECT_EQ(event.GetRequiredDirection(), expected);
        seen.insert(expected);
        EXPECT_TRUE(trace.Saw("AuloSoundManager::Play ev_sfx_qte_warning"));
        EXPECT_EQ(ArrowFrame(), frame);
        EXPECT_FALSE(ArrowPlays());
        EXPECT_EQ(ArrowFrame(kProgress), 0);
        EXPECT_FALSE(ArrowPlays(kProgress));
        EXPECT_TRUE(Game::GetInstance()->GetQTEFlag());
        EXPECT_FLOAT_EQ(Game::GetInstance()->GetQTEValue(), 0.4f);
        EXPECT_FALSE(ArrowShown()) << "the arrow waits";
    }
    // Guards the loop itself: 40 seeds must have produced all four directions, or part of the
    // frame table would have gone unchecked.
    EXPECT_EQ(seen.size(), 4u);
}

// The second factor is set only for a stunt right ahead; the entry speed is
// the lower of the top and the current speed.
TEST_F(QuickTimeEventTest, TheSecondFactorOnlyOnAHitAndTheEntrySpeed)
{
    struct Case {
        bool hit;
        float speed;
        float secondFactor;
        float entrySpeed;
    };
    // With a maximum speed of 1500, a car at 1000 enters at 1000 and one at 2000 enters at 1500.
    const Case cases[] = {{true, 1000.0f, 0.3f, 1000.0f}, {false, 2000.0f, -1.0f, 1500.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        // The marker -1 differs from the factor 0.3 passed below, so reading it back proves that
        // Start() left the second factor alone.
        Game::GetInstance()->SetQTESecondValue(-1.0f);
        m_car->SetSpeed(c.speed);
        QuickTimeEvent event(m_car.get());
        event.Start(QuickTimeEvent::kSwipe, 0.3f, c.hit);
        EXPECT_FLOAT_EQ(Game::GetInstance()->GetQTESecondValue(), c.secondFactor);
        EXPECT_FLOAT_EQ(event.GetEntrySpeed(), c.entrySpeed);
    }
}

TEST_F(QuickTimeEventTest, TheSwipeTutorialAlwaysAsksForTheFirstDirection)
{
    TutorialManager::GetInstance()->SetStep(11);
    // A random choice among four directions would hardly give the same one for 20 seeds in a row,
    // so a draw that slipped past the tutorial rule would show up here.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        GameRandom::Seed(seed);
        QuickTimeEvent event(m_car.get());
        event.Start(QuickTimeEvent::kSwipe, kSlowMotion, false);
        EXPECT_EQ(event.GetRequiredDirection(), QuickTimeEvent::kRight) << seed;
    }
}

// Nothing starts while disabled, for type 0, or over a running event.
TEST_F(QuickTimeEventTest, AStartIsRefusedWhileDisabledForTypeNoneAndWhileActive)
{
    struct Case {
        const char* what;
        bool enabled;
        int32_t type;
        bool running;
    };
    // The running event is a tap while the refused one is a swipe, so the type tells whether the
    // old event was kept or replaced. A tap also leaves the slow motion flag alone, which lets the
    // same flag check serve the three rows.
    const Case cases[] = {{"disabled", false, QuickTimeEvent::kSwipe, false},
                          {"type none", true, QuickTimeEvent::kNone, false},
                          {"a tap running", true, QuickTimeEvent::kSwipe, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game::GetInstance()->SetQTE(false, 1.0f);
        QuickTimeEvent event(m_car.get());
        if (c.running) {
            event.Start(QuickTimeEvent::kTap, 0.0f, false);
        }
        event.SetEnabled(c.enabled);
        // Created after the tap has started, so that the trace holds just what the refused Start()
        // does.
        TownTraceCatcher trace;
        event.Start(c.type, kSlowMotion, false);
        EXPECT_EQ(event.GetType(), c.running ? QuickTimeEvent::kTap : QuickTimeEvent::kNone);
        EXPECT_TRUE(trace.lines.empty());
        EXPECT_FALSE(Game::GetInstance()->GetQTEFlag());
    }
}

// The arrow shows once the wait reaches 0.25 x 1.5 s; the active time
// stands still in tutorial steps 25 and 26; a tap event never shows it.
TEST_F(QuickTimeEventTest, TheArrowShowsAfterTheWaitAndTheTutorialStepsPauseTheActiveTime)
{
    QuickTimeEvent& event = Event();
    event.Start(QuickTimeEvent::kSwipe, kSlowMotion, false);
    // The threshold is 0.25 x 1.5 = 0.375 s. The wait is 0.3 s before the fourth tick, which
    // raises it to 0.4 s without showing the arrow. The fifth tick finds 0.4 s, shows the arrow
    // and adds nothing more to the wait.
    for (int step = 1; step <= 4; ++step) {
        event.Tick(100.0f);
        EXPECT_FALSE(ArrowShown()) << step;
    }
    EXPECT_NEAR(event.GetWaitTime(), 0.4f, 1e-6f);
    event.Tick(100.0f);
    EXPECT_TRUE(ArrowShown());
    EXPECT_NEAR(event.GetWaitTime(), 0.4f, 1e-6f) << "shown: the wait stops";
    EXPECT_FLOAT_EQ(event.GetActiveTime(), 500.0f);
    // Seven ticks of 100 ms have run by the end of this loop. The elapsed time counts them all and
    // reaches 700, while the active time keeps the 500 of the first five. Both are in
    // milliseconds, unlike the wait, which is in seconds.
    for (int32_t step : {25, 26}) {
        TutorialManager::GetInstance()->SetStep(step);
        event.Tick(100.0f);
        EXPECT_FLOAT_EQ(event.GetActiveTime(), 500.0f) << step;
    }
    EXPECT_FLOAT_EQ(event.GetElapsed(), 700.0f);

    // The swipe above left its arrow visible. The movies start afresh here, otherwise the check
    // after the tap would see the earlier event's arrow.
    m_movies->Reload();
    QuickTimeEvent tap(m_car.get());
    tap.Start(QuickTimeEvent::kTap, 0.0f, false);
    for (int step = 0; step < 20; ++step) {
        tap.Tick(100.0f);
    }
    EXPECT_FALSE(ArrowShown());
    EXPECT_EQ(tap.GetWaitTime(), 0.0f);
}

TEST_F(QuickTimeEventTest, InTheSwipeTutorialTheArrowBringsTheSwipeLesson)
{
    TutorialManager::GetInstance()->SetStep(11);
    FlashManager* flash = FlashManager::GetInstance();
    // These two checks fix the starting point, a hidden bubble with its portraits on, so that the
    // opposite found after the arrow appears is the event's doing.
    ASSERT_FALSE(flash->IsVisible(kBubble, "mc_tutorial"));
    ASSERT_TRUE(flash->IsVisible(kBubble, "mc_tutorial.mc_portraits"));
    // Parked on frame 2 so that finding the clip playing from frame 0 later proves a restart and
    // not just an untouched clip.
    kitmovie::HostedMovies::Clip(kBubble, "mc_tutorial.Swipe").gotoAndStop(2);
    StartAndShowArrow(Event());
    EXPECT_TRUE(flash->IsVisible(kBubble, "mc_tutorial"));
    EXPECT_TRUE(flash->IsVisible(kBubble, "mc_tutorial.Swipe"));
    EXPECT_FALSE(flash->IsVisible(kBubble, "mc_tutorial.mc_portraits"));
    // The hand's swipe plays from its start.
    EXPECT_EQ(kitmovie::HostedMovies::Frame(kBubble, "mc_tutorial.Swipe"), 0);
    EXPECT_TRUE(flash->IsPlaying(kBubble, "mc_tutorial.Swipe"));
}

// d = current - start; too short (under 0.05 inch) or exactly diagonal
// gives no direction.
TEST_F(QuickTimeEventTest, SwipeDirections)
{
    struct Case {
        int32_t dx;
        int32_t dy;
        int32_t direction;
    };
    // The length decides first and the larger component second. (4, 3) is exactly 5 pixels long,
    // which is enough, and goes right because 4 > 3; (3, 3) already fails on length, whereas (40,
    // 40) is long enough but has no larger component. Up is negative y.
    const Case cases[] = {
        {kShortest, 0, QuickTimeEvent::kRight},
        {-kShortest, 0, QuickTimeEvent::kLeft},
        {0, -kShortest, QuickTimeEvent::kUp},
        {0, kShortest, QuickTimeEvent::kDown},
        {kShortest - 1, 0, QuickTimeEvent::kNoDirection},
        {3, 3, QuickTimeEvent::kNoDirection},  // 4.24 pixels
        {4, 3, QuickTimeEvent::kRight},
        {-3, 4, QuickTimeEvent::kDown},
        {-3, -4, QuickTimeEvent::kUp},
        {40, 40, QuickTimeEvent::kNoDirection},
        {-40, 40, QuickTimeEvent::kNoDirection},
        {-200, 150, QuickTimeEvent::kLeft},
    };
    StartAndShowArrow(Event());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        QuickTimeEvent& event = Event();
        // Ends the drag of the previous row, so that the next kDragBegan sets a new starting point
        // on the shared event. On the first row there is no drag to end.
        event.OnGesture(false, Gesture(TouchGesture::kDragEnded, 0, 0));
        Drag(event, 100, 200, 100 + c.dx, 200 + c.dy);
        EXPECT_TRUE(event.IsSwipeTracking());
        EXPECT_EQ(event.GetSwipeDirection(), c.direction);
    }
}

// Lifting the finger after a swipe the required way succeeds and ends the
// slow motion; any other swipe (or one too short) does not.
TEST_F(QuickTimeEventTest, ASwipeTheRequiredWaySucceedsWhenTheFingerLifts)
{
    struct Case {
        const char* what;
        int32_t dx;
        int32_t dy;
        bool success;
    };
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        GameRandom::Seed(seed);
        QuickTimeEvent event(m_car.get());
        // Hides the arrow a previous seed's event may have left on the display;
        // StartAndShowArrow() would otherwise stop waiting at once.
        m_movies->Reload();
        StartAndShowArrow(event);
        const int32_t direction = event.GetRequiredDirection();
        // (sx, sy) is the unit step in the required direction. For kDown it is (0, 1): the other
        // way is then (0, -30) and "across", with the components swapped, is (30, 0).
        const int32_t sx = direction == QuickTimeEvent::kRight ? 1 : direction == QuickTimeEvent::kLeft ? -1 : 0;
        const int32_t sy = direction == QuickTimeEvent::kDown ? 1 : direction == QuickTimeEvent::kUp ? -1 : 0;
        // 30 pixels are long enough to have a direction but amount to just 30 x 99 / 75 = 39 of
        // progress, far from the 90 that succeeds without lifting. The successful row has to stay
        // last, since the rows share one event and success is not taken back.
        const Case cases[] = {{"too short", sx * (kShortest - 1), sy * (kShortest - 1), false},
                              {"the other way", -sx * 30, -sy * 30, false},
                              {"across", sy * 30, sx * 30, false},
                              {"the required way", sx * 30, sy * 30, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(direction) + " " + c.what);
            Game::GetInstance()->SetQTE(true, kSlowMotion);
            Drag(event, 300, 300, 300 + c.dx, 300 + c.dy);
            event.OnGesture(false, Gesture(TouchGesture::kDragEnded, 300 + c.dx, 300 + c.dy));
            EXPECT_FALSE(event.IsSwipeTracking());
            EXPECT_EQ(event.IsSuccess(), c.success);
            EXPECT_EQ(Game::GetInstance()->GetQTEFlag(), !c.success);
            EXPECT_FLOAT_EQ(Game::GetInstance()->GetQTEValue(), kSlowMotion);
            // Success fills the progress to 99 at once, whatever the distance swiped; the 39 that
            // 30 pixels are worth does not remain.
            EXPECT_EQ(event.GetProgress() == 99, c.success);
            EXPECT_EQ(ArrowFrame(kProgress) == 99, c.success);
        }
    }
}

// Progress follows the swipe along the required direction from 0.05 to
// 0.75 inch (0 to 99, integer arithmetic) and never falls back.
TEST_F(QuickTimeEventTest, ProgressGrowsFromAShortToAFullSwipe)
{
    TutorialManager::GetInstance()->SetStep(11);  // direction 11: along +x
    struct Case {
        int32_t along;
        int32_t progress;
    };
    // With integer division 5 pixels give 495 / 75 = 6, 37 give 48 and 74 give 97. Going back to
    // 20 pixels would be worth 26, but the 48 stays. The row with 97 must remain last: it is past
    // 90, so another gesture after it would make the event succeed and fail the check at the end
    // of the loop.
    const Case cases[] = {{-40, 0},
                          {kShortest - 1, 0},
                          {kShortest, kShortest * 99 / kFull},
                          {37, 37 * 99 / kFull},
                          {20, 37 * 99 / kFull},
                          {kFull - 1, (kFull - 1) * 99 / kFull}};
    QuickTimeEvent& event = Event();
    StartAndShowArrow(event);
    event.OnGesture(false, Gesture(TouchGesture::kDragBegan, 500, 500));
    int32_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.along);
        // The finger is also 10 pixels off to the side, which must not count. At 4 pixels along,
        // the drag is longer than 5 pixels in total and still gives no progress; at 5 along it
        // gives 6 although the larger part of the movement is downwards.
        event.OnGesture(false, Gesture(TouchGesture::kDragMoved, 500 + c.along, 510));
        event.Update(16.0f);
        EXPECT_EQ(event.GetProgress(), c.progress);
        EXPECT_GE(c.progress, shown);
        EXPECT_EQ(ArrowFrame(kProgress), c.progress);
        EXPECT_FALSE(ArrowPlays(kProgress));
        shown = c.progress;
        EXPECT_FALSE(event.IsSuccess());
    }
}

// Past 90 the next gesture succeeds while the finger is still down; at 90
// or below it does not.
TEST_F(QuickTimeEventTest, MoreThanNinetyPercentSucceedsAtTheNextGestureBeforeTheFingerLifts)
{
    TutorialManager::GetInstance()->SetStep(11);
    struct Case {
        int32_t along;
        int32_t progress;
        bool success;
    };
    // One pixel decides: 69 x 99 / 75 is 91 and 68 x 99 / 75 is 89, so no whole distance gives
    // exactly 90 here. Beyond the full 75 pixels the progress stays at 99.
    const Case cases[] = {{69, 91, true}, {68, 89, false}, {kFull, 99, true}, {400, 99, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.along);
        m_movies->Reload();
        QuickTimeEvent event(m_car.get());
        StartAndShowArrow(event);
        Drag(event, 0, 0, c.along, 0);
        event.Update(16.0f);
        ASSERT_EQ(event.GetProgress(), c.progress);
        EXPECT_FALSE(event.IsSuccess()) << "not before the next gesture";
        // The finger has not moved since the last gesture. It is the arrival of a gesture that
        // makes the event look at the progress, not a change of position.
        event.OnGesture(false, Gesture(TouchGesture::kDragMoved, c.along, 0));
        EXPECT_TRUE(event.IsSwipeTracking());
        EXPECT_EQ(event.IsSuccess(), c.success);
        EXPECT_EQ(Game::GetInstance()->GetQTEFlag(), !c.success);
    }
}

// The start tap: only a gesture the race counts as a tap succeeds.
TEST_F(QuickTimeEventTest, TheStartTapSucceedsOnATap)
{
    // Slow motion is switched on by hand, so that the test can tell a start that leaves the flag
    // alone from a success that clears it.
    Game::GetInstance()->SetQTE(true, 0.5f);
    QuickTimeEvent& event = Event();
    event.Start(QuickTimeEvent::kTap, 0.0f, false);
    EXPECT_TRUE(Game::GetInstance()->GetQTEFlag()) << "a tap event leaves slow motion alone";
    event.OnGesture(false, Gesture(TouchGesture::kFirstDown, 10, 10));
    EXPECT_FALSE(event.IsSuccess());
    event.OnGesture(true, Gesture(TouchGesture::kTap, 10, 10));
    EXPECT_TRUE(event.IsSuccess());
    EXPECT_FALSE(Game::GetInstance()->GetQTEFlag());
    // The tap has flagged success but the event is still active; this call completes it.
    event.Succeed();
    EXPECT_TRUE(event.IsCompleted());
    EXPECT_FALSE(event.IsActive());
    EXPECT_FALSE(UserData::GetInstance()->HasQTESuccess()) << "only a swipe counts";
}

// A failure shows "failed" for 750 ms of update time, then hides the arrow.
TEST_F(QuickTimeEventTest, AFailureShowsFailedForItsTimeThenHides)
{
    QuickTimeEvent& event = Event();
    StartAndShowArrow(event);
    TownTraceCatcher trace;
    event.Fail();
    // The progress plays its "failed" frames.
    EXPECT_EQ(ArrowFrame(kProgress), kFailedFrame);
    EXPECT_TRUE(ArrowPlays(kProgress));
    EXPECT_TRUE(trace.Saw("AuloSoundManager::Play ev_sfx_qte_fail"));
    EXPECT_FALSE(event.IsActive());
    EXPECT_FALSE(event.IsCompleted());
    EXPECT_EQ(event.GetWaitTime(), 0.0f);
    EXPECT_FALSE(Game::GetInstance()->GetQTEFlag());
    struct Step {
        float milliseconds;
        int32_t countdown;
        bool shown;
    };
    // Counts 750 ms down across the rows: 750 - 700 = 50, then 49.5 leaves half a millisecond,
    // which reads as 0 and still shows the frame. The arrow goes once the count falls below zero.
    const Step steps[] = {{0.0f, 750, true}, {700.0f, 50, true}, {49.5f, 0, true}, {1.0f, -1, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.countdown);
        event.Update(s.milliseconds);
        EXPECT_EQ(event.GetFailureCountdown(), s.countdown);
        EXPECT_EQ(ArrowShown(), s.shown);
        EXPECT_EQ(event.IsFailureShown(), s.shown);
    }
    // -1 is the resting value; more time does not push the countdown further down.
    event.Update(100.0f);
    EXPECT_EQ(event.GetFailureCountdown(), -1);
}

// Success hides the arrow, plays the bar on, marks the profile once and
// completes the event; in the swipe tutorial either outcome moves it on.
TEST_F(QuickTimeEventTest, SuccessAndFailureEndTheSwipeTutorial)
{
    struct Case {
        bool success;
        bool alreadyMarked;
    };
    // The failure row must start unmarked, because it checks that failing does not mark the
    // profile.
    const Case cases[] = {{true, false}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.success) + std::to_string(c.alreadyMarked));
        m_movies->Reload();
        TutorialManager::GetInstance()->SetStep(11);
        UserData* profile = UserData::GetInstance();
        profile->SetQTEHintFlag(c.alreadyMarked ? 1 : 0);
        profile->SetChanged(false);
        QuickTimeEvent event(m_car.get());
        StartAndShowArrow(event);
        if (c.success) {
            // Called straight away, without a gesture. Succeed() needs an active event but no
            // flagged success.
            event.Succeed();
            EXPECT_EQ(ArrowFrame(kProgress), kSuccessFrame);
            EXPECT_TRUE(ArrowPlays(kProgress));
            EXPECT_FALSE(ArrowShown());
            EXPECT_TRUE(event.IsCompleted());
            EXPECT_TRUE(profile->HasQTESuccess());
            EXPECT_EQ(profile->GetQTEHintFlag(), 1);
        } else {
            event.Fail();
            EXPECT_TRUE(ArrowShown()) << "the failed frame shows";
            EXPECT_FALSE(profile->HasQTESuccess());
        }
        EXPECT_FALSE(event.IsActive());
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 12);
        FlashManager* flash = FlashManager::GetInstance();
        EXPECT_FALSE(flash->IsVisible(kBubble, "mc_tutorial"));
        EXPECT_FALSE(flash->IsVisible(kBubble, "mc_tutorial.Swipe"));
        EXPECT_TRUE(flash->IsVisible(kBubble, "mc_tutorial.mc_portraits"));
    }
}

// The first swipe success marks the profile for saving; later ones leave
// it as it is.
TEST_F(QuickTimeEventTest, TheFirstSuccessMarksTheProfileOnce)
{
    UserData* profile = UserData::GetInstance();
    for (const bool alreadyMarked : {false, true}) {
        SCOPED_TRACE(alreadyMarked);
        profile->SetQTEHintFlag(alreadyMarked ? 1 : 0);
        // Cleared after the hint flag is set, so that IsChanged() below reports what Succeed() did
        // and not this preparation.
        profile->SetChanged(false);
        QuickTimeEvent event(m_car.get());
        event.Start(QuickTimeEvent::kSwipe, kSlowMotion, false);
        event.Succeed();
        EXPECT_TRUE(profile->HasQTESuccess());
        EXPECT_EQ(profile->IsChanged(), !alreadyMarked);
    }
}

TEST_F(QuickTimeEventTest, AnInactiveEventNeitherSucceedsNorFails)
{
    // The car's event has not been started here, so both calls must return without sound or change
    // of state.
    QuickTimeEvent& event = Event();
    TownTraceCatcher trace;
    event.Succeed();
    event.Fail();
    EXPECT_FALSE(event.IsCompleted());
    EXPECT_FALSE(event.IsFailureShown());
    EXPECT_TRUE(trace.lines.empty());
}

TEST_F(QuickTimeEventTest, HidingDeactivatesAndHidesTheArrow)
{
    QuickTimeEvent& event = Event();
    StartAndShowArrow(event);
    // The finger is left down on purpose, to show that Hide() also drops a swipe in progress.
    Drag(event, 0, 0, 20, 0);
    event.Hide();
    EXPECT_FALSE(event.IsActive());
    EXPECT_FALSE(ArrowShown());
    EXPECT_FALSE(event.IsSwipeTracking());
}

// Track vehicles always succeed and opponents always fail: their events
// start without sound, slow motion or arrow, and their update does nothing.
TEST_F(QuickTimeEventTest, TrackVehiclesAlwaysSucceedAndOpponentsAlwaysFail)
{
    struct Case {
        const char* what;
        bool npc;
    };
    for (const Case& c : {Case{"opponent", false}, Case{"track vehicle", true}}) {
        SCOPED_TRACE(c.what);
        // Held by the base type, so that the calls below go through the overrides as they do for a
        // car's own event.
        std::unique_ptr<QuickTimeEvent> event;
        if (c.npc) {
            event = std::make_unique<NPC_QTE>(m_car.get());
        } else {
            event = std::make_unique<AI_QTE>(m_car.get());
        }
        Game::GetInstance()->SetQTE(false, 1.0f);
        TownTraceCatcher trace;
        // A hit is passed although the event starts no slow motion: the entry speed, the lower of
        // 1500 and 1000, is still recorded.
        event->Start(QuickTimeEvent::kSwipe, kSlowMotion, true);
        EXPECT_TRUE(event->IsType(QuickTimeEvent::kSwipe));
        EXPECT_EQ(event->IsSuccess(), c.npc);
        EXPECT_FLOAT_EQ(event->GetEntrySpeed(), 1000.0f);
        EXPECT_TRUE(trace.lines.empty());
        EXPECT_FALSE(Game::GetInstance()->GetQTEFlag());
        // 20 ticks of 100 ms add up to 2000 in the active time alone; the elapsed time and the
        // wait stay at zero, and so the arrow has no chance to show.
        for (int step = 0; step < 20; ++step) {
            event->Tick(100.0f);
        }
        EXPECT_EQ(event->GetElapsed(), 0.0f);
        EXPECT_EQ(event->GetWaitTime(), 0.0f);
        EXPECT_FLOAT_EQ(event->GetActiveTime(), 2000.0f);
        EXPECT_FALSE(ArrowShown());
        // The event is still active, so this second start is refused and must not disturb the
        // outcome set by the first.
        event->Start(QuickTimeEvent::kSwipe, kSlowMotion, true);
        EXPECT_EQ(event->IsSuccess(), c.npc) << "a running event is kept";
    }
}

}  // namespace quicktimeeventtest
