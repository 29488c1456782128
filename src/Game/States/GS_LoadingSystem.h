#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/States/GS_StateBase.h"

class TrackPickUp;

// The loading screen: the first state, shown while the game loads step by
// step. Until the menus land it shows nothing of its own; it keeps the
// periodic profile save off while loading, marks loading as interactive
// every frame, and reloads the expansion archives on resume when asked.
// Once loading is complete it loads the player's status bar with the
// profile's values. So that the game is playable before the menus exist, it
// then starts a race against the first race's rival on the sample
// track over itself, as a new player's loading does, and another one
// whenever a race leaves.
class GS_LoadingSystem : public GS_StateBase {
public:
    GS_LoadingSystem(int32_t mode, int32_t flags);
    explicit GS_LoadingSystem(int32_t mode) : GS_LoadingSystem(mode, 0) {}
    ~GS_LoadingSystem() override;

    int Create() override;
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
    // The loading screen's movie, hidden once the loading is over.
    static constexpr const char* kLoadingMovie = "load.swf";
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

    int32_t m_mode;
    int32_t m_flags;
    bool m_loadingEnded = false;
    bool m_racing = false;
    // The stars this hand-off put out; taken back before the next race.
    std::vector<TrackPickUp*> m_stars;
};
