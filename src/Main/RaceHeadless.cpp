// race-headless: races without a window, under the null video driver, on a
// data folder and a track file, for checks and measurements that must give
// the same bytes for the same seed.
//
//   race-headless --mode fleet --track FILE [--seconds N] [--seed N]
//                 [--data DIR] [--frame MS]
//   race-headless --mode gp --track FILE [--laps N] [--seed N]
//                 [--success RATE] [--seconds LIMIT] [--data DIR] [--frame MS]
//   race-headless --mode rival --track FILE [--seed N] [--success RATE]
//                 [--record REPLAY] [--seconds LIMIT] [--data DIR] [--frame MS]
//
// Mode "fleet" drives the three track vehicles round the track as the
// track-building state does: one line per lap, per stunt start and per
// stunt outcome, one per vehicle at the end, then a digest of every
// vehicle's position and speed after every frame.
// Mode "gp" runs a grand-prix race of N laps (3 by default) on the state
// stack, driven by a scripted player who holds the screen to accelerate and
// swipes the shown direction at the given success rate (0.75 by default,
// drawn from the seed): one line per lap, per swipe and per quick-time
// outcome, the finish and the results' arguments, then a digest of the
// player's car and race time after every frame.
// Mode "rival" runs a one-lap race against the first listed race's rival
// character, the same scripted player at the wheel: the countdown, the laps
// of both cars, their quick-time events and outcomes, the race's hits,
// tricks, XP and pick-ups as they change, the finish, won or lost with both
// cars' race times, then a digest of both cars and the race time after
// every frame. With --record the replay recorder records the player's input
// every frame and the replay the race saves at its finish is copied to
// REPLAY.
// A race that has not finished within LIMIT simulated seconds (600 by
// default) is an error.
// Exit codes: 0 done, 1 bad arguments, 2 missing or unreadable files, 3 a
// race that did not finish.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameRandom.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/AICar.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/HeadlessRace.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_GrandPrixRace.h"
#include "Game/States/GS_Results.h"
#include "Game/States/GS_RivalRace.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

namespace raceheadless {

// These become the process's exit status, passed up from the run functions through main, so a
// script that calls the tool depends on their values. kBadFiles also covers a replay that cannot
// be copied after a race that did finish.
constexpr int kBadArguments = 1;
constexpr int kBadFiles = 2;
constexpr int kNotFinished = 3;

// Holds the defaults until Parse overwrites them. The Given flags remember that an argument
// appeared on the command line, which the value alone cannot tell: --laps 3 equals the default,
// yet must still be refused outside gp mode.
struct Arguments {
    std::string mode;
    std::string track;
    std::string data = "data";
    // This default stands for fleet mode; Parse raises it to 600 for the two race modes when
    // --seconds is absent, where it is a limit and not a fixed length.
    double seconds = 120.0;
    bool secondsGiven = false;
    uint32_t seed = 7;
    float frame = 16.0f;
    int laps = 3;
    bool lapsGiven = false;
    double success = 0.75;
    bool successGiven = false;
    // Empty means that no replay is wanted, which is why Parse refuses an empty --record value
    // instead of storing it.
    std::string record;
};

// Prints the message and the argument summary to standard error, leaving standard output to the
// run's own lines. It does not exit: Parse returns false after it and main turns that into
// kBadArguments.
void Usage(const char* message)
{
    std::fprintf(stderr,
                 "race-headless: %s\n"
                 "usage: race-headless --mode fleet --track FILE [--seconds N] [--seed N] [--data DIR] "
                 "[--frame MS]\n"
                 "       race-headless --mode gp --track FILE [--laps N] [--seed N] [--success RATE] "
                 "[--seconds LIMIT] [--data DIR] [--frame MS]\n"
                 "       race-headless --mode rival --track FILE [--seed N] [--success RATE] [--record REPLAY] "
                 "[--seconds LIMIT] [--data DIR] [--frame MS]\n",
                 message);
}

// Accepts text only when strtod consumes all of it and the result lies in the closed range from
// low to high. out is untouched on failure, so a caller's default survives.
bool ParseNumber(const char* text, double low, double high, double& out)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // end == text catches text with no number in it, including an empty one, and the second test
    // catches a tail such as the x of 5x. The range test is negated as a whole so that a NaN,
    // which strtod can read and which fails both comparisons, is refused too.
    if (end == text || *end != '\0' || !(value >= low && value <= high)) {
        return false;
    }
    out = value;
    return true;
}

