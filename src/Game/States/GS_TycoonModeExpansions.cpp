#include "Game/States/GS_TycoonMode.h"

#include "ZKLegacy/Commons.h"

// Stand-ins until the expansion areas land.
void GS_TycoonMode::BuildExpansions() {}
void GS_TycoonMode::LoadExpansionStates() {}
void GS_TycoonMode::SaveExpansionStates() {}
void GS_TycoonMode::SaveExpansions() {}
void GS_TycoonMode::RefreshExpansions() {}
void GS_TycoonMode::ClearExpansions() {}
int32_t GS_TycoonMode::CountCompletedExpansions()
{
    return 0;
}
int32_t GS_TycoonMode::GetExpansionCount() const
{
    return static_cast<int32_t>(m_Expansions.size()) - 1;
}
tessel::core::vector3df GS_TycoonMode::GetExpansionIconPosition(int32_t /*expansion*/) const
{
    return {};
}
bool GS_TycoonMode::IsExpansionAvailable(int32_t expansion) const
{
    return expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size() &&
           m_Expansions[static_cast<size_t>(expansion)].State == 1;
}
bool GS_TycoonMode::IsExpansionIncomplete(int32_t expansion) const
{
    return expansion >= 0 && static_cast<size_t>(expansion) < m_Expansions.size() &&
           m_Expansions[static_cast<size_t>(expansion)].State < 8;
}
bool GS_TycoonMode::IsExpansionIncomplete(const TycoonObject* /*object*/) const
{
    return false;
}
bool GS_TycoonMode::IsExpansionInProgress(int32_t /*expansion*/) const
{
    return false;
}
int32_t GS_TycoonMode::FindExpansionInProgress()
{
    return -1;
}
bool GS_TycoonMode::CanUnlockExpansion(int32_t /*expansion*/)
{
    return false;
}
int32_t GS_TycoonMode::FindExpansionAt(const tessel::core::vector2di& /*screenPoint*/)
{
    return -1;
}
int32_t GS_TycoonMode::FindNearestAvailableExpansion()
{
    return -1;
}
void GS_TycoonMode::PreviewExpansion(int32_t /*expansion*/) {}
void GS_TycoonMode::ResetExpansionToAvailable(int32_t /*expansion*/) {}
void GS_TycoonMode::StartExpansionConstruction(int32_t /*expansion*/) {}
void GS_TycoonMode::RushExpansion(int32_t /*expansion*/) {}
void GS_TycoonMode::RevealExpansion(int32_t /*expansion*/) {}
void GS_TycoonMode::UpdateExpansions(float /*dt*/) {}
void GS_TycoonMode::UpdateExpansion(int32_t /*expansion*/, float /*dt*/) {}
void GS_TycoonMode::UpdateExpansionFlash(float /*dt*/) {}
void GS_TycoonMode::SetExpansionPiecesVisible(int32_t /*expansion*/, bool /*visible*/) {}
void GS_TycoonMode::SetExpansionDecorationsVisible(int32_t /*expansion*/, bool /*visible*/) {}
void GS_TycoonMode::SetExpansionPiecesDarkness(int32_t /*expansion*/, float /*darkness*/) {}
void GS_TycoonMode::UpdateExpansionOutlines() {}
void GS_TycoonMode::BuildExpansionPaths() {}
TycoonObject* GS_TycoonMode::SwapPieceSurface(TycoonObject* /*piece*/, bool /*toDirt*/)
{
    return nullptr;
}
void GS_TycoonMode::OpenPurchasePopup(int32_t /*kind*/, int32_t /*expansion*/) {}
void GS_TycoonMode::CancelPurchase()
{
    ZKLegacy::Api::debug_out("GS_TycoonMode::CancelPurchase %d %d", m_PurchaseKind, m_PurchaseExpansion);
}
void GS_TycoonMode::ConfirmPurchase()
{
    ZKLegacy::Api::debug_out("GS_TycoonMode::ConfirmPurchase %d %d", m_PurchaseKind, m_PurchaseExpansion);
}
double GS_TycoonMode::GetPurchaseEndTime() const
{
    return 0.0;
}
double GS_TycoonMode::GetPurchaseDuration() const
{
    return 0.0;
}
int32_t GS_TycoonMode::GetPurchaseState() const
{
    return 0;
}
