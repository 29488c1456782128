#include "zkf/app/Main.h"

// Under LeakSanitizer: libX11, GLX and SDL keep small allocations until the
// process ends (visual lists, locale strings); they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libGLX\nleak:libGLX_mesa\nleak:libSDL-1.2\n";
}

int main(int argc, char** argv)
{
    return zkf::RunProcess(argc, argv);
}
