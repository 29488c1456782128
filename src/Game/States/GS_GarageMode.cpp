/*
 * Builds and runs the 3D side of the garage screen: a lit and an unlit floor scene, a light, a
 * camera and the vehicle on show. The loading caller feeds `next` back into LoadSceneStep until it
 * answers true; from then on Update moves the dashboards, the display state, the vehicle and the
 * turntable, in that order. The display state runs from loading through intro and wait to
 * interactive, and a vehicle change goes on through leaving, returning and swap back to loading.
 * m_VehicleRecord ties the parts together: it names the model to create, and looking its id up
 * among the owned vehicles picks the lighting and the button set. The active platform is a
 * borrowed pointer into one of the floors, so it must be cleared when they go.
 */
#include "Game/States/GS_GarageMode.h"

#include <cmath>
#include <string>
#include <vector>

#include "Game/Actors/GarageVehicle.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/collada/CColladaCameraSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/line3d.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"
#include "zkf/app/App.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace gsgaragemode {

constexpr const char* kReportFile = "GS_GarageMode";

// The one light, where the floor's light nodes take it later.
const tessel::core::vector3df kLightPosition(0.0f, 100.0f, 100.0f);
constexpr float kLightRadius = 3000.0f;
// The drop shadows are a little lighter than the engine's.
constexpr unsigned kShadowAlpha = 127;
constexpr float kCameraNear = 100.0f;
constexpr float kCameraFar = 3000.0f;
// Where the camera looks, from the platform: above its middle and a little
// towards the front of the vehicle.
const tessel::core::vector3df kCameraTargetOffset(0.0f, 117.0f, 65.0f);
// Goes to SetDarkness for the unlocked lighting; the locked lighting passes the value of
// kDarknessOption instead.
constexpr float kUnlockedDarkness = 1.0f;

// The tutorial's steps around the home button.
constexpr int32_t kHomeStep = 16;
// The home button takes the tutorial from 16 straight to 18, so 17 is never set here.
constexpr int32_t kStepAfterHome = 18;

// The catalogue name inside a go-to-garage object's template name
// ("char_KORVALE_low"): from this character to the next underscore.
constexpr size_t kTemplateNameStart = 5;
// Compared with the record's id in CreateVehicle; a vehicle with another id loads with its effect
// entries left as constructed.
constexpr const char* kHeroVehicle = "KORVALE";
// The paint's textures: the vehicle's own lighting and the reflected
// surroundings.
constexpr int32_t kHeroEffect = 0;

// The type of the floor's mesh nodes, the ones that can turn.
constexpr tessel::u32 kMeshNodeType = tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm');

// The movies whose input stays off until the dashboards turn it on.
constexpr const char* kInputOffMovies[] = {"garage.swf", "garage_upgrade.swf", "stickers.swf",
                                           "garage_notifications.swf", "unlock_rewards.swf"};

ZKLegacy::System::gxStateStack* Stack()
{
    return ZKLegacy::System::gxStateStack::GetInstance();
}

// Brings the node's absolute transform up to date, its ancestors' first
// (the scene's update may not have run since they were built).
void UpdateChain(tessel::scene::ISceneNode* node)
{
    // The walk up collects the node first and its topmost ancestor last, so going through the list
    // backwards updates parents before children. The order matters because a child's absolute
    // transform is composed from its parent's.
    std::vector<tessel::scene::ISceneNode*> chain;
    for (tessel::scene::ISceneNode* at = node; at != nullptr; at = at->getParent()) {
        chain.push_back(at);
    }
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        (*at)->updateAbsolutePositionRecursive(false, true);
    }
}

tessel::core::vector3df WorldPosition(tessel::scene::ISceneNode* node)
{
    // Without this refresh the translation could still be the one from before the node was
    // attached or moved.
    UpdateChain(node);
    return node->getAbsoluteTransformation().getTranslation();
}

// The window the touches come from; the game's screen where no framework
// window runs (tools and tests).
tessel::core::vector2di WindowSize()
{
    // Both sizes stay 0 when there is neither a window nor a video driver; DragDeltaFor checks for
    // that before it divides.
    int32_t width = 0;
    int32_t height = 0;
    if (zkf::App* app = zkf::App::GetInstance()) {
        app->GetWindowSize(width, height);
    } else if (Game* game = Game::GetInstance(); game != nullptr && game->GetVideoDriver() != nullptr) {
        const tessel::core::vector2di size = game->GetVideoDriver()->getScreenSize();
        width = size.X;
        height = size.Y;
    }
    return {width, height};
}