// Reads name and value pairs first and checks how they fit together afterwards, so the order of
// the arguments does not matter. A repeated argument keeps its last value. Returns false after one
// Usage message, at the first problem met.
bool Parse(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // No argument stands alone here, so a name in last place is an error, even an unknown one.
        if (i + 1 >= argc) {
            Usage(("missing the value of " + name).c_str());
            return false;
        }
        // Advances i past the value, so the loop's own increment lands on the next name. The value
        // is taken whatever it looks like, even if it begins with dashes.
        const char* value = argv[++i];
        double number = 0.0;
        if (name == "--mode") {
            arguments.mode = value;
        } else if (name == "--track") {
            arguments.track = value;
        } else if (name == "--record") {
            if (*value == '\0') {
                Usage("--record takes the file the replay is copied to");
                return false;
            }
            arguments.record = value;
        } else if (name == "--data") {
            arguments.data = value;
        } else if (name == "--seconds") {
            if (!ParseNumber(value, 0.0, 86400.0, number)) {
                Usage("--seconds takes a number of seconds from 0 to 86400");
                return false;
            }
            arguments.seconds = number;
            arguments.secondsGiven = true;
        } else if (name == "--laps") {
            // The range check has to come first: converting a double that int cannot hold is
            // undefined, and the short circuit keeps such a value from the cast. The round trip
            // then refuses fractions: 2.5 becomes 2, and 2.0 differs from 2.5.
            if (!ParseNumber(value, 1.0, 99.0, number) || number != static_cast<double>(static_cast<int>(number))) {
                Usage("--laps takes a whole number from 1 to 99");
                return false;
            }
            arguments.laps = static_cast<int>(number);
            arguments.lapsGiven = true;
        } else if (name == "--success") {
            if (!ParseNumber(value, 0.0, 1.0, number)) {
                Usage("--success takes a rate from 0 to 1");
                return false;
            }
            arguments.success = number;
            arguments.successGiven = true;
        } else if (name == "--seed") {
            // A double holds every 32-bit whole number exactly, so no seed is rounded on its way
            // through ParseNumber. The cast back drops a fraction, which makes 7.5 differ from 7
            // and be refused.
            if (!ParseNumber(value, 0.0, 4294967295.0, number) ||
                number != static_cast<double>(static_cast<uint32_t>(number))) {
                Usage("--seed takes a whole number from 0 to 4294967295");
                return false;
            }
            arguments.seed = static_cast<uint32_t>(number);
        } else if (name == "--frame") {
            if (!ParseNumber(value, 1.0, 1000.0, number)) {
                Usage("--frame takes milliseconds from 1 to 1000");
                return false;
            }
            arguments.frame = static_cast<float>(number);
        } else {
            Usage(("unknown argument " + name).c_str());
            return false;
        }
    }
    // From here on the checks compare arguments with one another and with the mode, which needs
    // the whole command line read.
    if (arguments.mode.empty()) {
        Usage("--mode is required");
        return false;
    }
    // main relies on this list: it tests for gp and rival and takes whatever is left as fleet. A
    // new mode has to be added here and there.
    if (arguments.mode != "fleet" && arguments.mode != "gp" && arguments.mode != "rival") {
        Usage(("unknown mode " + arguments.mode).c_str());
        return false;
    }
    if (arguments.mode == "fleet" && (arguments.lapsGiven || arguments.successGiven)) {
        Usage("--laps and --success are arguments of --mode gp and --mode rival");
        return false;
    }
    if (arguments.mode == "rival" && arguments.lapsGiven) {
        Usage("a rival race runs one lap: --laps is an argument of --mode gp");
        return false;
    }
    if (arguments.mode != "rival" && !arguments.record.empty()) {
        Usage("--record is an argument of --mode rival");
        return false;
    }
    // An explicit --seconds is kept, even when it equals the fleet default of 120; testing the
    // flag and not the number makes that possible.
    if (arguments.mode != "fleet" && !arguments.secondsGiven) {
        arguments.seconds = 600.0;
    }
    if (arguments.track.empty()) {
        Usage("--track is required");
        return false;
    }
    return true;
}

