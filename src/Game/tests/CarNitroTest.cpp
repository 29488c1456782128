// Nitro, fuel and boosts of the race car, driven sub-step by sub-step
// without a race: requests, releases, the fuel burn, the HUD state, the
// start boost and the quick-time boost's start.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "KitMovie.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "TownDataFixture.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace car_nitro_test {

// One sub-step burns exactly one unit of fuel: 8 ms at 125 per second.
constexpr float kStep = 8.0f;
constexpr int32_t kBurnRate = 125;
constexpr float kMaxFuel = 100.0f;
// Six sub-steps of kStep. A release before this much nitro has run leaves a tail that burns on
// until the elapsed time gets here, and the stops in the rows below also leave the elapsed time at
// this value.
constexpr float kMinimumTime = 48.0f;
// Rows that start at kCooldownTime - kStep, which is 992, cross this limit on their first burn;
// those that start a sub-step earlier reach only 992 and must still count as cooling down.
constexpr float kCooldownTime = 1000.0f;
constexpr float kRefill = 30.0f;
constexpr float kCollisionDelay = 1.0f;
constexpr float kMaxSpeed = 1500.0f;
constexpr float kBoostAmount = 400.0f;
constexpr float k321GoSpeed = 300.0f;
// Five sub-steps bring this to exactly 0, where the boost still runs; the sixth makes it -8 and
// ends the boost.
constexpr float k321GoTime = 40.0f;
constexpr float kQteBoostTime = 0.5f;
// A new car's nitro elapsed time: far past any minimum time.
constexpr float kNewCarElapsed = 100000.0f;

// Trace text that stands for the sound being played. The tests count it to tell a boost that
// started from a request that was refused.
const std::string kBoostSound = "Car::PlaySound3D ev_sfx_boost_used";

// Writes an option whether or not it is registered yet: SetInt returning false is taken to mean
// that the name is unknown, and the option is then added with the value.
void SetIntOption(const char* name, int32_t value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetInt(name, value)) {
        registry.AddInt(name, value);
    }
}

void SetFloatOption(const char* name, float value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetFloat(name, value)) {
        registry.AddFloat(name, value);
    }
}

// A quick-time event held in a given state, that has not yet been allowed to
// start again (so a test sees when nitro allows it).
class HeldQuickTimeEvent : public QuickTimeEvent {
public:
    HeldQuickTimeEvent(Car* owner, int32_t state) : QuickTimeEvent(owner)
    {
        // The state is written straight into the base class's field, so the car sees a running
        // event although no event was ever started.
        m_type = state;
        // Starts out disabled so that a later IsEnabled() of true can only come from the car's own
        // calls during the test.
        m_enabled = false;
    }
};

constexpr const char* kMovie = "free_ride.swf";
// The nitro bar's effects in the race display.
constexpr const char* kBarClips[] = {"mc_nitro.boost_bar.mc_feather", "mc_nitro.boost_bar.shine",
                                     "mc_nitro.boost_bar.mc_sparks", "mc_nitro.boost_bar.mc_sparks_container",
                                     "mc_nitro.boost_bar.mc_sparks_container2"};

// Every effect of the bar shown (or hidden).
void SetBar(bool shown)
{
    // Works on the hosted movie, so m_movies must be alive. Tests set the bar to the opposite of
    // what they expect, which makes the car's own change visible.
    for (const char* clip : kBarClips) {
        FlashManager::GetInstance()->GetCharacterHandle(kMovie, clip).setVisible(shown);
    }
}
void ExpectBar(bool shown)
{
    for (const char* clip : kBarClips) {
        // The clip's name goes into the failure message, since the same line checks all five
        // clips.
        EXPECT_EQ(FlashManager::GetInstance()->IsVisible(kMovie, clip), shown) << clip;
    }
}

