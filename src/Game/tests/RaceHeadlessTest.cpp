// The headless race program: a seeded fleet run prints the same bytes twice,
// every vehicle laps the stunt track, a grand prix and a rival race repeat,
// and bad arguments or missing files end with a message and an exit code
// instead of a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(RACE_HEADLESS_PROGRAM) && defined(MKDATA_PROGRAM) && defined(MKTRACK_PROGRAM)

namespace raceheadlesstest {

// Runs the headless race program as a child process and judges it by its exit code and the text it
// prints. The suite builds one temporary folder of game data and fixture tracks, which its tests
// share and reach through the argument builders. Those builders turn a seed, and for a fleet also
// a track and a duration, into a command line that Run executes inside that folder. Fleet output
// then goes through LapsOf and ExpectLaps, while the grand prix and rival tests search the raw
// text for expected fragments. Repeat tests compare two whole outputs, so anything that varies
// between runs must stay off standard output.
class RaceHeadlessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Stored before the commands run, so that when an assertion below ends set-up early, the
        // tear-down still has the folder to delete.
        sFolder = new zktest::TempFolder("race-headless");
        const zktest::CommandOutcome data =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (*sFolder / "data") + "' 2>&1");
        ASSERT_EQ(data.exitCode, 0) << data.output;
        const zktest::CommandOutcome tracks =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + (*sFolder / "tracks") + "' 2>&1");
        ASSERT_EQ(tracks.exitCode, 0) << tracks.output;
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared as well as deleted, because the suite's set-up and tear-down run
        // again when the tests are repeated in one process.
        delete sFolder;
        sFolder = nullptr;
    }

    // Standard output only; the trace goes to a file of its own.
    static zktest::CommandOutcome Run(const std::string& arguments, const std::string& traceName = "trace.txt")
    {
        // The change of folder comes first, so a relative program path would be looked up from the
        // temporary folder. The && passes a failed cd on as a failing exit code instead of running
        // the program elsewhere. Paths stand in single quotes, which keeps spaces intact but means
        // a path must not contain a single quote itself. A trace name used twice is overwritten by
        // the later run.
        return zktest::RunCommand("cd '" + sFolder->Path() + "' && '" + RACE_HEADLESS_PROGRAM + "' " + arguments +
                                  " 2>'" + (*sFolder / traceName) + "'");
    }
    static std::string GrandPrixArguments(int seed)
    {
        return "--mode gp --track '" + (*sFolder / "data") + "/tracks/sample.trk' --laps 3 --seed " +
               std::to_string(seed) + " --data '" + (*sFolder / "data") + "'";
    }
    static std::string RivalArguments(int seed)
    {
        // No --laps here: the program refuses that argument in rival mode, as the table of bad
        // arguments expects.
        return "--mode rival --track '" + (*sFolder / "data") + "/tracks/sample.trk' --seed " + std::to_string(seed) +
               " --data '" + (*sFolder / "data") + "'";
    }
    // `track` is a bare file name among the fixture tracks, unlike the grand prix and rival races,
    // which use the sample track inside the data folder.
    static std::string FleetArguments(const std::string& track, int seconds, int seed)
    {
        return "--mode fleet --track '" + (*sFolder / "tracks") + "/" + track + "' --seconds " +
               std::to_string(seconds) + " --seed " + std::to_string(seed) + " --data '" + (*sFolder / "data") + "'";
    }

    // Static because the test framework makes a new fixture object for each test, while the folder
    // has to outlive them all.
    static zktest::TempFolder* sFolder;
};

zktest::TempFolder* RaceHeadlessTest::sFolder = nullptr;

// The laps each vehicle's closing line names.
std::map<std::string, int> LapsOf(const std::string& output)
{
    std::map<std::string, int> laps;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64] = {};
        int index = 0;
        int count = 0;
        // All three fields must convert for a line to count. "vehicle 1 KORVALE laps 2" gives 3
        // and stores KORVALE as 2, while "vehicle 1 KORVALE lap 2" stops at the missing "s" with 2
        // and is skipped. The width 63 leaves room for the terminator in the 64-byte buffer. A
        // later line for the same name replaces the earlier count.
        if (std::sscanf(line.c_str(), "vehicle %d %63s laps %d", &index, name, &count) == 3) {
            laps[name] = count;
        }
    }
    return laps;
}