// The overload with an error code reports a missing or unreadable path as false instead of
// throwing, so main can print its own message and return kBadFiles.
bool IsFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// False for a folder as well as for a missing path, so a folder given as --track is refused before
// any race is set up.
bool IsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// 64-bit FNV-1a over the bytes fed to it.
class Digest {
public:
    // The order of the bytes counts, not just their values, because each byte is mixed into the
    // product of those before it. Adding, dropping or reordering a value in a run function
    // therefore changes the digests that earlier runs printed.
    void Add(const void* bytes, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            // The product wraps modulo 2 to the 64th, which unsigned arithmetic defines and the
            // hash expects.
            m_hash *= 0x100000001b3ULL;
        }
    }
    // Hashes the float's stored bytes without rounding, so a difference in the last bit shows in
    // the digest; even 0.0 and -0.0 count as different.
    void Add(float value) { Add(&value, sizeof value); }
    uint64_t Value() const { return m_hash; }

private:
    // The starting value FNV-1a prescribes. It is also what a run of no frames prints: --mode
    // fleet --seconds 0 ends with digest cbf29ce484222325 over 0 frames.
    uint64_t m_hash = 0xcbf29ce484222325ULL;
};

// What the run last saw of a vehicle, to print what changed.
struct Seen {
    int32_t laps = 0;
    bool stunting = false;
};

// Runs a fixed number of frames, since the fleet has no finish to wait for. Once the track loads
// the result is 0, whatever the vehicles did.
int RunFleet(const Arguments& arguments, HeadlessRace& race)
{
    std::string error;
    if (!race.LoadTrack(arguments.track, error)) {
        std::fprintf(stderr, "race-headless: cannot load the track %s: %s\n", arguments.track.c_str(), error.c_str());
        return kBadFiles;
    }
    DataManager* data = DataManager::GetInstance();
    const RacePath* path = data->GetRacePath(0);
    std::printf("track %s: %d paths, %d waypoints on the first\n", arguments.track.c_str(), data->GetRacePathCount(),
                path != nullptr ? path->GetCount() : 0);

    TrackNPCFleet* fleet = TrackNPCFleet::GetInstance();
    fleet->Create();
    const std::vector<TrackNPCCar*>& vehicles = fleet->GetVehicles();
    // seen runs parallel to the fleet's list: entry i belongs to vehicle i. It is sized once, so
    // the frame loop counts on the list keeping its length and order.
    std::vector<Seen> seen(vehicles.size());
    for (size_t i = 0; i < vehicles.size(); ++i) {
        std::printf("vehicle %zu %s start waypoint %d\n", i, vehicles[i]->GetCharacterName().c_str(),
                    vehicles[i]->GetWaypointIndex());
        // Takes the lap count at creation as the baseline, so that the loop reports changes alone.
        // The stunting flag is left false, so a vehicle already in a stunt after the first frame
        // gets a start line then.
        seen[i].laps = vehicles[i]->GetLaps();
    }

    Digest digest;
    // The cast drops a part frame at the end. The defaults give 120 * 1000 / 16 = 7500 frames;
    // with --frame 7 the quotient is 17142.86 and 17142 frames run.
    const auto frames = static_cast<int64_t>(arguments.seconds * 1000.0 / arguments.frame);
    for (int64_t frame = 1; frame <= frames; ++frame) {
        race.RunFleetFrame(arguments.frame);
        // Frames count from 1 and the step has already run, so this is the simulated time at the
        // end of the frame: 0.016 after the first one at 16 ms. It is computed from the frame
        // number, not summed, so rounding does not pile up.
        const double now = static_cast<double>(frame) * arguments.frame * 0.001;
        for (size_t i = 0; i < vehicles.size(); ++i) {
            TrackNPCCar& vehicle = *vehicles[i];
            const tessel::core::vector3df position = vehicle.getPosition();
            // Four floats per vehicle go in, in list order, on every frame, whether or not a line
            // is printed.
            digest.Add(position.X);
            digest.Add(position.Y);
            digest.Add(position.Z);
            digest.Add(vehicle.GetSpeed());
            if (vehicle.GetLaps() != seen[i].laps) {
                seen[i].laps = vehicle.GetLaps();
                std::printf("%.3f lap vehicle %zu %s lap %d last lap %.3f s\n", now, i,
                            vehicle.GetCharacterName().c_str(), vehicle.GetLaps(),
                            static_cast<double>(vehicle.GetLastLapTime()));
            }
            // Compares with the last frame's state, so a stunt gives one line as it begins and one
            // as it ends. The outcome is read on the closing edge, when the vehicle is out of the
            // track animation.
            if (vehicle.IsInTrackAnimation() != seen[i].stunting) {
                seen[i].stunting = vehicle.IsInTrackAnimation();
                if (seen[i].stunting) {
                    std::printf("%.3f stunt vehicle %zu %s start waypoint %d clip %s speed %.1f\n", now, i,
                                vehicle.GetCharacterName().c_str(), vehicle.GetWaypointIndex(),
                                vehicle.GetCurrentAnimation().c_str(), static_cast<double>(vehicle.GetSpeed()));
                } else {
                    std::printf("%.3f stunt vehicle %zu %s outcome %d back at waypoint %d speed %.1f\n", now, i,
                                vehicle.GetCharacterName().c_str(), vehicle.GetStuntOutcome(),
                                vehicle.GetWaypointIndex(), static_cast<double>(vehicle.GetSpeed()));
                }
            }
        }
    }
    for (size_t i = 0; i < vehicles.size(); ++i) {
        const TrackNPCCar& vehicle = *vehicles[i];
        std::printf("vehicle %zu %s laps %d waypoint %d speed %.1f\n", i, vehicle.GetCharacterName().c_str(),
                    vehicle.GetLaps(), vehicle.GetWaypointIndex(), static_cast<double>(vehicle.GetSpeed()));
    }
    // Sixteen digits with leading zeros keep the digest at a fixed width, so two runs' outputs can
    // be compared as text.
    std::printf("digest %016" PRIx64 " over %" PRId64 " frames of %g ms\n", digest.Value(), frames,
                static_cast<double>(arguments.frame));
    return 0;
}

