#pragma once

namespace zktest {

// What the window tests do to SDL from outside the framework: events a user
// or the window manager would cause, and the joystick subsystem's state.

// False when SDL's queue refused the event.
bool PushSdlQuit();
bool PushSdlResize(int width, int height);

bool SdlJoysticksStarted();
int SdlJoystickCount();
// Stops SDL's joystick subsystem, as another part of the program may.
void StopSdlJoysticks();

}  // namespace zktest
