#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/States/GS_StateBase.h"

class TrackPickUp;

// The developer's way straight into a race ("-sample-race"): the first
// loading hands over to it instead of the town. On its first update it
// loads the sample track and its race paths and starts a race against the
// first listed race's rival over itself, as a new player's first race does,
// and another one whenever a race leaves.
class GS_SampleRace : public GS_StateBase {
public:
    GS_SampleRace();
    ~GS_SampleRace() override;

    void Update(int64_t dt) override;
    void Resume() override;

    // Where the sample track is read from, below the data folder.
    static constexpr const char* kSampleTrack = "tracks/sample.trk";
    // Races are listed as "US_RACE01" on; the first one listed gives the
    // sample race its rival.
    static constexpr int32_t kMaxRaceNumber = 99;
    // Where a skipped tutorial stands: past its last step.
    static constexpr int32_t kTutorialSkippedStep = 61;
    // The race display's movie, loaded with the sample race.
    static constexpr const char* kRaceMovie = "free_ride.swf";
    // The loading screen's movie, put away for the race.
    static constexpr const char* kLoadingMovie = "load.swf";
    // The movies left drawn under the race (every other one is hidden).
    static constexpr int32_t kKeptMovieCount = 2;
    static constexpr const char* kKeptMovies[kKeptMovieCount] = {"dialog_bubble.swf", "social.swf"};
    // Stars put out on the sample race's line for every race, spread evenly
    // past the start.
    static constexpr int32_t kSampleStars = 3;

    // The first listed race's name; empty when none is listed.
    static std::string FirstRaceName();

    // Whether the sample race is set up and a race is started on every
    // resume.
    bool IsRacing() const { return m_racing; }

private:
    // The player's status bar, loaded with the profile's values.
    void LoadStatusBar();
    // The sample stars of a new race: the ones left are taken back, fresh
    // ones stand on the first path's line.
    void PutOutStars();
    // Loads the sample track and its race paths and takes the rival of the
    // first listed race; false, reported, when either is missing.
    bool SetUpSampleRace();
    void PushRace();

    bool m_setUp = false;
    bool m_racing = false;
    // The stars this state put out; taken back before the next race.
    std::vector<TrackPickUp*> m_stars;
};