// Names both the swipes the player makes and the directions events ask for. Values outside the
// four directions read as none, so the result is never null and can go straight to printf.
const char* DirectionName(int32_t direction)
{
    switch (direction) {
    case QuickTimeEvent::kRight:
        return "right";
    case QuickTimeEvent::kLeft:
        return "left";
    case QuickTimeEvent::kUp:
        return "up";
    case QuickTimeEvent::kDown:
        return "down";
    default:
        return "none";
    }
}

// Steps the state stack until the results state appears, and returns 0 there alone. Running out of
// frames, or the race state vanishing first, ends in kNotFinished.
int RunGrandPrix(const Arguments& arguments, HeadlessRace& race)
{
    std::string error;
    // Parse holds the laps between 1 and 99, so the narrowing to 16 bits loses nothing.
    if (!race.StartGrandPrix(arguments.track, static_cast<int16_t>(arguments.laps), error)) {
        std::fprintf(stderr, "race-headless: cannot start a grand prix on %s: %s\n", arguments.track.c_str(),
                     error.c_str());
        return kBadFiles;
    }
    race.SetPlayer(arguments.seed, arguments.success);
    DataManager* data = DataManager::GetInstance();
    const RacePath* path = data->GetRacePath(0);
    std::printf("track %s: %d paths, %d waypoints on the first\n", arguments.track.c_str(), data->GetRacePathCount(),
                path != nullptr ? path->GetCount() : 0);

    Digest digest;
    const auto frameMs = static_cast<int64_t>(arguments.frame);
    // At the defaults for this mode the limit is 600 * 1000 / 16 = 37500 frames. With --seconds 0
    // the loop body never runs and the result is kNotFinished.
    const auto frames = static_cast<int64_t>(arguments.seconds * 1000.0 / arguments.frame);
    int32_t laps = 0;
    bool eventActive = false;
    bool finished = false;
    bool started = false;
    for (int64_t frame = 1; frame <= frames; ++frame) {
        // Reset for each frame, so a swipe is not described by what an earlier one left behind. It
        // is read only when the returned direction is not 0.
        bool meant = false;
        const int32_t swipe = race.RunStackFrame(frameMs, &meant);
        const double now = static_cast<double>(frame) * static_cast<double>(frameMs) * 0.001;
        // The state is looked up again after every step, because the step may have changed the
        // stack; a pointer kept from the frame before could be stale.
        GS_GrandPrixRace* gp = race.GetGrandPrix();
        if (gp == nullptr) {
            std::printf("%.3f the race left the stack\n", now);
            break;
        }
        // The heading waits for the first frame on which the state has its record, and the flag
        // keeps it to one line.
        if (!started && gp->GetRecord() != nullptr) {
            started = true;
            std::printf("grand prix: %d laps, target %d ms\n", static_cast<int>(gp->GetTotalLaps()),
                        static_cast<int>(gp->GetTargetTime()));
        }
        const Car* car = gp->GetPlayerCar();
        // The race time is hashed even while there is no player car, so such frames still count in
        // the digest; the car's four floats follow when there is one.
        digest.Add(gp->GetRaceTime());
        if (car != nullptr) {
            const tessel::core::vector3df position = car->getPosition();
            digest.Add(position.X);
            digest.Add(position.Y);
            digest.Add(position.Z);
            digest.Add(car->GetSpeed());
            if (car->GetLaps() != laps) {
                laps = car->GetLaps();
                std::printf("%.3f lap %d race time %.1f ms\n", now, laps, static_cast<double>(gp->GetRaceTime()));
            }
            if (swipe != 0) {
                std::printf("%.3f quick-time swipe %s (%s)\n", now, DirectionName(swipe),
                            meant ? "the shown direction" : "the opposite direction");
            }
            const QuickTimeEvent* event = car->GetQuickTimeEvent();
            // A missing event counts as inactive, so the two edge tests below need no separate
            // case for it.
            const bool active = event != nullptr && event->IsActive();
            if (active && !eventActive) {
                // The outcome is asked for on the first inactive frame after an active one. If the
                // event object itself is gone by then, there is nothing to ask and no line is
                // printed.
                std::printf("%.3f quick-time start type %d direction %s\n", now, static_cast<int>(event->GetType()),
                            DirectionName(event->GetRequiredDirection()));
            } else if (!active && eventActive && event != nullptr) {
                std::printf("%.3f quick-time outcome %s\n", now, event->IsSuccess() ? "success" : "failure");
            }
            eventActive = active;
        }
        // Finishing does not end the run. The loop goes on stepping until the results state is
        // there, and the flag keeps this line from repeating meanwhile.
        if (gp->IsFinished() && !finished) {
            finished = true;
            std::printf("%.3f finish race time %.1f ms last race time %d ms\n", now,
                        static_cast<double>(gp->GetRaceTime()), static_cast<int>(gp->GetLastRaceTime()));
        }
        // Tested last, so the frame that brings the results is already in the digest and frame is
        // the exact number of frames hashed.
        if (const GS_Results* results = race.GetResults()) {
            std::printf("%.3f results won %d race time %d best time %d hits %d tricks %d xp %d\n", now,
                        results->IsWon() ? 1 : 0, static_cast<int>(results->GetRaceTime()),
                        static_cast<int>(results->GetBestTime()), static_cast<int>(results->GetHits()),
                        static_cast<int>(results->GetTricks()), static_cast<int>(results->GetXPEarned()));
            std::printf("digest %016" PRIx64 " over %" PRId64 " frames of %" PRId64 " ms\n", digest.Value(), frame,
                        frameMs);
            return 0;
        }
    }
    // Reached by the break above as well as by the limit. The digest is printed here too, so
    // unfinished runs can still be compared.
    std::printf("digest %016" PRIx64 "\n", digest.Value());
    std::fprintf(stderr, "race-headless: the race did not finish within %" PRId64 " frames (%g simulated seconds)\n",
                 frames, arguments.seconds);
    return kNotFinished;
}

