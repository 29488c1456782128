/*
 * A program without shader stages whose handle mirrors its id, so the handle is set again after
 * deserializing, which may change the id.
 */
#include "tessel/video/CNullProgram.h"

namespace tessel::video {

CNullProgram::CNullProgram(u16 id, const char* name, IVideoDriver* driver)
    : IShaderProgram(id, name, driver), m_handle(id)
{
    // Position only.
    setVertexAttributeMask(1);
}

void CNullProgram::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IShaderProgram::deserializeAttributes(in, options);
    m_handle = getId();
}

}  // namespace tessel::video
