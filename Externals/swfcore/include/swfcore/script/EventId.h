#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

class ASValue;
class String;

// An event delivered to a script object: its one-byte id, which names the
// handler member, and the handler's arguments (none when null).
class EventId {
public:
    enum Id : uint8_t {
        kInvalid = 0,
        kPress = 1,
        kRelease = 2,
        kReleaseOutside = 3,
        kRollOver = 4,
        kRollOut = 5,
        kDragOver = 6,
        kDragOut = 7,
        kKeyPress = 8,
        kInitialize = 9,
        kLoad = 10,
        kUnload = 11,
        kEnterFrame = 12,
        kMouseDown = 13,
        kMouseUp = 14,
        kMouseMove = 15,
        kKeyDown = 16,
        kKeyUp = 17,
        kData = 18,
        kConstruct = 19,
        kSetFocus = 20,
        kKillFocus = 21,
        kLoadComplete = 22,
        kLoadError = 23,
        kLoadInit = 24,
        kLoadProgress = 25,
        kLoadStart = 26,
    };
    static constexpr int32_t kEventCount = 27;

    explicit EventId(uint8_t id, const Array<ASValue>* args = nullptr) : mId(id), mArgs(args) {}
    // The form buttons and key routing compare: code, key code and extra.
    EventId(uint8_t id, uint8_t keyCode, int32_t extra) : mId(id), mKeyCode(keyCode), mExtra(extra) {}

    uint8_t getId() const { return mId; }
    uint8_t getKeyCode() const { return mKeyCode; }
    int32_t getExtra() const { return mExtra; }
    // Equal code, key code and extra (the arguments do not count).
    bool operator==(const EventId& other) const
    {
        return mId == other.mId && mKeyCode == other.mKeyCode && mExtra == other.mExtra;
    }
    const Array<ASValue>* getArgs() const { return mArgs; }
    const String& getFunctionName() const { return getFunctionName(mId); }
    // The handler name of an id; the empty text past the table. The names
    // are made on first use and live until clear_event_names.
    static const String& getFunctionName(int32_t id);

private:
    uint8_t mId;
    uint8_t mKeyCode = 0;
    int32_t mExtra = 0;
    const Array<ASValue>* mArgs = nullptr;
};

// Frees the handler names (library shutdown: they hold unit-heap memory).
void clear_event_names();

}  // namespace swfcore
