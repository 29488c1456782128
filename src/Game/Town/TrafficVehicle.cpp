/*
 * Drives a vehicle of the town along linked road pieces, in and out of buildings, and through its
 * errands. Update cuts time into steps, and Step runs a state machine: driving, entering, inside,
 * leaving, then driving again. While driving, the vehicle steers at the next piece, which comes
 * from a path to a destination or from a random pick; at a busy vehicle's destination building the
 * entrance takes over as target. During a building's animation the model hangs under the track
 * animator's tree, and afterwards it goes back under the map root. The activity string ties the
 * errand together: it decides the bubble, the speed, what a tap does and whether entrances count.
 */
#include "Game/Town/TrafficVehicle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Core/GameRandom.h"
#include "Core/GameUtils.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/Building.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/line3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SAnimateTraversal.h"
#include "tessel/video/IVideoDriver.h"

namespace trafficvehicle {

using tessel::core::quaternion;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

// Passed to the assertion reports together with the line and the failed condition.
constexpr const char* kReportFile = "src/Game/Town/TrafficVehicle.cpp";
constexpr const char* kMovie = "tycoon.swf";
constexpr const char* kDialog = "mc_GotoBuilding";
constexpr const char* kDialogText = "mc_GotoBuilding.tf_text";
// Receives the same text as the field above, so both have to be set whenever the dialog's words
// change.
constexpr const char* kDialogShadow = "mc_GotoBuilding.tf_shadow";
constexpr const char* kPointer = "mc_bubbles.ButtonPointer";
constexpr const char* kPortraitBitmap = "CarIcon3";
// A character's template name carries its vehicle's name from here.
constexpr size_t kCharacterNameStart = 5;
// Screens this wide or wider count bubble positions in points of two
// pixels.
constexpr int32_t kHalvingWidth = 2048;
// How far a lane point may lie off the heading and still count as ahead: the
// cosine of the cone's half-angle.
constexpr float kAheadCone = 0.8f;
// The ray that finds the road piece beside a building.
constexpr float kProbeHeight = 1000.0f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Coins dropped: 30 to 70 in steps of 10, in one to three piles.
constexpr int32_t kCoinBase = 30;
constexpr int32_t kCoinStep = 10;
constexpr int32_t kCoinSteps = 5;
constexpr int32_t kMostPiles = 3;
constexpr int32_t kFullTurn = 360;

const quaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// Answers null for a null parent, so lookups can be chained without a check at each call.
ISceneNode* Find(ISceneNode* under, const char* name)
{
    // The tree keeps the node alive while the vehicle holds it.
    return under != nullptr ? under->getSceneNodeFromName(name).get() : nullptr;
}

void ResetTransform(ISceneNode* node)
{
    if (node == nullptr) {
        return;
    }
    node->setRotation(kIdentity);
    node->setScale(vector3df(1.0f, 1.0f, 1.0f));
    node->setPosition(vector3df(0.0f, 0.0f, 0.0f));
}

// Headings are compared and built on the ground plane, so differences in height are dropped before
// normalising.
vector3df Flat(vector3df v)
{
    v.Y = 0.0f;
    return v;
}

// A zero vector comes back as it is. Callers rely on that and test the length before taking the
// result as a heading.
vector3df Normalised(vector3df v)
{
    return v.getLengthSQ() > 0.0f ? v.normalize() : v;
}

vector3df PiecePosition(const TownTrackItem* piece)
{
    return piece->GetWorldPosition();
}

// `v` turned about the vertical axis by `degrees`; a positive turn takes
// +x toward +z, the way that heading x target points down.
vector3df TurnAboutVertical(const vector3df& v, float degrees)
{
    // A turn of 90 degrees gives c = 0 and s = 1, so (1, 0, 0) becomes (0, 0, 1). The height is
    // left alone.
    const float radians = degrees * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return vector3df(v.X * c - v.Z * s, v.Y, v.X * s + v.Z * c);
}

std::string FileOf(const std::string& modelName)
{
    const std::string suffix = ".bdae";
    // The length is tested first because size() - suffix.size() would wrap round for a shorter
    // name. "truck" becomes "truck.bdae", while "truck.bdae" stays as it is.
    const bool hasSuffix = modelName.size() >= suffix.size() &&
                           modelName.compare(modelName.size() - suffix.size(), suffix.size(), suffix) == 0;
    return hasSuffix ? modelName : modelName + suffix;
}

boost::intrusive_ptr<ISceneNode> LoadNode(const std::string& modelName, tessel::scene::CSceneManager* sceneManager)
{
    // A null result is a valid outcome: the constructor that receives it leaves the vehicle
    // without a model.
    if (sceneManager == nullptr || modelName.empty()) {
        return nullptr;
    }
    return GameUtils::LoadScene(FileOf(modelName).c_str(), sceneManager);
}

tessel::collada::ITimeline* ControllerOf(const AnimationSetPtr& set)
{
    // The pointer is borrowed from the set and is to be used only while the set is held.
    return set ? set->getTimeline().get() : nullptr;
}

// The current state, unless it is going.
GS_StateBase* LiveCurrentState(bool& anyState)
{
    auto* stack = ZKLegacy::System::gxStateStack::GetInstance();
    ZKLegacy::System::gxGameState* current = stack != nullptr ? stack->GetCurrentState() : nullptr;
    // Set apart from the result, so a caller can tell an empty stack from a current state that is
    // being released or is no GS_StateBase; both answer null.
    anyState = current != nullptr;
    auto* state = dynamic_cast<GS_StateBase*>(current);
    return state != nullptr && !state->IsStateBeingReleased() ? state : nullptr;
}

void ScreenSize(int32_t& width, int32_t& height)
{
    // Both stay 0 when there is no game or no driver, which ReportBubble then treats as a narrow
    // screen.
    width = 0;
    height = 0;
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    if (driver != nullptr) {
        width = driver->getScreenSize().X;
        height = driver->getScreenSize().Y;
    }
}

}  // namespace trafficvehicle

