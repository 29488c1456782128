#include "Game/States/GS_GarageMode.h"

void GS_GarageMode::RequestMode(int32_t) {}
void GS_GarageMode::UpdateDashboards(float) {}
void GS_GarageMode::ResetDashboards() {}
void GS_GarageMode::BindUi() {}
void GS_GarageMode::ResumeUi() {}
void GS_GarageMode::PauseUi() {}
void GS_GarageMode::closeUI() {}
void GS_GarageMode::DisableAllButtons() {}
void GS_GarageMode::EnableOnly(const char*) {}
void GS_GarageMode::UpdateTitles() {}

// The panels the next garage work fills in.
void GS_GarageMode::FillVehicleList() {}
void GS_GarageMode::SetVehicleIndex(int32_t) {}
void GS_GarageMode::SelectVehicle(int32_t) {}
void GS_GarageMode::NextVehicle() {}
void GS_GarageMode::PreviousVehicle() {}
void GS_GarageMode::RefreshVehicleInfo() {}
void GS_GarageMode::SetBuyPrice() {}
void GS_GarageMode::RefreshUpgradePanel(int32_t) {}
void GS_GarageMode::HighlightCategoryButton(const swfcore::CharacterHandle&) {}
void GS_GarageMode::RefreshRunningUpgrade() {}
void GS_GarageMode::PreviewBind() {}
void GS_GarageMode::PreviewOpenPanel(bool) {}
void GS_GarageMode::PreviewClosePanel(bool) {}
void GS_GarageMode::PreviewCollapse(bool) {}
void GS_GarageMode::PreviewSetVehicle(const UserData::CarRecord*) {}
void GS_GarageMode::PreviewUpdate(float) {}
