#pragma once

#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventType.h"

#include <cstdint>

namespace zkf {

// AET_ORIENTATION: the event manager turns index 0..3 into the orientation
// bits 1, 2, 4, 8 and applies them before anyone sees the event.
struct OrientationEvent : CoreEvent {
    int32_t mOrientation = 0;

    OrientationEvent() : CoreEvent(AET_ORIENTATION) {}
};

// AET_SYSTEM states.
enum SystemState : int32_t {
    SYSTEM_STATE_FOREGROUND = 1,
    SYSTEM_STATE_BACKGROUND = 2,
};

struct SystemEvent : CoreEvent {
    int32_t mState = 0;

    SystemEvent() : CoreEvent(AET_SYSTEM) {}
};

// AET_DISPLAY kinds.
enum DisplayEventKind : uint8_t {
    DISPLAY_WINDOW_CREATING = 0,  // sizes hold the requested size
    DISPLAY_WINDOW_CREATED = 1,
    DISPLAY_WINDOW_CLOSING = 3,
    DISPLAY_WINDOW_RESIZED = 4,
};

struct DisplayEvent : CoreEvent {
    static constexpr int MAX_SIZES = 16;

    int16_t mSizes[MAX_SIZES][2] = {};  // (width, height) pairs
    uint8_t mExtra[2] = {};
    uint8_t mSizeCount = 0;
    uint8_t mKind = 0;

    DisplayEvent() : CoreEvent(AET_DISPLAY) {}
};

struct NotificationEvent : CoreEvent {
    static constexpr int NAME_CAPACITY = 116;

    int32_t mValue = 0;
    char mName[NAME_CAPACITY] = {};  // always terminated

    NotificationEvent() : CoreEvent(NOTIFICATION) {}
};

static_assert(sizeof(OrientationEvent) == 8);
static_assert(sizeof(SystemEvent) == 8);
static_assert(sizeof(DisplayEvent) == 72);
static_assert(sizeof(NotificationEvent) == 124);

}  // namespace zkf
