// The car's clips and its track animations over stunt pieces.
#include <cmath>
#include <string>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/SuperGuide.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SAnimateTraversal.h"
#include "tessel/scene/SceneGraphLock.h"

namespace caranimation {

using tessel::core::quaternion;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

// Hands the car over to a stunt piece's animation and back, and plays the car's own clips in
// between. StartTrackAnimation puts the piece's clip into the track animator, hangs the car and
// shadow nodes in that animator's tree and sets m_inTrackAnimation. IsTrackAnimationDone and the
// timing queries then read the animator's timeline, and EndTrackAnimation hangs the nodes back and
// sets position, waypoint and heading. The car's own clips run on m_animationSet, which may be
// null. CreateTrackAnimator has to come first, or a stunt has no tree to carry the car.
constexpr const char* kReportFile = "src/Game/Racing/CarAnimation.cpp";
constexpr const char* kTrackAnimatorFile = "track_anim_nodes.bdae";
constexpr float kTrackAnimatorScale = 300.0f;
constexpr float kCarScale = 240.0f;
// The car and its shadow are a little smaller while a stunt carries them.
constexpr float kCarriedScale = 0.8f;
// A floor, not a fixed speed: a car entering at 1200 is raised to 1500, one at 1800 keeps its
// 1800.
constexpr float kEntrySpeed = 1500.0f;
// Clip times are floats, so a clip counts as ended within this distance of its end: with an end of
// 2.0, a time of 1.9995 is ended and 1.99 still plays.
constexpr float kClipEndTolerance = 0.001f;

const quaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// Returns a borrowed pointer, null when the start node is null or the name is not found, so
// callers have one test to make.
ISceneNode* Find(ISceneNode* under, const char* name)
{
    // The tree keeps the node alive while the car holds it.
    return under != nullptr ? under->getSceneNodeFromName(name).get() : nullptr;
}

// Accepts null, because StartTrackAnimation passes it nodes that the stunt's tree may lack.
void ResetTransform(ISceneNode* node)
{
    if (node == nullptr) {
        return;
    }
    node->setRotation(kIdentity);
    node->setScale(vector3df(1.0f, 1.0f, 1.0f));
    node->setPosition(vector3df(0.0f, 0.0f, 0.0f));
}

// Null stands both for no set and for a set without a timeline. The result is borrowed, so the set
// must outlive its use.
tessel::collada::ITimeline* ControllerOf(const AnimationSetPtr& set)
{
    return set ? set->getTimeline().get() : nullptr;
}

}  // namespace caranimation

// The name is recorded even when there is no timeline to play it, so m_currentAnimation tells
// which clip was asked for, not that it runs.
void Car::PlayAnimation(const std::string& name, bool loop)
{
    if (tessel::collada::ITimeline* controller = caranimation::ControllerOf(m_animationSet)) {
        controller->setClip(name.c_str());
        controller->setLooping(loop);
    }
    m_currentAnimation = name;
}

// The order of the tests matters: a running stunt counts as an action whatever the clip is called,
// the idle clips do not count, and another clip counts until its time reaches its end. Without a
// timeline that last case is false.
bool Car::IsActionAnimationPlaying()
{
    if (m_inTrackAnimation) {
        m_actionClipPlaying = true;
    } else if (m_currentAnimation == "idle_02" || m_currentAnimation == "idle") {
        m_actionClipPlaying = false;
    } else {
        const tessel::collada::ITimeline* controller = caranimation::ControllerOf(m_animationSet);
        m_actionClipPlaying =
            controller != nullptr &&
            std::fabs(controller->getCurrentClipEnd() - controller->getTime()) > caranimation::kClipEndTolerance;
    }
    return m_actionClipPlaying;
}

void Car::LoadAnimations(const std::string& modelName)
{
    tessel::scene::ISceneNode* model = GetSceneNode();
    if (model == nullptr) {
        return;
    }
    // Taken off before loading, so that a second call does not stack a new set on the old one. If
    // the new file then has no clips, the model is left with no animator.
    model->removeAnimators();
    m_animationSet = tessel::collada::CColladaDatabase::constructAnimator(modelName.c_str(), nullptr);
    // A model file without clips (or none at all) leaves the car without
    // reactions; everything that plays them checks for the set.
    if (!m_animationSet || !m_animationSet->getTimeline()) {
        m_animationSet = nullptr;
        return;
    }
    m_animationSet->getTimeline()->setLooping(false);
    model->addAnimator(m_animationSet.get());
    PlayAnimation("vroosha_right", false);
}

