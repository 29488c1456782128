#include "Game/States/GS_StickersPopup.h"

GS_StickersPopup::GS_StickersPopup(UserData::CarRecord* record, const int32_t* pieces, int32_t count) : m_record(record)
{
    for (int32_t i = 0; i < kPieceCount; ++i) {
        m_pieces[i] = pieces != nullptr && i < count ? pieces[i] : -1;
    }
}

GS_StickersPopup::~GS_StickersPopup() = default;

bool GS_StickersPopup::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_StickersPopup::Create()
{
    return GS_StateBase::Create();
}

void GS_StickersPopup::Release()
{
    GS_StateBase::Release();
}

void GS_StickersPopup::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
}

void GS_StickersPopup::Render() {}

void GS_StickersPopup::Pause()
{
    GS_StateBase::Pause();
}

void GS_StickersPopup::Resume()
{
    GS_StateBase::Resume();
}