using trafficvehicle::vector3df;

// Shared by all vehicles: while it is set, Drive holds those that carry an errand other than the
// busy and coin ones.
bool TownNPCCar::s_errandWait = false;

// Sets up neither a model nor a track animator; without a node, MoveTo and NodePosition work on
// m_place alone.
TownNPCCar::TownNPCCar(std::string name) : m_modelName(std::move(name))
{
    SetTemplateName(m_modelName);
}

// Attaches a loaded model and prepares what a building visit needs. The order counts: the scene
// node must be set before its animations are loaded, and the model animator must exist before
// CreateTrackAnimator hands it on. Without a node, everything after the rotation is skipped.
TownNPCCar::TownNPCCar(const boost::intrusive_ptr<tessel::scene::ISceneNode>& modelNode, std::string modelName)
    : m_modelName(std::move(modelName))
{
    SetTemplateName(m_modelName);
    SetSceneNode(modelNode);
    // A quarter turn: the models face +x, the road's frame +z.
    setRotation(tessel::core::quaternion(0.0f, 3.14159265358979f / 2.0f, 0.0f));
    if (m_SceneNode == nullptr) {
        return;
    }
    LoadModelAnimations(m_modelName);
    CreateTrackAnimator();
    m_shadowNode = trafficvehicle::Find(m_SceneNode.get(), "SHADOW");
    if (m_shadowNode != nullptr) {
        // Remembered because the shadow changes parents during a visit, and both moves put this
        // scale back.
        m_shadowScale = m_shadowNode->getScale();
    }
    m_bodyCentreNode = trafficvehicle::Find(m_SceneNode.get(), "Body_Center");
    if (tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        mapRoot->addChild(m_SceneNode.get());
    }
}

// The name is passed on twice by copy: the order in which arguments are evaluated is not fixed, so
// moving it into one could leave the other empty.
TownNPCCar::TownNPCCar(std::string name, tessel::scene::CSceneManager* sceneManager)
    : TownNPCCar(trafficvehicle::LoadNode(name, sceneManager), name)
{
}

TownNPCCar::~TownNPCCar()
{
    // The node tree hangs under the map root: it goes with the vehicle.
    if (tessel::scene::ISceneNode* tree = m_trackAnimator.GetSceneNode()) {
        tree->remove();
    }
}

// Needs a scene node. Replaces the node's animators with the one built from the model's file, and
// leaves m_modelAnimator null when there is no timeline, which PlayAnimation accepts.
void TownNPCCar::LoadModelAnimations(const std::string& name)
{
    m_SceneNode->removeAnimators();
    m_modelAnimator =
        tessel::collada::CColladaDatabase::constructAnimator(trafficvehicle::FileOf(name).c_str(), nullptr);
    if (!m_modelAnimator || !m_modelAnimator->getTimeline()) {
        // A model without clips drives without them.
        m_modelAnimator = nullptr;
        return;
    }
    // Set before the arrival clip starts; PlayAnimation then sets the looping again for each clip
    // it plays.
    m_modelAnimator->getTimeline()->setLooping(false);
    m_SceneNode->addAnimator(m_modelAnimator.get());
    PlayAnimation(kClipArrival, false);
}

void TownNPCCar::CreateTrackAnimator()
{
    TrackAnimator built(kTrackAnimatorFile, m_modelAnimator);
    m_trackAnimator.AssignFrom(built);
    // The node is the vehicle's now: the temporary must not hand it to the
    // scene cache when it goes.
    built.SetSceneNode(nullptr);
    // A building's animation only moves the vehicle: the race's slow motion
    // stays out of the town.
    m_trackAnimator.SetSlowMotionEnabled(false);
    if (m_trackAnimator.GetSceneNode() == nullptr) {
        ZKLegacy::Api::debug_out("The town vehicle %s has no track animator: %s could not be loaded",
                                 m_modelName.c_str(), kTrackAnimatorFile);
        return;
    }
    m_trackAnimator.setScale(kTrackAnimatorScale);
    if (tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        mapRoot->addChild(m_trackAnimator.GetSceneNode());
    }
}

// m_place stands in for the node's position when there is none, so that driving and coin drops
// still have a place to work from.
vector3df TownNPCCar::NodePosition() const
{
    return m_SceneNode ? m_SceneNode->getPosition() : m_place;
}

void TownNPCCar::MoveTo(const vector3df& position)
{
    // Kept up to date even with a node, since it is the fallback NodePosition and ReportBubble
    // read.
    m_place = position;
    if (m_SceneNode) {
        m_SceneNode->setPosition(position);
    }
}

// The turn that takes +z into `heading`, as quaternion::rotationFromTo
// makes it, with +z's terms worked out: every step of every vehicle turns
// its node, and the general form's double-precision roots and divisions
// were most of a driving step.
tessel::core::quaternion TownNPCCar::TurnFromForward(vector3df heading)
{
    using tessel::core::quaternion;
    using trafficvehicle::kIdentity;
    // A zero heading has no direction and would divide by zero below, so it gives no turn at all.
    const float lengthSQ = heading.getLengthSQ();
    if (lengthSQ == 0.0f) {
        return kIdentity;
    }
    // Headings are mostly of unit length already; the tolerance spares them the square root and
    // still corrects one that has drifted.
    if (std::fabs(lengthSQ - 1.0f) > 1e-5f) {
        heading *= 1.0f / std::sqrt(lengthSQ);
    }
    const float d = heading.Z;
    // Rounding can push the cosine slightly past 1, so the test is not for equality.
    if (d >= 1.0f) {
        return kIdentity;
    }
    // Caught here because s would be zero below and its inverse infinite.
    if (d <= -1.0f) {
        // Half a turn, about the axis rotationFromTo takes: +x x +z.
        return quaternion(0.0f, -1.0f, 0.0f, 0.0f);
    }
    // (0, 0, 1) x heading = (-y, x, 0); the halved angle's terms, of unit
    // length as they stand.
    const float s = std::sqrt((1.0f + d) * 2.0f);
    const float inverse = 1.0f / s;
    return quaternion(-heading.Y * inverse, heading.X * inverse, 0.0f, s * 0.5f);
}

