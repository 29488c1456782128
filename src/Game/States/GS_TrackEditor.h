#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/TycoonCamera.h"
#include "Game/States/GS_StateBase.h"
#include "Game/TrackEditor/TedMapEditor.h"
#include "Game/TrackEditor/TedPalette.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene
namespace tessel::video {
class IVideoDriver;
}
struct TouchGesture;

// The in-game track editor over the loaded map, made by the loading state
// (fromTycoon 0, with left Ctrl held as loading ends) and pushed by the
// builder (1). Its map edits, history, validation and map commands are the
// map editor's; the state adds the keyboard, the pointer's gestures, the
// piece palette, its own camera and the drawing.
class GS_TrackEditor : public GS_StateBase, public ted::MapEditor {
public:
    // Track numbers run from 0 (the base track) to this.
    static constexpr int32_t kLastTrackNumber = 49;
    // Digits typed closer together than this make one number.
    static constexpr double kDigitSeconds = 0.8;
    // A Space held longer than this opens the palette; a shorter tap lets
    // the selection go.
    static constexpr double kPaletteHoldSeconds = 0.25;
    // The sky behind the map.
    static constexpr uint32_t kClearRed = 50, kClearGreen = 60, kClearBlue = 70;
    // Where the camera looks when no object is the map's anchor.
    static constexpr float kDefaultTarget = 5500.0f;
    // Among the game's states (a race listens at the same priority).
    static constexpr int kEventPriority = 200;

    explicit GS_TrackEditor(int32_t fromTycoon);
    ~GS_TrackEditor() override;

    bool isKindOf(int stateType) const override { return stateType == GS_BASE; }
    int Create() override;
    void Release() override;
    void Resume() override;
    void Pause() override;
    void Update(int64_t dt) override;
    void Render() override;
    void OnMouseWheel(float delta) override;

    int32_t GetMode() const { return m_mode; }
    // Whether the town builder opened it.
    void SetOpenedFromTown(bool fromTown) { m_openedFromTown = fromTown; }
    bool IsOpenedFromTown() const { return m_openedFromTown; }

    // The pointer and the object under it (kept while the palette is
    // open), as a frame reads them.
    void UpdatePointer();
    // One frame of the keyboard commands, `dt` milliseconds after the last;
    // false when the editor is leaving (nothing may touch it after).
    bool UpdateKeys(int64_t dt);
    // One gesture of the touch tracker.
    void HandleGesture(const TouchGesture& gesture);
    // The camera's yaw eases `dt` milliseconds further toward the quarter
    // turn the rotation step names, in every view.
    void TurnCamera(int64_t dt);

    // The frame's looks before the scene is drawn: the grid shown or not,
    // every object at its placed scale (props at theirs), and the objects
    // in error pulsing `seconds` into the editor's stay.
    void ApplyObjectScales(double seconds);

    // What an isolated track draws: the nodes of the objects of the current
    // track number, or of every object while all tracks are viewed.
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> GetIsolatedNodes() const;

    int32_t GetCurrentTrackNumber() const { return m_currentTrackNumber; }
    void SetCurrentTrackNumber(int32_t number) { m_currentTrackNumber = number; }
    bool IsViewAllTracks() const { return m_viewAllTracks; }
    bool IsIsolateTrack() const { return m_isolateTrack; }
    bool IsShowGrid() const { return m_showGrid; }
    int32_t GetRotationStep() const { return m_rotationStep; }
    bool IsDraggingObject() const { return m_draggingObject; }
    // Seconds of the editor's own clock, which its frames advance.
    double GetSeconds() const { return m_seconds; }
    TycoonCamera& GetCamera() { return m_camera; }
    ted::CreatePopup& GetPopup() { return m_popup; }
    const tessel::core::vector2di& GetPointer() const { return m_pointer; }
    void SetPointer(const tessel::core::vector2di& pointer) { m_pointer = pointer; }

    // The first object flagged as the map's anchor, else the middle of the
    // default map.
    static tessel::core::vector3df DefaultTarget();
    // The camera's target on the placement grid.
    tessel::core::vector3df SnappedTarget() const;

private:
    void TypeDigit(int32_t digit);
    // Every piece of the current object's chain, through the history.
    void DeleteChain(TycoonObject* object);
    // Neither → 8 → 16 → neither, then every track piece relinked.
    void CycleDirectionMark(TycoonObject* object);
    // D: a copy of the current object at the camera's target, or of the
    // last template placed.
    void Duplicate(TycoonObject* current);
    // Space pressed, held and released: the palette.
    void UpdateSpace(TycoonObject* current);
    void PlaceFromPalette(TycoonObject* current);
    void UpdateCameraKeys(bool plain);
    void PanToTrackNumber(int32_t number);
    tessel::core::vector3df GroundUnder(const tessel::core::vector2di& screen);
    void RegisterEvents(bool on);

    int32_t m_mode;
    bool m_openedFromTown = false;
    bool m_savedUiVisibility[4] = {true, true, true, true};
    tessel::video::IVideoDriver* m_driver = nullptr;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    tessel::core::vector2di m_screenSize{0, 0};
    TycoonCamera m_camera;
    int32_t m_rotationStep = 1;
    tessel::core::vector2di m_pointer{0, 0};
    TycoonObject* m_picked = nullptr;
    bool m_draggingObject = false;
    tessel::core::vector3df m_dragOffset;
    tessel::core::vector3df m_dragOrigin;
    int32_t m_currentTrackNumber = 0;
    bool m_viewAllTracks = false;
    bool m_isolateTrack = false;
    bool m_showGrid = true;
    double m_seconds = 0.0;
    double m_lastDigitTime = 0.0;
    double m_spacePressTime = 0.0;
    bool m_spaceHeld = false;
    bool m_digitTyped = false;
    ted::CreatePopup m_popup;
};
