#include "Game/States/GS_TrackEditor.h"

// No movie of its own yet: the map shows as it is.
GS_TrackEditor::GS_TrackEditor(int32_t mode) : TapToTownState(nullptr, true), m_mode(mode) {}

GS_TrackEditor::~GS_TrackEditor() = default;
