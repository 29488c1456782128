// The builder's guide strips: a ribbon of arrows along a path, drawn over
// the road. One glows along the closed circuit after the route changes;
// one marks each expansion open to unlock, fading out along it while the
// expansion waits and running its whole length while it is previewed.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Game/Render/StripMesh.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameOptions/GameOptions.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace gstycoonmodeguides {

constexpr const char* kShaderFile = "guide_effect.glsl";
constexpr const char* kRendererName = "trackGuideEffect";
constexpr const char* kExpansionGuideName = "expansion guide";
constexpr const char* kTrackGuideName = "trackGuide";
constexpr const char* kOpacityParameter = "opacity";
// A fading expansion guide reaches alpha 0 this many world units past its
// start on a path of the same length; on a longer path sooner.
constexpr float kFadeLength = 3000.0f;
// Wall-clock seconds the circuit guide keeps its flash after a switch.
constexpr double kFlashSeconds = 3.0;

// Opaque, of the three option bytes.
tessel::video::SColor OptionColour(const char* red, const char* green, const char* blue)
{
    return tessel::video::SColor(255, static_cast<uint32_t>(GameOptions::GetInt(red)),
                                 static_cast<uint32_t>(GameOptions::GetInt(green)),
                                 static_cast<uint32_t>(GameOptions::GetInt(blue)));
}

// Hangs a new guide under the map's root, hidden until it is shown.
void AttachHidden(tessel::scene::ISceneNode* node, const char* name)
{
    if (node == nullptr) {
        return;
    }
    if (tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        root->addChild(node);
    }
    node->setPosition(tessel::core::vector3df(0.0f, 0.0f, 0.0f));
    node->setName(name);
    node->setVisible(false);
}

void Detach(boost::intrusive_ptr<tessel::scene::ISceneNode>& node)
{
    if (node) {
        node->setVisible(false);
        node->remove();
        node = nullptr;
    }
}

}  // namespace gstycoonmodeguides

void GS_TycoonMode::FillGuideStrip(const TrackPath& path, tessel::video::SColor colour, float startAlpha,
                                   float endAlpha, std::vector<GuideVertex>& vertices, std::vector<uint16_t>& indices)
{
    StripLayout layout;
    layout.rowsPer1000 = GameOptions::GetInt("TY_EXP_guide_striplen");
    layout.rowsPerRepeat = GameOptions::GetInt("TY_EXP_guide_uvlen");
    layout.yOffset = GameOptions::GetFloat("TY_EXP_guide_yoffset");
    layout.width = GameOptions::GetFloat("TY_EXP_guide_width");
    // The arrows point along the way the path is driven.
    layout.vSign = -1.0f;
    layout.colour = colour;
    layout.startAlpha = startAlpha;
    layout.endAlpha = endAlpha;
    StripMesh::Fill(path, layout, vertices, indices);
}

void GS_TycoonMode::BuildGuideStrip(tessel::video::IVideoDriver* driver, const TrackPath& path,
                                    tessel::video::SColor colour, float startAlpha, float endAlpha,
                                    std::vector<GuideVertex>& vertices, std::vector<uint16_t>& indices,
                                    boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                                    tessel::video::ITexture* texture)
{
    using namespace gstycoonmodeguides;
    node = nullptr;
    FillGuideStrip(path, colour, startAlpha, endAlpha, vertices, indices);
    if (vertices.empty() || driver == nullptr) {
        return;
    }
    node = StripMesh::CreateNode(driver, vertices, indices,
                                 StripMesh::CreateMaterial(driver, kRendererName, kShaderFile, texture));
}

void GS_TycoonMode::BuildExpansionGuide(int32_t expansion, float startAlpha, float endAlpha)
{
    using namespace gstycoonmodeguides;
    if (expansion < 0 || expansion >= static_cast<int32_t>(m_Expansions.size())) {
        return;
    }
    RemoveExpansionGuide(expansion);
    ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    const tessel::video::SColor colour = OptionColour("TY_EXP_guide_red", "TY_EXP_guide_green", "TY_EXP_guide_blue");
    BuildGuideStrip(m_Driver, record.Path, colour, startAlpha, endAlpha, record.GuideVertices, record.GuideIndices,
                    record.GuideNode, m_ArrowTexture.get());
    AttachHidden(record.GuideNode.get(), kExpansionGuideName);
}

