#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

class Game;
class GameOptions;
class GS_GrandPrixRace;
class GS_RaceState;
class GS_Results;
class GS_RivalRace;
namespace tessel::collada {
class CColladaResFileManager;
}
namespace tessel::io {
class CFileSystem;
}
namespace tessel::scene {
class CSceneManager;
}
namespace tessel::video {
class IVideoDriver;
}

// The game without a window, for runs that must give the same bytes for
// the same seed and for measurements: the file system on a data folder
// (one `mkdata minimal` writes), the null video driver and a scene manager,
// the game object, its options and its lists. One at a time per process.
class HeadlessRace {
public:
    explicit HeadlessRace(const std::string& dataFolder);
    ~HeadlessRace();
    HeadlessRace(const HeadlessRace&) = delete;
    HeadlessRace& operator=(const HeadlessRace&) = delete;

    // Replaces the town's objects by the track file's pieces and builds
    // their race paths; false with a message when the file is refused.
    bool LoadTrack(const std::string& trackFile, std::string& error);
    // One frame of the track-building state: the track vehicles, then the
    // scene's animations (the stunts' clips), `milliseconds` long.
    void RunFleetFrame(float milliseconds);

    // ---- A grand-prix race on the state stack ----
    // Loads the track, makes the first challenge of the lists the current
    // grand prix with `laps` laps, gives the profile its first car, puts the
    // engine's clock on the frames' own time and pushes a grand-prix race;
    // false with a message when the track or the challenge is missing.
    bool StartGrandPrix(const std::string& trackFile, int16_t laps, std::string& error);
    // ---- A rival race on the state stack ----
    // Loads the track, takes the rival of the first listed race, gives the
    // profile its first car, puts the engine's clock on the frames' own time
    // and pushes a rival race of one lap; false with a message when the
    // track or the race is missing.
    bool StartRival(const std::string& trackFile, std::string& error);
    // Turns the replay recorder's recording on: every frame of the race
    // then records the player's input.
    void SetRecording(bool recording);
    // Copies the replay file the race saved to `destination`; false with a
    // message when there is none.
    bool CopyReplay(const std::string& destination, std::string& error) const;

    // The scripted player: touch 0 held to accelerate; when a stunt's
    // quick-time event shows its direction, a swipe of that direction at
    // `successRate` (drawn from `seed`), of the opposite one otherwise.
    void SetPlayer(uint32_t seed, double successRate);
    // One frame of `milliseconds`: the player's touches, the clock, the
    // state stack. Answers the direction of a swipe the player started this
    // frame (0 none) and, through `meant`, whether it was the shown one.
    int32_t RunStackFrame(int64_t milliseconds, bool* meant = nullptr);
    // The race on the stack, or null.
    GS_RaceState* GetRace() const;
    GS_GrandPrixRace* GetGrandPrix() const;
    GS_RivalRace* GetRivalRace() const;
    // The results when they are the current state, or null.
    GS_Results* GetResults() const;

    tessel::scene::CSceneManager* Scenes() const { return m_scenes.get(); }

private:
    enum class Touch { kUp, kHolding, kSwipeDown, kSwipeHalf, kSwipeFull, kSwipeEnd };

    // The touches of this frame on the current state.
    int32_t Play(bool* meant);
    // The profile's own folder, the lists' first challenge or race aside:
    // what both races start with.
    bool PrepareRace(const std::string& trackFile, std::string& error);
    void PushRace(GS_RaceState* race);
    // The engine's clock and the confetti's on the frames' own time.
    void InjectFrameClock();

    std::string m_home;
    bool m_clockInjected = false;
    bool m_recording = false;
    std::mt19937 m_random;
    uint32_t m_successPerMille = 750;
    Touch m_touch = Touch::kUp;
    int32_t m_swipeDirection = 0;
    // The quick-time event already answered, until it ends.
    bool m_swipeAnswered = false;
    zkf::Fs m_fs;
    zkf::FileStreamManager m_streams;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_files;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> m_resources;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scenes;
    std::unique_ptr<Game> m_game;
    std::unique_ptr<GameOptions> m_options;
};
