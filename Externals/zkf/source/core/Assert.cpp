#include "zkf/core/Assert.h"

#include "platform/posix/ProcessInfo.h"
#include "zkf/core/StringUtils.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zkf {

namespace {

constexpr char kScopeHeading[] = "\nScopeMsg stack:\n";
constexpr char kHints[] = "\nPress BREAK to debug\nPress IGNORE to never see this assert again\nor Press CONTINUE";
constexpr size_t kTitleCapacity = 256;
constexpr size_t kMessageCapacity = 1024;

std::atomic<bool> gAssertsEnabled{true};

// Read and written only under the mutex; a report copies both out before
// calling the hook, so the hook may itself report or replace the hook.
std::mutex gHookMutex;
AssertHook gHook = nullptr;
void* gHookUser = nullptr;
AssertHook gDefaultHook = nullptr;
void* gDefaultHookUser = nullptr;

// Serialises the interactive prompt so that questions and answers pair up.
std::mutex gPromptMutex;

enum class Answer { Continue, Ignore, Break, Abort, Prompt };

bool IsTrue(const char* value)
{
    return value != nullptr && strcmp(value, "true") == 0;
}

// What a report answers when no hook is installed: ZKF_ASSERT, but an
// unattended CI run always continues.
Answer AnswerFromEnvironment()
{
    if (IsTrue(getenv("CI"))) {
        return Answer::Continue;
    }
    const char* mode = getenv("ZKF_ASSERT");
    if (mode == nullptr) {
        return Answer::Continue;
    }
    if (strcmp(mode, "ignore") == 0) {
        return Answer::Ignore;
    }
    if (strcmp(mode, "break") == 0) {
        return Answer::Break;
    }
    if (strcmp(mode, "abort") == 0) {
        return Answer::Abort;
    }
    if (strcmp(mode, "prompt") == 0) {
        return Answer::Prompt;
    }
    return Answer::Continue;
}

bool IsDebuggerAttached()
{
    return posix::IsTracerAttached();
}

// Appends the report to the file that ZKF_ASSERT_REPORTS names, as one line,
// so that whoever started this program reads it.
void AppendToReportFile(const char* file, int line, const char* message, size_t messageLength)
{
    const char* path = getenv(kAssertReportFileVariable);
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    char record[kTitleCapacity + kMessageCapacity];
    FormatString(record, sizeof(record), "%s[%d]\t%s\t%d\t%.*s", posix::ProgramName(), posix::ProcessId(),
                 file != nullptr ? file : "", line, static_cast<int>(messageLength), message);
    // One report, one line: the message's own breaks and tabs become spaces.
    size_t length = strlen(record);
    size_t tabs = 0;
    for (size_t i = 0; i < length; ++i) {
        if (record[i] == '\t' && tabs < 3) {
            ++tabs;
        } else if (record[i] == '\n' || record[i] == '\r' || record[i] == '\t') {
            record[i] = ' ';
        }
    }
    // FormatString leaves room for the terminator, which the break replaces.
    record[length] = '\n';
    posix::AppendLine(path, record, length + 1);
}

int Normalised(int result)
{
    if (result == ASSERT_IGNORE || result == ASSERT_BREAK) {
        return result;
    }
    return ASSERT_CONTINUE;
}

}  // namespace

void SetAssertHook(AssertHook hook, void* user)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gHook = hook != nullptr ? hook : gDefaultHook;
    gHookUser = hook != nullptr ? user : gDefaultHookUser;
}

void SetDefaultAssertHook(AssertHook hook, void* user)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    // The standing hook follows when it was the default.
    if (gHook == gDefaultHook && gHookUser == gDefaultHookUser) {
        gHook = hook;
        gHookUser = hook != nullptr ? user : nullptr;
    }
    gDefaultHook = hook;
    gDefaultHookUser = hook != nullptr ? user : nullptr;
}

AssertHook GetDefaultAssertHook(void** user)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (user != nullptr) {
        *user = gDefaultHookUser;
    }
    return gDefaultHook;
}

bool AreAssertsEnabled()
{
    return gAssertsEnabled.load(std::memory_order_relaxed);
}

void SetAssertsEnabled(bool enabled)
{
    gAssertsEnabled.store(enabled, std::memory_order_relaxed);
}

int Assert(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = AssertV(file, line, format, args);
    va_end(args);
    return result;
}

int AssertV(const char* file, int line, const char* format, va_list args)
{
    char title[kTitleCapacity];
    FormatString(title, sizeof(title), "assert failed at: %s(%d)", file, line);

    char message[kMessageCapacity + sizeof(kScopeHeading)];
    FormatStringV(message, kMessageCapacity, format, args);
    const size_t messageLength = strlen(message);
    // No scope message is ever pushed, so the heading stands alone.
    StrcatBounded(message, sizeof(message), kScopeHeading);

    char text[sizeof(message) + sizeof(kHints)];
    StrcpySafe(text, sizeof(text), message);
    StrcatBounded(text, sizeof(text), kHints);

    AssertHook hook;
    void* user;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gHook;
        user = gHookUser;
    }
    if (hook != nullptr) {
        const AssertReport report = {file, line, title, message, text};
        return Normalised(hook(report, user));
    }

    AppendToReportFile(file, line, message, messageLength);
    const Answer answer = AnswerFromEnvironment();
    if (answer == Answer::Prompt) {
        return Normalised(MessageBoxWithCustomButtons(text, title));
    }
    fprintf(stderr, "%s\n%s\n", title, text);
    switch (answer) {
    case Answer::Ignore:
        return ASSERT_IGNORE;
    case Answer::Break:
        return IsDebuggerAttached() ? ASSERT_BREAK : ASSERT_CONTINUE;
    case Answer::Abort:
        fflush(stderr);
        abort();
    default:
        return ASSERT_CONTINUE;
    }
}

int MessageBoxWithCustomButtons(const char* text, const char* caption)
{
    std::lock_guard<std::mutex> lock(gPromptMutex);
    fprintf(stderr, "%s\n%s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    if (!posix::IsInputTerminal()) {
        return ASSERT_CONTINUE;
    }
    fputs("[b]reak, [i]gnore, [c]ontinue? ", stderr);
    fflush(stderr);
    char answer[64];
    if (fgets(answer, sizeof(answer), stdin) == nullptr) {
        return ASSERT_CONTINUE;
    }
    switch (ToLower(static_cast<unsigned char>(answer[0]))) {
    case 'b':
        return ASSERT_BREAK;
    case 'i':
        return ASSERT_IGNORE;
    default:
        return ASSERT_CONTINUE;
    }
}

void DebugBreak()
{
    if (IsDebuggerAttached()) {
        raise(SIGTRAP);
    }
}

namespace detail {

void OnAssertResult(int result, std::atomic<bool>& neverAgain)
{
    if (result == ASSERT_IGNORE) {
        neverAgain.store(true, std::memory_order_relaxed);
    } else if (result == ASSERT_BREAK) {
        DebugBreak();
    }
}

}  // namespace detail

}  // namespace zkf
