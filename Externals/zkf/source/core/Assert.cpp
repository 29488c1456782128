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
    gHook = hook;
    gHookUser = hook != nullptr ? user : nullptr;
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
