// "-frame-ms N": every frame advances the game by the same time, whatever
// the clock says; a value that is no whole number of milliseconds in range
// is reported and the clock kept. The developer's "-sample-race" has no
// value and may stand anywhere; "-seed N" fixes the town's random draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/GameRandom.h"
#include "Game/Application.h"
#include "Game/Town/TrafficVehicle.h"
#include "TownDataFixture.h"
#include "zkf/app/AppGlobals.h"

namespace applicationframetimetest {

// Milliseconds that TestClock reports. It is a global because the plain function given to SetClock
// has no fixture to read from.
uint64_t gClock = 0;

uint64_t TestClock()
{
    return gClock;
}

class ApplicationFrameTimeTest : public testing::Test {
protected:
    // The clock is installed and set before the application is made, so every reading the
    // application takes starts from 1000.
    void SetUp() override
    {
        m_globals = std::make_unique<zkf::AppGlobals>();
        Application::SetClock(TestClock);
        gClock = 1000;
        m_app = std::make_unique<Application>();
    }
    // The application goes first, while its globals and the test clock are still in place.
    void TearDown() override
    {
        m_app.reset();
        Application::SetClock(nullptr);
        m_globals.reset();
    }

    // Hands the words over as main would, program name first: {"-frame-ms", "40"} gives argc 3.
    // The pointers lead into the strings of `words`, so they are taken after the insert, which
    // moves the strings, and are good only until this returns.
    void Arguments(std::vector<std::string> words)
    {
        words.insert(words.begin(), "zkgame");
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        m_app->ReadArguments(static_cast<int>(argv.size()), argv.data());
    }

    std::unique_ptr<zkf::AppGlobals> m_globals;
    std::unique_ptr<Application> m_app;
};

TEST_F(ApplicationFrameTimeTest, AFixedFrameTimeIgnoresTheClock)
{
    Arguments({"-frames", "10", "-frame-ms", "40"});
    // By the clock these would give 0, 3, 3997, a step back of 1000, and 0.
    for (const uint64_t now : {1000u, 1003u, 5000u, 4000u, 4000u}) {
        SCOPED_TRACE(now);
        gClock = now;
        EXPECT_EQ(m_app->ComputeFrameTime(), 40);
    }
    // Zero is a valid fixed time and replaces the 40 read before.
    Arguments({"-frame-ms", "0"});
    EXPECT_EQ(m_app->ComputeFrameTime(), 0);
}

TEST_F(ApplicationFrameTimeTest, WithoutTheOptionFramesFollowTheClock)
{
    Arguments({"-frames", "10"});
    EXPECT_EQ(m_app->ComputeFrameTime(), 0);
    gClock = 1025;
    EXPECT_EQ(m_app->ComputeFrameTime(), 25);
}

TEST_F(ApplicationFrameTimeTest, ABadFrameTimeIsReportedAndTheClockKept)
{
    const std::string report = "Application: -frame-ms wants a whole number of milliseconds from 0 to 60000, not ";
    // No digits, a trailing letter, a sign, one past the limit, and more than 64 bits can hold.
    for (const char* bad : {"", "abc", "12x", "-5", "60001", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        TownTraceCatcher trace;
        // The round before left the clock at 1030; the new application has to start from 1000 for
        // the 0 and 30 below.
        gClock = 1000;
        // One application at a time: the framework knows only one.
        m_app.reset();
        // Assignment alone would build the new application before destroying the old one, hence
        // the reset.
        m_app = std::make_unique<Application>();
        Arguments({"-frame-ms", bad});
        EXPECT_EQ(trace.Starting(report + "\"" + bad + "\"").size(), 1u);
        EXPECT_EQ(m_app->ComputeFrameTime(), 0);
        gClock = 1030;
        EXPECT_EQ(m_app->ComputeFrameTime(), 30);
    }
}

TEST_F(ApplicationFrameTimeTest, TheSampleRaceSwitchTakesNoValueAndMayStandAnywhere)
{
    struct Row {
        std::vector<std::string> words;
        bool sampleRace;
        // The clock stands at 1000 throughout, so 0 means that the clock was followed and 40 that
        // the option was.
        int64_t frameTime;
    };
    const Row rows[] = {
        {{}, false, 0},
        {{"-sample-race"}, true, 0},
        {{"-frame-ms", "40", "-sample-race"}, true, 40},
        {{"-sample-race", "-frame-ms", "40"}, true, 40},
        {{"-frame-ms", "40", "-frames", "3"}, false, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words.empty() ? std::string("none") : row.words.front());
        m_app.reset();
        m_app = std::make_unique<Application>();
        Arguments(row.words);
        EXPECT_EQ(m_app->IsSampleRaceWanted(), row.sampleRace);
        EXPECT_EQ(m_app->ComputeFrameTime(), row.frameTime);
    }
}

// "-seed N" fixes the town's seed, so that seeding from the clock replays
// N's draws; a bad value is reported and leaves the clock's seed.
// "-errand-wait" takes no value.
TEST_F(ApplicationFrameTimeTest, TheSeedReplacesTheClocksSeedAndABadOneIsReported)
{
    const auto firstDraw = [](uint32_t seed) {
        GameRandom::Seed(seed);
        return GameRandom::Next();
    };
    const int32_t seeded = firstDraw(77);
    const int32_t clock = firstDraw(5000);
    // With equal first draws the rows could not tell which seed was in force.
    ASSERT_NE(seeded, clock);
    struct Row {
        std::vector<std::string> words;
        // Whether the seed was accepted; if not, the draw is that of 5000 and one report is
        // expected.
        bool fixed;
        bool errandWait;
    };
    // 4294967296 is 2 to the 32nd, one more than a 32-bit seed can hold.
    const Row rows[] = {
        {{"-seed", "77"}, true, false},          {{"-errand-wait", "-seed", "77", "-frame-ms", "40"}, true, true},
        {{"-seed", "-77"}, false, false},        {{"-seed", "7x"}, false, false},
        {{"-seed", "4294967296"}, false, false}, {{"-seed", ""}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words[0] + " " + row.words[1]);
        TownTraceCatcher trace;
        // The fixed seed and the errand switch are static and outlive the application, so each
        // round clears what the last one set.
        GameRandom::ReleaseFixedSeed();
        TownNPCCar::SetErrandWait(false);
        m_app.reset();
        m_app = std::make_unique<Application>();
        Arguments(row.words);
        GameRandom::SeedFromClock(5000);
        EXPECT_EQ(GameRandom::Next(), row.fixed ? seeded : clock);
        EXPECT_EQ(trace.Starting("Application: -seed wants a whole number").size(), row.fixed ? 0u : 1u);
        EXPECT_EQ(TownNPCCar::IsErrandWait(), row.errandWait);
    }
    // Later tests in the same program would otherwise inherit the last row's settings.
    GameRandom::ReleaseFixedSeed();
    TownNPCCar::SetErrandWait(false);
}

}  // namespace applicationframetimetest
