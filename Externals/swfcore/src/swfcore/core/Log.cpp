/*
 * Formats log text into one static buffer and passes it to the host's print, whose result is
 * returned. Without a host, nothing is formatted and the result is 0. The next log call overwrites
 * the buffer.
 */
#include "swfcore/core/Log.h"

#include <cstdarg>

#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "zkf/core/StringUtils.h"

namespace swfcore {

namespace {

// Shared by both entry points: the player logs from its own thread only.
char sLogBuffer[500];

__attribute__((format(printf, 2, 0))) int printToHost(int level, const char* format, va_list args)
{
    HostInterface* host = get_host_interface();
    if (host == nullptr) {
        return 0;
    }
    zkf::FormatStringV(sLogBuffer, sizeof sLogBuffer, format, args);
    return host->print(level, sLogBuffer);
}

}  // namespace

int log_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = printToHost(0, format, args);
    va_end(args);
    return result;
}

int log_trace(const char* text)
{
    HostInterface* host = get_host_interface();
    if (host == nullptr) {
        return 0;
    }
    // The text is passed as an argument and not as the format, so percent signs in it are printed
    // as they stand.
    zkf::FormatString(sLogBuffer, sizeof sLogBuffer, "%s\n", text != nullptr ? text : "");
    return host->print(kLogTrace, sLogBuffer);
}

int log_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = printToHost(1, format, args);
    va_end(args);
    return result;
}

}  // namespace swfcore