void TownNPCCar::TurnNodeToHeading()
{
    setRotation(TurnFromForward(m_heading));
}

void TownNPCCar::PlayAnimation(const std::string& name, bool loop)
{
    // Without a model animator nothing plays, but the name is still recorded as the current
    // animation.
    if (tessel::collada::ITimeline* controller = trafficvehicle::ControllerOf(m_modelAnimator)) {
        controller->setClip(name.c_str());
        controller->setLooping(loop);
    }
    m_currentAnimation = name;
}

void TownNPCCar::ApplyScale(bool inTown)
{
    // The option is read at each call, so a changed value takes effect the next time the scale is
    // applied, for instance after a building visit.
    float scale = GameOptions::GetFloat(kScaleOption);
    if (inTown) {
        scale *= kTownScaleFactor;
    }
    setScale(scale);
}

// ---- Per frame ----

void TownNPCCar::Update(int64_t milliseconds)
{
    // Long frames are cut up so that a vehicle cannot jump past a piece or an entrance in one
    // move. The comparison is strict, so a frame of exactly two steps runs the loop once and
    // leaves one full step to the test below. Zero or negative time does nothing.
    while (milliseconds > kStepMilliseconds) {
        Step(kStepMilliseconds);
        milliseconds -= kStepMilliseconds;
    }
    if (milliseconds > 0) {
        Step(milliseconds);
    }
}

void TownNPCCar::Update(int64_t milliseconds, int32_t index)
{
    // Interact passes this index on to OnTapped later.
    m_index = index;
    Update(milliseconds);
}

// Runs one step of the current state. Entering and leaving wait for the track animator to reach
// its end, inside waits for time to pass, and any other state drives.
void TownNPCCar::Step(int64_t step)
{
    switch (m_state) {
    case kStateEntering:
        if (m_trackAnimator.IsAtEnd()) {
            // Finishing comes first: it puts the vehicle back under the map root and gives it the
            // position at which OnArrived drops the coins.
            FinishBuildingAnimation();
            m_state = kStateInside;
            OnArrived();
        }
        break;
    case kStateInside:
        m_waitTime += step;
        if (m_waitTime > kInsideMilliseconds) {
            // Starts the exit clip and changes the state to leaving. The special target is still
            // needed here, for its building and direction.
            StartBuildingAnimation(false);
            m_waitTime = 0;
        }
        break;
    case kStateLeaving:
        if (m_trackAnimator.IsAtEnd()) {
            FinishBuildingAnimation();
            // Away from where it went in; a vehicle that did not move (no
            // model) keeps the heading it had.
            const vector3df away = trafficvehicle::Flat(NodePosition() - m_animationStart);
            if (away.getLengthSQ() > 0.0f) {
                m_heading = trafficvehicle::Normalised(away);
            }
            m_state = kStateDriving;
            // Replaces the landing place of the animation with the link's far point. This has to
            // come after the heading is set and before PlaceAtPieceFacing, which looks for a lane
            // point from this position along that heading.
            MoveTo(m_specialTarget.farPoint);
            PlaceAtPieceFacing(m_specialTarget.farPiece);
            // PlaceAtPieceFacing may change the heading but does not turn the node.
            TurnNodeToHeading();
        }
        break;
    default:
        Drive(step);
        break;
    }
}

