#include "Game/States/GS_GarageMode.h"

#include "swfcore/script/NativeListenerFunction.h"

void GS_GarageMode::FillVehicleList() {}
void GS_GarageMode::SetVehicleIndex(int32_t index)
{
    m_SelectedVehicleIndex = index;
}
void GS_GarageMode::SelectVehicle(int32_t index)
{
    SetVehicleIndex(index);
}
void GS_GarageMode::NextVehicle() {}
void GS_GarageMode::PreviousVehicle() {}
void GS_GarageMode::RefreshVehicleInfo() {}
void GS_GarageMode::SetBuyPrice() {}

void GS_GarageMode::OnBuyTapped(swfcore::NativeEventCall&)
{
    FromStack();
}

void GS_GarageMode::OnCollectTapped(swfcore::NativeEventCall&)
{
    FromStack();
}

void GS_GarageMode::OnVideoTapped(swfcore::NativeEventCall&)
{
    FromStack();
}

void GS_GarageMode::OnVehicleListItem(swfcore::NativeEventCall&) {}
void GS_GarageMode::OnVehicleListItemTapped(swfcore::NativeEventCall&) {}