// Builds the animator in a temporary, takes its contents over and hangs the tree under the map
// root, the same parent that EndTrackAnimation gives the car back to.
void Car::CreateTrackAnimator()
{
    TrackAnimator built(caranimation::kTrackAnimatorFile, m_animationSet);
    m_trackAnimator.AssignFrom(built);
    // The node is the car's now: the temporary must not hand it to the
    // scene cache when it goes.
    built.SetSceneNode(nullptr);
    // Without a tree the lookups in StartTrackAnimation find nothing, so the car and its shadow
    // stay under their own parents during a stunt.
    if (m_trackAnimator.GetSceneNode() == nullptr) {
        ZKLegacy::Api::debug_out("The car %s has no track animator: %s could not be loaded", m_characterName.c_str(),
                                 caranimation::kTrackAnimatorFile);
        return;
    }
    m_trackAnimator.setScale(caranimation::kTrackAnimatorScale);
    if (tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        mapRoot->addChild(m_trackAnimator.GetSceneNode());
    }
}

// The stunt's animation set, or none (reported once per file and clip) when
// the piece's file is missing or lacks the clip.
AnimationSetPtr Car::LoadTrackAnimation(TrackItem* piece, const std::string& clip)
{
    // No piece is no error here, so nothing is reported.
    if (piece == nullptr) {
        return nullptr;
    }
    const std::string file = piece->GetTemplateName() + ".bdae";
    AnimationSetPtr set = tessel::collada::CColladaDatabase::constructAnimator(file.c_str(), nullptr);
    const tessel::collada::ITimeline* controller = caranimation::ControllerOf(set);
    // A negative index means the timeline has no such clip; a file that loads but lacks the clip
    // is turned down like a missing one.
    const bool hasClip = controller != nullptr && FindClipQuietly(*controller, clip.c_str()) >= 0;
    if (hasClip) {
        return set;
    }
    // A missing loop.bdae gives the key "loop.bdae", whatever the clip; a loaded one that lacks
    // the clip jump gives "loop.bdae jump". Each key ends in a line break.
    const std::string key = file + (controller != nullptr ? " " + clip : std::string()) + "\n";
    // The line break put before both strings makes only a whole entry match. Without it, op.bdae
    // would be found inside the entry for loop.bdae and go unreported.
    if (("\n" + m_reportedTrackAnimations).find("\n" + key) == std::string::npos) {
        m_reportedTrackAnimations += key;
        if (controller == nullptr) {
            ZKLegacy::Api::AssertFail(caranimation::kReportFile, __LINE__, "Car::StartTrackAnimation",
                                      "false && \"The stunt animation file %s is missing or has no clips; the car "
                                      "drives on without it\"",
                                      file.c_str());
        } else {
            ZKLegacy::Api::AssertFail(caranimation::kReportFile, __LINE__, "Car::StartTrackAnimation",
                                      "false && \"The stunt animation file %s has no clip %s; the car drives on "
                                      "without it\"",
                                      file.c_str(), clip.c_str());
        }
    }
    return nullptr;
}