// The catalogue name a go-to-garage object stands for.
std::string BubbleVehicleName(const std::string& templateName)
{
    // For "char_KORVALE_low" the search from index 5 finds the underscore at 12, so 12 - 5 = 7
    // characters are taken: "KORVALE". Without a second underscore the rest of the name is taken,
    // and a name of five characters or fewer gives an empty string.
    if (templateName.size() <= kTemplateNameStart) {
        return {};
    }
    const size_t end = templateName.find('_', kTemplateNameStart);
    return templateName.substr(kTemplateNameStart,
                               end == std::string::npos ? std::string::npos : end - kTemplateNameStart);
}

}  // namespace gsgaragemode

GS_GarageMode::GS_GarageMode() = default;

GS_GarageMode::~GS_GarageMode()
{
    // The event manager holds a plain pointer to this object, so the registration has to go before
    // the object does. After a normal Release the scene call below finds the camera, lights, roots
    // and vehicle already gone and has nothing left to remove.
    StopListening();
    // A garage dropped before it was released (its loading cut short) takes
    // its scene with it.
    ReleaseScene(false);
}

bool GS_GarageMode::IsType(int stateType)
{
    return stateType == kTypeId;
}

bool GS_GarageMode::OnEvent(const zkf::CoreEvent& event)
{
    const bool mouse = event.mType == zkf::IET_MOUSE_BTN_DOWN || event.mType == zkf::IET_MOUSE_BTN_UP ||
                       event.mType == zkf::IET_MOUSE_MOVED;
    if (!mouse) {
        return GS_StateBase::OnEvent(event);
    }
    // Where no touch screen is, the mouse's left button is the finger that
    // turns the vehicle.
    const auto& cursor = static_cast<const zkf::MouseEvent&>(event);
    // A move counts as a drag only between a press and its release; plain hovering is not passed
    // on as a touch.
    if (event.mType == zkf::IET_MOUSE_MOVED) {
        if (m_MouseFingerDown) {
            OnTouchMoved(kMouseTouch, cursor.mX, cursor.mY);
        }
    } else if (cursor.mButton == 0) {
        // The flag pairs the calls: a repeated press is ignored, and so is a release whose press
        // was not taken here, such as one made before the garage was listening.
        if (event.mType == zkf::IET_MOUSE_BTN_DOWN && !m_MouseFingerDown) {
            m_MouseFingerDown = true;
            OnTouchBegan(kMouseTouch, cursor.mX, cursor.mY);
        } else if (event.mType == zkf::IET_MOUSE_BTN_UP && m_MouseFingerDown) {
            m_MouseFingerDown = false;
            OnTouchEnded(kMouseTouch, cursor.mX, cursor.mY);
        }
    }
    // The dashboards hear the mouse too.
    return false;
}

int GS_GarageMode::Create()
{
    GS_StateBase::Create();
    BindUi();
    // The floors, the vehicle and the light position are checked one by one, so this also works
    // when part of the garage could not be loaded.
    SetUnlockedLighting();
    return 1;
}

void GS_GarageMode::Release()
{
    GS_StateBase::Release();
    closeUI();
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->StopAmbience(2.0f);
        sound->StopMusic(4.0f);
    }
    ReleaseScene(true);
    // ReleaseScene drops the nodes but leaves m_SceneManager set, as the garage only borrows it
    // from the game; that is why it can still be used here.
    if (m_SceneManager != nullptr && m_SceneManager->getVideoDriver() != nullptr) {
        m_SceneManager->getVideoDriver()->onEndFrame();
    }
    SelectionVehicleManager::GetInstance()->SetBadgesShown(false);
}

void GS_GarageMode::ReleaseScene(bool detachDialogue)
{
    if (m_SceneManager != nullptr && m_Camera) {
        // The active camera is cleared only if it is the garage's own. If another state has
        // already put its camera in place, that one stays.
        if (m_SceneManager->getActiveCamera().get() == m_Camera.get()) {
            m_SceneManager->setActiveCamera(nullptr);
        }
    }
    if (m_Camera) {
        m_Camera->remove();
        m_Camera.reset();
    }
    // remove() takes the light off its parent and pop_back then gives up the garage's reference;
    // the other order would lose the pointer needed for the removal.
    while (!m_Lights.empty()) {
        m_Lights.back()->remove();
        m_Lights.pop_back();
    }
    // The destructor passes false, so the dialogue vehicles are detached on the regular Release
    // path and left alone when a half-built garage is dropped.
    if (detachDialogue && m_SceneManager != nullptr) {
        DialogVehicleManager::GetInstance()->DetachFromScene();
    }
    if (m_GarageRoot) {
        m_GarageRoot->remove();
        m_GarageRoot.reset();
    }
    // Removing the garage root took the floors out of the scene, but these handles still keep
    // their trees alive. The platform pointers below own nothing and point into those trees, so
    // they are cleared together with them.
    m_LitFloorRoot.reset();
    m_UnlitFloorRoot.reset();
    m_ActivePlatform = nullptr;
    m_LitPlatform = nullptr;
    m_UnlitPlatform = nullptr;
    DeleteVehicle();
}

