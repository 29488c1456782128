#pragma once

namespace zktest {

// What the window tests do to SDL from outside the framework: events a user
// or the window manager would cause, and the joystick subsystem's state.

// False when SDL's queue refused the event.
bool PushSdlQuit();
bool PushSdlResize(int width, int height);
// The mouse as the window reports it: a motion to (x, y), and a button
// (SDL's numbering, 1 the left) going down or up there.
bool PushSdlMouseMotion(int x, int y);
bool PushSdlMouseButton(int button, bool down, int x, int y);
// SDL's event queue without a window (the dummy video driver must be
// chosen through SDL_VIDEODRIVER first); false when SDL refused.
bool StartSdlEvents();
void StopSdlEvents();

bool SdlJoysticksStarted();
int SdlJoystickCount();
// Stops SDL's joystick subsystem, as another part of the program may.
void StopSdlJoysticks();

}  // namespace zktest
