#include "Game/States/GS_TrackEditor.h"

GS_TrackEditor::GS_TrackEditor(int32_t mode) : m_mode(mode) {}
GS_TrackEditor::~GS_TrackEditor() = default;
int GS_TrackEditor::Create()
{
    return GS_StateBase::Create();
}
void GS_TrackEditor::Release()
{
    GS_StateBase::Release();
}
void GS_TrackEditor::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}
void GS_TrackEditor::Render() {}
