/*
 * Renders 3D vehicles into an off-screen texture and draws that texture as a 2D image in a menu.
 * Init builds a hidden root with its own light and camera around m_Origin; after that a subclass
 * makes the render target, loads vehicles and hangs them under the root. Per frame the path is
 * Update, RenderToTexture, DrawImage, with m_Updated and m_ImageReady carrying the order between
 * them. After Init, methods that change the scene first ask HasStage, which takes the stage down
 * once the game's scene is a different one. From then on, as in a run without a video driver, the
 * calls do only their bookkeeping.
 */
#include "Game/Flash/VehicleManager.h"

#include <algorithm>
#include <cinttypes>

#include "Game/Actors/DialogVehicle.h"
#include "Game/Game.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"

namespace vehiclemanager {

// The clip slots every menu vehicle is loaded with; slot 0 plays nothing.
const DialogVehicle::ClipNames kClipNames = {
    "",
    "dialogue_intro_leftscreen",
    "dialogue_intro_rightscreen",
    "dialogue_listening_leftscreen",
    "dialogue_listening_rightscreen",
    "dialogue_talking_leftscreen",
    "dialogue_talking_rightscreen",
    "garage_carousel_intro",
    "garage_carousel_idle",
};

constexpr const char* kShadowPlaneFile = "vertex_shadowplane.bdae";

// Where the shadow plane hangs, which node it follows and where the badge
// sits: one vehicle's model names its joints differently.
struct ModelNodes {
    const char* attach;
    const char* reference;
    const char* badgeAnchor;
};

// The braces fill the fields in declaration order: attach, reference, badgeAnchor. They point at
// string literals, so the returned copy stays valid for as long as the program runs. The name must
// match exactly, case included; other names get the common joints.
ModelNodes NodesOf(const std::string& name)
{
    if (name == "BRUNDT") {
        return {"Ctrl_Center", "brundt_root", "tire00"};
    }
    return {"Bn_bodyRoll_05", "root", "Bn_wheelFront_L"};
}

const tessel::video::SColor kOpaqueWhite(255, 255, 255, 255);

}  // namespace vehiclemanager

VehicleManager::VehicleManager()
{
    for (tessel::video::SColor& colour : m_VertexColours) {
        colour = vehiclemanager::kOpaqueWhite;
    }
}

VehicleManager::~VehicleManager()
{
    // Called for its side effect: a stage whose scene was replaced is taken down here. The
    // subclass part is already destroyed at this point, so OnStageLost resolves to the empty base
    // version and subclass vehicles get no call from it.
    HasStage();
    if (m_Root) {
        m_Root->removeAll();
        m_Root->remove();
    }
    m_Root.reset();
    m_RenderTarget.renderTarget.reset();
    m_RenderTarget.depthTexture.reset();
    m_RenderTarget.colorTexture.reset();
    m_Light.reset();
    m_PreviousCamera.reset();
    m_Camera.reset();
    m_SceneManager = nullptr;
    m_Driver = nullptr;
    // Released last, because the nodes and the render target above may still need the scene and
    // its driver while they go.
    m_SceneHold.reset();
}

bool VehicleManager::HasStage()
{
    if (m_SceneManager == nullptr) {
        return false;
    }
    Game* game = Game::GetInstance();
    // Comparing addresses is enough: m_SceneHold keeps the old scene alive, so a new scene can't
    // be allocated at the same address and pass for it.
    if (game != nullptr && game->GetSceneManager() == m_SceneManager) {
        return true;
    }
    // The scene is still alive (held here): everything leaves it cleanly.
    OnStageLost();
    // Runs after OnStageLost, so the vehicles let go of their models while the root and its
    // children still exist.
    if (m_Root) {
        m_Root->removeAll();
        m_Root->remove();
    }
    m_Root.reset();
    m_RenderTarget.renderTarget.reset();
    m_RenderTarget.depthTexture.reset();
    m_RenderTarget.colorTexture.reset();
    m_Light.reset();
    m_PreviousCamera.reset();
    m_Camera.reset();
    m_ImageReady = false;
    // With this null, later HasStage calls return at the first test, and the teardown runs once
    // per stage. Only Init builds a new one.
    m_SceneManager = nullptr;
    m_Driver = nullptr;
    m_SceneHold.reset();
    return false;
}

