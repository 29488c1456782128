#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "tessel/core/vector2d.h"

// One recognised gesture. Positions are those of the two tracked fingers
// (their start positions for a drag or two-finger start); the lengths are
// Euclidean, truncated to whole pixels.
struct TouchGesture {
    enum Type : int32_t {
        kNone = 0,
        kFirstDown = 1,
        kAllUp = 2,
        kTap = 3,
        kDoubleTap = 4,
        kDragBegan = 5,
        kDragMoved = 6,
        kDragEnded = 7,
        kTwoFingerBegan = 8,
        kTwoFingerMoved = 9,
        kTwoFingerEnded = 10,
        kSwipeRight = 11,  // positive x
        kSwipeLeft = 12,   // negative x
        kSwipeUp = 13,     // negative y
        kSwipeDown = 14,   // positive y
    };

    int32_t type = kNone;
    float time = 0.0f;
    int32_t fingerCount = 0;
    tessel::core::vector2di position0;
    tessel::core::vector2di position1;
    // Distance between the fingers, its change since the last batch, and how
    // far their difference moved from where it started.
    int32_t spread = 0;
    int32_t spreadChange = 0;
    int32_t offsetLength = 0;
    tessel::core::vector2di movement;
    float speed = 0.0f;
};

// Turns a state's touch events into fingers on the screen and gestures. The
// state forwards the events as they arrive; its update applies them in
// batches of one phase, runs a small one- and two-finger machine and queues
// what it recognised for the state's own code to read. On the desktop,
// holding either control key adds a fixed second finger at the screen centre
// so that two-finger gestures can be tried with a mouse.
class TouchTracker {
public:
    enum Phase : int32_t { kBegan = 1, kMoved = 2, kEnded = 3 };
    static constexpr int32_t kNoTouch = 11223344;
    static constexpr int32_t kSyntheticFinger = 44332211;
    // The keys that add the synthetic finger (left and right control).
    static constexpr int kSyntheticKey1 = 93;
    static constexpr int kSyntheticKey2 = 94;
    // A reader that lets the queue reach this loses what was queued.
    static constexpr size_t kMaxGestures = 256;

    enum Flag : uint32_t {
        kTouched = 1u << 0,
        kJustTouched = 1u << 1,
        kJustUntouched = 1u << 2,
        // Hold a tap back until a second one can no longer make it a double tap.
        kHoldTaps = 1u << 3,
        kRecogniseSwipes = 1u << 4,
    };

    TouchTracker();
    ~TouchTracker();

    // Forgets every touch, event and gesture; reads the screen size.
    void Reset();
    void OnTouch(float time, int32_t phase, int32_t touchId, int16_t x, int16_t y);
    // Applies the queued events; `time` is the game clock in seconds.
    void Update(float time);

    bool HasGesture() const { return !m_gestures.empty(); }
    // The oldest gesture, taken off the queue; type 0 when there is none.
    TouchGesture PopGesture();
    int GetGestureCount() const { return static_cast<int>(m_gestures.size()); }

    // The index-th current touch, else the index-th touch before the last
    // batch, else (0, 0).
    tessel::core::vector2di GetTouchPosition(int index) const;
    int GetTouchCount() const { return static_cast<int>(m_touches.size()); }
    // kNoTouch when out of range.
    int32_t GetTouchId(int index) const;
    bool IsTouchCurrent(int32_t touchId) const;
    // Current now and absent before the last batch.
    bool IsTouchNew(int32_t touchId) const;
    // 0 for an id that is not current.
    int GetTouchX(int32_t touchId) const;
    int GetTouchY(int32_t touchId) const;
    tessel::core::vector2di GetTouchPositionById(int32_t touchId) const;
    bool IsJustTouched() const { return (m_flags & kJustTouched) != 0; }
    bool IsJustUntouched() const { return (m_flags & kJustUntouched) != 0; }
    bool IsTwoFingerGesture() const { return m_machineState == 6 || m_machineState == 7; }

    uint32_t GetFlags() const { return m_flags; }
    // Only the option bits (hold taps, swipes) are taken.
    void SetOptions(uint32_t options);
    int32_t GetUpdateCount() const { return m_updateCount; }
    int32_t GetMachineState() const { return m_machineState; }
    int32_t GetPreviousMachineState() const { return m_previousMachineState; }
    int32_t GetScreenWidth() const { return m_screenWidth; }
    int32_t GetScreenHeight() const { return m_screenHeight; }

private:
    struct TouchEvent {
        float time;
        int32_t phase;
        int32_t touchId;
        int16_t x;
        int16_t y;
    };
    struct TouchEntry {
        int32_t touchId;
        int16_t x;
        int16_t y;
    };
    struct Finger {
        int32_t touchId = kNoTouch;
        tessel::core::vector2di start;
        tessel::core::vector2di current;
        tessel::core::vector2di previous;
    };

    static const TouchEntry* FindTouch(const std::vector<TouchEntry>& touches, int32_t touchId);
    void Apply(const TouchEvent& event);
    void Track(int slot, int touchIndex);
    void Move(int slot);
    bool IsFingerPresent(int slot) const;
    int32_t DragThreshold() const;
    void RunMachine();
    void Recognise(bool touchedBefore);
    TouchGesture MakeGesture(int32_t type) const;
    void Append(int32_t type);
    void FlushPending();
    void ReleaseHeldTap();

    uint32_t m_flags = 0;
    int32_t m_updateCount = 0;
    std::deque<TouchEvent> m_events;
    std::vector<TouchEntry> m_touches;
    std::vector<TouchEntry> m_previousTouches;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    int32_t m_machineState = 0;
    int32_t m_previousMachineState = 0;
    Finger m_fingers[2];
    TouchGesture m_pending;
    std::vector<TouchGesture> m_gestures;
    float m_currentTime = 0.0f;
    float m_previousTime = 0.0f;
};
