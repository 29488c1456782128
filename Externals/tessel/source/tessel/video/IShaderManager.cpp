#include "tessel/video/IShaderManager.h"

namespace tessel::video {

namespace {

// Written by the driver tweakable on the main thread, read while materials
// load on the same thread.
s32 sShaderSubstituteType = 0;

}  // namespace

s32 getGlobalShaderSubstituteType()
{
    return sShaderSubstituteType;
}

void setGlobalShaderSubstituteType(s32 type)
{
    sShaderSubstituteType = type;
}

}  // namespace tessel::video