void GS_GarageMode::Update(int64_t dt)
{
    const float frame = static_cast<float>(dt);
    // The dashboards go first, so a vehicle change they begin is seen by UpdateDisplay in the same
    // update. The turntable steps after UpdateDisplay, so what a step works out reaches the nodes
    // in the next update.
    UpdateDashboards(frame);
    GS_StateBase::Update(dt);
    UpdateDisplay(frame);
    if (m_Vehicle) {
        m_Vehicle->Update(frame);
    }
    m_Turntable.Step(frame);
    const bool touching = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    TutorialManager::GetInstance()->Update(dt, touching);
}

void GS_GarageMode::Render()
{
    // m_Active is set late in Resume, after one update has run, and cleared in Pause, so a garage
    // that has not been resumed yet draws nothing.
    if (!m_Active || m_SceneManager == nullptr) {
        return;
    }
    m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer, false);
    m_SceneManager->drawAll();
}

void GS_GarageMode::Pause()
{
    GS_StateBase::Pause();
    PauseUi();
    StopListening();
    // The button's release will not be heard once listening has stopped. A flag left set would
    // make plain mouse moves count as a drag after the next Resume.
    m_MouseFingerDown = false;
    m_Active = false;
}

void GS_GarageMode::Resume()
{
    ResumeUi();
    GS_StateBase::Resume();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removing first keeps the garage from being registered twice when Resume comes without a
        // Pause before it; a double entry would deliver each event twice.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
        m_Listening = true;
    }
    // Another state may have made its own camera the active one in the meantime, so the garage's
    // is put back.
    if (m_SceneManager != nullptr && m_Camera) {
        m_SceneManager->setActiveCamera(m_Camera.get());
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->PlayMusic("ev_m_garage");
        sound->PlayAmbience("ev_sfx_amb_garage");
    }
    SelectionVehicleManager::GetInstance()->SetBadgesShown(true);
    // A pass with zero time lets the display state settle before the first Render without moving
    // the wait: a vehicle already on show and idle goes from loading to wait in this one call.
    Update(0);
    m_Active = true;
    UserData::GetInstance()->CheckUpgradeTimers();
    // The locked lighting is not set here: a vehicle the player does not own keeps the lighting it
    // has at this point.
    if (IsVehicleOwned()) {
        SetUnlockedLighting();
    }
    FlashManager::GetInstance()->SetVisible(kMovie, kClipPaths[kUnlockedButtons], false);
}

void GS_GarageMode::StopListening()
{
    // Both Pause and the destructor come here; the flag makes the second call do nothing.
    if (!m_Listening) {
        return;
    }
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    m_Listening = false;
}

bool GS_GarageMode::LoadSceneStep(int32_t step, int32_t& next)
{
    using namespace gsgaragemode;
    // The default is to move on by one; step 5 overrides it to run again. Steps 0 to 9 answer
    // false, and step 10 falls to the default case, does no work and answers true.
    next = step + 1;
    FlashManager* flash = FlashManager::GetInstance();
    switch (step) {
    case 0:
        DeleteVehicle();
        // The width is kept for the whole stay in the garage: DragDeltaFor measures drags against
        // it, not against a later window size.
        m_ScreenSize = WindowSize();
        m_HalfScreenSize = {m_ScreenSize.X / 2, m_ScreenSize.Y / 2};
        tessel::os::Timer::setTime(0);
        break;
    case 1:
        // Has to come before the floors and the vehicle: LoadFloor returns at once without a
        // garage root, and CreateVehicle needs the scene manager that is fetched here.
        BuildRoot();
        m_Turntable.Init(kTurnPeriodMs, this);
        break;
    case 2:
        // The unlit floor goes first because LoadFloor makes the platform it finds the active one.
        // The lit floor loaded next then takes over, and the camera built with it aims at the lit
        // platform, or at the unlit one if the lit floor has none.
        LoadFloor(kUnlitFloorFile, false);
        break;
    case 3:
        LoadFloor(kLitFloorFile, true);
        break;
    case 4:
        flash->SetRequiredMovies(kMovies, kMovieCount, false);
        break;
    case 5:
        // While the call answers false the step names itself as the next one, so the movies load
        // over several calls instead of holding up one frame.
        if (!flash->LoadNextPendingMovie()) {
            next = 5;
        }
        break;
    case 6:
        // Comes after step 5 has finished, when the movies these calls address by name have been
        // loaded.
        for (const char* movie : kInputOffMovies) {
            flash->DisableMovieInput(movie);
        }
        flash->BringMoviesToFront(kMovies, kMovieCount);
        flash->SetMoviesVisibleByList(kMovies, kMovieCount, false, true);
        PlayerHUD::GetInstance()->HideAll();
        break;
    case 7:
        // The record chosen in step 8 is a pointer into the user data, so the data must be read
        // before it is taken.
        UserData::GetInstance()->LoadFromDisk();
        break;
    case 8:
        ChooseVehicleRecord();
        CreateVehicle();
        if (m_Vehicle) {
            // The state set below holds until the vehicle reports that it is on show;
            // UpdateDisplay then takes over.
            m_Vehicle->StartIntro();
        }
        m_DisplayState = kDisplayLoading;
        break;
    case 9:
        FillVehicleList();
        break;
    default:
        break;
    }
    return step >= kLoadStepCount;
}

