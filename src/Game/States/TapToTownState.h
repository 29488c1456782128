#pragma once

#include <cstdint>
#include <set>

#include "Game/States/GS_StateBase.h"

// The screens that stand in for ones still to be built (the garage, the
// grand-prix map, the track editor): each shows its movie, if it has one,
// while it is current, and the next tap takes the whole game back to the
// town through a loading, so that no way through the game ends on a screen
// with no way out. A tap is a press that starts while the screen is current
// and is released (a touch, or the mouse's left button); the press that
// opened the screen ended elsewhere and is none.
class TapToTownState : public GS_StateBase {
public:
    // The loading that takes the game back to the town.
    static constexpr int32_t kTownLoadingMode = 1;

    // `movie` may be null: the screen then shows no movie of its own. With
    // `showsScene` it updates and draws the scene as it stands (the map,
    // the ground the loading built) from the active camera.
    TapToTownState(const char* movie, bool showsScene);
    ~TapToTownState() override;

    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;
    void Release() override;
    bool OnEvent(const zkf::CoreEvent& event) override;
    void OnTouchBegan(int32_t touchId, int x, int y) override;
    void OnTouchEnded(int32_t touchId, int x, int y) override;

    const char* GetMovie() const { return m_movie; }
    // A tap was seen; the next update hands over to the loading.
    bool IsLeaving() const { return m_leaving; }

private:
    // Among the game's states (a race listens at the same priority).
    static constexpr int kEventPriority = 200;

    void Hide();

    const char* m_movie;
    bool m_showsScene;
    // Presses that began while the screen was current.
    std::set<int32_t> m_pressed;
    bool m_leaving = false;
    bool m_left = false;
};
