#include "Game/States/GS_TycoonMode.h"

#include "ZKLegacy/Commons.h"

// The builder's work still to come: each body here stays empty (or answers
// "nothing") until its behaviour lands and replaces it, one by one.

// ---- Expansions and purchases ----
void GS_TycoonMode::CountCompletedExpansions() {}
void GS_TycoonMode::RefreshExpansions() {}
void GS_TycoonMode::ClearExpansions() {}
// Until purchases land the popup's answer only shows in the trace.
void GS_TycoonMode::CancelPurchase()
{
    ZKLegacy::Api::debug_out("GS_TycoonMode::CancelPurchase %d %d", m_PurchaseKind, m_PurchaseExpansion);
}
void GS_TycoonMode::ConfirmPurchase()
{
    ZKLegacy::Api::debug_out("GS_TycoonMode::ConfirmPurchase %d %d", m_PurchaseKind, m_PurchaseExpansion);
}
void GS_TycoonMode::UpdateExpansionFlash(float /*dt*/) {}
void GS_TycoonMode::UpdateExpansions(float /*dt*/) {}
int32_t GS_TycoonMode::FindNearestAvailableExpansion()
{
    return -1;
}
int32_t GS_TycoonMode::FindExpansionInProgress()
{
    return -1;
}
int32_t GS_TycoonMode::FindExpansionAt(const tessel::core::vector2di& /*screenPoint*/)
{
    return 0;
}
// Not yet revealed; an index without a record is no expansion.
bool GS_TycoonMode::IsExpansionIncomplete(int32_t expansion) const
{
    return expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size() &&
           m_Expansions[static_cast<size_t>(expansion)].state < 8;
}
// Open to unlock.
bool GS_TycoonMode::IsExpansionAvailable(int32_t expansion) const
{
    return expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size() &&
           m_Expansions[static_cast<size_t>(expansion)].state == 1;
}
void GS_TycoonMode::OpenPurchasePopup(int32_t /*kind*/, int32_t /*expansion*/) {}
void GS_TycoonMode::RevealExpansion(int32_t /*expansion*/) {}
void GS_TycoonMode::SaveExpansions() {}

// ---- Route switches and the circuit guide ----
void GS_TycoonMode::ResetTrackGuide() {}
void GS_TycoonMode::RemoveTrackGuide() {}
void GS_TycoonMode::UpdateTrackGuide(float /*dt*/) {}
bool GS_TycoonMode::CanSwitchRoute(TycoonObject* /*piece*/)
{
    return false;
}
void GS_TycoonMode::SwitchRoute(TycoonObject* /*piece*/) {}
void GS_TycoonMode::FlashTrackGuide() {}

// ---- Town characters, the paving vehicle and the tar strip ----
void GS_TycoonMode::LoadTownCharacters() {}
void GS_TycoonMode::AttachTownCharacters() {}
void GS_TycoonMode::DetachTownCharacters() {}
void GS_TycoonMode::ReleaseTownCharacters() {}

// ---- Developer overlays and keys ----
void GS_TycoonMode::HandleDebugMenuTouch() {}
void GS_TycoonMode::HandleDeveloperKeys() {}
void GS_TycoonMode::DrawTrackDebug() {}
void GS_TycoonMode::DrawExpansionsDebug() {}
void GS_TycoonMode::DrawDebugText() {}
