/*
 * Keeps at most one marker per map object in m_Markers and turns the markers into building bubbles
 * on the Flash layer. RefreshMarkers decides from an object's condition which marker it gets,
 * while SetMarker and ReleaseMarker obtain the models and give them up again. UpdateMarkers spins
 * the models, projects their world positions to the screen, sorts the results and hands them to a
 * fixed set of bubble clips. CollectSelectedObject pays out a building's coins and swaps its
 * marker for a burst, which UpdateMarkers plays and then releases. The bubble records pass through
 * DataManager's m_BubbleList, not through a member of this class.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/GameRandom.h"
#include "Core/GameUtils.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/IVideoDriver.h"

// The markers over the map's objects (padlock, wrench, coins, coin burst,
// empty slot), the building bubbles of "tycoon.swf" placed above them, the
// garage hint and the collection of a building's coins.

namespace tycoonmodemarkers {

using tessel::core::quaternion;
using tessel::core::vector3df;

// ReleaseMarker resets a slot to a default ObjectMarker, which has to read as kFree for
// AcquireMarker to use the slot again.
enum MarkerType : int32_t {
    kFree = 0,
    kLock = 1,
    kWrench = 2,
    kCoinsReady = 3,
    kCoinsFull = 4,
    kBurstStarting = 5,
    kBurstRunning = 6,
    kEmptySlot = 7,
};

constexpr float kTwoPi = 6.28318530718f;
constexpr float kHalfTurn = 3.14159265359f;
constexpr const char* kMovie = "tycoon.swf";
constexpr const char* kGarageBubble = "mc_bubbles.GotoGarage";
constexpr const char* kBubbles = "mc_bubbles";
// This is a hard limit. UpdateMarkers fills the clips from the front of the sorted list, so with
// 18 bubbles the last three, those with the largest Y, are not shown.
constexpr int32_t kBubbleClips = 15;
// Screens 2048 pixels wide or more count bubble positions in points of two
// pixels.
constexpr int32_t kHalvingWidth = 2048;
// The bubble order: by row, then by column.
constexpr int64_t kRowWeight = 16384;
constexpr int64_t kGarageBubbleLifeMs = 5000;
// A town character's template name carries its vehicle's name from here.
constexpr size_t kVehicleNameStart = 5;
constexpr const char* kBurstModel = "fx_coinEffect.bdae";
constexpr const char* kBurstCoin = "fx_coinCollect_bdae";
// Past this share of the burst the coin itself has flown away.
constexpr float kBurstCoinProgress = 0.3f;
constexpr float kBurstScale = 0.1f;
// The lift of a ready coin is this share of the full coin's.
constexpr float kReadyLiftDivisor = 10.0f;
constexpr float kLiftShare = 0.3f;
// The floating label without a marker: over the object's box.
constexpr float kLabelHeightFactor = 1.1f;
constexpr float kLabelHeightMargin = 0.1f;

// Answers 0 to bound - 1 for a positive bound. A remainder can be negative in C++, so -2 with a
// bound of 5 is moved up to 3. A bound of zero is not allowed, as it would divide by zero.
int32_t RandomBelow(int32_t bound)
{
    const int32_t value = GameRandom::Next() % bound;
    return value < 0 ? value + bound : value;
}

quaternion AboutVertical(float angle)
{
    quaternion rotation;
    rotation.fromAngleAxis(angle, vector3df(0.0f, 1.0f, 0.0f));
    return rotation;
}

// Cancels the parent's own turn, so that a marker hung below a rotated building does not inherit
// it. A null node counts as having the default rotation.
quaternion InverseOf(const tessel::scene::ISceneNode* node)
{
    quaternion rotation = node != nullptr ? node->getRotation() : quaternion();
    return rotation.makeInverse();
}

vector3df AbsolutePosition(tessel::scene::ISceneNode* node)
{
    // The transform is refreshed first, so that a position set earlier in the same frame is
    // already part of the answer.
    node->updateAbsolutePosition();
    return node->getAbsoluteTransformation().getTranslation();
}

// The characters from the sixth up to the next underscore (or the end).
std::string VehicleName(const std::string& templateName)
{
    // The name starts at index 5, so "char_buggy_02" gives "buggy", and a template of five
    // characters or fewer gives an empty name. With no underscore from there on, the rest of the
    // string is taken.
    if (templateName.size() <= kVehicleNameStart) {
        return {};
    }
    const size_t end = templateName.find('_', kVehicleNameStart);
    return templateName.substr(kVehicleNameStart,
                               end == std::string::npos ? std::string::npos : end - kVehicleNameStart);
}

// The bubble clips' paths, made once.
struct BubbleClipPaths {
    struct Clip {
        std::string clip;
        std::string icon;
        std::string background;
        std::string progress;
    };
    BubbleClipPaths()
    {
        // The clip numbers have two digits and start at zero, from btn_BuildingBubble_00 to
        // btn_BuildingBubble_14, in step with the array's index.
        for (int32_t i = 0; i < kBubbleClips; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "mc_bubbles.btn_BuildingBubble_%02d", static_cast<int>(i));
            const std::string base = name;
            clips[static_cast<size_t>(i)] = {base, base + ".icon", base + ".bkg", base + ".bkg.progress"};
        }
    }
    std::array<Clip, kBubbleClips> clips;
};

const BubbleClipPaths& BubbleClips()
{
    static const BubbleClipPaths paths;
    return paths;
}

struct WantedBubble {
    // Kept as an index because it also serves as the tie-breaker when the bubbles are sorted.
    int32_t markerIndex;
    vector3df position;
};

// The model's extent in the units of the object's node, where its markers
// sit: a model's root carries no box of its own, so the world box of its
// meshes is taken back through the node's scale.
vector3df ModelExtent(tessel::scene::ISceneNode* node)
{
    if (node == nullptr) {
        return vector3df(0.0f, 0.0f, 0.0f);
    }
    tessel::core::aabbox3df box;
    if (!SceneUtils::GetModelWorldBox(box, node)) {
        return node->getBoundingBox().getExtent();
    }
    // A world height of 6 under a scale of 2 gives 3. An axis scaled to zero answers zero instead
    // of dividing by it.
    const vector3df scale = node->getAbsoluteTransformation().getScale();
    const vector3df world = box.getExtent();
    return vector3df(scale.X != 0.0f ? world.X / scale.X : 0.0f, scale.Y != 0.0f ? world.Y / scale.Y : 0.0f,
                     scale.Z != 0.0f ? world.Z / scale.Z : 0.0f);
}

// Places the clip over a window pixel: the movie is stretched over the
// window, so the pixel is taken into the stage and then into the clip's
// parent.
void PlaceAtScreenPoint(CFlashFX* movie, swfcore::CharacterHandle clip, int32_t x, int32_t y)
{
    if (movie == nullptr || movie->getRoot() == nullptr || !clip.isValid()) {
        return;
    }
    float stageX = static_cast<float>(x);
    float stageY = static_cast<float>(y);
    movie->getRoot()->screenToStage(stageX, stageY);
    // A clip's position counts from its parent, so the offsets of the whole chain are taken off:
    // stage x 500 under a parent at x 40 becomes 460. This holds for parents that are shifted but
    // neither scaled nor turned.
    for (swfcore::CharacterHandle parent = clip.getParent(); parent.isValid(); parent = parent.getParent()) {
        swfcore::ASValue value;
        parent.getMember(value, swfcore::String("x"));
        stageX -= static_cast<float>(value.toNumber());
        parent.getMember(value, swfcore::String("y"));
        stageY -= static_cast<float>(value.toNumber());
    }
    clip.setPosition(stageX, stageY);
}

}  // namespace tycoonmodemarkers

// Reuses the first free slot before it adds one. A reused slot stays kFree until the caller sets
// its Type, so two calls in a row without that could answer the same slot.
ObjectMarker* GS_TycoonMode::AcquireMarker()
{
    for (ObjectMarker& marker : m_Markers) {
        if (marker.Type == tycoonmodemarkers::kFree) {
            return &marker;
        }
    }
    m_Markers.emplace_back();
    return &m_Markers.back();
}

// SetMarker releases an object's old marker before it takes a slot for a new one, so an object has
// one marker at most and the first match is the right one.
ObjectMarker* GS_TycoonMode::FindMarker(const TycoonObject* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    for (ObjectMarker& marker : m_Markers) {
        if (marker.Type != tycoonmodemarkers::kFree && marker.Object == object) {
            return &marker;
        }
    }
    return nullptr;
}

void GS_TycoonMode::ReleaseMarker(const TycoonObject* object)
{
    // An object without a marker is accepted, so RefreshMarkers can release without asking first.
    ObjectMarker* marker = FindMarker(object);
    if (marker == nullptr) {
        return;
    }
    if (marker->Node) {
        // A pooled model goes back to its pool, which clears the reference;
        // the coin burst's own scene is simply dropped.
        ReturnPooledModel(marker->Node);
        if (marker->Node) {
            marker->Node->remove();
            marker->Node = nullptr;
        }
    }
    *marker = ObjectMarker{};
}

void GS_TycoonMode::ReleaseAllMarkers()
{
    // Slots are emptied, not erased, so m_Markers keeps its size and the loop stays valid.
    for (ObjectMarker& marker : m_Markers) {
        if (marker.Type != tycoonmodemarkers::kFree) {
            ReleaseMarker(marker.Object);
        }
    }
}

// Gives the object a marker of the wanted type and returns its node, or null when there is no
// object or no model could be had. Asking again for the same type returns the node already there
// and leaves its motion alone, which lets RefreshMarkers call this for objects that have not
// changed. The slot is taken even when the model is missing, so FindMarker still finds it.
tessel::scene::ISceneNode* GS_TycoonMode::SetMarker(TycoonObject* object, int32_t type)
{
    using namespace tycoonmodemarkers;
    if (object == nullptr) {
        return nullptr;
    }
    if (ObjectMarker* existing = FindMarker(object)) {
        if (existing->Type == type) {
            return existing->Node.get();
        }
        ReleaseMarker(object);
    }
    const int32_t r1 = RandomBelow(5);
    const int32_t r2 = RandomBelow(5);
    const int32_t r3 = RandomBelow(101);
    ObjectMarker* marker = AcquireMarker();
    marker->Type = type;
    marker->Node = nullptr;
    // Small differences keep neighbouring markers from turning in step. With r1 and r2 from 0 to
    // 4, the phase runs from 0 to about 0.25 radians and the speed from 1.00 to 1.04.
    marker->Phase = kTwoPi * static_cast<float>(r1) * 0.01f;
    marker->Speed = 1.0f + static_cast<float>(r2) * 0.01f;
    marker->BasePosition = vector3df(0.0f, 0.0f, 0.0f);
    marker->Object = object;

    tessel::scene::ISceneNode* parent = object->GetSceneNode();
    const vector3df extent = ModelExtent(parent);
    // A random height of up to 30 percent of the model's: with a height of 4 and r3 at 50, the
    // marker sits at 4 * 0.3 * 0.5 = 0.6.
    const vector3df raised(0.0f, extent.Y * 0.3f * static_cast<float>(r3) * 0.01f, 0.0f);
    boost::intrusive_ptr<tessel::scene::ISceneNode> node;
    switch (type) {
    case kLock:
    case kWrench:
        node = (type == kLock ? m_LockPool : m_WrenchPool).Take();
        if (node) {
            marker->BasePosition = raised;
            node->setPosition(raised);
            // The parent's turn is cancelled and a half turn added. This pose lasts until the
            // first UpdateMarkers, which sets a rotation of its own.
            node->setRotation(InverseOf(parent) * AboutVertical(kHalfTurn));
        }
        break;
    case kCoinsReady:
    case kCoinsFull: {
        node = m_DummyPool.Take();
        // Coins trade the random speed for the configured one. A full coin also takes its phase
        // from the configured angle, scaled by r3 as a percentage, while a ready coin keeps the
        // small random phase.
        marker->Speed = DataManager::GetCoinFullyCollectedSpeed();
        if (type == kCoinsFull) {
            marker->Phase = DataManager::GetCoinFullyCollectedAngle() * static_cast<float>(r3) * 0.01f;
        }
        if (node) {
            GameUtils::SetAnimationClipByName(node, type == kCoinsReady ? "idle" : "full", true);
            marker->BasePosition = raised;
            node->setPosition(raised);
            node->setRotation(InverseOf(parent));
            const float scale = DataManager::GetCoinFullyCollectedScale();
            node->setScale(vector3df(scale, scale, scale));
        }
        break;
    }
    case kBurstStarting:
        node = GameUtils::LoadNamedScene(kBurstModel, m_SceneManager);
        if (node) {
            GameUtils::SetAnimationClip(node, 0, false);
            marker->BasePosition = vector3df(0.0f, extent.Y, 0.0f);
            // The burst sits at the model's full height; the random lift is not used for it.
            node->setPosition(marker->BasePosition);
            node->setScale(vector3df(kBurstScale, kBurstScale, kBurstScale));
        }
        break;
    case kEmptySlot: {
        const DataManager* data = DataManager::GetInstance();
        // Either the object's class or its template name can decide. Track is asked first, then
        // building, and what is neither gets the decoration model.
        ModelPool& pool =
            object->AsTrackItem() != nullptr || data->IsTrackPiece(object->GetTemplateName()) ? m_SlotTrackPool
            : object->AsBuilding() != nullptr || data->IsBuilding(object->GetTemplateName())  ? m_SlotBuildingPool
                                                                                              : m_SlotDecorationPool;
        node = pool.Take();
        if (node) {
            // BasePosition is still zero here, so the model lies at the object's origin.
            // UpdateMarkers does not move this type, so the pose set here stays.
            node->setPosition(marker->BasePosition);
            node->setRotation(InverseOf(parent) * AboutVertical(kHalfTurn));
        }
        break;
    }
    default:
        break;
    }
    if (node && parent != nullptr) {
        // As a child the marker has its position and rotation relative to the object, which is why
        // the heights above are in the object's own units and its turn has to be cancelled.
        parent->addChild(node.get());
        node->updateAbsolutePosition();
    }
    marker->Node = node;
    if (type == kBurstStarting && node && m_SceneManager != nullptr) {
        m_SceneManager->update(tessel::scene::CSceneManager::kReadTimer);
    }
    return marker->Node.get();
}

void GS_TycoonMode::RefreshMarkers()
{
    using namespace tycoonmodemarkers;
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    // Step 0 and the steps from 35 on get past this test and have their markers set.
    if (step >= 1 && step <= 34) {
        // The tutorial's first steps show the bare map.
        ReleaseAllMarkers();
        return;
    }
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const DataManager* data = DataManager::GetInstance();
    for (int32_t i = 0, count = objects->getNumTracks(); i < count; ++i) {
        TycoonObject* piece = objects->getTrack(i);
        if (piece == nullptr) {
            continue;
        }
        // Dirt pieces get no marker even when they are slots, so they take the release branch
        // together with the pieces that are not slots.
        if (piece->IsSlot() && !data->IsDirtTrackPiece(piece->GetTemplateName())) {
            SetMarker(piece, kEmptySlot);
            piece->RefreshLook();
        } else {
            ReleaseMarker(piece);
        }
    }
    for (int32_t i = 0, count = objects->getNumDecorations(); i < count; ++i) {
        TycoonObject* object = objects->getDecorationFromIndex(i);
        if (object == nullptr) {
            continue;
        }
        int32_t type = kFree;
        // The order is a priority: a locked object shows the padlock even if it is also a slot or
        // being upgraded, and an empty slot wins over the wrench.
        if (object->IsLockedByLevel()) {
            type = kLock;
        } else if (object->IsSlot()) {
            type = kEmptySlot;
        } else if (object->IsUpgrading()) {
            type = kWrench;
        }
        if (type == kFree) {
            // This drops whatever marker the object carries, a coin or a running burst included.
            ReleaseMarker(object);
            continue;
        }
        SetMarker(object, type);
        object->RefreshLook();
    }
}

// Works in two passes: the first moves the models and notes where a bubble is wanted, the second
// projects, sorts and places the bubbles. The motion is computed from the time spent in the state,
// not added up from frame lengths, so it does not depend on the frame rate.
void GS_TycoonMode::UpdateMarkers(float /*dt*/)
{
    using namespace tycoonmodemarkers;
    const float t = GetTimeInState();
    std::vector<WantedBubble> wanted;
    wanted.reserve(m_Markers.size());
    // An option read is a lookup by name: once a frame.
    const float coinScale = DataManager::GetCoinFullyCollectedScale();
    for (size_t i = 0; i < m_Markers.size(); ++i) {
        ObjectMarker& marker = m_Markers[i];
        tessel::scene::ISceneNode* node = marker.Node.get();
        switch (marker.Type) {
        case kCoinsReady:
        case kCoinsFull:
        case kLock:
        case kWrench: {
            // A marker that got no model has nothing to turn, and it gets no bubble either.
            if (node == nullptr) {
                break;
            }
            // Kept within one turn: at 10 seconds, with a speed of 1.02 and a phase of 0, the
            // angle is 10.2 - 6.283 = 3.917.
            const float angle = std::fmod(t * marker.Speed + marker.Phase, kTwoPi);
            node->setRotation(AboutVertical(angle));
            if (marker.Type == kCoinsReady || marker.Type == kCoinsFull) {
                // The absolute sine lifts the coin twice per turn and keeps it from sinking below
                // its base. With a base of 0.6 a full coin rises by at most 0.18, a ready one by
                // 0.018.
                float lift = marker.BasePosition.Y * std::fabs(std::sin(angle)) * kLiftShare;
                if (marker.Type == kCoinsReady) {
                    lift /= kReadyLiftDivisor;
                }
                node->setPosition(marker.BasePosition + vector3df(0.0f, lift, 0.0f));
                node->setScale(vector3df(coinScale, coinScale, coinScale));
            }
            // Read after the node has been moved, so the bubble follows this frame's position.
            wanted.push_back({static_cast<int32_t>(i), AbsolutePosition(node)});
            break;
        }
        case kBurstStarting:
            // A scene without an animator is tried again next frame.
            if (GameUtils::GetFirstAnimator(marker.Node)) {
                GameUtils::SetAnimationClip(marker.Node, 0, false);
                if (auto animator = GameUtils::GetFirstAnimator(marker.Node); animator->getTimeline()) {
                    animator->getTimeline()->setTime(animator->getTimeline()->getCurrentClipStart());
                }
                // The type changes after the clip has been set back to its start, so the burst is
                // rewound once and then left to play.
                marker.Type = kBurstRunning;
            }
            break;
        case kBurstRunning:
            if (GameUtils::GetAnimationProgress(marker.Node) > kBurstCoinProgress) {
                // The pointer holds the node while it is taken out of its parent. Once it is gone,
                // later frames find no such node and skip this.
                if (boost::intrusive_ptr<tessel::scene::ISceneNode> coin =
                        marker.Node->getSceneNodeFromName(kBurstCoin)) {
                    coin->remove();
                }
            }
            if (GameUtils::IsAnimationFinished(marker.Node)) {
                // The slot is reset in place, so the loop can carry on with the same index.
                ReleaseMarker(marker.Object);
            }
            break;
        default:
            break;
        }
    }

    DataManager* data = DataManager::GetInstance();
    int32_t width = m_ScreenWidth;
    int32_t height = m_ScreenHeight;
    // The driver's size stands in while the stored screen size is not usable.
    if ((width <= 0 || height <= 0) && m_Driver != nullptr) {
        width = m_Driver->getScreenSize().X;
        height = m_Driver->getScreenSize().Y;
    }
    Game* game = Game::GetInstance();
    tessel::scene::CCollisionManager* collision = game != nullptr ? game->GetCollisionManager() : nullptr;
    tessel::scene::ICameraSceneNode* camera = m_Camera.getNode();
    // The bubble's screen position: the projection answers window pixels,
    // which is the design point (1136 x 640) scaled by the viewport; the
    // widest screens count in points of two pixels.
    const int32_t pointSize = width >= kHalvingWidth ? 2 : 1;
    const auto project = [&](const vector3df& position, int32_t& x, int32_t& y) {
        // Without a collision manager the point is 0, 0, and the rest of the pass still runs.
        const tessel::core::vector2di screen = collision != nullptr
                                                   ? collision->getScreenPointFromPosition(position, camera)
                                                   : tessel::core::vector2di(0, 0);
        x = screen.X / pointSize;
        y = screen.Y / pointSize;
    };
    for (const WantedBubble& bubble : wanted) {
        const ObjectMarker& marker = m_Markers[static_cast<size_t>(bubble.markerIndex)];
        DataManager::BubbleRecord record;
        record.MarkerIndex = bubble.markerIndex;
        record.Object = marker.Object;
        if (marker.Type == kLock || marker.Type == kWrench) {
            // Kind is used below as the frame number of the bubble's background, and 2 is the kind
            // whose progress clip is set as well.
            record.Kind = 2;
            record.Icon = "upgrade";
            const float left = marker.Object != nullptr ? marker.Object->GetUpgradeFractionLeft() : 0.0f;
            // A fraction left of 0.25 gives 75. Without an object the fraction counts as 0, which
            // gives 100.
            record.Progress = static_cast<int32_t>((1.0f - left) * 100.0f);
        } else {
            record.Kind = 0;
            record.Icon = "coin";
        }
        project(bubble.position, record.X, record.Y);
        // Records are appended to what the list already holds, so entries put there before this
        // call are sorted and shown along with the ones made here.
        data->m_BubbleList.push_back(std::move(record));
    }

    FlashManager* flash = FlashManager::GetInstance();
    TycoonObject* garage = data->m_GarageBubbleObject;
    const int64_t now = static_cast<int64_t>(GetTime() * 1000.0);
    // Both times are in milliseconds: a bubble stamped at 60000 still shows at 64999 and is gone
    // at 65000.
    const bool garageShown = garage != nullptr && now - data->m_GarageBubbleTime < kGarageBubbleLifeMs;
    if (garageShown) {
        tessel::scene::ISceneNode* garageNode = garage->GetSceneNode();
        int32_t x = 0;
        int32_t y = 0;
        project(garageNode != nullptr ? AbsolutePosition(garageNode) : garage->GetWorldPosition(), x, y);
        const std::string name = VehicleName(garage->GetTemplateName());
        const std::string key = "ELEMENTS." + name + ".text";
        const char* text = MenuStringManager::GetString(key.c_str(), game != nullptr ? game->GetLanguageTable() : 0);
        flash->SetText(kMovie, "mc_bubbles.GotoGarage.name.tf_text", text);
        flash->SetText(kMovie, "mc_bubbles.GotoGarage.name.tf_shadow", text);
        const UserData* profile = DataManager::GetUserData();
        flash->GotoFrame(kMovie, "mc_bubbles.GotoGarage.rightnumber",
                         profile != nullptr ? profile->GetOwnedCarLevel(name) : 0, false);
        // The garage bubble is rounded to points and multiplied back like the building bubbles, so
        // both kinds land on the same grid.
        PlaceAtScreenPoint(flash->GetMovie(kMovie), flash->GetCharacterHandle(kMovie, kGarageBubble), x * pointSize,
                           y * pointSize);
        flash->SetVisible(kMovie, kGarageBubble, true);
    } else {
        flash->SetVisible(kMovie, kGarageBubble, false);
    }

    std::vector<DataManager::BubbleRecord>& bubbles = data->m_BubbleList;
    // Equal keys keep the markers' order, so that a bubble stays on its clip.
    std::sort(bubbles.begin(), bubbles.end(),
              [](const DataManager::BubbleRecord& a, const DataManager::BubbleRecord& b) {
                  // The point (900, 20) gives 20 * 16384 + 900 = 328580 and (5, 21) gives 344069,
                  // so the upper row comes first whatever the columns, as long as X stays within 0
                  // to 16383. The 64-bit cast keeps the product from overflowing.
                  const int64_t keyA = static_cast<int64_t>(a.Y) * kRowWeight + a.X;
                  const int64_t keyB = static_cast<int64_t>(b.Y) * kRowWeight + b.X;
                  return keyA != keyB ? keyA < keyB : a.MarkerIndex < b.MarkerIndex;
              });
    // The HUD hides the bubbles' layer as it comes up; the layer stands
    // again while a building or the garage hint wants a bubble.
    flash->SetVisible(kMovie, kBubbles, !bubbles.empty() || garageShown);

    CFlashFX* movie = flash->GetMovie(kMovie);
    if (movie == nullptr || movie->getRoot() == nullptr) {
        return;
    }
    const BubbleClipPaths& paths = BubbleClips();
    for (int32_t i = 0; i < kBubbleClips; ++i) {
        const BubbleClipPaths::Clip& names = paths.clips[static_cast<size_t>(i)];
        swfcore::CharacterHandle clip = movie->Find(names.clip.c_str());
        // A clip the movie lacks is skipped together with the bubble of the same index; that
        // bubble does not move on to the next clip.
        if (!clip.isValid()) {
            continue;
        }
        if (i < static_cast<int32_t>(bubbles.size())) {
            const DataManager::BubbleRecord& record = bubbles[static_cast<size_t>(i)];
            flash->SetHandleVisible(clip, true);
            PlaceAtScreenPoint(movie, clip, record.X * pointSize, record.Y * pointSize);
            flash->GotoLabelByHandle(movie->Find(names.icon.c_str()), record.Icon.c_str(), false);
            flash->GotoFrameByHandle(movie->Find(names.background.c_str()), record.Kind, false);
            // The records made above set Progress for kind 2 alone, so a coin bubble has no value
            // to show here.
            if (record.Kind == 2) {
                flash->GotoFrameByHandle(movie->Find(names.progress.c_str()), record.Progress, false);
            }
        } else {
            // Clips beyond the end of the list are hidden, so that bubbles from an earlier frame
            // do not linger.
            flash->SetHandleVisible(clip, false);
            clip.setPosition(0.0f, 0.0f);
        }
    }
}