void VehicleManager::Init()
{
    m_ImageReady = false;
    m_Updated = false;
    m_SceneManager = nullptr;
    m_Driver = nullptr;
    if (Game* game = Game::GetInstance()) {
        m_SceneManager = game->GetSceneManager();
    }
    if (m_SceneManager != nullptr) {
        m_Driver = m_SceneManager->getVideoDriver();
    }
    // Scene and driver are kept as a pair: after this, a non-null m_SceneManager means m_Driver is
    // non-null too, which is why the other methods test only the scene.
    if (m_Driver == nullptr) {
        // Headless: no stage, only the bookkeeping.
        m_SceneManager = nullptr;
    }
    m_SceneHold = m_SceneManager;

    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    if (m_SceneManager != nullptr) {
        m_Root = new tessel::scene::CEmptySceneNode();
        m_Root->setName("Vehicle_Manager");
        // The stage hangs under the main scene's root but is drawn only into
        // its own target: hidden in between, its light lights nothing of the
        // main scene and its vehicles never show in it, wherever the main
        // scene's content lies. It is animated when it is drawn.
        m_Root->setVisible(false);

        // Placed relative to m_Origin, like the camera, so the subclass has to set the origin
        // before Init. Moving it later would leave the light and the camera behind.
        m_Light = new tessel::scene::CLightSceneNode(-1, m_Origin + tessel::core::vector3df(0, 1000, 300),
                                                     tessel::video::SColorf(tessel::video::SColor(255, 255, 255, 255)),
                                                     10000.0f);
        m_Root->addChild(m_Light.get());

        m_PreviousCamera = m_SceneManager->getActiveCamera();

        m_Camera =
            new tessel::scene::CCameraSceneNode(-1, tessel::core::vector3df(0, 0, 0), tessel::core::vector3df(0, 0, 0));
        m_Root->addChild(m_Camera.get());
        m_Camera->setFOV(0.4f);
        m_Camera->setNearValue(100.0f);
        m_Camera->setFarValue(5000.0f);
        // The camera stands 1200 units in front of the origin and 200 up, looking at a point 110
        // up: a drop of 90 over 1200, about 4 degrees downwards. The distance to the target,
        // roughly 1203, lies well between the near and far values of 100 and 5000.
        m_Camera->setPosition(m_Origin + tessel::core::vector3df(0, 200, 1200));
        m_Camera->setTarget(m_Origin + tessel::core::vector3df(0, 110, 0));

        const tessel::core::vector2di screen = m_Driver->getScreenSize();
        screenWidth = screen.X;
        screenHeight = screen.Y;
    }

    for (tessel::video::SColor& colour : m_VertexColours) {
        colour = vehiclemanager::kOpaqueWhite;
    }

    m_WindowWidth = 0;
    m_WindowHeight = 0;
    if (zkf::App* application = zkf::App::GetInstance()) {
        application->GetWindowSize(m_WindowWidth, m_WindowHeight);
    }
    // Without a driver to ask for the screen size, the window size stands in, so the rectangles
    // still hold usable numbers.
    if (m_SceneManager == nullptr) {
        screenWidth = m_WindowWidth;
        screenHeight = m_WindowHeight;
    }
    m_SourceRect = tessel::core::rect<int32_t>(0, 0, screenWidth, screenHeight);
    m_DisplayRect = tessel::core::rect<int32_t>(0, 0, screenWidth, screenHeight);
}

void VehicleManager::Update(int64_t dt)
{
    ZKLegacy::Api::frame_trace("%s::Update %" PRId64, GetTraceName(), dt);
    // Set ahead of the fade test, so the image can become ready even when fading is disabled.
    m_Updated = true;
    if (!m_FadeEnabled) {
        return;
    }
    // The fade loses one per 1000 ms: a 16 ms frame takes 0.016 off, and a fade started at 1.0
    // reaches 0 after one second. The clamp stops it there, however long a frame was.
    m_Fade = std::clamp(m_Fade - static_cast<float>(dt) / 1000.0f, 0.0f, 1.0f);
    // The blend is written back to m_FadeColour, so each frame starts from the previous frame's
    // result and not from the colour given to StartFade.
    m_FadeColour = m_FadeColour.getInterpolated(vehiclemanager::kOpaqueWhite, m_Fade);
    for (tessel::video::SColor& colour : m_VertexColours) {
        colour = m_FadeColour;
    }
}

