/*
 * Feeds SDL mouse, keyboard and joystick input into the framework's devices and can stand in for a
 * two-finger touch with the mouse. Update drains the mouse events and then the key events into the
 * current player's device set, and after that polls the joysticks for all players.
 * UpdateTouchSimulation reads the resulting button states and moves the set between idle, centre
 * gathered and simulating. PumpMouse in turn consults that state to decide whether a left press
 * becomes a click or a pair of touches, so the two methods talk through the flags kept in the
 * device set.
 */
#include "platform/sdl/SdlInputManagerImpl.h"

#include "platform/sdl/SdlKeyMap.h"
#include "zkf/core/Console.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/JoystickSource.h"

#include <SDL/SDL.h>

namespace zkf {

namespace {

// SdlKeyMap.h spells the SDL symbols as plain numbers so that the map needs no SDL header. This is
// where they meet the real ones: a row whose number differs from SDL's stops the build here.
#define ZKF_CHECK_SDL_KEY(name, symbol, keyCode) static_assert(name == symbol, #name);
ZKF_SDL_SINGLE_KEYS(ZKF_CHECK_SDL_KEY)
#undef ZKF_CHECK_SDL_KEY
static_assert(SDLK_a == 97 && SDLK_0 == 48 && SDLK_F1 == 282 && SDLK_KP0 == 256);

constexpr uint32_t kMarkerCentre = 0xFFFF0000;
constexpr uint32_t kMarkerTouch = 0xFF00FF00;
constexpr uint32_t kMarkerMirror = 0xFF0000FF;

// Both fingers go to pad 0, so only their ids tell them apart; this one must differ from
// mMouseTouchId.
constexpr int kMirrorTouchId = 1;

constexpr int kPositionFlags = InputDevice::POSITION_CONVERT;

}  // namespace

SdlInputManagerImpl::SdlInputManagerImpl(InputManager* owner, std::unique_ptr<JoystickSource> joysticks)
    : InputManagerImpl(owner), mJoysticks(joysticks ? std::move(joysticks) : CreateSdlJoystickSource())
{
}

SdlInputManagerImpl::~SdlInputManagerImpl()
{
    // The joysticks have to be closed while mJoysticks still exists; the source itself is
    // destroyed after this body has run.
    for (InputDeviceSet& set : mDeviceSets)
        set.CloseJoystick(*mJoysticks);
}

void SdlInputManagerImpl::Update()
{
    // SDL_PeepEvents does not gather input by itself, so the pump comes first. The mouse is
    // drained before the keyboard, so a click is judged by the key states posted in earlier
    // updates.
    InputDeviceSet& set = mDeviceSets[mCurrentPlayer];
    SDL_PumpEvents();
    PumpMouse(set);
    PumpKeyboard(set);

    mJoysticks->Update();
    // The player number doubles as the joystick index. The source is updated first so that the
    // gamepads read this frame's state.
    for (int player = 0; player < PLAYER_COUNT; ++player) {
        mDeviceSets[player].OpenJoystick(*mJoysticks, player);
        mDeviceSets[player].UpdateGamepads(*mJoysticks);
    }
}

void SdlInputManagerImpl::PumpMouse(InputDeviceSet& set)
{
    Mouse& mouse = set.GetMouse();
    SDL_Event event;
    // Only the mouse's own events are taken; the rest stay for the window.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT,
                          SDL_MOUSEMOTIONMASK | SDL_MOUSEBUTTONDOWNMASK | SDL_MOUSEBUTTONUPMASK) > 0) {
        if (event.type == SDL_MOUSEMOTION) {
            const int x = event.motion.x;
            const int y = event.motion.y;
            // The cursor follows the motion even while a touch is held, since the markers are
            // drawn from its position.
            mouse.PostMouseMoved(static_cast<float>(x), static_cast<float>(y), kPositionFlags);
            TouchMoved(set, x, y);
            continue;
        }
        if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP)
            continue;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        const int button = MapSdlMouseButton(event.button.button);
        const int x = event.button.x;
        const int y = event.button.y;
        // The left button is one pointer, so it goes out either as the
        // mouse's button or as the simulated pair of touches, never both:
        // a receiver that takes the mouse for a finger and also hears a
        // touch for the same press would see two fingers.
        if (button == MOUSE_BUTTON_LEFT) {
            if (down && TouchesReplaceLeftButton(set)) {
                TouchBegan(set, x, y);
                continue;
            }
            // The release follows the flag set by the press, not the present mode. A press that
            // went out as a touch ends as one even if Ctrl+Shift is held by then; otherwise the
            // mouse would get an up without a down.
            if (!down && set.mMouseTouchActive) {
                TouchEnded(set, x, y);
                continue;
            }
        }
        // Unknown buttons are posted too; the mouse ignores them.
        mouse.PostMouseButton(button, down);
        // SDL sends a down and an up for each wheel notch; counting only the down gives one step
        // per notch.
        if (!down)
            continue;
        if (button == MOUSE_BUTTON_WHEEL_UP)
            mouse.PostMouseWheel(1.0f);
        else if (button == MOUSE_BUTTON_WHEEL_DOWN)
            mouse.PostMouseWheel(-1.0f);
    }
}