void GS_TycoonMode::ShowExpansionGuide(int32_t expansion, bool full)
{
    using namespace gstycoonmodeguides;
    if (expansion < 0 || expansion >= static_cast<int32_t>(m_Expansions.size())) {
        return;
    }
    ExpansionRecord& record = m_Expansions[static_cast<size_t>(expansion)];
    if (!record.GuideNode || record.GuideFull != full) {
        const float opacity = GameOptions::GetFloat("TY_EXP_guide_opa");
        // Fading, the alpha falls from the opacity at the start to 0 at
        // kFadeLength / (kFadeLength + L) of the path: half way on a path of
        // kFadeLength, nearer the start on a longer one.
        const float endAlpha = full ? opacity : -(record.Path.GetLength() / kFadeLength) * opacity;
        BuildExpansionGuide(expansion, opacity, endAlpha);
        record.GuideFull = full;
    }
    if (record.GuideNode) {
        StripMesh::SetFloatParameter(record.GuideNode.get(), kOpacityParameter, 1.0f);
        record.GuideNode->setVisible(true);
    }
}

void GS_TycoonMode::RemoveExpansionGuide(int32_t expansion)
{
    if (expansion < 0 || expansion >= static_cast<int32_t>(m_Expansions.size())) {
        return;
    }
    gstycoonmodeguides::Detach(m_Expansions[static_cast<size_t>(expansion)].GuideNode);
}

void GS_TycoonMode::ResetTrackGuide()
{
    m_TrackGuideTime = GetWallTime();
    m_TrackGuideOpacity = GameOptions::GetFloat("TY_TRK_guide_opa");
    RemoveTrackGuide();
    BuildCircuitPath();
}

void GS_TycoonMode::BuildTrackGuide()
{
    using namespace gstycoonmodeguides;
    RemoveTrackGuide();
    const tessel::video::SColor colour = OptionColour("TY_TRK_guide_red", "TY_TRK_guide_green", "TY_TRK_guide_blue");
    BuildGuideStrip(m_Driver, m_TrackLoopPath, colour, 1.0f, 1.0f, m_TrackGuideVertices, m_TrackGuideIndices,
                    m_TrackGuideNode, m_ArrowTexture.get());
    AttachHidden(m_TrackGuideNode.get(), kTrackGuideName);
}

void GS_TycoonMode::FlashTrackGuide()
{
    BuildTrackGuide();
    m_TrackGuideTime = GetWallTime();
    m_TrackGuideOpacity = GameOptions::GetFloat("TY_TRK_guide_swt_opa");
}

void GS_TycoonMode::RemoveTrackGuide()
{
    gstycoonmodeguides::Detach(m_TrackGuideNode);
}

void GS_TycoonMode::UpdateTrackGuide(float dt)
{
    using namespace gstycoonmodeguides;
    if (!m_TrackGuideNode) {
        return;
    }
    const float resting = GameOptions::GetFloat("TY_TRK_guide_opa");
    const float flash = GameOptions::GetFloat("TY_TRK_guide_swt_opa");
    if (GetWallTime() - m_TrackGuideTime > kFlashSeconds) {
        m_TrackGuideOpacity -= dt * (m_TrackGuideOpacity - resting) * 0.001f;
    }
    // Either option may be the larger; NaN settles at the lower one.
    const float low = std::min(resting, flash);
    const float high = std::max(resting, flash);
    m_TrackGuideOpacity = m_TrackGuideOpacity >= low ? std::min(m_TrackGuideOpacity, high) : low;
    if (m_TrackGuideOpacity == 0.0f) {
        RemoveTrackGuide();
        return;
    }
    StripMesh::SetFloatParameter(m_TrackGuideNode.get(), kOpacityParameter, m_TrackGuideOpacity);
    m_TrackGuideNode->setVisible(true);
}
