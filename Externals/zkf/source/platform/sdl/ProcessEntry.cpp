#include "zkf/app/Main.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace zkf {

int RunProcess(int argc, char** argv)
{
    // Worker threads make GL contexts current; Xlib must know before any
    // connection to the server is opened.
    XInitThreads();
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0)
        return 1;
    std::atexit(SDL_Quit);
    return Main(argc, argv);
}

}  // namespace zkf
