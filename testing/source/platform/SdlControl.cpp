/*
 * Puts made-up events into SDL's queue, where a program polling it meets them as real input, and
 * starts and stops the subsystems involved. StartSdlEvents brings up the video subsystem, which
 * the event queue depends on, so it comes before the pushes unless the program has started video
 * itself. A push answers false when SDL does not take the event.
 */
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

bool PushSdlMouseMotion(int x, int y)
{
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    // The event holds 16-bit unsigned coordinates, so -1 would arrive as 65535.
    motion.motion.x = static_cast<Uint16>(x);
    motion.motion.y = static_cast<Uint16>(y);
    return SDL_PushEvent(&motion) == 0;
}

bool PushSdlMouseButton(int button, bool down, int x, int y)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(button);
    // The state repeats what the type says, since a reader may look at either one.
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(y);
    return SDL_PushEvent(&event) == 0;
}

bool StartSdlEvents()
{
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void StopSdlEvents()
{
    SDL_Event event;
    // Leftover events are taken out while the queue still runs, so they cannot reach whoever
    // starts SDL next.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {}
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