// Gives each test a temporary working folder, known option values and a hosted race display.
// Options, movies and managers are reached through shared instances, not through the car, so SetUp
// must put them in place before MakeCar is used, and TearDown takes the managers down so that no
// state reaches the next test.
class CarNitroTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembered before the change of folder, because TearDown has to go back there.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        // The option registry outlives a test, so the values are written again before each one; a
        // test may change them while it runs.
        SetIntOption("Fuel Burn Rate", kBurnRate);
        SetIntOption("Total Fuel", static_cast<int32_t>(kMaxFuel));
        SetFloatOption("QTE_321Go_BoostSpeed", k321GoSpeed);
        SetFloatOption("QTE_321Go_TimePeriod", k321GoTime);
        SetFloatOption("QTE_Boost_Time", kQteBoostTime);
        // Keeps the tutorial away from step 14, where a use of nitro is counted and moves the
        // script on.
        TutorialManager::GetInstance()->SetStep(0);
        // The race display, whose nitro bar the car lights.
        m_movies =
            std::make_unique<kitmovie::HostedMovies>(m_folder.Path(), std::initializer_list<const char*>{kMovie});
        // Without the movie the clip handles have nothing to point at and the checks of the bar
        // would say nothing, so setup stops here.
        ASSERT_TRUE(m_movies->written);
        for (const char* clip : kBarClips) {
            ASSERT_TRUE(FlashManager::GetInstance()->GetCharacterHandle(kMovie, clip).isValid()) << clip;
        }
    }
    void TearDown() override
    {
        // The boost sound started it.
        AuloSoundManager::DestroyInstance();
        m_movies.reset();
        TutorialManager::DestroyInstance();
        // The tutorial step went into the profile; the test keeps no save.
        UserData::GetInstance()->SetChanged(false);
        UserData::DestroyInstance();
        DataManager::DestroyInstance();
        // Leaves the temporary folder while it still exists: m_folder is a member and is destroyed
        // only after TearDown.
        std::filesystem::current_path(m_previous);
    }

    // A car ready for nitro: cooled down, away from walls, its quick-time
    // event in `qteState`, the HUD showing the cool-down and clean.
    static std::unique_ptr<Car> MakeCar(float fuel, int32_t qteState = QuickTimeEvent::kNone)
    {
        // A car built this way has no model, so its effects keep flags without particles. The
        // tests therefore ask AreNitroFlamesOn and never look at emission.
        auto car = std::make_unique<Car>(0, 0, 0.0f);
        CarTestAccess::NitroTunables tunables;
        tunables.boostAmount = kBoostAmount;
        tunables.maxFuel = kMaxFuel;
        tunables.minimumTime = kMinimumTime;
        tunables.cooldownTime = kCooldownTime;
        tunables.refillAmount = kRefill;
        tunables.collisionDelay = kCollisionDelay;
        CarTestAccess::SetNitroTunables(*car, tunables);
        // The event needs its owner's address, so it is made after the car and then handed over to
        // it. The car it points to must be the one that holds it.
        CarTestAccess::SetQuickTimeEvent(*car, std::make_unique<HeldQuickTimeEvent>(car.get(), qteState));
        // Exactly the limit, which already counts as cooled down; a value 1 lower is refused.
        CarTestAccess::SetTimeSinceNitroEnded(*car, kCooldownTime);
        CarTestAccess::SetNitroHudState(*car, Car::kNitroCoolDown);
        car->SetNitroHudDirty(false);
        car->SetTimeSinceWallContact(10.0f);
        car->SetMaxSpeed(kMaxSpeed);
        car->SetFuel(fuel);
        return car;
    }

    zktest::TempFolder m_folder{"car-nitro"};
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // The sound manager the boost sound starts opens no real audio device.
    zktest::ScopedEnv m_audio{"SDL_AUDIODRIVER", "dummy"};
    std::filesystem::path m_previous;
};

// One call on the car per entry. kRelease and kForceStop both go to StopNitro: the first passes
// false and may leave a tail until the minimum time, the second passes true and ends nitro at
// once.
enum class Op { kUse, kRelease, kForceStop, kBurn };

