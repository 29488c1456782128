// Leak-report rules for programs that open a window. libX11, GLX, the GL
// driver and SDL keep small allocations until the process ends (visual
// lists, locale strings, driver state); they are not ours to free.
//
// The driver libraries are built without frame pointers, so the quick
// unwinder stops inside them: the recorded stack starts in the library that
// called malloc, which the rules below name. The driver would be unloaded
// before the report, leaving only "<unknown module>", so it is kept loaded
// until the process ends. (Unwinding fully at every allocation instead
// deadlocks inside libgcc once llvmpipe registers the frames of code it
// compiles.) Leaks whose stacks start in none of these libraries, our own
// among them, are still reported.

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// Opens Mesa's software driver once more, never to be unloaded: GLX's own
// open of the same file then shares this handle.
struct SKeepGlDriverLoaded {
    SKeepGlDriverLoaded()
    {
        const char* folder = std::getenv("LIBGL_DRIVERS_PATH");
        const std::string path =
            std::string(folder != nullptr ? folder : "/usr/lib/x86_64-linux-gnu/dri") + "/swrast_dri.so";
        dlopen(path.c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
};

const SKeepGlDriverLoaded KEEP_GL_DRIVER_LOADED;

}  // namespace

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n"
           "leak:libGLX\n"
           "leak:libGLX_mesa\n"
           "leak:libSDL-1.2\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}