void GS_GarageMode::BuildRoot()
{
    using namespace gsgaragemode;
    Game* game = Game::GetInstance();
    m_SceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    if (m_SceneManager == nullptr) {
        // Without a scene the garage has only its dashboards.
        return;
    }
    m_GarageRoot = new tessel::scene::CEmptySceneNode();
    m_GarageRoot->setName(kRootName);
    // The floors, the light, the camera and the vehicle are all built around this one root, so the
    // garage can leave the scene without touching the nodes of other states.
    m_SceneManager->getRootSceneNode()->addChild(m_GarageRoot.get());
    const tessel::video::SColorf white(tessel::video::SColor(255, 255, 255, 255));
    m_Lights.emplace_back(new tessel::scene::CLightSceneNode(-1, kLightPosition, white, kLightRadius));
    for (const auto& light : m_Lights) {
        m_GarageRoot->addChild(light.get());
    }
    m_SceneManager->setShadowColor(tessel::video::SColor(kShadowAlpha, 0, 0, 0));
}

void GS_GarageMode::LoadFloor(const char* file, bool lit)
{
    using namespace gsgaragemode;
    if (!m_GarageRoot) {
        return;
    }
    const tessel::collada::CColladaDatabase database(file, tessel::collada::CColladaDatabase::SCENE_DEFAULT_FLAGS);
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> root;
    // An unreadable file leaves `root` null, and the check below handles that together with a
    // scene that could not be built.
    if (database.getResFile()) {
        root = database.constructScene(m_SceneManager->getVideoDriver(),
                                       tessel::collada::CColladaDatabase::SCENE_DEFAULT_FLAGS);
    }
    if (!root) {
        ZKLegacy::Api::AssertFail(kReportFile, __LINE__, "GS_GarageMode::LoadFloor",
                                  "false && \"the garage floor %s cannot be read\"", file);
        if (lit) {
            // The garage still looks from its own camera, not the town's.
            BuildCamera(nullptr);
        }
        return;
    }
    m_GarageRoot->addChild(root.get());
    // The lit floor starts visible and the unlit one hidden; the two lighting methods switch them
    // from then on, so one floor shows at a time.
    root->setVisible(lit);
    (lit ? m_LitFloorRoot : m_UnlitFloorRoot) = root;

    tessel::scene::ISceneNode* platform = nullptr;
    // The named node is only a holder, and the mesh beneath it is what gets turned. The plain
    // pointer stays valid after `holder` is gone because the floor root, kept in a member, holds
    // the tree.
    if (boost::intrusive_ptr<tessel::scene::ISceneNode> holder = root->getSceneNodeFromName(kPlatformNode)) {
        platform = holder->getSceneNodeFromType(kMeshNodeType).get();
    }
    if (platform == nullptr) {
        // Nothing turns then but the vehicle.
        ZKLegacy::Api::AssertFail(kReportFile, __LINE__, "GS_GarageMode::LoadFloor",
                                  "false && \"the garage floor %s has no mesh under %s\"", file, kPlatformNode);
    } else {
        // Set only when a mesh was found, so a lit floor without one does not wipe out the unlit
        // platform before the camera has aimed at it. The next lighting call chooses the platform
        // anew.
        m_ActivePlatform = platform;
    }
    (lit ? m_LitPlatform : m_UnlitPlatform) = platform;
    if (!lit) {
        return;
    }
    // The database is a local of this method. BuildCamera may read it during the call but must not
    // keep the pointer.
    BuildCamera(&database);
    // The lighting looks for these later, quietly.
    for (const char* node : {kLockedLightNode, kUnlockedLightNode}) {
        if (!root->getSceneNodeFromName(node)) {
            ZKLegacy::Api::AssertFail(kReportFile, __LINE__, "GS_GarageMode::LoadFloor",
                                      "false && \"the garage floor %s has no light node %s\"", file, node);
        }
    }
}

