/*
 * Connects the GL driver to the system's GL library, SDL and GLX. Fixed entry points come from a
 * table built once, others by name, and the window query reads whatever context is current on the
 * calling thread.
 */
#include "tessel/platform/GLSystem.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL.h>

namespace tessel::platform {

const video::gl::SDispatch& systemGLDispatch()
{
    static const video::gl::SDispatch table = [] {
        video::gl::SDispatch d;
// Each listed name becomes one assignment of the global GL function to the table member of the
// same name.
#define TESSEL_GL_SYSTEM_ENTRY(name, result, parameters) d.name = &::name;
        TESSEL_GL11_ENTRIES(TESSEL_GL_SYSTEM_ENTRY)
#undef TESSEL_GL_SYSTEM_ENTRY
        return d;
    }();
    return table;
}

void* lookUpGLEntryPoint(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

video::SGLWindowHandles currentGLWindow()
{
    video::SGLWindowHandles handles;
    handles.Surface = SDL_GetVideoSurface();
    handles.Display = glXGetCurrentDisplay();
    handles.Context = glXGetCurrentContext();
    handles.Drawable = glXGetCurrentDrawable();
    handles.Window = handles.Drawable;
    // glGetIntegerv needs a current context, so without one the colour bits are left as
    // constructed.
    if (handles.Context == nullptr) {
        return handles;
    }
    GLint red = 0;
    GLint alpha = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    handles.RedBits = red;
    handles.AlphaBits = alpha;
    return handles;
}

}  // namespace tessel::platform
