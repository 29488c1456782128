// A program of ours that makes one assertion report, with the message it is
// given, and then exits as if nothing happened: the tests of the assertion
// rule start it the way a test starts the game.
#include "zkf/core/Assert.h"

int main(int argc, char** argv)
{
    ZKF_ASSERT_MSG(argc<2, "%s", argc> 1 ? argv[1] : "");
    return 0;
}
