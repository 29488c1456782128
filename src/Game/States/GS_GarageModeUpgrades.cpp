#include "Game/States/GS_GarageMode.h"

#include "swfcore/script/NativeListenerFunction.h"

void GS_GarageMode::RefreshUpgradePanel(int32_t category)
{
    m_SelectedCategory = category;
}

void GS_GarageMode::HighlightCategoryButton(const swfcore::CharacterHandle& button)
{
    m_HighlightedCategory = button;
}

void GS_GarageMode::RefreshRunningUpgrade() {}

int32_t GS_GarageMode::GetSpeedUpCost() const
{
    return 0;
}

void GS_GarageMode::OnCategoryTapped(swfcore::NativeEventCall&)
{
    FromStack();
}

void GS_GarageMode::OnUpgradeBuyTapped(swfcore::NativeEventCall&)
{
    FromStack();
}
