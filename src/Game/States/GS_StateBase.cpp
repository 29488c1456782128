/*
 * Supplies the behaviour the game's states inherit: Create and Release bracket a state's life,
 * Pause and Resume switch its frame work off and on, and Update drives the flying texts, the touch
 * tracker and the shader colours. Two file-wide variables hold which state was updated last and
 * for how long in a row; Update uses them to clear the game's state-changing flag once a state has
 * settled, while Pause, Resume and the destructor keep them from naming a stale state. OnEvent
 * turns touches and the mouse's left button into the OnTouch methods, which feed the tracker.
 */
#include "Game/States/GS_StateBase.h"

#include <cmath>

#include "Core/GameClock.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "GameOptions/GameOptions.h"
#include "tessel/core/vector4d.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"

namespace {

// The render guard: the state updated last and how many times in a row.
GS_StateBase* sLastUpdatedState = nullptr;
// Reads 0 after the first update of a state that takes over from another, but 1 when Resume had
// already claimed the guard for it.
int32_t sConsecutiveUpdates = 0;

// How often the motion sensor reports, in seconds.
constexpr float kGyroscopeInterval = 1.0f / 60.0f;

// One shader global and the options that hold its red, green and blue, in that order.
struct TweakableColour {
    const char* global;
    const char* options[3];
};
constexpr TweakableColour kTweakableColours[] = {
    {"Ambient_Shadow", {"AmbientShadow R", "AmbientShadow G", "AmbientShadow B"}},
    {"Ambient_Color", {"AmbientColor R", "AmbientColor G", "AmbientColor B"}},
    {"fogColor", {"FogColor R", "FogColor G", "FogColor B"}},
};

float DeadZone(float value)
{
    return std::fabs(value) < GS_StateBase::kGyroscopeDeadZone ? 0.0f : value;
}

// Before loading is complete nothing is written, so a pause or an exit request during loading
// cannot store a half-loaded profile.
void SaveProfileIfLoaded()
{
    Game* game = Game::GetInstance();
    if (game != nullptr && game->IsLoadingComplete()) {
        UserData::GetInstance()->SaveIfDue(true);
    }
}

// Reads the options anew on each call, so a changed value shows from the next updated frame on.
void PushTweakableColours()
{
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game ? game->GetVideoDriver() : nullptr;
    tessel::video::CGlobalMaterialParameterManager* globals =
        driver ? driver->getGlobalMaterialParameterManager() : nullptr;
    if (globals == nullptr) {
        return;
    }
    for (const TweakableColour& colour : kTweakableColours) {
        const tessel::core::vector4df value(GameOptions::GetFloat(colour.options[0]),
                                            GameOptions::GetFloat(colour.options[1]),
                                            GameOptions::GetFloat(colour.options[2]), 0.0f);
        globals->setParameter(globals->getParameterID(colour.global), value);
    }
}

}  // namespace

// The time in the state counts from construction, not from Create; ResetStartTime moves the start.
GS_StateBase::GS_StateBase() : m_startTime(GetTime()) {}

GS_StateBase::~GS_StateBase()
{
    // A new state could be allocated at this address; a pointer left behind would match it and
    // pass on the old count.
    if (sLastUpdatedState == this) {
        sLastUpdatedState = nullptr;
        sConsecutiveUpdates = 0;
    }
}

double GS_StateBase::GetTime()
{
    return GameClock::GetTime();
}

double GS_StateBase::GetWallTime()
{
    return GameClock::GetWallTime();
}

float GS_StateBase::GetTimeInState() const
{
    const double elapsed = GetTime() - m_startTime;
    // A start of 12.5 read at 15.0 gives 2.5; a clock that stands before the start gives 0.
    return elapsed > 0.0 ? static_cast<float>(elapsed) : 0.0f;
}

void GS_StateBase::ResetStartTime()
{
    m_startTime = GetTime();
}

int32_t GS_StateBase::TakeResumeMessage()
{
    // A second call before the next message answers 0, the same as no message.
    const int32_t message = m_resumeMessage;
    m_resumeMessage = 0;
    return message;
}

bool GS_StateBase::IsType(int stateType)
{
    return stateType == GS_BASE;
}

int GS_StateBase::Create()
{
    // Undoes what Release set, so that a state created again counts as live.
    m_beingReleased = false;
    zkf::InputManager* input = zkf::InputManager::GetInstance();
    m_gyroscopeAvailable = input != nullptr && input->EnableGyroscope(true, kGyroscopeInterval);
    return 1;
}

void GS_StateBase::Release()
{
    m_beingReleased = true;
    m_flyingTexts.Clear();
}

void GS_StateBase::Resume()
{
    // Claims the guard only when it is free. While another state holds it, the first Update here
    // takes it over instead.
    if (sLastUpdatedState == nullptr) {
        sLastUpdatedState = this;
        sConsecutiveUpdates = 0;
    }
    // A touch begun before the pause may have ended while another state was taking the events.
    m_touchTracker.Reset();
    m_paused = false;
    m_exitRequested = false;
}

void GS_StateBase::Pause()
{
    if (sLastUpdatedState == this) {
        sLastUpdatedState = nullptr;
        sConsecutiveUpdates = 0;
    }
    m_paused = true;
    SaveProfileIfLoaded();
}

void GS_StateBase::RequestExit()
{
    if (!m_paused) {
        m_exitRequested = true;
    }
    SaveProfileIfLoaded();
}

