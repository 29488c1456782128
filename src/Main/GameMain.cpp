#include "Game/Application.h"
#include "zkf/app/Main.h"

int main(int argc, char** argv)
{
    // The framework's entry asks for the game's application through NewApp;
    // naming it here links the game's definition into the program.
    volatile zkf::NewAppFunction entry = &NewApp;
    (void)entry;
    return zkf::RunProcess(argc, argv);
}
