#pragma once

#include <cstdint>

class GS_GarageMode;

namespace tessel::scene {
class ISceneNode;
}

// The turning of the garage's platform and vehicle: a steady spin, a drag
// that follows the finger, a coast after the release, and a return to the
// rest angle by the shorter way, after which the owner is told. The angle is
// a fraction of a turn, kept within 0..1.
class TurntableSpin {
public:
    enum State : int32_t {
        kIdle = 0,
        kStarting = 1,
        kSpinning = 2,
        kDragging = 3,
        kCoasting = 4,
        kReturning = 5,
        // Back at rest; the next step tells the owner.
        kAtRest = 6,
    };
    // The fastest a drag may leave the turntable coasting, in turns a
    // millisecond, either way.
    static constexpr float kMaxVelocity = 0.0008f;
    // What a coast keeps of its speed at each step.
    static constexpr float kCoastDamping = 0.9f;
    // The return to rest runs this many times the spinning rate.
    static constexpr float kReturnRate = 10.0f;

    // State 0 with `periodMs` a full turn; true. `owner` may be null.
    bool Init(float periodMs, GS_GarageMode* owner);
    // From state 0 only: state 1 at angle 0.
    void Start();
    // Turns back to rest (state 5), unless already at rest.
    void Stop();
    bool IsDragging() const { return m_State == kDragging; }
    // Unless dragging already: the drag starts from the current angle.
    void BeginDrag();
    // While dragging: how far the finger has turned it, in turns.
    void SetDragDelta(float turns);
    // While dragging: coasts on.
    void EndDrag();
    // `dt` in milliseconds. A step of 0 or less keeps the drag's velocity,
    // so a drag held over a pause does not leave it undefined.
    void Step(float dt);
    // The angle as a rotation about the up axis; nothing for a null node.
    void ApplyRotation(tessel::scene::ISceneNode* node) const;

    int32_t GetState() const { return m_State; }
    float GetPeriod() const { return m_Period; }
    float GetAngle() const { return m_Angle; }
    void SetAngle(float angle) { m_Angle = angle; }
    float GetDragStart() const { return m_DragStart; }
    float GetDragDelta() const { return m_DragDelta; }
    float GetVelocity() const { return m_Velocity; }
    void SetVelocity(float velocity) { m_Velocity = velocity; }
    GS_GarageMode* GetOwner() const { return m_Owner; }

private:
    int32_t m_State = kIdle;
    float m_Period = 7000.0f;
    float m_Angle = 0.0f;
    float m_DragStart = 0.0f;
    float m_DragDelta = 0.0f;
    float m_Velocity = 0.0f;
    GS_GarageMode* m_Owner = nullptr;
};
