/*
 * Keeps the portrait vehicles of the dialogue and stages them for drawing into an image. Two
 * containers share the work: m_Loaded owns the preloaded vehicles, while m_Shown lists what is on
 * the stage and owns just those that m_Loaded does not hold. Show adds to the stage, Update
 * advances what is there, and HideAll clears it. The movie's display callback then draws the image
 * through the single instance.
 */
#include "Game/Flash/DialogVehicleManager.h"

#include <cinttypes>

#include "Game/Actors/DialogVehicle.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/ISceneNode.h"

namespace dialogvehiclemanager {

DialogVehicleManager* sInstance = nullptr;

// The recurring characters: loaded once, kept for the whole run.
constexpr const char* kPreloaded[] = {"KORVALE", "BRUNDT", "HASK"};

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The characters whose portrait stands on the left of the screen.
bool EntersFromTheLeft(const std::string& name)
{
    return name == "KORVALE" || name == "HASK";
}

}  // namespace dialogvehiclemanager

DialogVehicleManager* DialogVehicleManager::GetInstance()
{
    if (dialogvehiclemanager::sInstance == nullptr) {
        dialogvehiclemanager::sInstance = new DialogVehicleManager();
    }
    return dialogvehiclemanager::sInstance;
}

void DialogVehicleManager::DestroyInstance()
{
    // The pointer is reset after the deletion, so GetInstance still answers the old manager while
    // its destructor runs. The next GetInstance makes a new one and loads the preloads again.
    delete dialogvehiclemanager::sInstance;
    dialogvehiclemanager::sInstance = nullptr;
}

DialogVehicleManager::DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::DialogVehicleManager");
    // Within a constructor a virtual call stays in this class, so this Init runs even for a
    // derived manager.
    Init();
}

DialogVehicleManager::~DialogVehicleManager()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::~DialogVehicleManager");
    // Shown vehicles that were not preloaded are owned by the shown list.
    std::vector<DialogVehicle*> shown;
    shown.swap(m_Shown);
    for (DialogVehicle* vehicle : shown) {
        // Preloaded vehicles are left to the loop over m_Loaded; deleting them here as well would
        // free them twice.
        if (!IsPreloaded(vehicle)) {
            RemoveFromScene(vehicle);
            vehicle->Unload();
            delete vehicle;
        }
    }
    for (auto& [name, vehicle] : m_Loaded) {
        RemoveFromScene(vehicle);
        vehicle->Unload();
        delete vehicle;
    }
    m_Loaded.clear();
}

bool DialogVehicleManager::IsPreloaded(const DialogVehicle* vehicle) const
{
    for (const auto& [name, loaded] : m_Loaded) {
        // Ownership is decided by the pointer, not by the name.
        if (loaded == vehicle) {
            return true;
        }
    }
    return false;
}

void DialogVehicleManager::OnStageLost()
{
    for (DialogVehicle* vehicle : m_Shown) {
        vehicle->Unload();
    }
    for (auto& [name, vehicle] : m_Loaded) {
        // A preloaded vehicle that is on the stage stands in both lists, so Unload reaches it
        // twice.
        vehicle->Unload();
    }
}

void DialogVehicleManager::Init()
{
    m_Origin = tessel::core::vector3df(500, 100, 500);
    m_UpAxis = tessel::core::vector3df(0, 1, 0);
    VehicleManager::Init();
    for (const char* name : dialogvehiclemanager::kPreloaded) {
        Preload(name);
    }
    CreateRenderTarget("DialogVehicleMRT");
    m_FadeEnabled = false;
}

void DialogVehicleManager::Update(int64_t dt)
{
    for (DialogVehicle* vehicle : m_Shown) {
        vehicle->Update(static_cast<float>(dt));
    }
    VehicleManager::Update(dt);
}

void DialogVehicleManager::Preload(const std::string& name)
{
    // A second load under the same name would be lost: emplace keeps the entry already there, and
    // nothing would own the new vehicle.
    if (m_Loaded.count(name) != 0) {
        return;
    }
    DialogVehicle* vehicle = CreateVehicle(name);
    LoadVehicle(vehicle, name);
    m_Loaded.emplace(name, vehicle);
}

