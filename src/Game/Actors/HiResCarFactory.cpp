/*
 * Answers no for every controller, so none shares the process buffer.
 */
#include "Game/Actors/HiResCarFactory.h"

bool HiResCarFactory::isSharingProcessBuffer(const tessel::collada::CColladaDatabase& /*db*/,
                                             const tessel::u8* /*controller*/)
{
    return false;
}
