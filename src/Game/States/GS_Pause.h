#pragma once

#include <cstdint>
#include <set>

#include "Game/States/GS_StateBase.h"

// The pause popup, pushed over the race by its pause button. Until the
// popup's movie lands it shows nothing and answers resume to the next tap:
// a press that starts while it is current and is then released (a touch, or
// the mouse's left button) pops it. The press that opened it ends on the
// race's button and is no tap of the popup's.
class GS_Pause : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 12;
    // The mouse's button, tracked as a touch of its own.
    static constexpr int32_t kMouseTouch = -2;

    GS_Pause();
    ~GS_Pause() override;

    bool IsType(int stateType) override;
    // The popup hears the framework's events while it is on top.
    void Resume() override;
    void Pause() override;
    void Release() override;
    bool OnEvent(const zkf::CoreEvent& event) override;
    void OnTouchBegan(int32_t touchId, int x, int y) override;
    void OnTouchEnded(int32_t touchId, int x, int y) override;

    bool IsClosing() const { return m_closing; }

private:
    // Among the game's states (the race listens at the same priority).
    static constexpr int kEventPriority = 200;

    void StopListening();

    // Touches that began while the popup was up.
    std::set<int32_t> m_pressed;
    bool m_closing = false;
};
