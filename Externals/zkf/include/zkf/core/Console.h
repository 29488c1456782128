#pragma once

namespace zkf {

// The printf-style text output every library logs through. Off until the
// application switches it on. Text between "{" and "}" is markup and never
// reaches the outputs.
class Console {
public:
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void PrintLn(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Returns the previous value.
    static bool SetEnabled(bool enabled);
    static bool IsEnabled();

    // Where the pieces of text go. The default writes to standard output (and
    // to standard error as well when ZKF_DEBUG_OUTPUT is set). Tests install
    // their own sink; pass null to restore the default.
    using Sink = void (*)(const char* piece, void* user);
    static void SetSink(Sink sink, void* user);
};

}  // namespace zkf