// Works in a fixed order: entry speed, boost and outcome first, which hold with or without an
// animation, then the new clip, and last the move of the car and shadow into the posed tree.
void Car::StartTrackAnimation(TrackItem* piece, const tessel::core::vector3df& position,
                              const tessel::core::quaternion& rotation, const std::string& clip, int32_t stuntOutcome,
                              int32_t boostAmount)
{
    using caranimation::Find;
    using caranimation::ResetTransform;
    using tessel::core::vector3df;
    using tessel::scene::ISceneNode;

    if (m_speed < caranimation::kEntrySpeed) {
        m_speed = caranimation::kEntrySpeed;
        if (m_quickTimeEvent) {
            m_quickTimeEvent->SetEntrySpeed(caranimation::kEntrySpeed);
        }
    }
    const AnimationSetPtr set = LoadTrackAnimation(piece, clip);
    if (boostAmount != 0) {
        StartQteBoost();
    }
    // The stunt's outcome and boost stand even when its animation cannot
    // play: the car keeps driving with them.
    m_stuntOutcome = stuntOutcome;
    if (m_quickTimeEvent) {
        m_qteBoostHoldTime = GameOptions::GetFloat("QTE_Boost_Time");
        m_qteBoostSpeed = static_cast<float>(boostAmount);
        // The halving is done in integers before the conversion: a boost of 301 gives a speed of
        // 301 and a decay of 150.
        m_qteBoostDecay = static_cast<float>(boostAmount / 2);
    }
    if (!set) {
        return;
    }
    m_lookAheadOffset -= m_position;

    ISceneNode* car = GetSceneNode();
    if (car != nullptr) {
        // The node is about to hang under the body node, where its position and rotation add to
        // the parent's. Its place on the road, if kept, would throw it that far off the stunt.
        car->setPosition(vector3df(0.0f, 0.0f, 0.0f));
        car->setRotation(caranimation::kIdentity);
    }
    m_trackAnimator.setPosition(position);
    m_trackAnimator.setRotation(rotation);
    // The set goes in before the controller is asked for, since the clip chosen next belongs to
    // this set.
    m_trackAnimator.SetAnimation(set);
    if (tessel::collada::ITimeline* controller = m_trackAnimator.GetController()) {
        controller->setClip(clip.c_str());
        controller->setLooping(false);
    }
    m_currentAnimation = clip;
    m_inTrackAnimation = true;

    if (m_guide) {
        m_guide->SetHidden(true);
    }

    ISceneNode* tree = m_trackAnimator.GetSceneNode();
    m_trackBodyNode = Find(tree, "CAR_BODY");
    m_trackRootNode = Find(tree, "CAR_ROOT");
    m_trackShadowNode = Find(tree, "CAR_SHADOW");
    m_trackAnimRootNode = Find(tree, "TRACK_ANIM_ROOT");
    // The shadow belongs to the car's tree, which lets it go here: it is held
    // while it moves.
    const boost::intrusive_ptr<ISceneNode> shadow(m_shadowNode);
    // A car stays where it hangs when the tree lacks the node to carry it.
    if (car != nullptr && m_trackBodyNode != nullptr) {
        car->remove();
    }
    if (m_shadowNode != nullptr && m_trackShadowNode != nullptr) {
        m_shadowNode->remove();
    }
    // Clears what an earlier stunt left in these nodes, so that a value the new clip does not
    // animate starts from neutral.
    for (ISceneNode* node : {m_trackAnimRootNode, m_trackBodyNode, m_trackRootNode, m_trackShadowNode}) {
        ResetTransform(node);
    }
    if (tree != nullptr) {
        // Poses the tree at once instead of at the next frame, because the offset between body and
        // root is measured from this pose below.
        tessel::scene::SAnimateTraversal(0, true)(m_trackAnimator.GetSceneNode());
    }
    if (m_trackAnimRootNode != nullptr) {
        m_trackAnimRootNode->setRotation(caranimation::kIdentity);
    }
    // This scale is relative to the track tree, which is scaled by 300: 0.8 x 300 = 240, the same
    // as kCarScale on the road, as long as the nodes between have a scale of 1. Change one of the
    // three and the car changes size at the handover.
    setScale(caranimation::kCarriedScale);

    if (car != nullptr && m_trackBodyNode != nullptr) {
        m_trackBodyNode->addChild(car);
        // The absolute positions and the inverse below come from stored matrices, which are out of
        // date after the new pose and parent until this refresh.
        tree->updateAbsolutePositionRecursive(true, true);
        // Without a root node the body stands in for it, which makes the offset zero and puts the
        // car at the body's own origin.
        const vector3df rootPosition = m_trackRootNode != nullptr ? m_trackRootNode->getAbsolutePosition()
                                                                  : m_trackBodyNode->getAbsolutePosition();
        const vector3df offset = m_trackBodyNode->getAbsolutePosition() - rootPosition;
        // The car sits at the root's point and turns about the body's. Its
        // position lies in the body's space, so the body's transformation
        // (not the car's, which holds the car's own 0.8) takes -D there.
        tessel::core::matrix4 inverse;
        m_trackBodyNode->getAbsoluteTransformation().getInverse(inverse);
        vector3df local = -offset;
        // Only the rotation and scale part applies, as the offset is a difference of two points.
        // With an unturned body at scale 300 and an offset of (0, 0, 30), the car lands at (0, 0,
        // -0.1) in the body's space.
        inverse.rotateVectInPlace(local);
        car->setPosition(local);
    }
    if (m_shadowNode != nullptr && m_trackShadowNode != nullptr) {
        m_trackShadowNode->addChild(m_shadowNode);
        // Follows the car's scale: 0.8 under the tree's 300 matches the shadow's usual scale under
        // a car of 240.
        m_shadowNode->setScale(m_shadowScale * caranimation::kCarriedScale);
        tessel::scene::SSceneGraphReadLock lock;
        m_shadowChild = m_shadowNode->getFirstChild();
    }
}

