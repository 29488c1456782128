/*
 * Hands the command line to the framework and returns its result.
 */
#include "zkf/app/Main.h"

int main(int argc, char** argv)
{
    return zkf::RunProcess(argc, argv);
}