// What the nitro rows look at after their script.
struct NitroState {
    // The defaults describe a car on which nothing has happened, so a row names only what its
    // script changes. After an early release active is already false while running and flames stay
    // true until the tail is over.
    bool active = false;
    bool running = false;
    bool flames = false;
    int32_t hud = Car::kNitroCoolDown;
    bool dirty = false;
    float elapsed = kNewCarElapsed;
    // Matches the default starting fuel of NitroRow. A row that starts with another amount has to
    // state its expected fuel too, even if nothing burns.
    float fuel = 50.0f;
    // Stays at its starting value while nitro runs, goes to 0 when nitro ends and then grows with
    // each sub-step.
    float sinceEnded = kCooldownTime;
    // True when nitro was still active or was stopped directly by StopNitro. A released tail that
    // runs out leaves it false and marks the HUD dirty instead.
    bool ended = false;
    // The quick-time event was allowed to start again.
    bool qteAllowed = false;
};

// Conditions before the script, the script, and what it must leave. The rows use designated
// initializers, which have to follow the order of declaration, so moving a field here means
// reordering the rows.
struct NitroRow {
    const char* name;
    float fuel = 50.0f;
    float sinceEnded = kCooldownTime;
    float wallContact = 10.0f;
    int32_t qteState = QuickTimeEvent::kNone;
    bool inTrackAnimation = false;
    // Run from first to last on one car, so each entry starts from the state the one before it
    // left.
    std::vector<Op> script;
    // What each StopNitro in the script returned: 'T' or 'F'.
    std::string stops = "";
    NitroState expected;
};

