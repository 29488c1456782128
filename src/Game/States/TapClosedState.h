#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Game/States/GS_StateBase.h"

// A popup that shows nothing yet and pops itself at the next tap: a press
// that starts while it is on top and is then released (a touch, or the
// mouse's left button). The press that opened it ended on the screen below
// and is no tap of its own. It hears the framework's events while on top.
// The pause popup and the tutorial's dialogue stand on it until their
// movies land.
class TapClosedState : public GS_StateBase {
public:
    // `name` is what its trace lines call it.
    explicit TapClosedState(std::string name);
    ~TapClosedState() override;

    void Resume() override;
    void Pause() override;
    void Release() override;
    bool OnEvent(const zkf::CoreEvent& event) override;
    void OnTouchBegan(int32_t touchId, int x, int y) override;
    void OnTouchEnded(int32_t touchId, int x, int y) override;

    bool IsClosing() const { return m_closing; }

protected:
    // Runs once, as the tap pops the popup.
    virtual void OnClosing() {}

private:
    // Among the game's states (a race listens at the same priority).
    static constexpr int kEventPriority = 200;

    void StopListening();

    std::string m_name;
    // Touches that began while the popup was up.
    std::set<int32_t> m_pressed;
    bool m_closing = false;
};