void GS_GarageMode::BuildCamera(const tessel::collada::CColladaDatabase* database)
{
    using namespace gsgaragemode;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera(
        new tessel::scene::CCameraSceneNode(-1, tessel::core::vector3df(0, 0, 0), tessel::core::vector3df(0, 0, 0)));
    // Without the floor's file (reported already) the camera keeps the
    // engine's field of view and its built position.
    if (database != nullptr) {
        if (const tessel::u8* definition = database->getCamera(kCameraDefinition)) {
            // This node never joins the scene: it is built to read the field of view out of the
            // definition and is dropped at the end of the block.
            const boost::intrusive_ptr<tessel::collada::CColladaCameraSceneNode> reader(
                new tessel::collada::CColladaCameraSceneNode(*database, definition));
            camera->setFOV(reader->getFOV());
        } else {
            ZKLegacy::Api::AssertFail(kReportFile, __LINE__, "GS_GarageMode::BuildCamera",
                                      "false && \"the garage floor %s has no camera %s\"", kLitFloorFile,
                                      kCameraDefinition);
        }
    }
    camera->setNearValue(kCameraNear);
    camera->setFarValue(kCameraFar);
    tessel::core::vector3df position;
    // The world position can be set as the camera's own because its parent, the garage root, is
    // given no position of its own. The same holds for the lights.
    if (FloorNodePosition(kCameraNode, position)) {
        camera->setPosition(position);
    } else if (database != nullptr) {
        // The camera stays where it was built.
        ZKLegacy::Api::AssertFail(kReportFile, __LINE__, "GS_GarageMode::BuildCamera",
                                  "false && \"the garage floor %s has no node %s\"", kLitFloorFile, kCameraNode);
    }
    // Without a platform the origin stands in for it, and the camera looks at (0, 117, 65). With a
    // platform at (10, 0, 0) it would look at (10, 117, 65).
    tessel::core::vector3df platform(0, 0, 0);
    if (m_ActivePlatform != nullptr) {
        platform = gsgaragemode::WorldPosition(m_ActivePlatform);
    }
    camera->setTarget(platform + kCameraTargetOffset);
    m_GarageRoot->addChild(camera.get());
    m_SceneManager->setActiveCamera(camera.get());
    m_Camera = camera;
}

bool GS_GarageMode::FloorNodePosition(const char* name, tessel::core::vector3df& position) const
{
    // The lit floor is searched even while it is hidden, since the camera node and both light
    // nodes are looked up in it. On failure `position` is left untouched.
    if (!m_LitFloorRoot) {
        return false;
    }
    const boost::intrusive_ptr<tessel::scene::ISceneNode> node = m_LitFloorRoot->getSceneNodeFromName(name);
    if (!node) {
        return false;
    }
    position = gsgaragemode::WorldPosition(node.get());
    return true;
}

void GS_GarageMode::MoveLightsTo(const char* nodeName)
{
    tessel::core::vector3df position;
    if (!FloorNodePosition(nodeName, position)) {
        // Reported with the floor: the light stays where it is.
        return;
    }
    for (const auto& light : m_Lights) {
        light->setPosition(position);
    }
}

void GS_GarageMode::ChooseVehicleRecord()
{
    DataManager* data = DataManager::GetInstance();
    // The object is a one-time request from the town: it is cleared below, so the next garage
    // opens with the current car again. The record is copied into a member because m_VehicleRecord
    // is a plain pointer and must not refer to a temporary.
    if (data->m_GarageBubbleObject != nullptr) {
        // A building's bubble shows its own vehicle, owned or not, once.
        const std::string name = gsgaragemode::BubbleVehicleName(data->m_GarageBubbleObject->GetTemplateName());
        m_TownVehicleRecord = UserData::GetCarRecordFromList(name);
        m_VehicleRecord = &m_TownVehicleRecord;
        data->m_GarageBubbleObject = nullptr;
        return;
    }
    // May leave no record at all; CreateVehicle and IsVehicleOwned check for null.
    m_VehicleRecord = UserData::GetInstance()->GetCurrentCar();
}

void GS_GarageMode::CreateVehicle()
{
    using namespace gsgaragemode;
    // The old vehicle goes even when no new one can be made, so the garage never keeps showing a
    // vehicle its record no longer names.
    DeleteVehicle();
    if (m_SceneManager == nullptr || m_VehicleRecord == nullptr) {
        return;
    }
    m_Vehicle = std::make_unique<GarageVehicle>();
    // Without a scene the light list is empty, and calling front() on it would be undefined; an
    // empty handle is used instead.
    const boost::intrusive_ptr<tessel::scene::ISceneNode> light =
        m_Lights.empty() ? boost::intrusive_ptr<tessel::scene::ISceneNode>() : m_Lights.front();
    m_Vehicle->Init(m_SceneManager, light);
    m_Vehicle->Load(m_GarageRoot, *m_VehicleRecord);
    // The paint reads its lighting and reflects the room's surroundings.
    m_Vehicle->BindPaintTextures();
    GarageVehicle::EffectFiles effects;
    if (m_VehicleRecord->id == kHeroVehicle) {
        effects[kHeroEffect] = GarageVehicle::kEffectFile;
    }
    m_Vehicle->LoadEffects(effects);
}

