#pragma once

#include <cstdint>

#include "Game/States/TapToTownState.h"
#include "Game/TrackEditor/TedMapEditor.h"

// The in-game track editor, made by the loading state (0) and the town
// builder (1). Its map edits, history, validation and map commands are the
// map editor's; until its input and drawing land it shows the current map
// and a tap goes back to the town through a loading.
class GS_TrackEditor : public TapToTownState, public ted::MapEditor {
public:
    explicit GS_TrackEditor(int32_t mode);
    ~GS_TrackEditor() override;

    int32_t GetMode() const { return m_mode; }
    // Whether the town builder opened it.
    void SetOpenedFromTown(bool fromTown) { m_openedFromTown = fromTown; }
    bool IsOpenedFromTown() const { return m_openedFromTown; }

private:
    int32_t m_mode;
    bool m_openedFromTown = false;
};
