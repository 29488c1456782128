#pragma once

// The game-state framework's runtime support: its assertion report and its
// trace line. The framework-wide zkf::Assert is separate from these.
namespace ZKLegacy::Api {

// Reports a failed check of the caller's source `file` and `line` in
// `function` and returns; the caller goes on and keeps its state sound. The
// message is the first quoted text of `expression` (for false && "No state"
// it is No state; an expression without quotes gives an empty message) used
// as a printf format for the further arguments. The report replaces
// "assert.log" of the working directory and goes to zkf::Assert, whose policy
// answers it (it never blocks an unattended run).
void AssertFail(const char* file, int line, const char* function, const char* expression, ...);

// A printf-style trace line, ending in exactly one line break (added when the
// text has none), to standard output and standard error (the debugger's
// output on this platform). Longer lines than kTraceLineMax characters,
// line break included, are cut and reported.
void debug_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
constexpr int kTraceLineMax = 1023;

// A call line that can come many times a frame (a stand-in's per-frame call,
// a sound played): the same line as debug_out, but only for a trace sink;
// without one it is neither formatted nor printed, so that an idle frame
// costs no output.
void frame_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where trace lines go instead of the two streams (tests catch them here);
// null restores the streams.
using TraceSink = void (*)(const char* line, void* user);
void SetTraceSink(TraceSink sink, void* user);

}  // namespace ZKLegacy::Api
