#include "zkf/app/Main.h"

// Kept apart from Main's body so that only programs which call this entry
// need the game's NewApp.
namespace zkf {

int Main(int argc, char** argv)
{
    return Main(argc, argv, &::NewApp);
}

}  // namespace zkf