// Moves the vehicle by one step along its old heading, turns it toward the target, then checks
// whether it has reached an entrance or is close enough to the next piece to go on to the one
// after it.
void TownNPCCar::Drive(int64_t step)
{
    // Coin carriers and vehicles already on their way keep driving while the others wait.
    if (s_errandWait && !m_activity.empty() && m_activity != kActivityBusy && m_activity != kActivityCoin) {
        return;
    }
    float speed = kSpeed;
    float rate = kTurnRate;
    // Speed and turn rate are scaled together, which keeps the turning circle the same: distance
    // per degree does not change.
    if (m_activity == kActivityBusy) {
        speed *= kBusyFactor;
        rate *= kBusyFactor;
    }
    const float seconds = static_cast<float>(step) * 0.001f;
    const float dist = seconds * speed;
    const vector3df start = NodePosition();
    vector3df p = start;
    vector3df target;
    // An entrance goes before the next road piece, so the vehicle leaves the lane for it as soon
    // as ChooseNext has found one.
    if (m_hasSpecialTarget) {
        target = m_specialTarget.ownPoint;
    } else if (m_nextTrackItem != nullptr) {
        target = trafficvehicle::PiecePosition(m_nextTrackItem);
    } else {
        target = p;
    }
    const vector3df to = trafficvehicle::Normalised(target - p);
    p += m_heading * dist;
    // The look-ahead point lies toward the target rather than along the heading, so pieces change
    // before the vehicle reaches their middle, even in a bend.
    const vector3df look = p + to * kLookAhead;

    const float cosine = std::clamp(m_heading.dotProduct(to), 0.0f, 1.0f);
    // The cross product's height tells the side. Heading (0, 0, 1) with the target at (1, 0, 0)
    // gives +1, and the negative rate then turns +z toward +x, as TurnAboutVertical counts a
    // positive turn from +x to +z.
    if (m_heading.crossProduct(to).Y > 0.0f) {
        rate = -rate;
    }
    // The step's turn reaches the angle to the target (at most 90 degrees,
    // the cosine being clamped) when its cosine is below the target's: the
    // same test without an arc cosine a step. The turn's cosine changes only
    // with the step and the speed.
    const float turn = std::fabs(rate) * seconds;
    if (turn != m_stepTurn) {
        m_stepTurn = turn;
        m_stepTurnCosine = std::cos(turn * trafficvehicle::kDegreesToRadians);
    }
    // Snapping to the target direction avoids swinging past it. A 5 degree step has cosine 0.9962:
    // a target 3 degrees off (0.9986) is taken at once, one 10 degrees off (0.9848) is turned
    // toward. Turns over 90 degrees are tested apart because the cosine rises again past 180.
    if (turn > 90.0f || m_stepTurnCosine < cosine) {
        if (to.getLengthSQ() > 0.0f) {
            m_heading = to;
        }
    } else {
        m_heading = trafficvehicle::TurnAboutVertical(m_heading, rate * seconds);
    }
    TurnNodeToHeading();

    // Starting the animation puts the model under the animator's tree, so the step ends here:
    // MoveTo would overwrite the place it was given there. Lengths are compared squared to spare a
    // root.
    if (m_hasSpecialTarget && (p - target).getLengthSQ() < kEntranceReach * kEntranceReach) {
        StartBuildingAnimation(true);
        return;
    }
    if ((look - target).getLengthSQ() < kPieceReach * kPieceReach && m_nextTrackItem != nullptr) {
        // The order matters: ChooseNext reads the current piece for its links and the previous one
        // to avoid turning back.
        m_previousTrackItem = currentTrackItem;
        currentTrackItem = m_nextTrackItem;
        ChooseNext();
    }
    MoveTo(p);
    if (m_activity.empty()) {
        // Asked on each driving step while there is no errand, so a vehicle takes one at a time.
        m_activity = DataManager::GetInstance()->GetBuildingBadge(this);
        if (!m_activity.empty()) {
            ZKLegacy::Api::debug_out("TownNPCCar: %s takes the errand \"%s\"\n", m_modelName.c_str(),
                                     m_activity.c_str());
            // Lets ReportBubble log the new errand's bubble once.
            m_bubbleLogged = false;
        }
    }
}

// Adds this vehicle's bubble to the data manager's list. A vehicle without an errand, or one
// already driving to its building, shows none.
void TownNPCCar::ReportBubble(int32_t index)
{
    if (m_activity.empty() || m_activity == kActivityBusy) {
        return;
    }
    // The absolute position is used because the projection needs world coordinates, whatever the
    // node's parent is.
    vector3df anchor = m_SceneNode ? m_SceneNode->getAbsolutePosition() : m_place;
    anchor.Y += kBubbleHeight;
    int32_t width = 0;
    int32_t height = 0;
    trafficvehicle::ScreenSize(width, height);
    Game* game = Game::GetInstance();
    tessel::scene::CCollisionManager* collision = game != nullptr ? game->GetCollisionManager() : nullptr;
    tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr;
    tessel::scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera().get() : nullptr;
    // The projection answers window pixels: the design point (1136 x 640)
    // scaled by the viewport. The widest screens count in points of two
    // pixels.
    tessel::core::vector2di screen(0, 0);
    // Without a collision manager or a camera the record is still added, at screen position (0,
    // 0).
    if (collision != nullptr && camera != nullptr) {
        screen = collision->getScreenPointFromPosition(anchor, camera);
    }
    // On a screen 2732 pixels wide a point is two pixels: pixel 1501 is recorded as 750 and logged
    // as 1500.
    const int32_t pointSize = width >= trafficvehicle::kHalvingWidth ? 2 : 1;
    DataManager::BubbleRecord record;
    record.MarkerIndex = index;
    record.Icon = m_activity;
    record.Kind = kBubbleKind;
    record.X = screen.X / pointSize;
    record.Y = screen.Y / pointSize;
    record.Object = this;
    if (!m_bubbleLogged) {
        // Where a player (or a script) finds the bubble, in window pixels.
        m_bubbleLogged = true;
        ZKLegacy::Api::debug_out("TownNPCCar: %s shows its \"%s\" bubble at %d %d\n", m_modelName.c_str(),
                                 m_activity.c_str(), static_cast<int>(record.X * pointSize),
                                 static_cast<int>(record.Y * pointSize));
    }
    DataManager::GetInstance()->m_BubbleList.push_back(std::move(record));
}

// ---- Roads and path ----

void TownNPCCar::ChooseNext()
{
    // A path, when there is one, decides the next piece. Entrances are looked for in either case,
    // before the early return, so that a vehicle following its path finds its building.
    m_nextTrackItem = GetNextTrackInPath();
    if (currentTrackItem == nullptr) {
        return;
    }
    if (currentTrackItem->HasExtraLinks()) {
        CheckBuildingLinks();
    }
    if (m_nextTrackItem != nullptr) {
        return;
    }
    std::vector<TownTrackItem*> candidates;
    for (const TownTrackItem::RoadLanePoint& point : currentTrackItem->GetLanePoints()) {
        // Leaves out the way it came, so vehicles turn back only at dead ends. A neighbour linked
        // from several lane points is listed as often: links A, A and B give A two chances in
        // three.
        if (point.link != nullptr && point.link != m_previousTrackItem) {
            candidates.push_back(point.link);
        }
    }
    if (candidates.empty()) {
        // The previous piece, when it is the only way on; else stay.
        for (const TownTrackItem::RoadLanePoint& point : currentTrackItem->GetLanePoints()) {
            if (point.link != nullptr) {
                candidates.push_back(point.link);
            }
        }
    }
    if (candidates.empty()) {
        // Keeps the list from being empty, so the division below has no zero divisor and the next
        // piece is not null once there is a current one; PlaceOnPiece depends on that.
        candidates.push_back(currentTrackItem);
    }
    m_nextTrackItem = candidates[static_cast<size_t>(GameRandom::Next()) % candidates.size()];
}

