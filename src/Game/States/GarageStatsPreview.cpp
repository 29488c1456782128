#include "Game/States/GarageStatsPreview.h"

void GarageStatsPreview::Bind() {}
void GarageStatsPreview::OpenPanel(bool) {}
void GarageStatsPreview::ClosePanel(bool) {}
void GarageStatsPreview::Expand(bool) {}
void GarageStatsPreview::Collapse(bool) {}
void GarageStatsPreview::SetVehicle(const UserData::CarRecord*) {}
void GarageStatsPreview::Update() {}
void GarageStatsPreview::Play(Segment, bool) {}
void GarageStatsPreview::AddListeners() {}
void GarageStatsPreview::RemoveListeners() {}
void GarageStatsPreview::OnStatsOpenTapped(swfcore::NativeEventCall&) {}
void GarageStatsPreview::OnStatsCloseTapped(swfcore::NativeEventCall&) {}