void GS_GarageMode::DeleteVehicle()
{
    if (m_Vehicle) {
        m_Vehicle->Unload();
        m_Vehicle.reset();
    }
}

// The three questions below share one fallback: with no loaded vehicle each answers true, so no
// display state waits for an animation that will never run.
bool GS_GarageMode::IsVehicleShown() const
{
    // A vehicle that could not be loaded counts as on show, so that the
    // platform still turns and a change of vehicle goes on.
    return !m_Vehicle || !m_Vehicle->IsLoaded() || m_Vehicle->IsOnShow();
}

bool GS_GarageMode::IsVehicleIdle() const
{
    return !m_Vehicle || !m_Vehicle->IsLoaded() || m_Vehicle->IsIdle();
}

bool GS_GarageMode::IsVehicleGone() const
{
    // Not simply the opposite of IsVehicleShown: without a loaded vehicle both are true. A plain
    // negation would leave the swap waiting for good after a failed load.
    return !m_Vehicle || !m_Vehicle->IsLoaded() || !m_Vehicle->IsOnShow();
}

tessel::scene::ISceneNode* GS_GarageMode::VehicleNode() const
{
    return m_Vehicle ? m_Vehicle->GetSceneNode() : nullptr;
}

void GS_GarageMode::UpdateDisplay(float dt)
{
    // Handles one state per update, except that loading runs on into intro. The step from
    // returning to swap is not made here but in OnTurntableAtRest.
    switch (m_DisplayState) {
    case kDisplayLoading:
        if (!IsVehicleShown()) {
            break;
        }
        m_DisplayState = kDisplayIntro;
        // The buttons are requested here only if the selection dashboard is already open; in any
        // other mode the vehicle's arrival changes nothing in the dashboards.
        if (m_Mode == kSelectOpen) {
            RequestMode(IsVehicleOwned() ? kUnlockedButtonsOpening : kLockedButtonsOpening);
        }
        [[fallthrough]];
    // Also entered straight from the loading case, so a vehicle that is on show and idle at once
    // reaches the wait in the same update.
    case kDisplayIntro:
        if (IsVehicleIdle()) {
            m_DisplayState = kDisplayWait;
            m_Wait = 0.0f;
        }
        break;
    case kDisplayWait:
        m_Wait += dt;
        // The spin starts on the first update past 1000 ms. With 16 ms frames, 62 of them make 992
        // and the 63rd makes 1008, which starts it.
        if (m_Wait > kSpinDelayMs) {
            m_Turntable.Start();
            m_DisplayState = kDisplayInteractive;
        }
        break;
    case kDisplayInteractive:
        // While the tutorial is active gestures are not taken from the tracker here, so the player
        // cannot turn or tap the vehicle, though it goes on spinning.
        if (!TutorialManager::GetInstance()->IsActive() && GetTouchTracker().HasGesture()) {
            HandleGesture();
        }
        // A gesture may have begun a vehicle change.
        if (m_DisplayState == kDisplayInteractive) {
            m_Turntable.ApplyRotation(VehicleNode());
            m_Turntable.ApplyRotation(m_ActivePlatform);
        }
        break;
    case kDisplayLeaving:
        // A running animation is allowed to finish before the turntable is told to stop. The
        // rotation is not applied in this state, so vehicle and platform hold their angle
        // meanwhile.
        if (IsVehicleIdle()) {
            m_Turntable.Stop();
            m_DisplayState = kDisplayReturning;
        }
        break;
    case kDisplayReturning:
        // The vehicle and the platform take the same rotation so that they come to rest together,
        // until OnTurntableAtRest moves the state on.
        m_Turntable.ApplyRotation(VehicleNode());
        m_Turntable.ApplyRotation(m_ActivePlatform);
        break;
    case kDisplaySwap:
        // Takes at most one state off the stack per update, until the garage itself is on top
        // again.
        if (gsgaragemode::Stack()->GetCurrentState() != this) {
            gsgaragemode::Stack()->PopState();
        }
        // True once the outro has taken the old vehicle off show. m_VehicleRecord must name the
        // new vehicle by then, as CreateVehicle reads it at this moment.
        if (IsVehicleGone()) {
            CreateVehicle();
            // The lighting follows the creation because the darkness is set on the vehicle object;
            // set earlier, the new vehicle would not receive it.
            if (IsVehicleOwned()) {
                SetUnlockedLighting();
            } else {
                SetLockedLighting();
            }
            if (m_Vehicle) {
                m_Vehicle->StartIntro();
            }
            m_DisplayState = kDisplayLoading;
        }
        break;
    default:
        break;
    }
}

