/*
 * Paints SDL's current video surface in a single colour, converted from float channels to bytes,
 * and flips it into view.
 */
#include "platform/WindowFill.h"

#include <SDL.h>

namespace zkf::demo {

namespace {

Uint8 ToByte(float channel)
{
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
    return static_cast<Uint8>(channel * 255.0f + 0.5f);
}

}  // namespace

void FillWindow(const float (&colour)[3])
{
    SDL_Surface* surface = SDL_GetVideoSurface();
    if (!surface)
        return;
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGB(surface->format, ToByte(colour[0]), ToByte(colour[1]), ToByte(colour[2])));
    SDL_Flip(surface);
}

}  // namespace zkf::demo
