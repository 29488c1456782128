#pragma once

#include <cstdarg>

#include "tessel/IReferenceCounted.h"
#include "tessel/os/ELogLevel.h"

namespace tessel {

// Where engine messages go. Messages may come from any thread at once, so an
// implementation must be safe for concurrent calls. What it does with the
// hint text and how it filters by level is its own choice.
class ILogger : public IReferenceCounted {
public:
    virtual ELogLevel getLogLevel() const = 0;
    virtual void setLogLevel(ELogLevel level) = 0;
    virtual void log(const char* text, const char* hint, ELogLevel level) = 0;
    virtual void log(const char* text, ELogLevel level) = 0;
    virtual void logf(ELogLevel level, const char* format, va_list args) __attribute__((format(printf, 3, 0))) = 0;
};

}  // namespace tessel
