#include "zktest/SdlControl.h"

#include <SDL.h>

namespace zktest {

bool PushSdlQuit()
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    return SDL_PushEvent(&quit) == 0;
}

bool PushSdlResize(int width, int height)
{
    SDL_Event resize = {};
    resize.type = SDL_VIDEORESIZE;
    resize.resize.w = width;
    resize.resize.h = height;
    return SDL_PushEvent(&resize) == 0;
}

bool SdlJoysticksStarted()
{
    return SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

int SdlJoystickCount()
{
    return SDL_NumJoysticks();
}

void StopSdlJoysticks()
{
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace zktest