TEST_F(RaceHeadlessTest, TheSameSeedPrintsTheSameBytes)
{
    for (const char* track : {"stunt.trk", "four_corners.trk"}) {
        SCOPED_TRACE(track);
        const zktest::CommandOutcome first = Run(FleetArguments(track, 120, 7));
        ASSERT_EQ(first.exitCode, 0) << first.output;
        const zktest::CommandOutcome second = Run(FleetArguments(track, 120, 7));
        ASSERT_EQ(second.exitCode, 0) << second.output;
        EXPECT_EQ(first.output, second.output);
        // The leading line break requires the digest to start a line of its own after other
        // output.
        EXPECT_NE(first.output.find("\ndigest "), std::string::npos) << first.output;
        EXPECT_EQ(LapsOf(first.output).size(), 3u) << first.output;

        // Another seed has to change the output; otherwise a program that ignored its seed would
        // pass the comparison above.
        const zktest::CommandOutcome other = Run(FleetArguments(track, 120, 8));
        ASSERT_EQ(other.exitCode, 0) << other.output;
        EXPECT_NE(other.output, first.output);
    }
}

void ExpectLaps(const std::string& output)
{
    const std::map<std::string, int> laps = LapsOf(output);
    // Checked before the loop, since an empty map would pass it without a single comparison. A
    // failure here returns from this helper only, and the calling test carries on.
    ASSERT_EQ(laps.size(), 3u) << output;
    for (const auto& [name, count] : laps) {
        EXPECT_GE(count, 2) << name << "\n" << output;
    }
}

TEST_F(RaceHeadlessTest, EveryVehicleLapsTheTrack)
{
    for (const char* track : {"rectangle.trk", "four_corners.trk", "hairpin_pos.trk", "hairpin_neg.trk",
                              "straight_into_corners.trk", "link_merge.trk", "slopes.trk"}) {
        SCOPED_TRACE(track);
        const zktest::CommandOutcome run = Run(FleetArguments(track, 60, 7));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ExpectLaps(run.output);
    }
}

// The stunt track's piece carries every vehicle through its successful
// stunt, every lap.
TEST_F(RaceHeadlessTest, EveryVehicleLapsTheStuntTrackThroughItsStunt)
{
    const zktest::CommandOutcome run = Run(FleetArguments("stunt.trk", 60, 7));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectLaps(run.output);
    for (const char* name : {"KORVALE", "BRUNDT", "VITTORAN"}) {
        SCOPED_TRACE(name);
        int started = 0;
        int landed = 0;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            // The spaces around the name make it match as a whole word, and the line must also be
            // a stunt line. Both counters start again at zero for each vehicle, so one vehicle's
            // stunt can't stand in for another's.
            if (line.find(std::string(" ") + name + " ") == std::string::npos ||
                line.find(" stunt vehicle ") == std::string::npos) {
                continue;
            }
            started += line.find(" clip TRK_STUNT_success ") != std::string::npos ? 1 : 0;
            landed += line.find(" outcome 200 back at waypoint ") != std::string::npos ? 1 : 0;
        }
        EXPECT_GE(started, 1) << run.output;
        EXPECT_GE(landed, 1) << run.output;
    }
}

// The grand prix on the sample track, twice with one seed: the race is run
// to its results, three laps and a finish on the way, and both runs print
// the same bytes.
TEST_F(RaceHeadlessTest, TheGrandPrixPrintsTheSameBytesForTheSameSeed)
{
    // Each run gets its own trace file, so both traces can be compared when the outputs differ.
    const zktest::CommandOutcome first = Run(GrandPrixArguments(7), "gp1.txt");
    const zktest::CommandOutcome second = Run(GrandPrixArguments(7), "gp2.txt");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(first.output, second.output);
    for (const char* line : {"grand prix: 3 laps, target ", " lap 1 race time ", " lap 3 race time ",
                             " finish race time ", " results won ", "digest "}) {
        EXPECT_NE(first.output.find(line), std::string::npos) << line << "\n" << first.output;
    }
}

