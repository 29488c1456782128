#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}

namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The race's pause menu, pushed over the race by its pause button: the
// "mc_pause" panel of "dialog_bubble.swf" with resume, quit and replay over
// the frozen race, which stays drawn but does not move. Quit and replay are
// left in the data manager's race command, which the race acts on when it
// resumes.
class GS_Pause : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 18;
    static constexpr const char* kMovie = "dialog_bubble.swf";

    GS_Pause();
    ~GS_Pause() override;

    bool IsType(int stateType) override;
    // Keeps the scene's camera, finds the buttons and writes the panel's
    // texts. Always succeeds.
    int Create() override;
    // Makes the kept camera active again.
    void Release() override;
    // Shows the panel and listens to its buttons.
    void Resume() override;
    void Pause() override;
    // The update is the base's alone, so the race below stands still; it
    // is drawn as it stood, and the panel with the movies.
    void Render() override;

    // The buttons: back to the race; quit it; run it again from the start.
    void ResumeRace();
    void QuitRace();
    void ReplayRace();

    bool IsClosing() const { return m_closing; }

private:
    // Among the game's states (a race listens at the same priority).
    static constexpr int kEventPriority = 200;

    enum Button { kResume, kQuit, kReplay, kButtonCount };

    static void OnResumeTap(swfcore::NativeEventCall& call);
    static void OnQuitTap(swfcore::NativeEventCall& call);
    static void OnReplayTap(swfcore::NativeEventCall& call);

    void ListenToButtons();
    void StopListeningToButtons();
    void StopListening();
    // Leaves `command` for the race (none for 0), hides the panel and pops
    // the menu: once, and only while the menu is the current state.
    void Close(int32_t command, const char* choice);

    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    // The race's camera when the menu came up.
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
    swfcore::CharacterHandle m_buttons[kButtonCount];
    bool m_listening = false;
    bool m_closing = false;
};