// The table covers four subjects: which conditions refuse a request, how a release or forced stop
// ends nitro, what an empty tank does, and which HUD state the end of the cooldown brings. Full is
// shown only when the fuel equals the maximum exactly, which is why one row uses the nearest float
// below 100. A quick-time event in progress holds the HUD back even though the cooldown itself
// goes on counting.
const std::vector<NitroRow>& NitroRows()
{
    using enum Op;
    // Two rows traced. Released tail: two burns give 16 ms and 48 fuel, the release returns false
    // because 16 is below 48, and four more burns reach 48 ms and 44 fuel, where the tail ends.
    // Dry tank: 1.5 burns to 0.5, then stops at 0 instead of -0.5; nitro ends after only 16 ms,
    // yet the elapsed time reads 48 because ending nitro moves it to the minimum.
    static const std::vector<NitroRow> rows = {
        {.name = "fuel exactly 0 is refused",
         .fuel = 0.0f,
         .script = {kUse},
         .expected = {.hud = Car::kNitroRefused, .dirty = true, .fuel = 0.0f}},
        {.name = "fuel above 0 starts nitro",
         .script = {kUse},
         .expected = {.active = true, .running = true, .flames = true, .elapsed = 0.0f}},
        {.name = "refused during the cooldown",
         .sinceEnded = kCooldownTime - 1.0f,
         .script = {kUse},
         .expected = {.hud = Car::kNitroRefused, .dirty = true, .sinceEnded = kCooldownTime - 1.0f}},
        {.name = "refused during the wall-contact delay",
         .wallContact = kCollisionDelay - 0.5f,
         .script = {kUse},
         .expected = {.hud = Car::kNitroRefused, .dirty = true}},
        {.name = "allowed when the wall-contact delay just passed",
         .wallContact = kCollisionDelay,
         .script = {kUse},
         .expected = {.active = true, .running = true, .flames = true, .elapsed = 0.0f}},
        {.name = "refused while the quick-time event runs",
         .qteState = QuickTimeEvent::kSwipe,
         .script = {kUse},
         .expected = {.hud = Car::kNitroRefused, .dirty = true}},
        {.name = "refused during a track animation",
         .inTrackAnimation = true,
         .script = {kUse},
         .expected = {.hud = Car::kNitroRefused, .dirty = true}},
        {.name = "burning nitro uses fuel and keeps its flames",
         .script = {kUse, kBurn, kBurn},
         .expected = {.active = true, .running = true, .flames = true, .elapsed = 16.0f, .fuel = 48.0f}},
        {.name = "an early release keeps the flames and the burn",
         .script = {kUse, kBurn, kBurn, kRelease, kBurn},
         .stops = "F",
         .expected = {.running = true, .flames = true, .elapsed = 24.0f, .fuel = 47.0f}},
        {.name = "the released tail ends at the minimum time",
         .script = {kUse, kBurn, kBurn, kRelease, kBurn, kBurn, kBurn, kBurn},
         .stops = "F",
         .expected = {.dirty = true, .elapsed = kMinimumTime, .fuel = 44.0f, .sinceEnded = 0.0f, .qteAllowed = true}},
        {.name = "a forced stop ends nitro at once",
         .script = {kUse, kBurn, kBurn, kForceStop},
         .stops = "T",
         .expected = {.elapsed = kMinimumTime, .fuel = 48.0f, .sinceEnded = 0.0f, .ended = true}},
        {.name = "after a forced stop nothing burns and the cooldown counts",
         .script = {kUse, kBurn, kBurn, kForceStop, kBurn},
         .stops = "T",
         .expected = {.elapsed = kMinimumTime, .fuel = 48.0f, .sinceEnded = kStep, .ended = true}},
        {.name = "a release after the minimum time stops at once",
         .script = {kUse, kBurn, kBurn, kBurn, kBurn, kBurn, kBurn, kRelease},
         .stops = "T",
         .expected = {.elapsed = kMinimumTime, .fuel = 44.0f, .sinceEnded = 0.0f, .ended = true}},
        {.name = "a dry tank ends nitro at empty and the HUD keeps its state",
         .fuel = 1.5f,
         .script = {kUse, kBurn, kBurn},
         .expected = {.elapsed = kMinimumTime, .fuel = 0.0f, .sinceEnded = 0.0f, .ended = true, .qteAllowed = true}},
        {.name = "a dry tank ends the released tail",
         .fuel = 2.5f,
         .script = {kUse, kBurn, kRelease, kBurn, kBurn},
         .stops = "F",
         .expected = {.dirty = true, .elapsed = kMinimumTime, .fuel = 0.0f, .sinceEnded = 0.0f, .qteAllowed = true}},
        {.name = "cooled down a hair short of full shows ready, not full",
         .fuel = std::nextafter(kMaxFuel, 0.0f),
         .sinceEnded = kCooldownTime - kStep,
         .script = {kBurn},
         .expected = {.hud = Car::kNitroReady, .dirty = true, .fuel = std::nextafter(kMaxFuel, 0.0f)}},
        {.name = "cooled down exactly full shows full",
         .fuel = kMaxFuel,
         .sinceEnded = kCooldownTime - kStep,
         .script = {kBurn},
         .expected = {.hud = Car::kNitroFull, .dirty = true, .fuel = kMaxFuel}},
        {.name = "still cooling down the HUD stays",
         .fuel = kMaxFuel,
         .sinceEnded = kCooldownTime - 2.0f * kStep,
         .script = {kBurn},
         .expected = {.fuel = kMaxFuel, .sinceEnded = kCooldownTime - kStep}},
        {.name = "cooled down during a quick-time event the HUD stays",
         .fuel = kMaxFuel,
         .sinceEnded = kCooldownTime - kStep,
         .qteState = QuickTimeEvent::kSwipe,
         .script = {kBurn},
         .expected = {.fuel = kMaxFuel, .sinceEnded = kCooldownTime}},
        {.name = "a refusal shows until the cooldown ends",
         .fuel = 0.0f,
         .sinceEnded = kCooldownTime - kStep,
         .script = {kUse, kBurn},
         .expected = {.hud = Car::kNitroReady, .dirty = true, .fuel = 0.0f, .sinceEnded = kCooldownTime}},
    };
    return rows;
}