// The rival race on the sample track, twice with one seed: one lap from the
// countdown to the results, and the same bytes.
TEST_F(RaceHeadlessTest, TheRivalRacePrintsTheSameBytesForTheSameSeed)
{
    const zktest::CommandOutcome first = Run(RivalArguments(7), "rival1.txt");
    const zktest::CommandOutcome second = Run(RivalArguments(7), "rival2.txt");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(first.output, second.output);
    // The line break after a phase number keeps "countdown phase 1" from matching a longer number
    // such as 10.
    for (const char* line : {"rival race against KORVALE\n", " countdown phase 1\n", " countdown phase 7\n",
                             " lap player 1 race time ", " finish race time ", " results ", "digest "}) {
        EXPECT_NE(first.output.find(line), std::string::npos) << line << "\n" << first.output;
    }
    // Either result is accepted: the test needs the race to reach its results, not a particular
    // winner.
    EXPECT_TRUE(first.output.find(" results won ") != std::string::npos ||
                first.output.find(" results lost ") != std::string::npos)
        << first.output;
}

TEST_F(RaceHeadlessTest, BadArgumentsAndMissingFilesEndWithAMessage)
{
    // Both pieces begin with a space so that they can be appended directly to the arguments before
    // them.
    const std::string data = " --data '" + (*sFolder / "data") + "'";
    const std::string track = " --track '" + (*sFolder / "tracks") + "/rectangle.trk'";
    const struct {
        const char* name;
        std::string arguments;
        // The rows expect 1 for arguments that are refused, 2 for a track or data folder that
        // can't be loaded, and 3 for a race that runs out of its --seconds before finishing.
        int exitCode;
    } rows[] = {
        {"no arguments", "", 1},
        {"no mode", track + data, 1},
        {"unknown mode", "--mode race" + track + data, 1},
        {"no track", "--mode fleet" + data, 1},
        {"missing value", "--mode fleet" + track + " --seconds", 1},
        {"bad seconds", "--mode fleet" + track + " --seconds ten" + data, 1},
        {"negative seed", "--mode fleet" + track + " --seed -3" + data, 1},
        {"unknown argument", "--mode fleet" + track + " --laps 3" + data, 1},
        {"missing track", "--mode fleet --track '" + (*sFolder / "none.trk") + "'" + data, 2},
        {"missing data", "--mode fleet" + track + " --data '" + (*sFolder / "nothing") + "'", 2},
        {"not a track", "--mode fleet --track '" + (*sFolder / "data") + "/options/Gameplay.xml'" + data, 2},
        {"laps in a fleet run", "--mode fleet" + track + " --laps 3" + data, 1},
        {"success in a fleet run", "--mode fleet" + track + " --success 0.5" + data, 1},
        {"no laps", "--mode gp" + track + " --laps 0" + data, 1},
        {"broken laps", "--mode gp" + track + " --laps 2.5" + data, 1},
        {"success above one", "--mode gp" + track + " --success 1.5" + data, 1},
        {"grand prix without a track", "--mode gp --track '" + (*sFolder / "none.trk") + "'" + data, 2},
        {"grand prix on no track", "--mode gp --track '" + (*sFolder / "data") + "/options/Gameplay.xml'" + data, 2},
        {"a grand prix too short to finish", "--mode gp" + track + " --seconds 1" + data, 3},
        {"laps in a rival race", "--mode rival" + track + " --laps 2" + data, 1},
        {"a recording of a grand prix", "--mode gp" + track + " --record '" + (*sFolder / "r") + "'" + data, 1},
        {"a recording without a file", "--mode rival" + track + " --record ''" + data, 1},
        {"a rival race without a track", "--mode rival --track '" + (*sFolder / "none.trk") + "'" + data, 2},
        {"a rival race too short to finish", "--mode rival" + track + " --seconds 1" + data, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const zktest::CommandOutcome outcome = Run(row.arguments, "bad.txt");
        EXPECT_EQ(outcome.exitCode, row.exitCode) << outcome.output;
    }
}

}  // namespace raceheadlesstest

#endif
