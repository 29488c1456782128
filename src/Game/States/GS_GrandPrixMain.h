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

// The grand prix's cups: "mc_trackselection" of "grandprix.swf" over the 3D
// scene, a list with one row per cup of five races, each row showing the
// cup's name and its map layout whose five nodes show the races as open,
// locked or completed. A race is open once the challenge of the race before
// it is completed. Choosing an open race leads to the grand-prix track
// preview: the preview below simply shows it when the grand-prix map is
// loaded already, otherwise the whole stack gives way to the map's loading.
// Closing goes back to the town, over which the builder opens its radial
// menu again, or through the town's loading when the preview is below.
class GS_GrandPrixMain : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 6;
    static constexpr const char* kMovie = "grandprix.swf";
    static constexpr const char* kScreen = "mc_trackselection";
    // The map file the grand-prix map is read from.
    static constexpr const char* kMapFile = "grandprix_01.csv";
    // Races in a cup, and so nodes in a layout.
    static constexpr int32_t kRacesPerCup = 5;
    // The frames of a node's clip.
    static constexpr int32_t kNodeOpenFrame = 0;
    static constexpr int32_t kNodeLockedFrame = 2;
    static constexpr int32_t kNodeCompletedFrame = 3;

    GS_GrandPrixMain();
    ~GS_GrandPrixMain() override;
    GS_GrandPrixMain(const GS_GrandPrixMain&) = delete;
    GS_GrandPrixMain& operator=(const GS_GrandPrixMain&) = delete;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Listens to the framework's events and the cup list, keeps the scene's
    // camera, plays the popup sound and shows the screen. Always succeeds.
    int Create() override;
    // Stops listening and gives the scene its camera back.
    void Release() override;
    void Update(int64_t dt) override;
    // The 3D scene under the movie.
    void Render() override;
    // Under a popup the movie is neither drawn nor heard.
    void Pause() override;
    // Listens again and refills the cups from the first.
    void Resume() override;

    void ShowTrackSelection();
    void RefreshCupList(int32_t first);
    // The race at `raceIndex` (from 0) becomes the current challenge.
    void SelectRace(int32_t raceIndex);
    void Close();

    // Whole cups only: a remainder of races is not shown.
    static int32_t GetCupCount();
    // Race index 0 is always open; any other waits for the challenge of the
    // race before it.
    static bool IsRaceLocked(int32_t raceIndex);
    static bool IsRaceCompleted(int32_t raceIndex);
    // The first challenge of the race at `raceIndex`; null when the list
    // has none.
    static uint8_t* GetRaceChallenge(int32_t raceIndex);

    uint8_t* GetChosenChallenge() const { return m_chosenChallenge; }

private:
    // Among the game's states (the town and the preview listen at the same
    // priority).
    static constexpr int kEventPriority = 200;

    static void OnCupRowSet(swfcore::NativeEventCall& call);
    static void OnCloseTap(swfcore::NativeEventCall& call);
    static void OnTrackNodeTap(swfcore::NativeEventCall& call);

    void FillCupRow(int32_t cup, swfcore::CharacterHandle& row);
    void StopEvents();

    swfcore::CharacterHandle m_anim;
    swfcore::CharacterHandle m_list;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    uint8_t* m_chosenChallenge = nullptr;
    // The scene's camera when the screen came up; the release makes it
    // active again.
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
};
