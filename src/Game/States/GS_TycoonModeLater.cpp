#include "Game/States/GS_TycoonMode.h"

#include <iterator>

#include "Game/Render/PostEffectChain.h"
#include "ZKLegacy/Commons.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

// The builder's work still to come: each body here stays empty (or answers
// "nothing") until its behaviour lands and replaces it, one by one.

namespace tycoonmodelater {

// A texture of the builder and how it wraps: the guide's arrows and the
// tar strip repeat along their length, the masks and the flash stop at
// their edges.
struct TextureLoad {
    const char* file;
    tessel::video::E_TEXTURE_WRAP wrap;
};

constexpr TextureLoad kTextures[] = {
    {"arrow.png", tessel::video::ETW_REPEAT},
    {"blur_test_1px_vertical.png", tessel::video::ETW_CLAMP_TO_EDGE},
    {"New_Asphalt.tga", tessel::video::ETW_REPEAT},
    {"white.tga", tessel::video::ETW_CLAMP_TO_EDGE},
    {"tiltshift_uniform.tga", tessel::video::ETW_CLAMP_TO_EDGE},
    {"tiltshift_variable.tga", tessel::video::ETW_CLAMP_TO_EDGE},
};

// Null, without failing, when the driver or the file is missing.
boost::intrusive_ptr<tessel::video::ITexture> Load(tessel::video::IVideoDriver* driver, const TextureLoad& load)
{
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        return nullptr;
    }
    boost::intrusive_ptr<tessel::video::ITexture> texture = driver->getTextureManager()->getTexture(load.file);
    if (texture) {
        texture->setWrapAll(load.wrap);
    }
    return texture;
}

}  // namespace tycoonmodelater

// ---- Popups and quest icons ----
void GS_TycoonMode::EnableQuestIcons() {}
void GS_TycoonMode::DisableQuestIcons() {}
void GS_TycoonMode::BindQuestIcons() {}
void GS_TycoonMode::SetQuestIconsVisible(bool /*visible*/) {}
void GS_TycoonMode::OpenObjectPopup() {}
void GS_TycoonMode::ShowExpansionBusy() {}

// ---- The replace effect and the model pools ----
// Only the textures load for now: the render uses them.
void GS_TycoonMode::SetUpReplaceEffect()
{
    boost::intrusive_ptr<tessel::video::ITexture>* const slots[] = {&m_ArrowTexture,
                                                                    &m_BlurTexture,
                                                                    &m_AsphaltTexture,
                                                                    &m_WhiteTexture,
                                                                    &m_TiltShiftUniformTexture,
                                                                    &m_TiltShiftVariableTexture};
    for (size_t i = 0; i < std::size(slots); ++i) {
        *slots[i] = tycoonmodelater::Load(m_Driver, tycoonmodelater::kTextures[i]);
    }
}
void GS_TycoonMode::SetUpModelPools() {}
void GS_TycoonMode::AttachReplaceEffect() {}
void GS_TycoonMode::ReleasePooledModels() {}
void GS_TycoonMode::FinishReplaceEffect(bool /*grantXp*/) {}
void GS_TycoonMode::DetachReplaceEffect() {}
void GS_TycoonMode::UnloadReplaceEffect() {}
void GS_TycoonMode::UpdateReplaceEffect(float /*dt*/) {}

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

// ---- Markers, bubbles and coins ----
void GS_TycoonMode::RefreshMarkers() {}
void GS_TycoonMode::ReleaseAllMarkers() {}
void GS_TycoonMode::UpdateMarkers(float /*dt*/) {}
ObjectMarker* GS_TycoonMode::FindMarker(const TycoonObject* /*object*/)
{
    return nullptr;
}
void GS_TycoonMode::SetMarker(TycoonObject* /*object*/, int32_t /*type*/) {}
void GS_TycoonMode::CollectSelectedObject() {}

// ---- Selling and replacing ----
void GS_TycoonMode::SellSelectedObject() {}

// ---- Developer overlays and keys ----
void GS_TycoonMode::HandleDebugMenuTouch() {}
void GS_TycoonMode::HandleDeveloperKeys() {}
void GS_TycoonMode::DrawTrackDebug() {}
void GS_TycoonMode::DrawExpansionsDebug() {}
void GS_TycoonMode::DrawDebugText() {}
