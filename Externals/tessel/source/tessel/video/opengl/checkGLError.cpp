#include "tessel/video/opengl/checkGLError.h"

#include "tessel/os/Printer.h"

namespace tessel::video {

namespace {

const char* glErrorName(gl::GLenum error)
{
    switch (error) {
    case gl::INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case gl::INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case gl::INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case gl::STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case gl::STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case gl::OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case gl::INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return nullptr;
    }
}

}  // namespace

bool checkGLError(const gl::SDispatch& gl)
{
    bool any = false;
    // A lost context answers the same error for ever; the queue holds at
    // most one error per kind, so a bounded drain loses nothing real.
    for (u32 i = 0; i < 64; ++i) {
        const gl::GLenum error = gl::call(gl.glGetError);
        if (error == gl::NO_ERROR) {
            break;
        }
        any = true;
        if (const char* name = glErrorName(error)) {
            os::Printer::log(name, ELL_ERROR);
        } else {
            os::Printer::logf(ELL_ERROR, "GL Unknown error 0x%x", error);
        }
    }
    return any;
}

}  // namespace tessel::video
