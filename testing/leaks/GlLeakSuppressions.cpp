// Leak-report rules for programs that open a window. libX11, GLX, the GL
// driver and SDL keep small allocations until the process ends (visual
// lists, locale strings, driver state); they are not ours to free.
//
// The driver libraries are built without frame pointers, so the quick
// unwinder stops inside them and the recorded stack never reaches a frame
// that a rule could name; worse, the driver may be unloaded before the
// report, leaving only "<unknown module>". Unwinding fully at allocation
// time records the callers too (SDL, GLX, our window code), which stay
// loaded and are matched below. Leaks whose stacks hold none of these
// libraries, our own among them, are still reported.

extern "C" const char* __lsan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n"
           "leak:libGLX\n"
           "leak:libGLX_mesa\n"
           "leak:libSDL-1.2\n";
}