TEST_F(CarNitroTest, NitroRequestsReleasesAndBurn)
{
    TownTraceCatcher traces;
    for (const NitroRow& row : NitroRows()) {
        SCOPED_TRACE(row.name);
        // A new car for each row, so that neither fuel nor timers carry over from the row before.
        std::unique_ptr<Car> car = MakeCar(row.fuel, row.qteState);
        // Replaces the ready values MakeCar has set; it must come after that call, or the row's
        // own cooldown would be lost.
        CarTestAccess::SetTimeSinceNitroEnded(*car, row.sinceEnded);
        CarTestAccess::SetInTrackAnimation(*car, row.inTrackAnimation);
        car->SetTimeSinceWallContact(row.wallContact);
        std::string stops;
        for (Op op : row.script) {
            switch (op) {
            case Op::kUse:
                car->UseNitro();
                break;
            case Op::kRelease:
                // The letters record both the results and their order. False means that the
                // request was taken but nitro burns on as a tail.
                stops += car->StopNitro(false) ? 'T' : 'F';
                break;
            case Op::kForceStop:
                stops += car->StopNitro(true) ? 'T' : 'F';
                break;
            case Op::kBurn:
                car->BurnFuel(kStep);
                break;
            }
        }
        const NitroState& expected = row.expected;
        EXPECT_EQ(stops, row.stops);
        EXPECT_EQ(car->IsNitroActive(), expected.active);
        EXPECT_EQ(car->IsNitroRunning(), expected.running);
        EXPECT_EQ(car->GetCarEffects().AreNitroFlamesOn(), expected.flames);
        EXPECT_EQ(car->GetNitroHudState(), expected.hud);
        EXPECT_EQ(car->IsNitroHudDirty(), expected.dirty);
        EXPECT_FLOAT_EQ(car->GetNitroElapsedTime(), expected.elapsed);
        EXPECT_FLOAT_EQ(car->GetFuel(), expected.fuel);
        EXPECT_FLOAT_EQ(car->GetTimeSinceNitroEnded(), expected.sinceEnded);
        EXPECT_EQ(car->HasNitroEnded(), expected.ended);
        // The event began disabled. It is enabled when a burn brings nitro to its end, but not
        // when the script calls StopNitro itself.
        EXPECT_EQ(car->GetQuickTimeEvent()->IsEnabled(), expected.qteAllowed);
        // Nitro and the start boost share the flames, so this makes sure that no row has switched
        // on the other boost.
        EXPECT_FALSE(car->IsStartBoostActive());
    }
}

TEST_F(CarNitroTest, StartingNitroAimsAboveMaximumSpeedAndPlaysTheBoostSound)
{
    TownTraceCatcher traces;
    std::unique_ptr<Car> car = MakeCar(50.0f);
    car->UseNitro();
    // 1500 + 400 = 1900: the boost is added to the maximum speed, not to the speed the car has at
    // the moment.
    EXPECT_FLOAT_EQ(CarTestAccess::GetNitroTargetSpeed(*car), kMaxSpeed + kBoostAmount);
    EXPECT_EQ(traces.Count(kBoostSound), 1);

    std::unique_ptr<Car> refused = MakeCar(0.0f);
    refused->UseNitro();
    // Still the one from the first car, as a refused request makes no sound.
    EXPECT_EQ(traces.Count(kBoostSound), 1);
}

TEST_F(CarNitroTest, FuelBurnRateIsReadAtEverySubStep)
{
    TownTraceCatcher traces;
    std::unique_ptr<Car> car = MakeCar(50.0f);
    car->UseNitro();
    car->BurnFuel(kStep);
    // Changed while nitro is burning. The first sub-step takes 1 unit and the second 2, so 50 ends
    // at 47; a rate stored at the start would give 48.
    SetIntOption("Fuel Burn Rate", 2 * kBurnRate);
    car->BurnFuel(kStep);
    SetIntOption("Fuel Burn Rate", kBurnRate);
    EXPECT_FLOAT_EQ(car->GetFuel(), 47.0f);
}

