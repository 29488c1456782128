#include "ZKLegacy/Commons.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zkf/core/Assert.h"

namespace ZKLegacy::Api {

namespace {

constexpr size_t kMessageSize = 1024;
constexpr size_t kReportSize = 2048;

TraceSink sTraceSink = nullptr;
void* sTraceUser = nullptr;

// The text between the first pair of double quotes; without a closing quote
// the rest of the text but its last character.
std::string QuotedFormat(const char* expression)
{
    const char* open = expression ? std::strchr(expression, '"') : nullptr;
    if (open == nullptr) {
        return std::string();
    }
    const char* start = open + 1;
    const char* close = std::strchr(start, '"');
    if (close != nullptr) {
        return std::string(start, close);
    }
    const size_t rest = std::strlen(start);
    return std::string(start, rest > 0 ? rest - 1 : 0);
}

}  // namespace

// The message's format is taken from the expression text at run time; the
// caller's arguments are meant for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void AssertFail(const char* file, int line, const char* function, const char* expression, ...)
{
    const std::string format = QuotedFormat(expression);
    char message[kMessageSize];
    va_list args;
    va_start(args, expression);
    std::vsnprintf(message, sizeof(message), format.c_str(), args);
    va_end(args);

    char report[kReportSize];
    std::snprintf(report, sizeof(report), "Error : %s\nFile : %s\nLine : %d\nFunction : %s", message, file ? file : "",
                  line, function ? function : "");
    if (FILE* log = std::fopen("assert.log", "w")) {
        std::fputs(report, log);
        std::fclose(log);
    }
    zkf::Assert(file ? file : "", line, "%s", report);
}
#pragma GCC diagnostic pop

namespace {

void TraceLine(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

void TraceLine(const char* format, va_list args)
{
    char text[kTraceLineMax + 1];
    const int written = std::vsnprintf(text, sizeof(text), format, args);
    size_t length = written < 0 ? 0 : static_cast<size_t>(written);
    if (length >= kTraceLineMax - 1) {
        AssertFail(__FILE__, __LINE__, "ZKLegacy::Api::debug_out", "\"strlen(str) < 1022\"");
    }
    if (length > kTraceLineMax) {
        length = kTraceLineMax;
    }
    if (length == 0 || text[length - 1] != '\n') {
        // The line break stays inside the buffer: a full line loses its last
        // character to it.
        if (length == kTraceLineMax) {
            --length;
        }
        text[length++] = '\n';
        text[length] = '\0';
    }
    if (sTraceSink) {
        sTraceSink(text, sTraceUser);
        return;
    }
    // One copy on standard output; standard error stands in for the
    // debugger's output window only when a developer asks for it, as for the
    // framework console.
    std::fputs(text, stdout);
    std::fflush(stdout);
    if (std::getenv("ZKF_DEBUG_OUTPUT") != nullptr) {
        std::fputs(text, stderr);
    }
}

}  // namespace

void debug_out(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceLine(format, args);
    va_end(args);
}

void frame_trace(const char* format, ...)
{
    if (sTraceSink == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceLine(format, args);
    va_end(args);
}

void SetTraceSink(TraceSink sink, void* user)
{
    sTraceSink = sink;
    sTraceUser = user;
}

}  // namespace ZKLegacy::Api
