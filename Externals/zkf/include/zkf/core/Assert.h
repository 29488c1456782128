#pragma once

#include <atomic>
#include <cstdarg>

namespace zkf {

// Answers of an assertion report, as the check site acts on them.
enum AssertResult {
    ASSERT_IGNORE = 1,    // silence this site for the rest of the run
    ASSERT_CONTINUE = 2,  // go on
    ASSERT_BREAK = 3,     // trap into the debugger, then go on
};

// What a report shows; handed to an installed hook instead of the prompt.
struct AssertReport {
    const char* file;
    int line;
    const char* title;    // "assert failed at: <file>(<line>)"
    const char* message;  // the formatted message with the scope-message heading
    const char* text;     // message plus the hints for the three answers
};

// Replaces the interactive answer (tests capture reports this way). The hook
// returns one of AssertResult. Pass null to return to the default hook.
using AssertHook = int (*)(const AssertReport& report, void* user);
void SetAssertHook(AssertHook hook, void* user);
// The hook that stands while no other is set, and that SetAssertHook(null)
// returns to; null (the start) answers from ZKF_ASSERT. A test program's main
// installs one that fails the running test.
void SetDefaultAssertHook(AssertHook hook, void* user);
// The default hook (null when none) and, when `user` is given, its user pointer.
AssertHook GetDefaultAssertHook(void** user = nullptr);

// The environment variable naming a file to which a report made without a
// hook is also appended, one line each: "program[pid]<TAB>file<TAB>line<TAB>
// message", the message on one line. A test sets it for the programs it
// starts, so that their reports fail the test.
constexpr char kAssertReportFileVariable[] = "ZKF_ASSERT_REPORTS";

// The global switch; reports are made only while it is true.
bool AreAssertsEnabled();
void SetAssertsEnabled(bool enabled);

// Reports a failed check and returns an AssertResult. Execution always
// continues after it.
int Assert(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
int AssertV(const char* file, int line, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// Traps into an attached debugger; does nothing when none is attached.
void DebugBreak();

// The interactive prompt of a report: shows the caption and text on standard
// error and reads the answer ("b"reak, "i"gnore, "c"ontinue) from standard
// input. Answers ASSERT_CONTINUE at once when standard input is not a
// terminal, so it never blocks an unattended run.
int MessageBoxWithCustomButtons(const char* text, const char* caption);

namespace detail {
void OnAssertResult(int result, std::atomic<bool>& neverAgain);
}

}  // namespace zkf

// A check site: reported when the site is not silenced, the condition is
// false and assertions are enabled. The message defaults to the condition.
#define ZKF_ASSERT_MSG(cond, ...)                                                                                \
    do {                                                                                                         \
        static std::atomic<bool> zkfAssertNeverAgain_{false};                                                    \
        if (!zkfAssertNeverAgain_.load(std::memory_order_relaxed) && !(cond) && ::zkf::AreAssertsEnabled()) {    \
            ::zkf::detail::OnAssertResult(::zkf::Assert(__FILE__, __LINE__, __VA_ARGS__), zkfAssertNeverAgain_); \
        }                                                                                                        \
    } while (0)

#define ZKF_ASSERT(cond) ZKF_ASSERT_MSG(cond, "%s", #cond)

// Number of elements of a fixed-size array.
#define ZKF_ASIZEOF(a) (sizeof(a) / sizeof((a)[0]))
