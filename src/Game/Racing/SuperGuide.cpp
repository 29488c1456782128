#include "Game/Racing/SuperGuide.h"

#include <algorithm>
#include <cmath>

#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Render/RenderUtils.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderState.h"

namespace superguide {

using tessel::core::vector3df;

vector3df Normalised(vector3df v)
{
    v.normalize();
    return v;
}

}  // namespace superguide

SuperGuide::SuperGuide() : tessel::scene::ISceneNode(-1)
{
    setRenderingLayer(-1);
    m_box.setEmpty();
}

SuperGuide::~SuperGuide() = default;

void SuperGuide::SetReferences(float magnetization, const float* fullSpeed, const float* turnBase)
{
    m_magnetization = magnetization;
    m_fullSpeed = fullSpeed;
    m_turnBase = turnBase;
}

bool SuperGuide::CreateMaterial()
{
    tessel::video::IVideoDriver* driver = nullptr;
    if (getSceneManager() != nullptr) {
        driver = getSceneManager()->getVideoDriver();
    }
    if (driver == nullptr && Game::GetInstance() != nullptr) {
        driver = Game::GetInstance()->GetVideoDriver();
    }
    return CreateMaterial(driver);
}

bool SuperGuide::CreateMaterial(tessel::video::IVideoDriver* driver)
{
    using namespace tessel::video;
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        RenderUtils::CreateGlslRenderer(driver, kEffectName, kShaderFile, "#define _VERTEX\n", "#define _FRAGMENT\n");
    if (!renderer) {
        return false;
    }
    // The arrow lies over the road: blended by its alpha, tested against
    // the depth of the scene without writing it.
    SRenderState state;
    state.setDefaults();
    state.setBlendEnable(true);
    state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    state.setDepthMask(false);
    state.setDepthTestEnable(true);
    renderer->setRenderState(0, 0, state);
    m_material = RenderUtils::CreateMaterialFromRenderer(renderer.get());
    if (!m_material) {
        return false;
    }
    if (renderer->getParameterID("DiffuseSampler") != CMaterialRenderer::INVALID_ID) {
        RenderUtils::SetMaterialTexture(driver, m_material.get(), "DiffuseSampler", kArrowTexture);
    }
    return true;
}

void SuperGuide::Update(const SpeedGuideInputs& inputs, float speed)
{
    ComputeRisk(inputs, speed);
    m_geometry = nullptr;
    if (!UserData::GetInstance()->IsSpeedGuideHidden()) {
        setVisible(true);
    }
}

float SuperGuide::ComputeRisk(const SpeedGuideInputs& inputs, float speed)
{
    using superguide::Normalised;
    using tessel::core::vector3df;

    m_risk = 0.0f;
    const int32_t count = inputs.count;
    if (speed == 0.0f || count <= 0 || inputs.waypoints == nullptr || inputs.directions == nullptr ||
        inputs.edgeA == nullptr || m_fullSpeed == nullptr || m_turnBase == nullptr || !(*m_fullSpeed > 0.0f)) {
        return m_risk;
    }
    m_firstStepRisk = 0.0f;
    // Indices may arrive at or past the count (the look-ahead's first index
    // is taken before it wraps): they wrap like every other.
    const auto wrap = [count](int64_t i) { return static_cast<int32_t>(((i % count) + count) % count); };
    const int32_t first = wrap(inputs.first);
    const int32_t far = wrap(inputs.farIndex);
    const int32_t steps = far < first ? count - first + far : far - first;
    // Without edge B the road is taken as wide on both sides.
    const vector3df* edgeB = inputs.edgeB != nullptr ? inputs.edgeB : inputs.edgeA;

    const float turnBase = *m_turnBase;
    const float allowance = (1.0f - speed / *m_fullSpeed) * turnBase + turnBase;
    vector3df f = inputs.position;
    vector3df g = inputs.heading;
    for (int32_t m = 1; m < steps; ++m) {
        const int32_t j = wrap(static_cast<int64_t>(first) + m);
        const vector3df& t = inputs.waypoints[j];
        const float d = f.getDistanceFrom(t);
        const float stepAllowance = allowance * (d / speed);

        // Turn toward a point beyond the waypoint, in the plane of the aim
        // and the side, by no more than half the step's allowance.
        const vector3df aim = Normalised(t + inputs.directions[j] * kAimDistance - f);
        const vector3df axis = Normalised(aim.crossProduct(inputs.side));
        const vector3df flat = Normalised(g - axis * g.dotProduct(axis));
        const float needed = std::acos(std::clamp(flat.dotProduct(aim), -1.0f, 1.0f));
        const float turn = std::min(needed, stepAllowance * 0.5f);
        const vector3df about = flat.crossProduct(aim).dotProduct(axis) < 0.0f ? -axis : axis;
        g = Normalised(flat * std::cos(turn) + about.crossProduct(flat) * std::sin(turn));

        // Drive on, then back along the heading onto the plane across the
        // aim at the waypoint. Where the heading runs along that plane there
        // is no point to measure: the check ends with what it found.
        f += g * d;
        const float along = g.dotProduct(aim);
        if (along == 0.0f) {
            break;
        }
        f += g * ((t - f).dotProduct(aim) / along);

        const vector3df off = f - t;
        const vector3df& edge = off.crossProduct(aim).Y >= 0.0f ? edgeB[j] : inputs.edgeA[j];
        const float halfWidth = edge.getDistanceFrom(t);
        if (halfWidth > 0.0f) {
            m_risk = std::max(m_risk, off.getLength() / halfWidth);
        }
        if (m == 1) {
            m_firstStepRisk = m_risk;
        }
    }
    // A vehicle already off the line at the first step is being brought back:
    // only a deviation that grows further ahead is a risk.
    if (m_risk == m_firstStepRisk) {
        m_risk = 0.0f;
    }
    return m_risk;
}

void SuperGuide::UpdateReveal(float seconds)
{
    if ((m_revealFrozen == nullptr || !*m_revealFrozen) && m_reveal < 1.0f) {
        m_reveal += seconds;
    }
}

void SuperGuide::SetHidden(bool hidden)
{
    if (!hidden) {
        m_reveal = 0.0f;
    }
    setVisible(!hidden);
}

void SuperGuide::render(tessel::u32 /*part*/) {}

bool SuperGuide::onRegisterSceneNode(tessel::u32 context)
{
    tessel::scene::CSceneManager* manager = getSceneManager();
    if (manager != nullptr) {
        manager->registerNodeForRendering(this, context, m_material.get(), 0, tessel::scene::ESNRP_SOLID, nullptr,
                                          tessel::scene::CSceneManager::kNodeLayer);
    }
    return true;
}

void SuperGuide::accept(tessel::scene::IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}