void TownNPCCar::CheckBuildingLinks()
{
    // Looks for an enabled entrance to the destination building, and accepts one only while the
    // vehicle is busy, so that wandering traffic passes buildings by.
    for (const TownTrackItem::ExtraRoadLink& link : currentTrackItem->GetExtraLinks()) {
        if (link.enabled == 0 || m_activity != kActivityBusy || link.building == nullptr ||
            link.building->GetTemplateName() != m_destinationName) {
            continue;
        }
        // The first match is kept until the visit starts. It is a copy, because leaving the
        // building reads its far point and far piece much later, when the vehicle is no longer at
        // this link.
        if (!m_hasSpecialTarget) {
            m_specialTarget = link;
            m_hasSpecialTarget = true;
        }
        return;
    }
}

// Sets the destination and its path together, keeping the rule that both are set or both are
// empty. A destination that cannot be reached, or a vehicle without a current piece, ends with
// neither.
void TownNPCCar::SetDestination(TownTrackItem* piece)
{
    m_TrackDestination = piece;
    m_Path.clear();
    if (piece == nullptr) {
        return;
    }
    if (currentTrackItem != nullptr) {
        currentTrackItem->GeneratePath(piece, m_Path);
    }
    if (m_Path.empty()) {
        m_TrackDestination = nullptr;
        return;
    }
    if (m_Path[0] != currentTrackItem) {
        ZKLegacy::Api::AssertFail(trafficvehicle::kReportFile, __LINE__, "TownNPCCar::SetDestination",
                                  "m_Path[0] == currentTrackItem");
    }
}

// Gives the piece after the current one on the path, or null when there is no path or no further
// piece; ChooseNext then picks at random.
TownTrackItem* TownNPCCar::GetNextTrackInPath()
{
    // Counted in signed numbers because size() - 2 would wrap for a path of none or one. The last
    // piece has no successor and is not matched: on path A, B, C, being on B gives C, while being
    // on C falls through to a new path. Searching from the back takes the later place of a piece
    // that occurs twice.
    for (int64_t k = static_cast<int64_t>(m_Path.size()) - 2; k >= 0; --k) {
        if (m_Path[static_cast<size_t>(k)] == currentTrackItem) {
            return m_Path[static_cast<size_t>(k) + 1];
        }
    }
    const bool holds =
        (m_TrackDestination != nullptr && !m_Path.empty()) || (m_TrackDestination == nullptr && m_Path.empty());
    if (!holds) {
        ZKLegacy::Api::AssertFail(
            trafficvehicle::kReportFile, __LINE__, "TownNPCCar::GetNextTrackInPath",
            "(m_TrackDestination && m_Path.size() > 0) || (!m_TrackDestination && m_Path.size() == 0)");
    }
    if (m_TrackDestination == nullptr || m_Path.empty()) {
        return nullptr;
    }
    // Off the path (a building let it out elsewhere): a new one from here.
    m_Path.clear();
    if (currentTrackItem != nullptr) {
        currentTrackItem->GeneratePath(m_TrackDestination, m_Path);
    }
    if (!m_Path.empty() && currentTrackItem != m_Path[0]) {
        ZKLegacy::Api::AssertFail(trafficvehicle::kReportFile, __LINE__, "TownNPCCar::GetNextTrackInPath",
                                  "m_Path.size() <= 0 || currentTrackItem == m_Path[0]");
    }
    if (m_Path.empty()) {
        // Unreachable from here: the destination goes with the path.
        m_TrackDestination = nullptr;
        return nullptr;
    }
    // A path of one piece means the vehicle is already there.
    return m_Path.size() >= 2 ? m_Path[1] : nullptr;
}

// Finds the first town piece with a link to the building and drives to the road between that
// link's two ends. Without a building or such a link the destination is cleared.
void TownNPCCar::SetDestinationBuilding(TycoonObject* building)
{
    if (building == nullptr) {
        SetDestination(nullptr);
        return;
    }
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    const int32_t count = objects->getNumTownTracks();
    for (int32_t i = 0; i < count; ++i) {
        TownTrackItem* piece = objects->getTownTrack(i);
        if (piece == nullptr) {
            continue;
        }
        for (const TownTrackItem::ExtraRoadLink& link : piece->GetExtraLinks()) {
            if (link.building != building) {
                continue;
            }
            vector3df middle = trafficvehicle::PiecePosition(piece);
            if (link.farPiece != nullptr) {
                // Entrances at (4, 0, 6) and (8, 0, 6) give (6, 0, 6), and the probe runs straight
                // down through it from 1000 above to 1000 below.
                middle = (middle + trafficvehicle::PiecePosition(link.farPiece)) * 0.5f;
            }
            const tessel::core::line3df probe(middle + vector3df(0.0f, trafficvehicle::kProbeHeight, 0.0f),
                                              middle - vector3df(0.0f, trafficvehicle::kProbeHeight, 0.0f));
            TycoonObject* hit = objects->pickObjectBySegment(probe);
            TownTrackItem* road = hit != nullptr ? hit->AsTownTrackItem() : nullptr;
            // Halfway between the two entrances usually lies the building
            // itself: then the piece at this entrance is where to go.
            SetDestination(road != nullptr ? road : piece);
            return;
        }
    }
    SetDestination(nullptr);
}