// The order of steps matters. The ratio is read before the coins are taken, the label is placed
// while the old marker can still give its position, and the marker is swapped while the object is
// deselected. The object is held in a local, so the later steps do not depend on m_SelectedObject
// staying set.
void GS_TycoonMode::CollectSelectedObject()
{
    using namespace tycoonmodemarkers;
    TycoonObject* object = m_SelectedObject;
    if (object == nullptr) {
        return;
    }
    m_LastCollectRatio = object->GetProductionRatio(true);
    const int32_t amount = object->CollectCoins(true);
    // The object's collection only counts the coins; they are the player's
    // from here, once.
    if (UserData* profile = DataManager::GetUserData()) {
        profile->AddCoins(amount);
    }
    const std::string text = " " + std::to_string(amount);
    if (FlyingText::Label* label = ShowFloatingLabel(object, text.c_str(), FlyingText::kCoins)) {
        label->value = amount;
    }
    DeselectObject(false);
    quaternion rotation;
    if (const ObjectMarker* marker = FindMarker(object)) {
        if (marker->Node) {
            // Copied before ReleaseMarker gives the node up, so that the burst can start turned
            // like the marker it replaces.
            rotation = marker->Node->getRotation();
        }
        // The explicit release matters when the marker is already a starting burst: SetMarker
        // would see the same type and keep it instead of beginning anew.
        ReleaseMarker(object);
    }
    if (tessel::scene::ISceneNode* burst = SetMarker(object, kBurstStarting)) {
        burst->setRotation(rotation);
    }
    SelectObject(object, false);
}