TEST_F(CarNitroTest, NitroBarClipsFollowTheBurn)
{
    std::unique_ptr<Car> car = MakeCar(50.0f);
    // Dark to begin with, so that the bar seen afterwards was lit by the call under test.
    SetBar(false);
    car->ShowNitroBarEffects(true);
    ExpectBar(true);
    car->ShowNitroBarEffects(false);
    ExpectBar(false);

    // An active sub-step shows the bar; the tail's last sub-step hides it.
    car->UseNitro();
    car->BurnFuel(kStep);
    ExpectBar(true);
    car->StopNitro(false);
    // One long step instead of many: with 8 ms already run, 48 more make 56, past the minimum
    // time, so this single call is also the tail's last. The fuel of 50 is far more than it needs,
    // so the tank does not end it.
    car->BurnFuel(kMinimumTime);
    ExpectBar(false);
}

TEST_F(CarNitroTest, RefillFuelStopsAtTheMaximum)
{
    struct Row {
        float fuel;
        float expected;
    };
    // 10 becomes 40; 99 would become 129 and is held at 100; a full tank stays at 100.
    for (const Row& row : {Row{10.0f, 10.0f + kRefill}, Row{kMaxFuel - 1.0f, kMaxFuel}, Row{kMaxFuel, kMaxFuel}}) {
        SCOPED_TRACE(row.fuel);
        std::unique_ptr<Car> car = MakeCar(row.fuel);
        car->RefillFuel();
        EXPECT_FLOAT_EQ(car->GetFuel(), row.expected);
    }
}

TEST_F(CarNitroTest, TutorialCountsNitroUsesAtItsNitroStep)
{
    struct Row {
        const char* name;
        int32_t step;
        float fuel;
        // One number for both the event counter and the sub-step, since an accepted use raises
        // each of them by one and a refused one leaves both at 0.
        int32_t expected;
    };
    const Row rows[] = {
        {"used at the nitro step", 14, 50.0f, 1},
        {"used at another step", 13, 50.0f, 0},
        {"refused at the nitro step", 14, 0.0f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new manager for each row makes the counters start at 0 again; SetStep then has to be
        // repeated on the new instance.
        TutorialManager::DestroyInstance();
        TutorialManager::GetInstance()->SetStep(row.step);
        std::unique_ptr<Car> car = MakeCar(row.fuel);
        car->UseNitro();
        // A use moves the step's script on by one sub-step.
        EXPECT_EQ(TutorialManager::GetInstance()->GetEventCounter(), row.expected);
        EXPECT_EQ(TutorialManager::GetInstance()->GetSubStep(), row.expected);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.step);
    }
}

