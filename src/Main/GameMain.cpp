#include "Game/Application.h"
#include "MemoryManager/MemoryImpl.h"
#include "zkf/app/Main.h"

int main(int argc, char** argv)
{
    // The libraries' allocations go to the tracked heap from here on, so the
    // developer tools' memory monitor counts what the game holds. Blocks the
    // static initialisers made before are C heap too, and the tracked free
    // gives them back as such (unreported).
    InstallTrackedHeap();
    // The framework's entry asks for the game's application through NewApp;
    // naming it here links the game's definition into the program.
    volatile zkf::NewAppFunction entry = &NewApp;
    (void)entry;
    return zkf::RunProcess(argc, argv);
}