// Places the text at the object's marker if it has one, otherwise above its model, otherwise at a
// small fixed height. Returns the label so that the caller can add to it, as CollectSelectedObject
// does with the amount, or null when there is none.
FlyingText::Label* GS_TycoonMode::ShowFloatingLabel(TycoonObject* object, const char* text, int32_t kind)
{
    using namespace tycoonmodemarkers;
    if (object == nullptr || text == nullptr) {
        return nullptr;
    }
    vector3df position = object->GetWorldPosition();
    const ObjectMarker* marker = FindMarker(object);
    if (marker != nullptr && marker->Node) {
        position = AbsolutePosition(marker->Node.get());
    } else if (tessel::scene::ISceneNode* node = object->GetSceneNode()) {
        position = AbsolutePosition(node);
        tessel::core::aabbox3df box = node->getTransformedBoundingBox();
        // The node's own bounds go into the box first, so there is something to measure for a
        // model without a mesh box.
        SceneUtils::GetModelWorldBox(box, node);
        // Y is set from the box's height and replaces the node's own: a model 2 units high puts
        // the label at 2 * 1.1 + 0.1 = 2.3.
        position.Y = box.getExtent().Y * kLabelHeightFactor + kLabelHeightMargin;
    } else {
        position.Y = kLabelHeightMargin;
    }
    const std::string narrow = text;
    // One wide character per byte is enough, and the extra element leaves room for the closing
    // zero.
    std::vector<wchar_t> wide(narrow.size() + 1);
    GameUtils::ToWideString(wide.data(), narrow);
    FlyingText& texts = GetFlyingTexts();
    texts.Add(position, wide.data(), kind);
    // The last label is taken to be the one just added.
    return texts.GetLabelCount() > 0 ? &texts.GetLabel(texts.GetLabelCount() - 1) : nullptr;
}