// Also refreshes the nitro display, on each call that finds the clip ended. A missing controller
// counts as done, so a caller waiting for the end is not held up; outside a stunt the answer is
// true and the display is left alone.
bool Car::IsTrackAnimationDone(TrackItem* /*piece*/)
{
    if (!m_inTrackAnimation) {
        return true;
    }
    const tessel::collada::ITimeline* controller = m_trackAnimator.GetController();
    const bool done = controller == nullptr || controller->getTime() == controller->getCurrentClipEnd();
    if (done) {
        m_nitroHudState = m_fuel == m_maxFuel ? kNitroFull : kNitroReady;
        m_nitroHudDirty = true;
    }
    return done;
}

// Undoes StartTrackAnimation. The landing point is read first, while the car still hangs in the
// stunt's tree, and the nodes, scale and heading follow.
void Car::EndTrackAnimation(int32_t waypoint)
{
    using tessel::core::vector3df;
    using tessel::scene::ISceneNode;

    m_lookAheadScale = 0.0f;
    // Where the stunt left the car, before its nodes move back.
    if (ISceneNode* tree = m_trackAnimator.GetSceneNode()) {
        // Brings the stored matrices up to the clip's last pose, so that the landing point is not
        // one from an earlier step.
        tree->updateAbsolutePositionRecursive(true, true);
    }
    const vector3df landing = getAbsolutePosition();

    ISceneNode* car = GetSceneNode();
    if (car != nullptr) {
        car->remove();
    }
    // Held while it moves: the stunt's tree lets it go here.
    const boost::intrusive_ptr<ISceneNode> shadow(m_shadowNode);
    if (m_shadowNode != nullptr) {
        m_shadowNode->remove();
        if (ISceneNode* root = caranimation::Find(car, "ROOT")) {
            root->addChild(m_shadowNode);
        }
    }
    // A boost may already have begun on entry, when boostAmount was not zero; success starts it
    // again from the landing.
    if (m_quickTimeEvent && m_quickTimeEvent->IsSuccess()) {
        StartQteBoost();
    }
    if (car != nullptr) {
        if (ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
            mapRoot->addChild(car);
        }
    }
    setScale(caranimation::kCarScale);
    SetSimPosition(landing);
    m_waypointIndex = waypoint;
    if (m_shadowNode != nullptr) {
        m_shadowNode->setScale(m_shadowScale);
    }
    m_inTrackAnimation = false;
    if (m_guide) {
        m_guide->SetHidden(false);
    }

    vector3df direction = m_heading;
    const RacePath* path = DataManager::GetInstance()->GetRacePath(m_pathId);
    // With 10 waypoints, 0 to 9 are taken. A missing path or an index outside it keeps the heading
    // the car had before.
    if (path != nullptr && waypoint >= 0 && waypoint < path->GetCount()) {
        direction = path->GetDirection(waypoint);
    }
    m_heading = direction;
    m_trackAnimator.Stop();
    SetFrame(direction);
    tessel::core::quaternion turn;
    // The model faces along negative x, so a direction of (-1, 0, 0) gives no turn and other
    // directions are measured from there.
    turn.rotationFromTo(vector3df(-1.0f, 0.0f, 0.0f), direction);
    setRotation(turn);
    // Runs after m_inTrackAnimation is cleared, so that the sad clip is judged by its own timeline
    // and not as part of the stunt.
    PlaySadOnFailedStunt();
}

// Counts down to zero at the clip's end. A missing controller also gives zero, the same answer as
// a finished clip.
float Car::GetTrackAnimationRemaining() const
{
    const tessel::collada::ITimeline* controller = m_trackAnimator.GetController();
    return controller != nullptr ? controller->getCurrentClipEnd() - controller->getTime() : 0.0f;
}

float Car::GetTrackAnimationLength() const
{
    const tessel::collada::ITimeline* controller = m_trackAnimator.GetController();
    return controller != nullptr ? controller->getCurrentClipEnd() - controller->getCurrentClipStart() : 0.0f;
}

bool Car::IsInStuntWindow() const
{
    const tessel::collada::ITimeline* controller = m_trackAnimator.GetController();
    if (!m_inTrackAnimation || controller == nullptr) {
        return false;
    }
    const float length = controller->getCurrentClipDuration();
    const float remaining = GetTrackAnimationRemaining();
    // The window is the third quarter of the clip. For a length of 4 the remaining time must be
    // above 1 and at most 1.999, so it opens just after the middle and closes when a quarter is
    // left.
    return length / 4.0f < remaining && remaining <= length / 2.0f - 0.001f;
}

void Car::StopTrackAnimator()
{
    m_trackAnimator.Stop();
}

void Car::PlaySadOnFailedStunt()
{
    // Only a negative outcome is a failure; zero and above leave the current clip as it is.
    if (m_stuntOutcome < 0) {
        PlayAnimation("sad_02", false);
    }
}
