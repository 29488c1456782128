#pragma once

#include <cstdint>

#include "Game/States/TouchTracker.h"
#include "Modules/FlyingText/FlyingText.h"
#include "ZKLegacy/GameStates/GameStates.h"

// The state type ids the game's states answer IsType with.
enum GameStateType : int32_t {
    GS_WORLDMAP = 17,
    GS_BASE = 23,
    // The builder (its two variants answer it too), the track builder and
    // the town builder.
    GS_TYCOONMODE = 25,
    GS_TRACKTYCOON = 26,
    GS_TOWNTYCOON = 27,
};

class GS_TycoonMode;

// The base of every game state: paused and exit-requested flags, a touch
// tracker fed from the framework's touch events, the flying reward labels,
// gyroscope values with a dead zone, the time spent in the state, the guard
// that keeps a half-built state off the screen, and the per-frame push of
// the tweakable ambient and fog colours into the shader globals.
class GS_StateBase : public ZKLegacy::System::gxGameState {
public:
    GS_StateBase();
    ~GS_StateBase() override;

    // Always false: the event goes on to the receivers below.
    bool OnEvent(const zkf::CoreEvent& event) override;
    bool IsType(int stateType) override;
    // True only for the class's own id, where IsType answers its bases'
    // ids as well.
    virtual bool isKindOf(int stateType) const { return stateType == GS_BASE; }
    // The builder itself, so that a popup finds the builder below it; null
    // for every other state.
    virtual GS_TycoonMode* AsTycoonMode() { return nullptr; }
    // Switches the motion sensor on where there is one; answers 1.
    int Create() override;
    void Release() override;
    // Nothing while paused or asked to exit.
    void Update(int64_t dt) override;
    void Render() override {}
    // Saves the profile at once when loading is complete.
    void Pause() override;
    void Resume() override;

    // Asks to leave the state (not while paused); saves the profile at once
    // when loading is complete either way.
    virtual void RequestExit();
    virtual bool IsPaused() const { return m_paused; }
    virtual bool IsExitRequested() const { return m_exitRequested; }
    virtual void OnMouseWheel(float delta);
    virtual void OnTouchBegan(int32_t touchId, int x, int y);
    virtual void OnTouchMoved(int32_t touchId, int x, int y);
    virtual void OnTouchEnded(int32_t touchId, int x, int y);
    // An experience label of this state reached the corner with `value`.
    virtual void OnRewardArrived(int32_t value);

    // The mouse's left button, when a state tracks it as a touch of its own.
    static constexpr int32_t kMouseTouch = -2;
    // For states that take the mouse's left button as a touch: a press or
    // release of it goes on as OnTouchBegan or OnTouchEnded of kMouseTouch.
    // Answers whether `event` was a mouse button's press or release (of any
    // button), which the caller then keeps from the receivers below.
    bool RouteLeftMouseAsTouch(const zkf::CoreEvent& event);

    // The game clock, in seconds.
    static double GetTime();
    static double GetWallTime();
    // Seconds since the state was made or last restarted, never negative.
    float GetTimeInState() const;
    void ResetStartTime();
    void SetResumeMessage(int32_t message) { m_resumeMessage = message; }
    // The message, which is then cleared.
    int32_t TakeResumeMessage();
    // The answer a popup leaves for the state below it.
    void SetPopupResult(int32_t result) { SetResumeMessage(result); }
    int32_t TakePopupResult() { return TakeResumeMessage(); }
    // The same answer, read or written in place (0 none, 1 declined, 2
    // accepted).
    int32_t& popupResult() { return m_resumeMessage; }
    bool IsStateBeingReleased() const { return m_beingReleased; }

    TouchTracker& GetTouchTracker() { return m_touchTracker; }
    FlyingText& GetFlyingTexts() { return m_flyingTexts; }
    // Each value; magnitudes below the dead zone read 0.
    float GetGyroscope(int axis) const { return m_gyroscope[axis]; }
    bool IsGyroscopeAvailable() const { return m_gyroscopeAvailable; }
    // The sum of the frame times passed to Update, in milliseconds.
    float GetElapsedTime() const { return m_elapsedTime; }

    // Gyroscope readings of smaller magnitude are taken as 0.
    static constexpr float kGyroscopeDeadZone = 0.023f;
    // A state that becomes current keeps the screen unchanged until it has
    // been updated more often than this in a row.
    static constexpr int32_t kSettleUpdates = 4;

protected:
    // For a state whose own Release stands in for the base one: its
    // callbacks from then on see it going away.
    void MarkStateBeingReleased() { m_beingReleased = true; }

    // Whether the platform reported a motion sensor when the state was
    // created.
    bool m_gyroscopeAvailable = false;

private:
    TouchTracker m_touchTracker;
    int32_t m_resumeMessage = 0;
    bool m_paused = false;
    bool m_exitRequested = false;
    double m_startTime = 0.0;
    FlyingText m_flyingTexts;
    bool m_beingReleased = false;
    float m_gyroscope[3] = {0.0f, 0.0f, 0.0f};
    float m_elapsedTime = 0.0f;
    // The mouse's left button is down as the kMouseTouch finger.
    bool m_mouseFingerDown = false;
};