// What the run last saw of one car of a rival race.
struct CarSeen {
    int32_t laps = 0;
    bool eventActive = false;
};

// The car's laps and quick-time events as they change.
void ReportCar(const char* who, const Car& car, double now, float raceTime, CarSeen& seen)
{
    // The line gives two clocks in different units: raceTime is the state's, in milliseconds, and
    // the car's own is in seconds.
    if (car.GetLaps() != seen.laps) {
        seen.laps = car.GetLaps();
        std::printf("%.3f lap %s %d race time %.1f ms car time %.3f s\n", now, who, static_cast<int>(seen.laps),
                    static_cast<double>(raceTime), static_cast<double>(car.GetRaceTime()));
    }
    const QuickTimeEvent* event = car.GetQuickTimeEvent();
    const bool active = event != nullptr && event->IsActive();
    if (active && !seen.eventActive) {
        std::printf("%.3f quick-time %s start type %d direction %s\n", now, who, static_cast<int>(event->GetType()),
                    DirectionName(event->GetRequiredDirection()));
    } else if (!active && seen.eventActive && event != nullptr) {
        std::printf("%.3f quick-time %s outcome %s\n", now, who, event->IsSuccess() ? "success" : "failure");
    }
    // Stored on every call, after both edge tests have used the old value; earlier, and neither a
    // start nor an outcome would ever be seen.
    seen.eventActive = active;
}

