#include "Game/Racing/RaceMotionBlur.h"

#include "Core/GameClock.h"
#include "GameOptions/GameOptions.h"
#include "tessel/core/tessel_math.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/IVideoDriver.h"

namespace racemotionblur {

// The driver option that is off while render-target textures are made.
constexpr tessel::u32 kTargetTextureOption = 1;
// Applications closer together than this keep the frame rate they had.
constexpr float kMinFrameInterval = 0.00001f;

// The rotation of a view matrix: its Euler angles in degrees, turned into
// radians and then into a quaternion.
tessel::core::quaternion ViewRotation(const tessel::core::matrix4& view)
{
    tessel::core::quaternion rotation;
    rotation.fromEulerRadians(view.getRotationDegrees() * tessel::core::DEGREES_TO_RADIANS);
    return rotation;
}

}  // namespace racemotionblur

RaceMotionBlur::RaceMotionBlur() = default;

RaceMotionBlur::~RaceMotionBlur() = default;

void RaceMotionBlur::Init(tessel::video::IVideoDriver* driver, const char* targetName, const char* rendererName,
                          const char* file, const char* vertexDefines, const char* fragmentDefines,
                          tessel::video::SColor color)
{
    MotionBlurPostEffect::Init(driver, targetName, rendererName, file, vertexDefines, fragmentDefines, color);
    if (driver != nullptr) {
        const bool optionWasOn = driver->getOption(racemotionblur::kTargetTextureOption);
        driver->setOption(racemotionblur::kTargetTextureOption, false);
        RenderUtils::CreateRenderTargetWithDepth(driver, m_CarTarget, "CarMRT", GetWidth(), GetHeight());
        SetMaterialParameter("CarDepthSampler", m_CarTarget.depthTexture.get());
        driver->setOption(racemotionblur::kTargetTextureOption, optionWasOn);
    }
    m_ViewProjectionInverse.makeIdentity();
    m_PrevViewProjection.makeIdentity();
    m_FirstFrame = true;
}

void RaceMotionBlur::RenderSceneAndCar(tessel::scene::CSceneManager* sceneManager, tessel::scene::ISceneNode* carNode)
{
    tessel::video::IVideoDriver* driver = GetDriver();
    if (driver == nullptr || sceneManager == nullptr) {
        return;
    }
    RenderScene(sceneManager);
    if (!m_CarTarget.renderTarget) {
        return;
    }
    RenderUtils::BeginRenderTarget(driver, m_CarTarget.renderTarget);
    // The manager's culling pass registers what lies below its start node,
    // never the node itself, and the car's mesh node has no children: the
    // node and its descendants are registered here, then drawn through the
    // same camera. Without a node the target stays clear.
    if (carNode != nullptr) {
        sceneManager->drawInit(driver);
        sceneManager->setupCamera();
        sceneManager->registerSceneNodeSubtree(carNode);
        sceneManager->drawAll(carNode, true);
    }
    RenderUtils::EndRenderTarget(driver);
}

void RaceMotionBlur::Apply(const tessel::core::matrix4& projection, const tessel::core::matrix4& view)
{
    m_CurrentTime = static_cast<float>(GameClock::GetTime());
    const tessel::core::vector3df translation = view.getTranslation();
    const tessel::core::quaternion rotation = racemotionblur::ViewRotation(view);
    if (m_FirstFrame) {
        m_FirstFrame = false;
        m_PrevViewTranslation = translation;
        m_PrevViewRotation = rotation;
        if (GetDriver() != nullptr) {
            m_FrameRate = static_cast<float>(GetDriver()->getFPS(0));
        }
        m_PrevTime = m_CurrentTime;
    }

    const float k = GameOptions::GetFloat("MotionBlur_LerpScaleFactor") * m_FrameRate;
    m_LagFactor = k;
    const tessel::core::vector3df laggedTranslation = m_PrevViewTranslation * k + translation * (1.0f - k);
    tessel::core::quaternion laggedRotation;
    laggedRotation.slerp(rotation, m_PrevViewRotation, k);
    tessel::core::vector3df laggedDegrees;
    laggedRotation.toEuler(laggedDegrees);
    tessel::core::matrix4 laggedView = view;
    laggedView.setRotationDegrees(laggedDegrees);
    laggedView.setTranslation(laggedTranslation);

    m_ViewProjectionInverse = projection * view;
    m_ViewProjectionInverse.makeInverse();
    m_PrevViewProjection = projection * laggedView;
    SetMatrices();
    DrawPass();

    m_PrevViewTranslation = translation;
    m_PrevViewRotation = rotation;
    const float elapsed = m_CurrentTime - m_PrevTime;
    if (elapsed > racemotionblur::kMinFrameInterval) {
        m_FrameRate = 1.0f / elapsed;
    }
    m_PrevTime = m_CurrentTime;
}

void RaceMotionBlur::SetMatrices()
{
    SetMaterialParameter("ViewProjectionInverseMatrix", m_ViewProjectionInverse);
    SetMaterialParameter("PrevViewProjectionMatrix", m_PrevViewProjection);
}
