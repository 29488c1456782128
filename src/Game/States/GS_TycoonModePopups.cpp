#include "Game/States/GS_TycoonMode.h"

// The popups the builder opens over itself (shop, edit, busy message,
// not-enough, store), the affordability tests before a purchase and the
// five quest buttons of "dialog_bubble.swf".

void GS_TycoonMode::OpenObjectPopup() {}
void GS_TycoonMode::ShowExpansionBusy() {}
void GS_TycoonMode::ShowNotEnough(const char* /*itemName*/, int32_t /*amount*/) {}
void GS_TycoonMode::ShowStore() {}
bool GS_TycoonMode::HasCoins(int32_t /*amount*/) const
{
    return false;
}
bool GS_TycoonMode::HasCash(int32_t /*amount*/) const
{
    return false;
}
void GS_TycoonMode::BindQuestIcons() {}
void GS_TycoonMode::EnableQuestIcons() {}
void GS_TycoonMode::DisableQuestIcons() {}
void GS_TycoonMode::SetQuestIconsVisible(bool /*visible*/) {}
void GS_TycoonMode::OnQuestIconTapped(int32_t /*index*/) {}
void GS_TycoonMode::OnQuestIconTap(swfcore::NativeEventCall& /*call*/) {}
