// The tar strip: asphalt laid along the path of the expansion under
// construction, drawn by "fx_expansiontar.glsl". Its vertices carry the
// fraction of the path in their alpha; the shader shows the tar up to the
// level that follows the paving vehicle and fades it in over the attack
// band just behind it.
#include <algorithm>
#include <cstdint>

#include "Game/Render/StripMesh.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameOptions/GameOptions.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace gstycoonmodetar {

constexpr const char* kShaderFile = "fx_expansiontar.glsl";
constexpr const char* kRendererName = "expansionTarEffect";
constexpr const char* kNodeName = "expansionTarMdl";

// 0..1, NaN as 0.
float Clamp01(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

}  // namespace gstycoonmodetar

void GS_TycoonMode::BuildTarStrip(int32_t expansion)
{
    using namespace gstycoonmodetar;
    DropTarStrip();
    if (expansion < 0 || expansion >= static_cast<int32_t>(m_Expansions.size())) {
        return;
    }
    StripLayout layout;
    layout.rowsPer1000 = GameOptions::GetInt("TY_EXP_tar_striplen");
    layout.rowsPerRepeat = GameOptions::GetInt("TY_EXP_tar_uvlen");
    layout.yOffset = GameOptions::GetFloat("TY_EXP_tar_yoffset");
    layout.width = GameOptions::GetFloat("TY_EXP_tar_width");
    layout.vSign = 1.0f;
    // White, its alpha the fraction of the path: the shader compares it
    // with the level.
    layout.colour = tessel::video::SColor(255, 255, 255, 255);
    layout.startAlpha = 0.0f;
    layout.endAlpha = 1.0f;
    if (!StripMesh::Fill(m_Expansions[static_cast<size_t>(expansion)].Path, layout, m_TarStripVertices,
                         m_TarStripIndices) ||
        m_Driver == nullptr) {
        return;
    }
    m_TarStripNode =
        StripMesh::CreateNode(m_Driver, m_TarStripVertices, m_TarStripIndices,
                              StripMesh::CreateMaterial(m_Driver, kRendererName, kShaderFile, m_AsphaltTexture.get()));
    if (!m_TarStripNode) {
        return;
    }
    if (tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        root->addChild(m_TarStripNode.get());
    }
    m_TarStripNode->setName(kNodeName);
    m_TarStripNode->setVisible(true);
    SetTarParameters(0.0f, 0.0f, 0.0f);
}

void GS_TycoonMode::DropTarStrip()
{
    if (m_TarStripNode) {
        m_TarStripNode->remove();
        m_TarStripNode = nullptr;
    }
    m_TarStripVertices.clear();
    m_TarStripIndices.clear();
}

void GS_TycoonMode::SetTarParameters(float attack, float sustain, float release)
{
    using gstycoonmodetar::Clamp01;
    tessel::scene::ISceneNode* node = m_TarStripNode.get();
    if (node == nullptr) {
        return;
    }
    StripMesh::SetFloatParameter(node, "pAttack", Clamp01(attack));
    StripMesh::SetFloatParameter(node, "pSustain", Clamp01(sustain));
    StripMesh::SetFloatParameter(node, "pRelease", Clamp01(release));
    StripMesh::SetFloatParameter(node, "level", GameOptions::GetFloat("TY_EXP_tar_shd_level"));
    StripMesh::SetFloatParameter(node, "morph", GameOptions::GetFloat("TY_EXP_tar_shd_morph"));
    StripMesh::SetFloatParameter(node, "brighness", GameOptions::GetFloat("TY_EXP_tar_shd_brighness"));
}

void GS_TycoonMode::UpdateTarStrip(int32_t expansion, float target, float t)
{
    const double now = GetTimeInState();
    if (m_TarStripNode) {
        // The level closes the given part of its gap to the target; a long
        // frame (or a restarted state clock) takes it to the target at most
        // or leaves it, so that it never overshoots and swings.
        const double step = static_cast<double>(GameOptions::GetFloat("TY_EXP_tar_speed")) * (now - m_TarTime);
        const float part = step > 0.0 ? static_cast<float>(std::min(step, 1.0)) : 0.0f;
        m_TarLevel += part * (target - m_TarLevel);
        m_TarTime = now;
    } else {
        BuildTarStrip(expansion);
        m_TarLevel = 0.0f;
        m_TarTime = now;
    }
    SetTarParameters(m_TarLevel - std::min(GameOptions::GetFloat("TY_EXP_tar_attack"), 1.0f - m_TarLevel), m_TarLevel,
                     t - 0.01f);
}
