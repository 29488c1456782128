/*
 * Runs the base driver's pixel write with no GLSL program in use, then puts the current program
 * back if it is linked, or program 0 otherwise. The result of the write is passed through.
 */
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace tessel::video {

bool CProgrammableGLDriver::writePixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder,
                                        const void* source)
{
    const auto* program = static_cast<const CGLSLProgram*>(getCurrentProgram());
    gl::call(m_gl.glUseProgram, 0u);
    const bool written = CCommonGLDriver::writePixels(rect, pixelFormat, pitch, rowOrder, source);
    gl::call(m_gl.glUseProgram, program != nullptr && program->isLinked() ? program->getGLProgram() : 0u);
    return written;
}

}  // namespace tessel::video