// Feeds five floats, one more than the grand prix's code takes from its car: the car's own race
// time is included. The order is part of the digest's meaning.
void AddCar(Digest& digest, const Car& car)
{
    const tessel::core::vector3df position = car.getPosition();
    digest.Add(position.X);
    digest.Add(position.Y);
    digest.Add(position.Z);
    digest.Add(car.GetSpeed());
    digest.Add(car.GetRaceTime());
}

// Follows the same course as RunGrandPrix, with two cars watched through ReportCar and the race's
// counters compared with the last printed values. Success needs the results state and, with
// --record, a replay that could be copied.
int RunRival(const Arguments& arguments, HeadlessRace& race)
{
    std::string error;
    if (!race.StartRival(arguments.track, error)) {
        std::fprintf(stderr, "race-headless: cannot start a rival race on %s: %s\n", arguments.track.c_str(),
                     error.c_str());
        return kBadFiles;
    }
    race.SetPlayer(arguments.seed, arguments.success);
    // Set before the first frame is stepped, so that the recording can cover the race from its
    // start.
    race.SetRecording(!arguments.record.empty());
    DataManager* data = DataManager::GetInstance();
    const RacePath* path = data->GetRacePath(0);
    std::printf("track %s: %d paths, %d waypoints on the first\n", arguments.track.c_str(), data->GetRacePathCount(),
                path != nullptr ? path->GetCount() : 0);
    std::printf("rival race against %s\n", data->GetRivalName().c_str());

    Digest digest;
    const auto frameMs = static_cast<int64_t>(arguments.frame);
    const auto frames = static_cast<int64_t>(arguments.seconds * 1000.0 / arguments.frame);
    // Starts at -1 so that a first phase of 0 already counts as a change and is printed.
    int32_t countdown = -1;
    CarSeen player;
    CarSeen rival;
    int32_t hits = 0;
    int32_t tricks = 0;
    int32_t xp = 0;
    int32_t pickUps = 0;
    bool finished = false;
    for (int64_t frame = 1; frame <= frames; ++frame) {
        bool meant = false;
        const int32_t swipe = race.RunStackFrame(frameMs, &meant);
        const double now = static_cast<double>(frame) * static_cast<double>(frameMs) * 0.001;
        GS_RivalRace* state = race.GetRivalRace();
        if (state == nullptr) {
            std::printf("%.3f the race left the stack\n", now);
            break;
        }
        if (state->GetCountdownPhase() != countdown) {
            countdown = state->GetCountdownPhase();
            std::printf("%.3f countdown phase %d\n", now, static_cast<int>(countdown));
        }
        digest.Add(state->GetRaceTime());
        // The player's values go into the digest before the rival's, and a car that is absent adds
        // nothing for that frame.
        if (const Car* car = state->GetPlayerCar()) {
            AddCar(digest, *car);
            if (swipe != 0) {
                std::printf("%.3f quick-time swipe %s (%s)\n", now, DirectionName(swipe),
                            meant ? "the shown direction" : "the opposite direction");
            }
            ReportCar("player", *car, now, state->GetRaceTime(), player);
        }
        if (const AICar* car = state->GetRival()) {
            AddCar(digest, *car);
            ReportCar("rival", *car, now, state->GetRaceTime(), rival);
        }
        if (state->GetHits() != hits) {
            hits = state->GetHits();
            std::printf("%.3f wall hits %d\n", now, static_cast<int>(hits));
        }
        // Tricks and XP share one line, printed when either changes, so a line may repeat one of
        // the two numbers.
        if (state->GetTricks() != tricks || state->GetXPEarned() != xp) {
            tricks = state->GetTricks();
            xp = state->GetXPEarned();
            std::printf("%.3f combos tricks %d xp %d\n", now, static_cast<int>(tricks), static_cast<int>(xp));
        }
        // The total comes from the manager's single instance, not from the race state, and is
        // compared with a count that starts at 0.
        if (PickUpManager::GetInstance()->GetTotal() != pickUps) {
            pickUps = PickUpManager::GetInstance()->GetTotal();
            std::printf("%.3f pick-ups total %d\n", now, static_cast<int>(pickUps));
        }
        if (state->IsFinished() && !finished) {
            finished = true;
            std::printf("%.3f finish race time %.1f ms last race time %d ms\n", now,
                        static_cast<double>(state->GetRaceTime()), static_cast<int>(state->GetLastRaceTime()));
        }
        if (const GS_Results* results = race.GetResults()) {
            const AICar* car = state->GetRival();
            // The rival's time is kept in seconds and scaled to milliseconds to stand beside the
            // player's: 83.5 becomes 83500.0. Without a rival car the three rival fields print as
            // 0.
            std::printf(
                "%.3f results %s race time %d ms rival time %.1f ms rival laps %d waypoint %d best time %d "
                "hits %d tricks %d xp %d\n",
                now, results->IsWon() ? "won" : "lost", static_cast<int>(results->GetRaceTime()),
                car != nullptr ? static_cast<double>(car->GetRaceTime()) * 1000.0 : 0.0,
                car != nullptr ? static_cast<int>(car->GetLaps()) : 0,
                car != nullptr ? static_cast<int>(car->GetWaypointIndex()) : 0,
                static_cast<int>(results->GetBestTime()), static_cast<int>(results->GetHits()),
                static_cast<int>(results->GetTricks()), static_cast<int>(results->GetXPEarned()));
            std::printf("digest %016" PRIx64 " over %" PRId64 " frames of %" PRId64 " ms\n", digest.Value(), frame,
                        frameMs);
            // The copy comes after the results and digest are printed, so when it fails they are
            // still on standard output while the exit code is kBadFiles.
            if (!arguments.record.empty() && !race.CopyReplay(arguments.record, error)) {
                std::fprintf(stderr, "race-headless: no replay for %s: %s\n", arguments.record.c_str(), error.c_str());
                return kBadFiles;
            }
            return 0;
        }
    }
    std::printf("digest %016" PRIx64 "\n", digest.Value());
    std::fprintf(stderr, "race-headless: the race did not finish within %" PRId64 " frames (%g simulated seconds)\n",
                 frames, arguments.seconds);
    return kNotFinished;
}