// Puts the vehicle in the middle of a piece, without a destination, facing the neighbour it will
// drive to. A null piece leaves its position and heading as they were.
void TownNPCCar::PlaceOnPiece(TownTrackItem* piece)
{
    currentTrackItem = piece;
    // With the piece itself as the previous one, ChooseNext leaves out no neighbour.
    m_previousTrackItem = piece;
    m_nextTrackItem = piece;
    SetDestination(nullptr);
    if (piece == nullptr) {
        return;
    }
    SetGridPosition(piece->GetPosition());
    MoveTo(trafficvehicle::PiecePosition(piece));
    ChooseNext();
    const vector3df toNext =
        trafficvehicle::Flat(trafficvehicle::PiecePosition(m_nextTrackItem) - trafficvehicle::PiecePosition(piece));
    // When the next piece is this one there is no direction to take, and the old heading stays.
    if (toNext.getLengthSQ() > 0.0f) {
        m_heading = trafficvehicle::Normalised(toNext);
    }
    TurnNodeToHeading();
}

// Takes over a piece without moving the vehicle, choosing the way on by its present heading; the
// caller sets position and heading first and turns the node afterwards.
void TownNPCCar::PlaceAtPieceFacing(TownTrackItem* piece)
{
    currentTrackItem = piece;
    m_previousTrackItem = piece;
    m_nextTrackItem = piece;
    SetDestination(nullptr);
    if (piece == nullptr) {
        return;
    }
    const vector3df from = NodePosition();
    for (const TownTrackItem::RoadLanePoint& point : piece->GetLanePoints()) {
        vector3df toPoint = point.worldPosition - from;
        // A cosine of 0.8 allows about 37 degrees to either side. The length test comes first
        // because normalize changes the vector in place and a zero vector has no direction.
        if (toPoint.getLengthSQ() <= 0.0f || toPoint.normalize().dotProduct(m_heading) <= trafficvehicle::kAheadCone) {
            continue;
        }
        if (point.link != nullptr) {
            m_nextTrackItem = point.link;
        }
        // The first lane point ahead ends the search even without a link; the next piece then
        // stays this one.
        break;
    }
    const vector3df toNext =
        trafficvehicle::Flat(trafficvehicle::PiecePosition(m_nextTrackItem) - trafficvehicle::PiecePosition(piece));
    if (toNext.getLengthSQ() > 0.0f) {
        m_heading = trafficvehicle::Normalised(toNext);
    }
}

// ---- Buildings ----

void TownNPCCar::StartBuildingAnimation(bool entering)
{
    using tessel::scene::ISceneNode;
    using trafficvehicle::Find;
    using trafficvehicle::ResetTransform;

    // Only the flag is cleared. The target itself stays, since the exit animation and the return
    // to the road read it.
    m_hasSpecialTarget = false;
    Building* building = m_specialTarget.building;
    AnimationSetPtr set;
    if (building != nullptr) {
        const std::string file = building->GetTemplateName() + ".bdae";
        set = tessel::collada::CColladaDatabase::constructAnimator(file.c_str(), nullptr);
        // Without a timeline there is nothing to play, and the animator is given no set.
        if (!trafficvehicle::ControllerOf(set)) {
            set = nullptr;
        }
    }
    ISceneNode* car = GetSceneNode();
    if (car != nullptr) {
        // The road transform is wiped because the model is about to be placed relative to
        // CAR_BODY.
        car->setPosition(vector3df(0.0f, 0.0f, 0.0f));
        car->setRotation(trafficvehicle::kIdentity);
    }
    if (building != nullptr) {
        m_trackAnimator.setPosition(building->GetSceneNode() != nullptr ? building->getPosition()
                                                                        : building->GetWorldPosition());
        m_trackAnimator.setRotation(building->GetWorldRotation());
    }
    m_trackAnimator.SetAnimation(set);
    // The same link gives opposite sides for the two clips: a vehicle that enters on the left
    // leaves on the right, and the other way round.
    const bool side = m_specialTarget.direction != 0;
    const char* clip = nullptr;
    if (entering) {
        clip = side ? "entrance_left" : "entrance_right";
        ZKLegacy::Api::debug_out("%s\n", clip);
        m_state = kStateEntering;
    } else {
        clip = side ? "exit_right" : "exit_left";
        m_state = kStateLeaving;
    }
    if (tessel::collada::ITimeline* controller = m_trackAnimator.GetController()) {
        if (FindClipQuietly(*controller, clip) >= 0) {
            controller->setClip(clip);
            controller->setLooping(false);
        } else {
            // Without the clip the building plays nothing: the visit goes on
            // at once.
            m_trackAnimator.SetAnimation(nullptr);
        }
    }

    ISceneNode* tree = m_trackAnimator.GetSceneNode();
    ISceneNode* body = Find(tree, "CAR_BODY");
    ISceneNode* root = Find(tree, "CAR_ROOT");
    ISceneNode* shadowParent = Find(tree, "CAR_SHADOW");
    // Held while it moves: the model's tree lets it go here.
    const boost::intrusive_ptr<ISceneNode> shadow(m_shadowNode);
    const boost::intrusive_ptr<ISceneNode> held(car);
    if (car != nullptr && body != nullptr) {
        car->remove();
    }
    if (m_shadowNode != nullptr && shadowParent != nullptr) {
        m_shadowNode->remove();
    }
    // Clears the pose the last clip left, so that a node the new clip does not drive starts from
    // rest. The traversal below then poses the tree before any position in it is measured.
    for (ISceneNode* node : {Find(tree, "TRACK_ANIM_ROOT"), body, root, shadowParent}) {
        ResetTransform(node);
    }
    if (tree != nullptr) {
        tessel::scene::SAnimateTraversal(0, true)(tree);
    }
    if (entering) {
        if (car != nullptr) {
            car->updateAbsolutePosition();
        }
        m_animationStart = car != nullptr ? car->getAbsolutePosition() : m_place;
    }
    // Under the tree the animator's own scale applies; the town scale returns with ApplyScale in
    // FinishBuildingAnimation.
    setScale(1.0f);
    if (car != nullptr && body != nullptr) {
        body->addChild(car);
        tree->updateAbsolutePositionRecursive(true, true);
        const vector3df rootPosition = root != nullptr ? root->getAbsolutePosition() : body->getAbsolutePosition();
        // Places the model's origin on CAR_ROOT while it turns with CAR_BODY. With an unturned,
        // unscaled body at (2, 1, 0) and the root at (2, 0, 0), the offset is (0, 1, 0) and the
        // model goes to (0, -1, 0) under the body. The inverse undoes the body's turn and scale;
        // without a root the offset is zero.
        const vector3df offset = body->getAbsolutePosition() - rootPosition;
        tessel::core::matrix4 inverse;
        body->getAbsoluteTransformation().getInverse(inverse);
        vector3df local = -offset;
        inverse.rotateVectInPlace(local);
        car->setPosition(local);
    }
    if (m_shadowNode != nullptr && shadowParent != nullptr) {
        shadowParent->addChild(m_shadowNode);
        m_shadowNode->setScale(m_shadowScale);
    }
}

