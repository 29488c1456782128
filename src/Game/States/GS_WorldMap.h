#pragma once

#include <cstdint>
#include <string>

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

// The world map: "worldmap.swf" shows the town and three track places. A
// tap on a place opens the info ribbon with its title; the ribbon's go
// button hands off to the town builder (the map pops itself) or to a track
// builder (pushed over the map). The chosen map loads one step a frame
// behind the clouds of "hud.swf", which cover the screen first. A builder
// that comes back to the map has the clouds open again.
class GS_WorldMap : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = GS_WORLDMAP;
    static constexpr const char* kMovie = "worldmap.swf";
    static constexpr const char* kScreen = "mc_worldmap";
    // The cloud cover of the builders' hand-offs, in the status bar's movie.
    static constexpr const char* kCloudsMovie = "hud.swf";
    static constexpr const char* kClouds = "mc_clouds";
    static constexpr const char* kTownMapName = "map_town";

    // What a go tap hands off to.
    enum MapKind : int32_t { kMapNone = 0, kMapTown = 1, kMapTrack = 2 };

    // The hand-off in progress: which map loads, and how far it is.
    struct MapInfo {
        std::string name;
        int32_t kind = kMapNone;
        // The clouds cover the hand-off.
        bool cloudsTransition = false;
        // The map manager has started loading the map.
        bool loadingStarted = false;
    };

    GS_WorldMap();
    ~GS_WorldMap() override;

    // The state base's id is answered as well.
    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Joins the framework's events, finds the map's clips and keeps the
    // scene's camera. Always succeeds.
    int Create() override;
    // Gives the scene the camera it had at Create.
    void Release() override;
    // One step of a hand-off, which then holds the whole frame; otherwise
    // the clouds go once they have opened, then the state base's update.
    void Update(int64_t dt) override;
    // Nothing of its own: the movies draw the map.
    void Render() override;
    void Pause() override;
    // Shows the map and its places' locks, the status bar without its
    // counters, and opens the clouds when a builder came back.
    void Resume() override;

    // A hand-off is armed (from the go tap until the map is handed over).
    bool IsLoadingMap() const { return m_MapInfo.kind != kMapNone; }
    const MapInfo& GetMapInfo() const { return m_MapInfo; }
    int32_t GetSelectedMap() const { return m_SelectedMap; }

    // Arm the hand-off and start the clouds.
    void GotoTownTycoon();
    void GotoTrackTycoon(int32_t track);
    // One frame of the hand-off; true while it holds the frame (and at the
    // frame it ends in).
    bool HandleMapLoading();

    // The builders' name for setting m_ReturnedFromTycoon.
    void SetCloudsOutroOnResume() { m_ReturnedFromTycoon = 1; }

    // Set by a builder that hands over to the world map; Resume then opens
    // the clouds. Never cleared.
    int32_t m_ReturnedFromTycoon = 0;

    // The info ribbon goes.
    void HideTownInfo();

private:
    // Among the game's states.
    static constexpr int kEventPriority = 200;

    static void OnTownButtonTap(swfcore::NativeEventCall& call);
    static void OnTrack1ButtonTap(swfcore::NativeEventCall& call);
    static void OnTrack2ButtonTap(swfcore::NativeEventCall& call);
    static void OnTrack3ButtonTap(swfcore::NativeEventCall& call);
    static void OnGoButtonTap(swfcore::NativeEventCall& call);
    static void OnLayerTap(swfcore::NativeEventCall& call);

    // The ribbon of place `place` (0 town, 1 to 3 the tracks) at `button`.
    void ShowPlace(int32_t place, swfcore::CharacterHandle& button);
    void StartClouds();
    void ResetMapInfo();
    void Listen(bool on);

    int32_t m_SelectedMap = 0;
    swfcore::CharacterHandle m_TownInfo;
    swfcore::CharacterHandle m_BtnTown;
    swfcore::CharacterHandle m_BtnTrack1;
    swfcore::CharacterHandle m_BtnTrack2;
    swfcore::CharacterHandle m_BtnTrack3;
    swfcore::CharacterHandle m_BtnLayer;
    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    swfcore::CharacterHandle m_BtnGo;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_SavedActiveCamera;
    MapInfo m_MapInfo;
    // TycoonMapManager steps of the hand-off, for the program's log.
    int32_t m_LoadSteps = 0;
};
