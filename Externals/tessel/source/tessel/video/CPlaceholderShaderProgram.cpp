/*
 * A shader program that adds only a position attribute mask to its base class.
 */
#include "tessel/video/CPlaceholderShaderProgram.h"

namespace tessel::video {

CPlaceholderShaderProgram::CPlaceholderShaderProgram(u16 id, const char* name, IVideoDriver* driver)
    : IShaderProgram(id, name, driver)
{
    // Position only.
    setVertexAttributeMask(1);
}

}  // namespace tessel::video
