#pragma once

#include <cstdint>

namespace zkf {
class App;
}

// Supplied by the game: creates its single application object. Null means
// there is no application.
zkf::App* NewApp(int argc, char** argv);

namespace zkf {

using NewAppFunction = App* (*)(int argc, char** argv);

// The framework entry: globals, the game's application, the device profile
// and window position from the environment and the command line, then the
// application's life cycle. Returns the process exit code: the application's
// Run result, or 1 when there is no application or it failed to prepare.
int Main(int argc, char** argv);
int Main(int argc, char** argv, NewAppFunction newApp);

// The process entry on this platform: X threading, SDL without its crash
// parachute, SDL clean-up at exit, then Main. The program's main() returns
// its result.
int RunProcess(int argc, char** argv);

// The window position chosen on the command line (CREATION_UNSET when not).
int32_t GetWindowPositionX();
int32_t GetWindowPositionY();
void SetWindowPosition(int32_t x, int32_t y);

// Run by Main once the game has made its application, before it prepares:
// the DEVICE value (may be null) becomes the profile name, then the
// arguments (program path included) may choose another profile and the
// window position with -posx / -posy.
void ReadDeviceArguments(const char* deviceEnvironment, int argc, char** argv);

}  // namespace zkf