void GS_StateBase::Update(int64_t dt)
{
    // Returns before the guard is touched, so a paused state that a popup keeps updating does not
    // take the guard from the popup.
    if (m_paused || m_exitRequested) {
        return;
    }
    if (sLastUpdatedState == this) {
        ++sConsecutiveUpdates;
        Game* game = Game::GetInstance();
        // With kSettleUpdates at 4 the count must reach 5: the fifth update after a Resume that
        // claimed the guard, the sixth when another state held it.
        if (game != nullptr && game->IsStateChanging() && sConsecutiveUpdates > kSettleUpdates) {
            game->SetStateChanging(false);
        }
    } else {
        sLastUpdatedState = this;
        sConsecutiveUpdates = 0;
    }
    m_flyingTexts.Update(static_cast<float>(dt));
    m_touchTracker.Update(static_cast<float>(GetTime()));
    m_elapsedTime += static_cast<float>(dt);
    PushTweakableColours();
}

// Keeps no record of the button, unlike OnEvent: each press and release of the left button is
// passed on as it comes.
bool GS_StateBase::RouteLeftMouseAsTouch(const zkf::CoreEvent& event)
{
    if (event.mType != zkf::IET_MOUSE_BTN_DOWN && event.mType != zkf::IET_MOUSE_BTN_UP) {
        return false;
    }
    const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
    if (mouse.mButton == 0) {
        if (event.mType == zkf::IET_MOUSE_BTN_DOWN) {
            OnTouchBegan(kMouseTouch, mouse.mX, mouse.mY);
        } else {
            OnTouchEnded(kMouseTouch, mouse.mX, mouse.mY);
        }
    }
    return true;
}

bool GS_StateBase::OnEvent(const zkf::CoreEvent& event)
{
    switch (event.mType) {
    // On the desktop the mouse's left button is the finger: the window
    // posts it as the mouse alone, and as touches only while two fingers
    // are being simulated.
    case zkf::IET_MOUSE_BTN_DOWN:
    case zkf::IET_MOUSE_BTN_UP:
    case zkf::IET_MOUSE_MOVED: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (event.mType == zkf::IET_MOUSE_MOVED) {
            // Movement with the button up is only hovering and makes no touch.
            if (m_mouseFingerDown) {
                OnTouchMoved(kMouseTouch, mouse.mX, mouse.mY);
            }
        } else if (mouse.mButton == 0 && (event.mType == zkf::IET_MOUSE_BTN_DOWN) != m_mouseFingerDown) {
            // Reached only when the button's new state differs from the recorded one, so a
            // repeated press or a stray release is dropped and began and ended alternate.
            m_mouseFingerDown = !m_mouseFingerDown;
            if (m_mouseFingerDown) {
                OnTouchBegan(kMouseTouch, mouse.mX, mouse.mY);
            } else {
                OnTouchEnded(kMouseTouch, mouse.mX, mouse.mY);
            }
        }
        break;
    }
    case zkf::IET_MOUSE_WHEEL:
        OnMouseWheel(static_cast<const zkf::MouseEvent&>(event).mWheelDelta);
        break;
    case zkf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED:
        if (m_gyroscopeAvailable) {
            const auto& sensor = static_cast<const zkf::GamepadSensorEvent&>(event);
            m_gyroscope[0] = DeadZone(sensor.mX);
            m_gyroscope[1] = DeadZone(sensor.mY);
            m_gyroscope[2] = DeadZone(sensor.mZ);
        }
        break;
    case zkf::IET_TOUCHPAD_BEGAN: {
        const auto& touch = static_cast<const zkf::TouchEvent&>(event);
        OnTouchBegan(touch.mTouchId, touch.mX, touch.mY);
        break;
    }
    case zkf::IET_TOUCHPAD_MOVED: {
        const auto& touch = static_cast<const zkf::TouchEvent&>(event);
        OnTouchMoved(touch.mTouchId, touch.mX, touch.mY);
        break;
    }
    case zkf::IET_TOUCHPAD_ENDED: {
        const auto& touch = static_cast<const zkf::TouchEvent&>(event);
        OnTouchEnded(touch.mTouchId, touch.mX, touch.mY);
        break;
    }
    default:
        break;
    }
    return false;
}

void GS_StateBase::OnMouseWheel(float) {}

void GS_StateBase::OnTouchBegan(int32_t touchId, int x, int y)
{
    // The tracker takes 16-bit coordinates, so x and y must lie within -32768 to 32767; the same
    // holds for the two methods below.
    m_touchTracker.OnTouch(static_cast<float>(GetTime()), TouchTracker::kBegan, touchId, static_cast<int16_t>(x),
                           static_cast<int16_t>(y));
}

void GS_StateBase::OnTouchMoved(int32_t touchId, int x, int y)
{
    m_touchTracker.OnTouch(static_cast<float>(GetTime()), TouchTracker::kMoved, touchId, static_cast<int16_t>(x),
                           static_cast<int16_t>(y));
}

void GS_StateBase::OnTouchEnded(int32_t touchId, int x, int y)
{
    m_touchTracker.OnTouch(static_cast<float>(GetTime()), TouchTracker::kEnded, touchId, static_cast<int16_t>(x),
                           static_cast<int16_t>(y));
}

void GS_StateBase::OnRewardArrived(int32_t) {}
