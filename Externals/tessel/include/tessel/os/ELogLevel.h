#pragma once

namespace tessel {

// Severity of an engine message. A logger shows messages at or above its own
// level; ELL_NONE as a level silences it.
enum ELogLevel {
    ELL_DEBUG = 0,
    ELL_INFORMATION = 1,
    ELL_WARNING = 2,
    ELL_ERROR = 3,
    ELL_NONE = 4,
};

}  // namespace tessel
