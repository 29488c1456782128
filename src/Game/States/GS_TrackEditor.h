#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/TapToTownState.h"
#include "Game/TrackEditor/TedMapEditor.h"

// The in-game track editor, made by the loading state (0) and the town
// builder (1). Its map edits, history, validation and map commands are the
// map editor's, and its keyboard commands are its own; until its camera,
// palette and drawing land it shows the current map and a tap goes back to
// the town through a loading.
class GS_TrackEditor : public TapToTownState, public ted::MapEditor {
public:
    // Track numbers run from 0 (the base track) to this.
    static constexpr int32_t kLastTrackNumber = 49;
    // Digits typed closer together than this make one number.
    static constexpr double kDigitSeconds = 0.8;

    explicit GS_TrackEditor(int32_t mode);
    ~GS_TrackEditor() override;

    void Resume() override;
    void Pause() override;
    void Update(int64_t dt) override;
    void Render() override;

    int32_t GetMode() const { return m_mode; }
    // Whether the town builder opened it.
    void SetOpenedFromTown(bool fromTown) { m_openedFromTown = fromTown; }
    bool IsOpenedFromTown() const { return m_openedFromTown; }

    // One frame of the keyboard commands, `dt` milliseconds after the last;
    // false when the editor is leaving (nothing may touch it after).
    bool UpdateKeys(int64_t dt);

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
    // Seconds of the editor's own clock, which its frames advance.
    double GetSeconds() const { return m_seconds; }

private:
    void TypeDigit(int32_t digit);
    // Every piece of the current object's chain, through the history.
    void DeleteChain(TycoonObject* object);
    // Neither → 8 → 16 → neither, then every track piece relinked.
    void CycleDirectionMark(TycoonObject* object);

    int32_t m_mode;
    bool m_openedFromTown = false;
    int32_t m_currentTrackNumber = 0;
    int32_t m_rotationStep = 1;
    bool m_viewAllTracks = false;
    bool m_isolateTrack = false;
    bool m_showGrid = true;
    double m_seconds = 0.0;
    double m_lastDigitTime = 0.0;
    double m_spacePressTime = 0.0;
    bool m_digitTyped = false;
};