void VehicleManager::StartFade(tessel::video::SColor colour, float fade)
{
    m_FadeColour = colour;
    m_Fade = std::clamp(fade, 0.0f, 1.0f);
    for (tessel::video::SColor& corner : m_VertexColours) {
        corner = colour;
    }
}

void VehicleManager::AttachToScene()
{
    ZKLegacy::Api::debug_out("%s::AttachToScene", GetTraceName());
    // HasStage has to come first: it can reset m_Root and m_SceneManager, which the other two
    // tests read.
    if (!HasStage() || !m_Root || !m_SceneManager->getRootSceneNode()) {
        return;
    }
    m_SceneManager->getRootSceneNode()->addChild(m_Root.get());
}

void VehicleManager::DetachFromScene()
{
    ZKLegacy::Api::debug_out("%s::DetachFromScene", GetTraceName());
    if (!HasStage() || !m_Root || !m_SceneManager->getRootSceneNode()) {
        return;
    }
    m_SceneManager->getRootSceneNode()->removeChild(m_Root.get());
}

bool VehicleManager::IsAttachedToScene() const
{
    // Being const, this can't call HasStage and reports on the stage as it stands. The parent is
    // tested for null separately, so that a detached root doesn't match a scene that has no root
    // node.
    return m_SceneManager != nullptr && m_Root && m_Root->getParent() != nullptr &&
           m_Root->getParent() == m_SceneManager->getRootSceneNode().get();
}

// The manager keeps no pointer to the new vehicle; the caller has to hold on to it and delete it.
DialogVehicle* VehicleManager::CreateVehicle(const std::string& name)
{
    auto* vehicle = new DialogVehicle();
    // Asked once, before m_Light is read, since the call may reset the light. Without a stage the
    // vehicle is still created and named, with a null scene and light.
    const bool stage = HasStage();
    vehicle->Init(stage ? m_SceneManager : nullptr,
                  boost::intrusive_ptr<tessel::scene::ISceneNode>(stage ? m_Light.get() : nullptr));
    vehicle->SetName(name);
    vehicle->SetBasePosition(m_Origin);
    return vehicle;
}

void VehicleManager::LoadVehicle(DialogVehicle* vehicle, const std::string& name)
{
    // Without a stage nothing could show the model: no file is opened.
    if (vehicle == nullptr || !HasStage()) {
        return;
    }
    vehicle->Load(name, vehiclemanager::kClipNames, true);
    vehicle->SetShadowYawOffset(0.0f);
    const vehiclemanager::ModelNodes nodes = vehiclemanager::NodesOf(name);
    vehicle->AttachShadowPlane(vehiclemanager::kShadowPlaneFile, nodes.reference, nodes.attach);
    tessel::scene::ISceneNode* model = vehicle->GetSceneNode();
    // The anchor is searched for inside the loaded model, so this has to follow Load. If no model
    // came out of it, the anchor is set to null.
    vehicle->SetBadgeAnchor(model != nullptr ? model->getSceneNodeFromName(nodes.badgeAnchor).get() : nullptr);
}

void VehicleManager::AddToScene(DialogVehicle* vehicle)
{
    if (vehicle == nullptr) {
        return;
    }
    if (HasStage()) {
        if (m_Root && vehicle->GetSceneNode() != nullptr) {
            m_Root->addChild(vehicle->GetSceneNode());
        }
        m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    }
    ZKLegacy::Api::debug_out("Adding to scene: %s", vehicle->GetName().c_str());
}

void VehicleManager::RemoveFromScene(DialogVehicle* vehicle)
{
    if (vehicle == nullptr) {
        return;
    }
    if (HasStage()) {
        tessel::scene::ISceneNode* node = vehicle->GetSceneNode();
        // Only a node hanging directly under this root is taken off, so removing a vehicle that
        // was never added, or removing it twice, does nothing to the tree.
        if (m_Root && node != nullptr && node->getParent() == m_Root.get()) {
            m_Root->removeChild(node);
        }
        m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    }
    ZKLegacy::Api::debug_out("Removing from scene: %s", vehicle->GetName().c_str());
}

