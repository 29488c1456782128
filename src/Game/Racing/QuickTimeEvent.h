#pragma once

#include <cstdint>

#include "tessel/core/vector2d.h"

class Car;
struct TouchGesture;

// The quick-time event every vehicle owns. Type 1 is the tap the race asks
// for at Go; type 2 the swipe the race path starts ahead of a stunt piece:
// the game slows down, the race display shows the direction to swipe, and
// at the piece's first waypoint the outcome picks the piece's success or
// failure animation. Opponents and track vehicles carry silent variants
// whose outcome is fixed.
class QuickTimeEvent {
public:
    enum Type : int32_t { kNone = 0, kTap = 1, kSwipe = 2 };
    // Swipe directions: along +x, -x, -y and +y of the touch screen.
    enum Direction : int32_t { kNoDirection = 0, kRight = 11, kLeft = 12, kUp = 13, kDown = 14 };
    // Gesture kinds: a drag under way, and its end.
    static constexpr int32_t kGestureDragBegin = 5;
    static constexpr int32_t kGestureDragMove = 6;
    static constexpr int32_t kGestureDragEnd = 7;
    // Milliseconds the "failed" frame stays on screen.
    static constexpr int32_t kFailureDisplayTime = 750;

    explicit QuickTimeEvent(Car* vehicle);
    virtual ~QuickTimeEvent() = default;
    QuickTimeEvent(const QuickTimeEvent&) = delete;
    QuickTimeEvent& operator=(const QuickTimeEvent&) = delete;

    // Starts an event of `type` unless one runs, the event is disabled or
    // the type is 0. A swipe slows the game to `slowMotion` (also the
    // second factor when `hit`, the stunt being right ahead).
    virtual void Start(int32_t type, float slowMotion, bool hit);
    // Per step with the event time in milliseconds: the active time, then
    // Update.
    void Tick(float milliseconds);
    // The arrow clip, the swipe's progress and the failure display.
    virtual void Update(float milliseconds);
    // A touch gesture of the player; `tap` when the race counts it as a
    // tap.
    void OnGesture(bool tap, const TouchGesture& gesture);
    // The direction of the swipe so far; 0 when it is too short or exactly
    // diagonal.
    int32_t GetSwipeDirection() const;
    // Ends an active event.
    void Succeed();
    void Fail();
    // Hides the arrow clip and deactivates the event (the race pauses).
    void Hide();
    void Reset();

    bool IsActive() const { return m_type != kNone; }
    bool IsType(int32_t type) const { return m_type == type; }
    int32_t GetType() const { return m_type; }
    bool IsSuccess() const { return m_success; }
    bool IsCompleted() const { return m_completed; }
    float GetEntrySpeed() const { return m_entrySpeed; }
    void SetEntrySpeed(float speed) { m_entrySpeed = speed; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    float GetElapsed() const { return m_elapsed; }
    float GetActiveTime() const { return m_activeTime; }
    // Seconds waited before the arrow clip shows.
    float GetWaitTime() const { return m_waitTime; }
    bool IsSwipeTracking() const { return m_swipeTracking; }
    bool IsFailureShown() const { return m_failureDisplay != 0.0f; }
    int32_t GetFailureCountdown() const { return m_failureCountdown; }
    int32_t GetRequiredDirection() const { return m_requiredDirection; }
    int32_t GetProgress() const { return m_progress; }
    const tessel::core::vector2di& GetSwipeStart() const { return m_swipeStart; }
    const tessel::core::vector2di& GetSwipeCurrent() const { return m_swipeCurrent; }
    Car* GetVehicle() const { return m_vehicle; }

protected:
    // The checks and resets every start makes; false when the event does
    // not start.
    bool BeginStart(int32_t type);

    int32_t m_type = kNone;
    bool m_success = false;
    float m_elapsed = 0.0f;
    Car* m_vehicle;
    bool m_enabled = true;
    float m_entrySpeed = 0.0f;
    bool m_swipeTracking = false;
    float m_activeTime = 0.0f;
    float m_waitTime = 0.0f;
    float m_failureDisplay = 0.0f;
    bool m_completed = false;
    int32_t m_requiredDirection = kRight;
    int32_t m_progress = 0;
    int32_t m_failureCountdown = 0;
    tessel::core::vector2di m_swipeStart;
    tessel::core::vector2di m_swipeCurrent;
};

// An opponent's event: it starts silently and always fails.
class AI_QTE : public QuickTimeEvent {
public:
    using QuickTimeEvent::QuickTimeEvent;
    void Start(int32_t type, float slowMotion, bool hit) override;
    void Update(float milliseconds) override;
};

// A track vehicle's event: it starts silently and always succeeds.
class NPC_QTE : public QuickTimeEvent {
public:
    using QuickTimeEvent::QuickTimeEvent;
    void Start(int32_t type, float slowMotion, bool hit) override;
    void Update(float milliseconds) override;
};