// The start boost holds maximum speed plus the boost speed at every
// sub-step, whatever else moved the speed, and a forced stop ends it once
// its time is below 0.
TEST_F(CarNitroTest, StartBoostHoldsItsSpeedUntilItsTimeRunsOut)
{
    TownTraceCatcher traces;
    std::unique_ptr<Car> car = MakeCar(50.0f);
    // Takes effect at once, before any sub-step: the speed goes to 1500 + 300 = 1800 and the
    // flames are lit.
    car->Start321GoBoost();
    EXPECT_EQ(traces.Count(kBoostSound), 1);
    EXPECT_TRUE(car->IsStartBoostActive());
    EXPECT_TRUE(car->IsAccelerating());
    EXPECT_EQ(car->GetCurrentAnimation(), "accelerate");
    EXPECT_TRUE(car->GetCarEffects().AreNitroFlamesOn());
    EXPECT_FLOAT_EQ(car->GetStartBoostTimeLeft(), k321GoTime);
    EXPECT_FLOAT_EQ(car->GetSpeed(), kMaxSpeed + k321GoSpeed);

    struct SubStep {
        // Written to the option before the sub-step; the other two fields are what the car must
        // show after it.
        float boostSpeed;
        float timeLeft;
        bool active;
    };
    // The third sub-step's boost speed changes: the option is read at every
    // use. At exactly 0 the boost still runs.
    const SubStep steps[] = {
        {k321GoSpeed, 32.0f, true}, {k321GoSpeed, 24.0f, true}, {k321GoSpeed + 50.0f, 16.0f, true},
        {k321GoSpeed, 8.0f, true},  {k321GoSpeed, 0.0f, true},  {k321GoSpeed, -8.0f, false},
    };
    for (const SubStep& step : steps) {
        SCOPED_TRACE(step.timeLeft);
        SetFloatOption("QTE_321Go_BoostSpeed", step.boostSpeed);
        // Wipes out the speed, so the value checked below can only have been set by this sub-step.
        car->SetSpeed(0.0f);
        traces.lines.clear();
        // Lit on purpose, so that the dark bar expected below proves that the sub-step hid it.
        SetBar(true);
        car->BurnFuel(kStep);
        // Holds for the last row as well: the sub-step that ends the boost still leaves the car at
        // 1800. In the third row the changed option gives 1850.
        EXPECT_FLOAT_EQ(car->GetSpeed(), kMaxSpeed + step.boostSpeed);
        EXPECT_FLOAT_EQ(car->GetStartBoostTimeLeft(), step.timeLeft);
        EXPECT_EQ(car->IsStartBoostActive(), step.active);
        EXPECT_EQ(car->GetCarEffects().AreNitroFlamesOn(), step.active);
        // The quick-time event stays disabled for as long as the boost runs and is enabled by the
        // very sub-step that ends it.
        EXPECT_EQ(car->GetQuickTimeEvent()->IsEnabled(), !step.active);
        // The start boost burns no nitro: the bar stays dark.
        ExpectBar(false);
        EXPECT_FLOAT_EQ(car->GetFuel(), 50.0f);
    }
    SetFloatOption("QTE_321Go_BoostSpeed", k321GoSpeed);
    // The forced stop leaves no nitro tail behind.
    EXPECT_FLOAT_EQ(car->GetNitroElapsedTime(), kMinimumTime);
    EXPECT_FALSE(car->IsNitroRunning());
    // Ending the start boost must not be reported as the end of nitro, which was never used here.
    EXPECT_FALSE(car->HasNitroEnded());
}

// The quick-time boost starts with its flame and adds to the effective
// speed; nitro's bookkeeping leaves it alone. Its hold and decay belong to
// the handling step.
TEST_F(CarNitroTest, QuickTimeBoostStartsWithItsFlame)
{
    std::unique_ptr<Car> car = MakeCar(50.0f);
    // Odd on purpose of the check below: the halving is done on integers, so 301 / 2 gives a decay
    // of 150 and not 150.5.
    const int32_t amount = 301;
    // Only stores the boost's speed, decay and hold time. Nothing is added to the car's speed
    // until StartQteBoost, as the unchanged 1000 below shows.
    car->SetQteBoost(static_cast<float>(amount), static_cast<float>(amount / 2),
                     GameOptions::GetFloat("QTE_Boost_Time"));
    car->SetSpeed(1000.0f);
    EXPECT_FLOAT_EQ(car->GetEffectiveSpeed(), 1000.0f);
    car->StartQteBoost();
    EXPECT_TRUE(car->IsQteBoostActive());
    EXPECT_TRUE(car->GetCarEffects().IsQteBoostFlameOn());
    EXPECT_FALSE(car->GetCarEffects().AreNitroFlamesOn());
    EXPECT_FLOAT_EQ(car->GetQteBoostDecay(), 150.0f);
    EXPECT_FLOAT_EQ(car->GetQteBoostHoldTime(), kQteBoostTime);
    // The boost is added on top of the car's own speed, 1000 + 301 = 1301.
    EXPECT_FLOAT_EQ(car->GetEffectiveSpeed(), 1000.0f + amount);
    // Three sub-steps of BurnFuel must leave the boost's speed and the fuel as they were, since
    // this call handles nitro and the start boost only.
    for (int i = 0; i < 3; ++i) {
        car->BurnFuel(kStep);
    }
    EXPECT_TRUE(car->IsQteBoostActive());
    EXPECT_FLOAT_EQ(car->GetQteBoostSpeed(), static_cast<float>(amount));
    EXPECT_FLOAT_EQ(car->GetFuel(), 50.0f);
    EXPECT_FALSE(car->IsNitroRunning());
}

}  // namespace car_nitro_test
