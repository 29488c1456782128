#pragma once

#include <cstdint>
#include <set>

#include "Game/States/GS_StateBase.h"

// A screen over the builder that shows one movie (and one clip of it, when
// given) while it is current, keeps the screens below it moving and drawn,
// and leaves at the next tap: a press that starts while it is current and is
// then released (a touch, or the mouse's left button). The press that opened
// it ended on the screen below and is no tap of its own. The world map, the
// start-race popup, the grand-prix cups and the settings stand on it until
// their own screens land.
class TapPoppedState : public GS_StateBase {
public:
    // `name` is what its trace lines call it; `movie` and `clip` may be
    // null: the screen then shows no movie, or the whole movie as it stands.
    TapPoppedState(const char* name, const char* movie, const char* clip);
    ~TapPoppedState() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == GetTypeId(); }
    int Create() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;
    void Release() override;
    bool OnEvent(const zkf::CoreEvent& event) override;
    void OnTouchBegan(int32_t touchId, int x, int y) override;
    void OnTouchEnded(int32_t touchId, int x, int y) override;

    const char* GetMovie() const { return m_movie; }
    const char* GetClip() const { return m_clip; }
    // A tap was seen and acted on.
    bool IsClosing() const { return m_closing; }

protected:
    // The state type id the screen answers besides the base's.
    virtual int32_t GetTypeId() const = 0;
    // Runs once, at the tap; pops the screen unless a screen overrides it.
    virtual void OnTap();
    // Asks the stack to pop the screen and marks the game's screen as
    // changing.
    void PopSelf();

private:
    // Among the game's states (the builder listens at the same priority).
    static constexpr int kEventPriority = 200;

    void Hide();

    const char* m_name;
    const char* m_movie;
    const char* m_clip;
    // Presses that began while the screen was current.
    std::set<int32_t> m_pressed;
    bool m_closing = false;
};
