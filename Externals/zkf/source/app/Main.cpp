/*
 * Runs a game from its command line to its exit code. Main makes the framework globals if nobody
 * has, creates the application, reads the device and window position arguments, and then prepares,
 * runs and destroys the application. The window position is kept in two file-level variables,
 * which hold CREATION_UNSET until something sets them.
 */
#include "zkf/app/Main.h"

#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/CreationSettings.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/core/StringUtils.h"

#include <cstdio>
#include <cstdlib>

namespace zkf {

namespace {

int32_t sWindowX = CREATION_UNSET;
int32_t sWindowY = CREATION_UNSET;

enum class ArgumentMode { None, X, Y };

}  // namespace

int32_t GetWindowPositionX()
{
    return sWindowX;
}

int32_t GetWindowPositionY()
{
    return sWindowY;
}

void SetWindowPosition(int32_t x, int32_t y)
{
    sWindowX = x;
    sWindowY = y;
}

void ReadDeviceArguments(const char* deviceEnvironment, int argc, char** argv)
{
    if (deviceEnvironment && !SetDeviceProfileName(deviceEnvironment))
        std::fprintf(stderr, "DEVICE name too long, using \"%s\"\n", GetDeviceProfileName());

    ArgumentMode mode = ArgumentMode::None;
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument)
            continue;
        if (argument[0] == '-') {
            const char* word = argument + 1;
            // Every dashed word ends the previous mode, so in "-posx 100 -tall 50" the 50 is
            // ignored.
            mode = ArgumentMode::None;
            if (Stricmp(word, "posx") == 0)
                mode = ArgumentMode::X;
            else if (Stricmp(word, "posy") == 0)
                mode = ArgumentMode::Y;
            // The table's spelling is stored, whatever the argument's case.
            if (const DeviceSpec* spec = FindDeviceSpec(word))
                SetDeviceProfileName(spec->name);
            continue;
        }
        if (mode == ArgumentMode::None)
            continue;
        int value = 0;
        // Text that does not start with a number is skipped, and the mode stays on for the next
        // argument.
        if (std::sscanf(argument, "%d", &value) != 1)
            continue;
        if (mode == ArgumentMode::X)
            sWindowX = value;
        else
            sWindowY = value;
    }
}

int Main(int argc, char** argv, NewAppFunction newApp)
{
    AppGlobals* globals = AppGlobals::GetInstance();
    // Globals that existed before the call belong to someone else and are not deleted at the end.
    const bool ownsGlobals = globals == nullptr;
    if (ownsGlobals)
        globals = new AppGlobals();
    globals->SetArguments(argc, argv);

    App* app = newApp ? newApp(argc, argv) : nullptr;
    // This runs after the game's factory, so positions on the command line override those the
    // factory set, and before Prepare, which creates the window.
    ReadDeviceArguments(std::getenv("DEVICE"), argc, argv);

    // Stays 1 when no application was created or it failed to prepare.
    int exitCode = 1;
    if (!app) {
        std::fprintf(stderr, "zkf::Main: the game created no application\n");
    } else if (!app->Prepare()) {
        std::fprintf(stderr, "zkf::Main: the application failed to prepare\n");
        // Destroy is the game's teardown of a running game; an object that
        // never prepared only needs deleting.
        delete app;
    } else {
        exitCode = app->Run();
        app->Destroy();
    }

    if (ownsGlobals)
        delete globals;
    return exitCode;
}

}  // namespace zkf