// Takes the vehicle out of the animator's tree and puts it back on the map where the clip left it.
// World positions and the heading are read while it still hangs in the tree, because detaching it
// loses them.
void TownNPCCar::FinishBuildingAnimation()
{
    using tessel::scene::ISceneNode;

    ISceneNode* tree = m_trackAnimator.GetSceneNode();
    if (tree != nullptr) {
        tree->updateAbsolutePositionRecursive(true, true);
    }
    ISceneNode* body = trafficvehicle::Find(tree, "CAR_BODY");
    // The body's last turn, taken from its frame (which carries the
    // animator's scale as well) as the turn of -x.
    vector3df heading(-1.0f, 0.0f, 0.0f);
    if (body != nullptr) {
        body->getAbsoluteTransformation().rotateVectInPlace(heading);
    }
    ISceneNode* car = GetSceneNode();
    // As at the start of the animation, these keep both nodes alive between remove and addChild.
    const boost::intrusive_ptr<ISceneNode> held(car);
    const boost::intrusive_ptr<ISceneNode> shadow(m_shadowNode);
    vector3df landing = NodePosition();
    if (car != nullptr) {
        car->updateAbsolutePosition();
        landing = car->getAbsolutePosition();
        // The body centre's Root, where the model has one, gives the landing place instead of the
        // model's origin.
        if (ISceneNode* bodyRoot = trafficvehicle::Find(m_bodyCentreNode, "Root")) {
            landing = bodyRoot->getAbsolutePosition();
        }
        car->remove();
    }
    if (m_shadowNode != nullptr) {
        m_shadowNode->remove();
        if (ISceneNode* modelRoot = trafficvehicle::Find(car, "ROOT")) {
            modelRoot->addChild(m_shadowNode);
        }
    }
    if (car != nullptr) {
        if (ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
            mapRoot->addChild(car);
        }
    }
    // Comes after the node is back under the map root, since the position is relative to its
    // parent.
    MoveTo(landing);
    ApplyScale(true);
    if (m_shadowNode != nullptr) {
        m_shadowNode->setScale(m_shadowScale);
    }
    heading = trafficvehicle::Normalised(trafficvehicle::Flat(heading));
    // A body that ended pointing straight up or down has no heading on the ground, so the old one
    // is kept.
    if (heading.getLengthSQ() > 0.0f) {
        m_heading = heading;
    }
    tessel::core::quaternion turn;
    // The turn is measured from -x here, as for the body above, and not from +z as in
    // TurnFromForward. After an exit, Step turns the node again for the road.
    turn.rotationFromTo(vector3df(-1.0f, 0.0f, 0.0f), m_heading);
    setRotation(turn);
    m_trackAnimator.Stop();
}

// Ends the errand on arrival inside. With the activity empty, the vehicle can take a new errand
// once it drives again.
void TownNPCCar::OnArrived()
{
    SetDestination(nullptr);
    m_savedActivity.clear();
    m_activity.clear();
    DropCoins();
}

void TownNPCCar::DropCoins()
{
    m_coinCount =
        trafficvehicle::kCoinBase + trafficvehicle::kCoinStep * (GameRandom::Next() % trafficvehicle::kCoinSteps);
    // Between one and three piles. 50 coins in three piles give 16 each with 2 left over, so the
    // first pile holds 18.
    const int32_t piles = 1 + GameRandom::Next() % trafficvehicle::kMostPiles;
    const int32_t amount = m_coinCount / piles;
    const int32_t spread = trafficvehicle::kFullTurn / piles;
    const int32_t start = GameRandom::Next() % trafficvehicle::kFullTurn;
    const vector3df grid = WorldToGrid(NodePosition());
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr;
    std::string said;
    for (int32_t k = 0; k < piles; ++k) {
        // Each pile gets its own sector of the circle and a random place in it, so piles spread
        // out. For three piles the sectors are 120 degrees wide, centred on start, start + 120 and
        // start + 240. The remainder keeps its sign, so a small start can give an angle just below
        // zero.
        const int32_t angle =
            (spread * k + start + spread / 2 - GameRandom::Next() % spread) % trafficvehicle::kFullTurn;
        // The first pile carries what the division leaves over, so that the
        // piles pay every coin counted.
        const int32_t pile = k == 0 ? amount + m_coinCount % piles : amount;
        objects->SpawnCoinPickUp(grid, "coin", static_cast<float>(angle), pile, scene);
        said.push_back(' ');
        said.append(std::to_string(pile));
    }
    ZKLegacy::Api::debug_out("TownNPCCar: %s drops %d coins in %d piles:%s\n", m_modelName.c_str(),
                             static_cast<int>(m_coinCount), static_cast<int>(piles), said.c_str());
    // Needed for a tapped coin carrier, whose coin errand ends here; on arrival it is already
    // empty.
    m_activity.clear();
}

// ---- Errands ----