void VehicleManager::RenderToTexture(tessel::scene::ICameraSceneNode* camera, bool skipDrawing)
{
    ZKLegacy::Api::frame_trace("%s::RenderToTexture %d %d", GetTraceName(), camera != nullptr ? 1 : 0,
                               skipDrawing ? 1 : 0);
    if (!HasStage() || !m_Root || !m_Camera || !m_RenderTarget.renderTarget) {
        return;
    }
    m_SceneManager->setActiveCamera(m_Camera.get());
    m_Camera->updateAbsolutePositionRecursive(true, true);
    // The target is begun and ended even with skipDrawing: that is what leaves the cleared texture
    // ClearImage asks for.
    RenderUtils::BeginRenderTarget(m_Driver, m_RenderTarget.renderTarget);
    if (!skipDrawing) {
        m_Root->setVisible(true);
        m_SceneManager->animateSubtree(m_Root.get());
        // Vehicles placed since the last render (a show, the carousel's row)
        // are drawn where they stand now.
        m_Root->updateAbsolutePositionRecursive(true, false);
        m_SceneManager->drawAll(m_Root.get(), false, true);
        m_Root->setVisible(false);
    }
    RenderUtils::EndRenderTarget(m_Driver);
    m_SceneManager->setActiveCamera(camera);
    // A render before the first Update leaves the flag off. Once on, it stays on until
    // ClearImageFlags, Init or the loss of the stage.
    if (!m_ImageReady && m_Updated) {
        m_ImageReady = true;
    }
}

void VehicleManager::DrawImage()
{
    ZKLegacy::Api::frame_trace("%s::DrawImage", GetTraceName());
    if (!m_ImageReady || !HasStage() || !m_RenderTarget.colorTexture) {
        return;
    }
    m_Driver->begin2DMode();
    tessel::video::C2DDrawer* drawer = m_Driver->get2DDrawer();
    // After ClearImage the rectangle is 0 by 0, so the image is skipped, but DrawOverImage below
    // still gets its turn.
    if (drawer != nullptr && m_DisplayRect.getWidth() > 0 && m_DisplayRect.getHeight() > 0) {
        // Blended by the texture's alpha: the stage is cleared to transparent
        // black, so only the vehicles cover what the movie drew below them,
        // not a black box the size of the display rectangle.
        drawer->draw2DImage(m_RenderTarget.colorTexture.get(), m_DisplayRect, m_SourceRect, nullptr, m_VertexColours,
                            true);
    }
    DrawOverImage();
    m_Driver->end2DMode();
}

void VehicleManager::SetDisplayRect(const tessel::core::rect<int32_t>& rectangle)
{
    m_DisplayRect = rectangle;
    ZKLegacy::Api::debug_out("%s::SetDisplayRect %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, GetTraceName(),
                             rectangle.UpperLeftCorner.X, rectangle.UpperLeftCorner.Y, rectangle.LowerRightCorner.X,
                             rectangle.LowerRightCorner.Y);
}

void VehicleManager::ClearImage()
{
    ZKLegacy::Api::debug_out("%s::ClearImage", GetTraceName());
    m_DisplayRect = tessel::core::rect<int32_t>(0, 0, 0, 0);
    if (!HasStage()) {
        return;
    }
    // The current camera is passed in because RenderToTexture activates the stage's own and then
    // sets whatever it was given.
    RenderToTexture(m_SceneManager->getActiveCamera().get(), true);
}

tessel::scene::ISceneNode* VehicleManager::GetRoot() const
{
    return m_Root.get();
}

tessel::scene::ICameraSceneNode* VehicleManager::GetCamera() const
{
    return m_Camera.get();
}

tessel::scene::CLightSceneNode* VehicleManager::GetLight() const
{
    return m_Light.get();
}

// Needs Init to have run, as m_Driver comes from there. The texture takes the screen size, the
// same size Init gave m_SourceRect, so the source rectangle covers the whole texture.
void VehicleManager::CreateRenderTarget(const char* name)
{
    if (!HasStage()) {
        return;
    }
    const tessel::core::vector2di screen = m_Driver->getScreenSize();
    RenderUtils::CreateRenderTargetWithDepth(m_Driver, m_RenderTarget, name, screen.X, screen.Y);
}

// Both flags have to go: with m_Updated left on, the very next render would declare the image
// ready without a new update.
void VehicleManager::ClearImageFlags()
{
    m_ImageReady = false;
    m_Updated = false;
}
