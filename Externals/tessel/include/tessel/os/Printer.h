#pragma once

#include <exception>

#include "tessel/os/ELogLevel.h"

namespace tessel {

class ILogger;

namespace os {

// The engine's logging front end. Every call hands the message to the
// installed logger and does nothing when none is installed. Code that must
// stay quiet saves the level, sets ELL_NONE, works and restores the level.
class Printer {
public:
    static void log(const char* text, ELogLevel level);
    static void log(const char* text, const char* hint, ELogLevel level);
    static void logf(ELogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Level ELL_INFORMATION.
    static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Reports an exception that a library would have thrown as a warning and
    // returns; its text is the message, never a format.
    static void logExceptionWarning(const std::exception& exception);

    static void setLogLevel(ELogLevel level);
    // ELL_NONE without a logger.
    static ELogLevel getLogLevel();

    // The device installs its logger when it is built and clears it when it
    // goes; the installer keeps the logger alive while it is installed.
    static void setLogger(ILogger* logger);
    static ILogger* getLogger();
};

}  // namespace os
}  // namespace tessel
