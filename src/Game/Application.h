#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zkf/app/App.h"

// The game's application object: fills the window settings, and owns the
// frame of the whole game (framework update, state stack and updatables,
// engine device step, game update and rendering). The first frame
// initialises the game instead of running a frame.
class Application : public zkf::App {
public:
    Application();
    ~Application() override;

    // The application, made on first use.
    static Application* GetInstance();

    // The window settings of the game, then the resolution selector (which
    // may replace the size), the game object and the framework's window.
    bool Init(zkf::CreationSettings& settings) override;
    void Update() override;
    // The framework's result, or 1 when the game could not start.
    int Run() override;
    void Destroy() override;
    bool OnEvent(const zkf::CoreEvent& event) override;
    void OnPromotionClosed() override;
    // Passes the notification on to the current game state.
    void NotifyCurrentState();

    // The settings of the game's window, before the resolution selector.
    static void FillCreationSettings(zkf::CreationSettings& settings);

    // Milliseconds since the previous frame: 0 on the first frame and when
    // the clock went backwards (reported); the fixed frame time instead when
    // "-frame-ms" gave one.
    int64_t ComputeFrameTime();
    void Tick(int64_t dt);

    // The frame clock (tests go backwards with it); null restores
    // zkf::GetMilliseconds.
    using Clock = uint64_t (*)();
    static void SetClock(Clock clock);
    // Called after every frame once the game has loaded (a test exit).
    using FrameHook = void (*)(Application& application);
    static void SetFrameHook(FrameHook hook);

    // "-frames N": the program ends N frames after loading completed;
    // "-capture FILE": the last of those frames is written to FILE as a
    // binary PPM image (runs without a person at the window); "-frame-ms N":
    // every frame advances the game by N milliseconds whatever the wall
    // clock says, and so does the engine's clock (the game clock the loading
    // screen times its pictures by, the scene's time), so a capture after a
    // given number of frames shows the same moment on any machine (a value
    // that is not a whole number from 0 to 60000 is reported and the wall
    // clock kept). "-capture-state TYPE":
    // the capture is instead the first frame drawn while a state of that type
    // (gxGameState::IsType) is on top of the stack, and the program ends
    // once it is written; "-frames" still bounds the run, which then ends
    // without a capture. The first frame with the state on top is reported.
    // "-state-file FILE": every frame once loading is complete, FILE is
    // written afresh (a temporary file renamed over it) with one line: the
    // frame number after loading, then every state type from 0 to 63 the
    // top state answers to (gxGameState::IsType), so a program watching the
    // game from outside knows which screen the player sees and how far the
    // game has run.
    // "-sample-race" (a developer's switch, without a value): the first
    // loading hands over to the sample race instead of the town.
    // "-seed N" (0 to 2^32 - 1): the town's random draws start from N
    // instead of the clock, so that a run replays (a value that is not such
    // a number is reported and the clock kept). "-errand-wait" (a
    // developer's switch): a town vehicle given an errand stops until its
    // bubble is tapped (TownNPCCar::SetErrandWait).
    void ReadArguments(int argc, char** argv);
    bool IsSampleRaceWanted() const { return m_sampleRace; }

    // Set when the first frame could not make the engine's video driver: the
    // program ends with a failure.
    bool HasFailed() const { return m_failed; }

private:
    void ReadFixedFrameTime(const char* text);
    // With a fixed frame time the engine's clock moves by the frame's time
    // alone; the first frame puts the clock in place.
    void AdvanceFrameClock(int64_t dt);
    void ReadCaptureState(const char* text);
    void ReadSeed(const char* text);
    // "-capture-at FRAME FILE": the first frame drawn from the framework's
    // frame FRAME on is written to FILE; any number of them.
    void ReadTimedCapture(const char* frame, const char* path);
    // After the frame's update: whether a state of the awaited type is on
    // top, reported the first time.
    bool IsCaptureStateOnTop();
    // Writes the state file ("-state-file").
    void ReportTopState();

    // A bound against typing errors: a minute is far past any real frame.
    static constexpr int64_t kMaxFixedFrameTime = 60000;
    int64_t m_previousClock = 0;
    int64_t m_currentClock = 0;
    bool m_failed = false;
    int64_t m_framesAfterLoad = -1;
    bool m_sampleRace = false;
    // Set once a fixed frame time drives the engine's clock.
    bool m_frameClockInstalled = false;
    // Below 0: frames follow the clock.
    int64_t m_fixedFrameTime = -1;
    // Frames a requested capture may wait for a drawn frame past the last.
    static constexpr int64_t kCaptureGraceFrames = 120;
    int64_t m_loadedFrames = 0;
    std::string m_capturePath;
    // Below 0: the capture is the last frame.
    int32_t m_captureState = -1;
    bool m_captureStateSeen = false;
    std::string m_stateFilePath;
    struct TimedCapture {
        uint64_t frame = 0;
        std::string path;
    };
    // In frame order.
    std::vector<TimedCapture> m_timedCaptures;
};

// The program's entry asks for the application here.
zkf::App* NewApp(int argc, char** argv);