// The game's trace lines go to standard error, so that standard output
// holds only the run's own lines.
void TraceToStandardError(const char* line, void* /*user*/)
{
    std::fputs(line, stderr);
}

}  // namespace raceheadless

int main(int argc, char** argv)
{
    using namespace raceheadless;
    Arguments arguments;
    if (!Parse(argc, argv, arguments)) {
        return kBadArguments;
    }
    // The paths are checked before HeadlessRace is built, so a mistyped name costs no setup and
    // gets a plain message.
    if (!IsFile(arguments.track)) {
        std::fprintf(stderr, "race-headless: no track file %s\n", arguments.track.c_str());
        return kBadFiles;
    }
    if (!IsFolder(arguments.data) || !IsFolder(arguments.data + "/options")) {
        std::fprintf(stderr, "race-headless: no data folder with options at %s (mkdata minimal DIR makes one)\n",
                     arguments.data.c_str());
        return kBadFiles;
    }
    // Installed ahead of the race object, so trace lines from its construction are diverted as
    // well.
    ZKLegacy::Api::SetTraceSink(&TraceToStandardError, nullptr);
    // The race's music and sounds go to no device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Seeds the game's own random numbers before the race object exists, so draws made while it is
    // built repeat too. The race modes pass the same seed to SetPlayer separately, for the
    // scripted player.
    GameRandom::Seed(arguments.seed);
    int result = 0;
    {
        // The inner block ends the race object's life before the trace sink is removed, so lines
        // traced during its teardown still go to standard error and not among the run's output.
        HeadlessRace race(arguments.data);
        if (arguments.mode == "gp") {
            result = RunGrandPrix(arguments, race);
        } else if (arguments.mode == "rival") {
            result = RunRival(arguments, race);
        } else {
            result = RunFleet(arguments, race);
        }
    }
    std::fflush(stdout);
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
    return result;
}
