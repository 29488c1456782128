#pragma once

#include <cstdint>

class Car;

// The quick-time event every vehicle owns: the swipe asked for ahead of a
// stunt piece. Until the events land it stays idle (state 0): it never
// starts, so nothing waits on it.
class QuickTimeEvent {
public:
    // Idle, then waiting for the stunt piece, running (the swipe window) and
    // resolved.
    enum State : int32_t { kIdle = 0, kWaiting = 1, kRunning = 2, kResolved = 3 };

    explicit QuickTimeEvent(Car* owner) : m_owner(owner) {}
    virtual ~QuickTimeEvent() = default;

    int32_t GetState() const { return m_state; }
    bool IsIdle() const { return m_state == kIdle; }
    bool IsRunning() const { return m_state == kRunning; }
    // Per sub-step, with the event time in milliseconds.
    virtual void Update(float /*eventMilliseconds*/) {}
    virtual void Reset() { m_state = kIdle; }
    // After nitro or a boost ended the event may start again.
    void AllowStart() { m_startAllowed = true; }
    bool IsStartAllowed() const { return m_startAllowed; }
    // The speed the event measures the car against.
    void SetReferenceSpeed(float speed) { m_referenceSpeed = speed; }
    float GetReferenceSpeed() const { return m_referenceSpeed; }

protected:
    Car* m_owner;
    int32_t m_state = kIdle;
    bool m_startAllowed = true;
    float m_referenceSpeed = 0.0f;
};