void GS_GarageMode::HandleGesture()
{
    TouchTracker& touches = GetTouchTracker();
    // One gesture is taken per update; any others wait in the tracker for the following ones.
    const TouchGesture gesture = touches.PopGesture();
    switch (gesture.type) {
    case TouchGesture::kTap:
        if (PickVehicle(gesture.position0)) {
            PlayActiveAnimation();
            // The buy buttons open only when the garage itself is on top, so a tap under a popup
            // does not change the dashboards.
            if (!IsVehicleOwned() && gsgaragemode::Stack()->GetCurrentState() == this) {
                RequestMode(kLockedButtonsOpening);
            }
        }
        break;
    case TouchGesture::kDragBegan:
        m_Turntable.BeginDrag();
        m_DragStart = touches.GetTouchPosition(0);
        break;
    case TouchGesture::kDragMoved:
        // A move or an end counts only if the turntable took the beginning of the drag. The delta
        // is measured from m_DragStart and not from the last move, so it replaces the earlier one
        // instead of adding to it.
        if (m_Turntable.IsDragging()) {
            m_Turntable.SetDragDelta(DragDeltaFor(touches.GetTouchPosition(0).X - m_DragStart.X));
        }
        break;
    case TouchGesture::kDragEnded:
        if (m_Turntable.IsDragging()) {
            m_Turntable.EndDrag();
        }
        break;
    default:
        break;
    }
}

// Asking has a side effect: a popup on top is popped. Callers must not use that popup afterwards,
// and should call this once per button event.
GS_GarageMode* GS_GarageMode::FromStack()
{
    ZKLegacy::System::gxGameState* top = gsgaragemode::Stack()->GetCurrentState();
    if (top == nullptr) {
        return nullptr;
    }
    if (top->IsType(kTypeId)) {
        auto* garage = dynamic_cast<GS_GarageMode*>(top);
        return garage != nullptr && !garage->IsStateBeingReleased() ? garage : nullptr;
    }
    // A popup over the garage closes when a garage button is used.
    auto* garage = dynamic_cast<GS_GarageMode*>(top->GetParentState());
    // Checked before the pop, so the popup stays when the state beneath it is no garage or is
    // already being released.
    if (garage == nullptr || garage->IsStateBeingReleased()) {
        return nullptr;
    }
    gsgaragemode::Stack()->PopState();
    return garage;
}