void DialogVehicleManager::Show(const std::string& name, const tessel::core::vector3df& offset, float yaw, bool intro,
                                bool listening, bool talking)
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::Show %s %g %g %g %g %d %d %d", name.c_str(),
                             static_cast<double>(offset.X), static_cast<double>(offset.Y),
                             static_cast<double>(offset.Z), static_cast<double>(yaw), intro ? 1 : 0, listening ? 1 : 0,
                             talking ? 1 : 0);
    DialogVehicle* vehicle = nullptr;
    auto found = m_Loaded.find(name);
    if (found != m_Loaded.end()) {
        vehicle = found->second;
    } else {
        // A vehicle made here never enters m_Loaded; m_Shown becomes its owner and HideAll deletes
        // it.
        vehicle = CreateVehicle(name);
        LoadVehicle(vehicle, name);
    }

    ClearImageFlags();
    m_Shown.push_back(vehicle);
    AddToScene(vehicle);

    m_Position = m_Origin + offset;
    // The yaw comes in degrees and the rotation takes radians: 90 becomes about 1.571.
    m_Yaw = yaw * dialogvehiclemanager::kDegreesToRadians;

    if (intro) {
        vehicle->StartIntro(dialogvehiclemanager::EntersFromTheLeft(name));
    }
    // Listening wins when both flags are set; with neither, no loop is started.
    if (listening) {
        vehicle->StartListening(false);
    } else if (talking) {
        vehicle->StartTalking(false);
    }

    if (tessel::scene::ISceneNode* node = vehicle->GetSceneNode()) {
        tessel::core::quaternion rotation;
        rotation.fromAngleAxis(m_Yaw, m_UpAxis);
        node->setPosition(m_Position);
        node->setRotation(rotation);
    }
}

void DialogVehicleManager::SetSpeaking(const std::string& name, bool listening, bool talking)
{
    // The search covers m_Loaded alone, so a preloaded vehicle is switched even while it is off
    // the stage.
    auto found = m_Loaded.find(name);
    if (found == m_Loaded.end()) {
        return;
    }
    if (listening) {
        found->second->StartListening(false);
    } else if (talking) {
        found->second->StartTalking(false);
    }
}

void DialogVehicleManager::HideAll()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::HideAll");
    // Taken first: the list is empty from here on, whatever a removal does.
    std::vector<DialogVehicle*> shown;
    shown.swap(m_Shown);
    for (DialogVehicle* vehicle : shown) {
        RemoveFromScene(vehicle);
        // A preloaded vehicle just leaves the stage and stays loaded for its next Show.
        if (IsPreloaded(vehicle)) {
            continue;
        }
        // A name shown twice is one vehicle per show: each goes once.
        vehicle->Unload();
        delete vehicle;
    }
}

void DialogVehicleManager::SetDarkness(float value)
{
    for (DialogVehicle* vehicle : m_Shown) {
        vehicle->SetDarkness(value);
    }
}

void DialogVehicleManager::DisplayCallback(const swfcore::DisplayCallbackInfo& /*info*/, void* /*userData*/)
{
    // A draw that comes when no manager exists creates one, preloads included.
    GetInstance()->DrawImage();
}

void DialogVehicleManager::RenderVehicle(tessel::scene::ICameraSceneNode* camera, bool skipDrawing)
{
    RenderToTexture(camera, skipDrawing);
}

void DialogVehicleManager::DrawPortrait(const swfcore::DisplayCallbackInfo& info, void* userData)
{
    DisplayCallback(info, userData);
}

void DialogVehicleManager::ClearDisplay()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::ClearDisplay");
    ClearImage();
}

void DialogVehicleManager::RemoveAll()
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::RemoveAll");
    HideAll();
}

void DialogVehicleManager::ShowVehicle(const std::string& character, const tessel::core::vector3df& offset, float yaw,
                                       int32_t intro, int32_t listening, int32_t talking)
{
    ZKLegacy::Api::debug_out("DialogVehicleManager::ShowVehicle %s %g %g %g %g %" PRId32 " %" PRId32 " %" PRId32,
                             character.c_str(), static_cast<double>(offset.X), static_cast<double>(offset.Y),
                             static_cast<double>(offset.Z), static_cast<double>(yaw), intro, listening, talking);
    // Any value other than 0 counts as a set flag.
    Show(character, offset, yaw, intro != 0, listening != 0, talking != 0);
}

void DialogVehicleManager::AddToScene()
{
    AttachToScene();
}
