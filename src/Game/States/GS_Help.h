#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/GS_StateBase.h"

namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The small message popup: one speech bubble of "dialog_bubble.swf" with a
// character's icon and portrait vehicle, over whatever is on screen, until
// the player's next tap. The town builder, the garage and the purchases
// push it for short notices (money short, an expansion busy, a building
// still locked). The screens below keep moving and stay drawn under it.
class GS_Help : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 15;
    static constexpr const char* kMovie = "dialog_bubble.swf";
    // The portraits that come with a vehicle; any other shows none.
    static constexpr int32_t kPortraitKorvale = 1;
    static constexpr int32_t kPortraitBrundt = 2;

    // `textKey` is a key of the game's string table ("?" when null or
    // empty); `portrait` the bubble icon's frame; `slot` which of the four
    // bubbles shows it (0 to 3: none for any other).
    GS_Help(const char* textKey, int32_t portrait, int32_t slot);
    ~GS_Help() override;

    bool IsType(int stateType) override;
    // Shows the bubble, its text, icon and vehicle, keeps the scene's
    // camera and plays the popup sound. Always succeeds.
    int Create() override;
    // Gives the scene its camera back and takes the vehicle off.
    void Release() override;
    // The screens below move on; a touch that ends while the popup is the
    // current state closes it.
    void Update(int64_t dt) override;
    // The vehicle's image, then the screens below; the bubble itself is
    // drawn with the movies.
    void Render() override;
    // Hides the bubble, asks the stack to pop the popup and marks the screen
    // as changing: once, and only while the popup is the current state.
    void Close();

    const std::string& GetTextKey() const { return m_textKey; }
    int32_t GetPortrait() const { return m_portrait; }
    int32_t GetSlot() const { return m_slot; }
    bool IsClosing() const { return m_closing; }

private:
    // Among the game's states (the town and a race listen at the same
    // priority).
    static constexpr int kEventPriority = 200;

    void ShowBubble();
    void StopListening();

    std::string m_textKey;
    int32_t m_portrait;
    int32_t m_slot;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    // The scene's camera when the popup came up: the vehicle's render makes
    // it active again, and the release leaves it active.
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
    bool m_closing = false;
};
