#include "zkf/core/Console.h"

#include "zkf/core/StringUtils.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace zkf {

namespace {

constexpr size_t kStackCapacity = 1024;
constexpr size_t kPieceLength = 255;

std::atomic<bool> gEnabled{false};
// Installed before printing starts (tests swap it between prints); each call
// reads the pair once.
std::atomic<Console::Sink> gSink{nullptr};
std::atomic<void*> gSinkUser{nullptr};

void StandardOutputSink(const char* piece, void*)
{
    fputs(piece, stdout);
}

// Standard error stands in for the debugger's output window.
void StandardAndDebugOutputSink(const char* piece, void*)
{
    fputs(piece, stdout);
    fputs(piece, stderr);
}

// Writes the text in pieces of at most 255 characters, dropping every
// "{...}" command; an unclosed "{" drops the rest of the text.
void WriteWithMarkup(const char* text)
{
    Console::Sink sink = gSink.load(std::memory_order_acquire);
    void* user = gSinkUser.load(std::memory_order_acquire);
    if (sink == nullptr) {
        sink = getenv("ZKF_DEBUG_OUTPUT") != nullptr ? StandardAndDebugOutputSink : StandardOutputSink;
        user = nullptr;
    }

    char piece[kPieceLength + 1];
    size_t collected = 0;
    auto flush = [&] {
        if (collected == 0) {
            return;
        }
        piece[collected] = '\0';
        sink(piece, user);
        collected = 0;
    };

    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '{') {
            const char* close = strchr(p + 1, '}');
            if (close == nullptr) {
                break;
            }
            flush();
            p = close;
            continue;
        }
        if (collected == kPieceLength) {
            flush();
        }
        piece[collected++] = *p;
    }
    flush();
}

// Formats into the stack buffer and falls back to an exact heap buffer for
// longer texts; room is always left for the suffix (empty or a line end).
void FormatAndWrite(const char* format, va_list args, const char* suffix) __attribute__((format(printf, 1, 0)));

void FormatAndWrite(const char* format, va_list args, const char* suffix)
{
    const size_t suffixLength = strlen(suffix);
    char stackBuffer[kStackCapacity];
    va_list again;
    va_copy(again, args);
    // Never negative: the formatter cannot fail.
    const int length = FormatStringV(stackBuffer, kStackCapacity - suffixLength, format, args);

    char* text = stackBuffer;
    std::unique_ptr<char[]> heapBuffer;
    if (size_t(length) + suffixLength >= kStackCapacity) {
        const size_t capacity = size_t(length) + suffixLength + 1;
        heapBuffer.reset(new (std::nothrow) char[capacity]);
        if (heapBuffer != nullptr) {
            FormatStringV(heapBuffer.get(), capacity, format, again);
            text = heapBuffer.get();
        }
        // Without memory the cut stack text is the best there is.
    }
    va_end(again);
    strcat(text, suffix);
    WriteWithMarkup(text);
}

}  // namespace

void Console::Print(const char* format, ...)
{
    if (!gEnabled.load(std::memory_order_relaxed)) {
        return;
    }
    va_list args;
    va_start(args, format);
    FormatAndWrite(format, args, "");
    va_end(args);
}

void Console::PrintLn(const char* format, ...)
{
    if (!gEnabled.load(std::memory_order_relaxed)) {
        return;
    }
    va_list args;
    va_start(args, format);
    FormatAndWrite(format, args, "\n");
    va_end(args);
}

bool Console::SetEnabled(bool enabled)
{
    return gEnabled.exchange(enabled, std::memory_order_relaxed);
}

bool Console::IsEnabled()
{
    return gEnabled.load(std::memory_order_relaxed);
}

void Console::SetSink(Sink sink, void* user)
{
    gSinkUser.store(sink != nullptr ? user : nullptr, std::memory_order_release);
    gSink.store(sink, std::memory_order_release);
}

}  // namespace zkf
