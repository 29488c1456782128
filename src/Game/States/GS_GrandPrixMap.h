#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Racing/RaceCamera.h"
#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

class TycoonObject;
namespace swfcore {
struct NativeEventCall;
}
namespace tessel::scene {
class CSceneManager;
}
namespace tessel::video {
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

// The grand-prix map: the track layout the loading state built, drawn under
// a camera the player pans and zooms, with the panel "mc_trackpreview" of
// "grandprix.swf" over it showing the selected race - its title, its
// challenge (laps to finish under a time limit) and the player's best time
// with its medal. The back button opens the cup selection over the map, the
// next button the start-race popup in grand-prix mode. Each time one of them
// (or the race) comes back, the map shows the selected race again, so a race
// picked on the cup screen shows without loading the map again. While the
// map is the current state the game is in grand-prix mode.
class GS_GrandPrixMap : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 29;
    static constexpr const char* kMovie = "grandprix.swf";
    static constexpr const char* kPanel = "mc_trackpreview";
    // The builder's movie: while it holds the input focus the map takes no
    // touches.
    static constexpr const char* kTownMovie = "tycoon.swf";
    // Developer keys, as the framework numbers the letters (a is 10).
    static constexpr int kKeyC = 12;
    static constexpr int kKeyX = 33;
    static constexpr int kKeyZ = 35;
    // The best time the Z key gives the profile, in milliseconds.
    static constexpr int32_t kCheatBestTime = 800000;

    GS_GrandPrixMap();
    ~GS_GrandPrixMap() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Mounts the track archive, finds the buttons and loads the textures the
    // race that follows draws with. Answers 1.
    int Create() override;
    // Lets go of the loaded map, its sounds and the scene's cached models.
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;
    void OnMouseWheel(float delta) override;

    // The selected race's title, challenge and best time into the panel.
    void ShowTrackInfo();
    void ShowBestTime();
    // Switches the highlighted object's highlight off; with `forget` the
    // map no longer remembers it.
    void ClearHighlight(bool forget);

    // "<font size='36'>mm:ss:</font><font size='24'>mmm</font>"; a negative
    // time shows as 0. The start-race popup shows its challenge the same way.
    static std::string FormatRaceTime(int64_t milliseconds);
    // "Finish N laps under", with the lap count in red when `html`.
    static std::string FormatChallenge(int32_t laps, bool html);

    RaceCamera& GetMapCamera() { return m_camera; }
    bool IsDrawing() const { return m_drawing; }
    bool IsInputArmed() const { return m_inputArmed; }
    // The challenge record of the race shown; null when the race has none.
    uint8_t* GetChallenge() const { return m_challenge; }
    TycoonObject* GetHighlightedObject() const { return m_highlighted; }
    void SetHighlightedObject(TycoonObject* object) { m_highlighted = object; }
    // The textures held for the race, in load order; empty where a file
    // could not be loaded.
    static constexpr int kTextureCount = 4;
    const boost::intrusive_ptr<tessel::video::ITexture>& GetTexture(int index) const { return m_textures[index]; }

private:
    // Among the game's states.
    static constexpr int kEventPriority = 200;

    static void OnBackTap(swfcore::NativeEventCall& call);
    static void OnNextTap(swfcore::NativeEventCall& call);
    void Listen(bool on);
    void HandleDeveloperKeys();

    swfcore::CharacterHandle m_backButton;
    swfcore::CharacterHandle m_nextButton;
    boost::intrusive_ptr<tessel::video::ITexture> m_textures[kTextureCount];
    tessel::video::IVideoDriver* m_driver = nullptr;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    RaceCamera m_camera;
    bool m_drawing = false;
    TycoonObject* m_highlighted = nullptr;
    bool m_inputArmed = false;
    uint8_t* m_challenge = nullptr;
};