bool SdlInputManagerImpl::TouchesReplaceLeftButton(InputDeviceSet& set)
{
    if (!set.mSimulating)
        return false;
    // A Ctrl+Shift click picks a new centre; it stays a click.
    Keyboard& keyboard = set.GetKeyboard();
    if (keyboard.GetButton(KEY_LEFT_CONTROL).IsDown() && keyboard.GetButton(KEY_LEFT_SHIFT).IsDown())
        return false;
    // PostSimulatedTouch drops touches when there is no pad, so without one the press stays a
    // mouse click instead of vanishing.
    InputDevice* target = set.GetGamepad(mTouchGamepadIndex);
    return target && target->GetTouchPadCount() > 0;
}

void SdlInputManagerImpl::PumpKeyboard(InputDeviceSet& set)
{
    Keyboard& keyboard = set.GetKeyboard();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWNMASK | SDL_KEYUPMASK) > 0) {
        if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
            continue;
        // Keys without a framework code give -1 and are dropped here, unlike unknown mouse
        // buttons.
        const int keyCode = MapSdlKey(event.key.keysym.sym);
        if (keyCode >= 0)
            keyboard.PostKey(keyCode, event.type == SDL_KEYDOWN);
    }
}

void SdlInputManagerImpl::PostSimulatedTouch(InputDeviceSet& set, int type, int x, int y)
{
    InputDevice* target = set.GetGamepad(mTouchGamepadIndex);
    if (!target || target->GetTouchPadCount() == 0)
        return;
    target->PostTouch(0, type, set.mMouseTouchId, static_cast<float>(x), static_cast<float>(y), kPositionFlags);
    if (!set.mSimulating)
        return;
    // The mirror image about the gathered centre is the second finger.
    const int mirrorX = 2 * set.mGatheredX - x;
    // With the centre at 400,300 and the mouse at 450,280 the mirror lands on 350,320. It may fall
    // outside the window: centre x 100 and mouse x 300 give -100.
    const int mirrorY = 2 * set.mGatheredY - y;
    target->PostTouch(0, type, kMirrorTouchId, static_cast<float>(mirrorX), static_cast<float>(mirrorY),
                      kPositionFlags);
}

void SdlInputManagerImpl::TouchBegan(InputDeviceSet& set, int x, int y)
{
    PostSimulatedTouch(set, IET_TOUCHPAD_BEGAN, x, y);
    set.mMouseTouchActive = true;
}

void SdlInputManagerImpl::TouchMoved(InputDeviceSet& set, int x, int y)
{
    if (set.mMouseTouchActive)
        PostSimulatedTouch(set, IET_TOUCHPAD_MOVED, x, y);
}

void SdlInputManagerImpl::TouchEnded(InputDeviceSet& set, int x, int y)
{
    PostSimulatedTouch(set, IET_TOUCHPAD_ENDED, x, y);
    set.mMouseTouchActive = false;
}

void SdlInputManagerImpl::UpdateTouchSimulation()
{
    InputDeviceSet& set = mDeviceSets[mCurrentPlayer];
    const SimpleButton& left = set.GetMouse().GetButton(MOUSE_BUTTON_LEFT);
    const SimpleButton& control = set.GetKeyboard().GetButton(KEY_LEFT_CONTROL);
    const SimpleButton& shift = set.GetKeyboard().GetButton(KEY_LEFT_SHIFT);

    // The click is visible here because TouchesReplaceLeftButton leaves a Ctrl+Shift press to the
    // mouse even while simulating.
    if (left.WasPressed() && control.IsDown() && shift.IsDown()) {
        InputPoint centre = set.GetMouse().GetCursor(0).GetPosition();
        set.mPositionGathered = true;
        // Leaving simulation makes the coming chord release start it again about the new centre
        // rather than stop it.
        set.mSimulating = false;
        set.mGatheredX = centre.x;
        set.mGatheredY = centre.y;
        Console::Print("position gathered: %d,%d\n", set.mGatheredX, set.mGatheredY);
    }

    // A key's release counts only with the other key up, so a chord ends once, when its last key
    // rises. Either key tapped alone also meets this test.
    const bool chordReleased = (control.WasReleased() && shift.IsUp()) || (shift.WasReleased() && control.IsUp());
    if (chordReleased) {
        // The first release after a centre was picked starts the simulation; the next one without
        // a new pick stops it and forgets the centre.
        if (set.mPositionGathered && !set.mSimulating) {
            Console::Print("start simulating\n");
            set.mSimulating = true;
        } else if (set.mSimulating) {
            Console::Print("stop simulating\n");
            set.mSimulating = false;
            set.mPositionGathered = false;
        }
    }

    if (set.mPositionGathered)
        DrawMarker(kMarkerCentre, set.mGatheredX, set.mGatheredY);
    if (set.mSimulating && set.mMouseTouchActive) {
        InputPoint mouse = set.GetMouse().GetCursor(0).GetPosition();
        DrawMarker(kMarkerTouch, mouse.x, mouse.y);
        DrawMarker(kMarkerMirror, 2 * set.mGatheredX - mouse.x, 2 * set.mGatheredY - mouse.y);
    }
}

std::unique_ptr<InputManagerImpl> InputManagerImpl::CreateForPlatform(InputManager* owner,
                                                                      std::unique_ptr<JoystickSource> joysticks)
{
    return std::make_unique<SdlInputManagerImpl>(owner, std::move(joysticks));
}

}  // namespace zkf