void TownNPCCar::OnTapped(int32_t index)
{
    ++m_interactions;
    m_index = index;
    // A coin carrier pays out at once and opens no dialog.
    if (m_activity == kActivityCoin) {
        PlayAnimation(kClipSpecialAction, false);
        DropCoins();
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    std::string word = m_activity;
    // Taken as unsigned char because toupper is undefined for negative values. An activity "wash"
    // would ask for the key "DIALOG.KORVALE_WASH_01.text".
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string key = "DIALOG.KORVALE_" + word + "_01.text";
    Game* game = Game::GetInstance();
    const char* text =
        MenuStringManager::GetInstance()->GetString(key.c_str(), game != nullptr ? game->GetLanguageTable() : 0);
    flash->SetText(trafficvehicle::kMovie, trafficvehicle::kDialogText, text != nullptr ? text : "");
    flash->SetText(trafficvehicle::kMovie, trafficvehicle::kDialogShadow, text != nullptr ? text : "");
    {
        // What the movie's field now holds, read back, as the player reads it.
        swfcore::ASValue shown;
        flash->GetCharacterHandle(trafficvehicle::kMovie, trafficvehicle::kDialogText)
            .getMember(shown, swfcore::String("text"));
        swfcore::String scratch;
        ZKLegacy::Api::debug_out("TownNPCCar: %s says \"%s\"\n", m_modelName.c_str(), shown.toString(scratch).c_str());
    }
    const std::string& templateName = GetTemplateName();
    if (templateName.size() > trafficvehicle::kCharacterNameStart) {
        // The name runs to the next underscore, or to the end without one: "Char_Abe_Town" gives
        // "Abe" and the picture "Abe_VS.png". Names of five characters or fewer skip the picture.
        const size_t end = templateName.find('_', trafficvehicle::kCharacterNameStart);
        const std::string name = templateName.substr(
            trafficvehicle::kCharacterNameStart,
            end == std::string::npos ? std::string::npos : end - trafficvehicle::kCharacterNameStart);
        // Without that picture the dialog keeps the one it shows.
        flash->ReplaceTextureByName(trafficvehicle::kMovie, trafficvehicle::kPortraitBitmap,
                                    (name + "_VS.png").c_str());
    }
    flash->SetVisible(trafficvehicle::kMovie, trafficvehicle::kDialog, true);
    int32_t width = 0;
    int32_t height = 0;
    trafficvehicle::ScreenSize(width, height);
    flash->SetClipScreenPosition(trafficvehicle::kMovie, trafficvehicle::kPointer, width / 2, height / 2);
    flash->GotoFrame(trafficvehicle::kMovie, trafficvehicle::kPointer, 0, false);
    flash->SetVisible(trafficvehicle::kMovie, trafficvehicle::kPointer, true);

    bool anyState = false;
    GS_StateBase* state = trafficvehicle::LiveCurrentState(anyState);
    // A state that is going must not have its camera moved, and the vehicle is not noted as the
    // hint's. With no state at all the function goes on, and the cast below yields null.
    if (anyState && state == nullptr) {
        return;
    }
    if (auto* tycoon = dynamic_cast<GS_TycoonMode*>(state)) {
        if (TycoonObject* building = TycoonObjectManager::GetInstance()->getBuilding(m_destinationName)) {
            tycoon->GetCamera().panTo(building->GetWorldPosition());
        }
    }
    DataManager::GetInstance()->m_HintVehicle = this;
}

// Sends the vehicle to its errand's building after the dialog is confirmed.
void TownNPCCar::OnGotoConfirmed()
{
    DataManager::GetInstance()->m_HintVehicle = nullptr;
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(trafficvehicle::kMovie, trafficvehicle::kDialog, false);
    flash->SetVisible(trafficvehicle::kMovie, trafficvehicle::kPointer, false);
    SetDestinationBuilding(TycoonObjectManager::GetInstance()->getBuilding(m_destinationName));
    ZKLegacy::Api::debug_out("TownNPCCar: %s drives to %s along %d road pieces\n", m_modelName.c_str(),
                             m_destinationName.c_str(), static_cast<int>(m_Path.size()));
    // Saved before the busy marker overwrites it: ResetActivity needs the errand's name to clear
    // its badge. Busy hides the bubble, changes the speed and lets CheckBuildingLinks accept the
    // entrance.
    m_savedActivity = m_activity;
    m_activity = kActivityBusy;
    PlayAnimation(kClipSpecialAction, false);
}

void TownNPCCar::ResetActivity()
{
    DataManager* data = DataManager::GetInstance();
    // Both names are cleared because a busy vehicle holds its errand only in the saved one. The
    // badges go before the activity is emptied, since its text identifies them.
    data->ClearBuildingBadge(m_activity);
    data->ClearBuildingBadge(m_savedActivity);
    m_activity.clear();
    SetDestination(nullptr);
}

// Drops the pointer to the building along with the errand and any pending entrance. The far point
// and piece remain, so a vehicle already inside can still return to the road;
// StartBuildingAnimation accepts the null building.
void TownNPCCar::ReleaseBuilding()
{
    ResetActivity();
    m_hasSpecialTarget = false;
    m_specialTarget.building = nullptr;
}

bool TownNPCCar::StartSpecialAction(int64_t nowMilliseconds)
{
    // An errand comes first: the action is refused and nothing is recorded.
    if (!m_activity.empty()) {
        return false;
    }
    DataManager* data = DataManager::GetInstance();
    data->m_GarageBubbleObject = this;
    data->m_GarageBubbleTime = nowMilliseconds;
    PlayAnimation(kClipSpecialAction, false);
    return true;
}

// Acts as a tap with the index last given by Update or OnTapped.
void TownNPCCar::Interact()
{
    ZKLegacy::Api::debug_out("TownNPCCar::Interact %s", m_modelName.c_str());
    OnTapped(m_index);
}