void GS_GarageMode::OnGarageHomeTapped(swfcore::NativeEventCall& call)
{
    using namespace gsgaragemode;
    auto* top = dynamic_cast<GS_StateBase*>(Stack()->GetCurrentState());
    if (top == nullptr || top->IsStateBeingReleased()) {
        return;
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // The tutorial moves on before the stack changes, and only from its home step; in other steps
    // the button just leaves the garage.
    if (tutorial->GetStep() == kHomeStep) {
        tutorial->HidePointer();
        tutorial->SetStep(kStepAfterHome);
    }
    auto* below = dynamic_cast<GS_StateBase*>(top->GetParentState());
    GS_TycoonMode* builder = below != nullptr ? below->AsTycoonMode() : nullptr;
    if (builder == nullptr) {
        // Nothing to go back to: the garage replaced the whole stack (the
        // first run reaches it straight from the results, the race's map
        // unloaded). Home is the town, loaded anew. The change releases the
        // garage inside this tap of "garage.swf", so the loading unloads
        // the movie instead.
        if (auto* garage = reinterpret_cast<GS_GarageMode*>(call.userData)) {
            garage->m_KeepMoviesOnClose = true;
        }
        Stack()->ChangeState(true, new GS_LoadingSystem(GS_LoadingSystem::kModeReturnToTown), nullptr);
        return;
    }
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    // Having neither map loaded is reported but does not stop the way back to the builder.
    if (!(maps->IsTownMapLoaded() || maps->IsTrackMapLoaded())) {
        ZKLegacy::Api::AssertFail(kReportFile, __LINE__, "OnGarageHomeTapped",
                                  "\"S_TycoonMapManager->IsTownMapLoaded() || "
                                  "S_TycoonMapManager->IsTrackMapLoaded()\"");
    }
    // The builder underneath opens the clouds when it comes back.
    builder->m_CloudsOutPending = true;
    // Comes after the flag above, so the builder finds it set however soon it resumes.
    Stack()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

void GS_GarageMode::BeginVehicleSwap()
{
    // Repeated requests while the vehicle is leaving or being swapped change nothing. The vehicle
    // that appears is the one m_VehicleRecord names when the swap creates it, so the last choice
    // made before then wins.
    if (m_DisplayState != kDisplayLeaving && m_DisplayState != kDisplaySwap) {
        m_DisplayState = kDisplayLeaving;
    }
}

void GS_GarageMode::OnTurntableAtRest()
{
    if (m_Vehicle) {
        // The outro starts before the state changes, because the swap state waits for the vehicle
        // to go off show and starts no outro itself.
        m_Vehicle->StartOutro();
    }
    m_DisplayState = kDisplaySwap;
}

void GS_GarageMode::PlayUpgradeAnimation()
{
    // Outside the interactive state the request is dropped, not queued, so it cannot cut into an
    // intro or an outro.
    if (m_DisplayState == kDisplayInteractive && m_Vehicle) {
        m_Vehicle->StartUpgrade();
    }
}

void GS_GarageMode::PlayActiveAnimation()
{
    if (m_DisplayState == kDisplayInteractive && m_Vehicle) {
        m_Vehicle->StartActive();
    }
}

void GS_GarageMode::SetUnlockedLighting()
{
    if (m_UnlitFloorRoot) {
        m_UnlitFloorRoot->setVisible(false);
    }
    if (m_LitFloorRoot) {
        m_LitFloorRoot->setVisible(true);
    }
    // The active platform must follow the visible floor, or the rotation would go to a hidden
    // mesh. It is null when that floor has no platform.
    m_ActivePlatform = m_LitPlatform;
    if (m_Vehicle) {
        m_Vehicle->SetDarkness(gsgaragemode::kUnlockedDarkness);
    }
    MoveLightsTo(kUnlockedLightNode);
}

void GS_GarageMode::SetLockedLighting()
{
    if (m_UnlitFloorRoot) {
        m_UnlitFloorRoot->setVisible(true);
    }
    if (m_LitFloorRoot) {
        m_LitFloorRoot->setVisible(false);
    }
    m_ActivePlatform = m_UnlitPlatform;
    if (m_Vehicle) {
        // Read from the options on each call, so a changed option shows the next time the locked
        // lighting is set.
        m_Vehicle->SetDarkness(GameOptions::GetFloat(kDarknessOption));
    }
    MoveLightsTo(kLockedLightNode);
}

bool GS_GarageMode::IsVehicleOwned() const
{
    // Ownership is decided by id and not by where the record lives, so a town or catalogue copy of
    // a vehicle the player owns counts as owned. No record counts as not owned.
    if (m_VehicleRecord == nullptr) {
        return false;
    }
    const UserData::CarMap& owned = UserData::GetInstance()->GetOwnedVehicles();
    return owned.find(m_VehicleRecord->id) != owned.end();
}

// Casts a ray from the screen point and tests it against the boxes of the model's nodes. A box is
// wider than the shape inside it, so a tap just beside the bodywork can still count as a hit.
bool GS_GarageMode::PickVehicle(const tessel::core::vector2di& point) const
{
    tessel::scene::ISceneNode* model = VehicleNode();
    if (model == nullptr || m_SceneManager == nullptr) {
        return false;
    }
    tessel::scene::ICameraSceneNode* camera = m_SceneManager->getActiveCamera().get();
    if (auto* own = dynamic_cast<tessel::scene::CCameraSceneNode*>(camera); own != nullptr && !own->isFrustumValid()) {
        // Not drawn yet: its view is made here.
        gsgaragemode::UpdateChain(own);
        own->updateView();
    }
    tessel::core::line3df ray;
    if (!SceneUtils::GetRayFromScreen(ray, point, camera)) {
        return false;
    }
    gsgaragemode::UpdateChain(model);
    // The ancestors were refreshed above; this brings the model's own nodes up to date, so the
    // boxes are tested where the vehicle stands now.
    model->updateAbsolutePositionRecursive(true, true);
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> nodes;
    model->getSceneNodesFromType(tessel::scene::ESNT_ANY, nodes);
    for (const auto& node : nodes) {
        // The first hit settles it; which part was touched does not matter to the caller.
        if (SceneUtils::RayHitsNodeBox(ray, node.get())) {
            return true;
        }
    }
    return false;
}

float GS_GarageMode::DragDeltaFor(int32_t dx) const
{
    // Guards the division below when no window size was known at loading.
    if (m_ScreenSize.X <= 0) {
        return 0.0f;
    }
    // The arctangent flattens long drags. In a window 1000 wide, 500 pixels give atan(0.5) * 1.3,
    // about 0.60, while 1000 give about 1.02 and not twice as much. A drag to the left gives the
    // same amount with a minus sign.
    return std::atan(static_cast<float>(dx) / static_cast<float>(m_ScreenSize.X)) * kDragScale;
}
