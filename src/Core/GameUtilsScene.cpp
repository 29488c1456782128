// Scene loading through the game's factories, and the node and animator
// operations game code shares.
#include <algorithm>
#include <cmath>

#include "Core/GameUtils.h"
#include "Core/StaticColladaFactory.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/core/matrix3.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/scene/SceneWalkVisitors.h"
#include "tessel/scene/walkSubtree.h"

namespace GameUtils {

namespace {

using tessel::collada::CColladaDatabase;
using tessel::collada::ITimeline;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

constexpr tessel::u32 kStaticSceneFlags = 0;
constexpr tessel::u32 kNamedSceneFlags = CColladaDatabase::SCENE_ANIMATOR;

tessel::video::IVideoDriver* driverOf(tessel::scene::CSceneManager* sceneManager)
{
    return sceneManager != nullptr ? sceneManager->getVideoDriver() : nullptr;
}

// Only the first animator counts. Null covers a null node, a node without animators, a null
// animator and one without a timeline. The raw pointer holds no reference, so use it only while
// the node keeps that animator.
ITimeline* timelineOf(const SceneNodePtr& node)
{
    if (!node || node->getAnimators().empty()) {
        return nullptr;
    }
    const auto& animator = node->getAnimators().front();
    return animator ? animator->getTimeline().get() : nullptr;
}

// Leaves the given node itself unchanged and takes no lock: the caller must hold the scene graph
// lock for the whole recursion.
void setRenderingLayerBelow(ISceneNode* node, int layer)
{
    for (ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        child->setRenderingLayer(layer);
        setRenderingLayerBelow(child, layer);
    }
}

}  // namespace

SceneNodePtr LoadScene(const char* fileName, tessel::scene::CSceneManager* sceneManager)
{
    // Declared before the database, which receives its address, so that it is destroyed after the
    // database.
    StaticColladaFactory factory;
    const CColladaDatabase database(fileName, &factory);
    if (!database.getResFile()) {
        return nullptr;
    }
    return database.constructScene(driverOf(sceneManager), kStaticSceneFlags);
}

SceneNodePtr LoadNamedScene(const char* fileName, tessel::scene::CSceneManager* sceneManager)
{
    const CColladaDatabase database(fileName);
    if (!database.getResFile()) {
        return nullptr;
    }
    SceneNodePtr root = database.constructScene(driverOf(sceneManager), kNamedSceneFlags);
    if (root) {
        root->setName(fileName);
    }
    return root;
}

// The file is opened once and each instance is constructed separately from it. On failure the
// instances already appended stay in out, so the caller must deal with a partial result. A count
// of 0 or less returns true even when the file can't be opened, as the check sits inside the loop.
bool LoadSceneInstances(std::vector<SceneNodePtr>& out, const char* fileName,
                        tessel::scene::CSceneManager* sceneManager, int count)
{
    const CColladaDatabase database(fileName);
    for (int i = 0; i < count; ++i) {
        SceneNodePtr root;
        if (database.getResFile()) {
            root = database.constructScene(driverOf(sceneManager), kNamedSceneFlags);
        }
        if (!root) {
            return false;
        }
        root->setName(fileName);
        out.push_back(root);
    }
    return true;
}

boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> GetFirstAnimator(const SceneNodePtr& node)
{
    if (!node || node->getAnimators().empty()) {
        return nullptr;
    }
    return node->getAnimators().front();
}

// A node without a timeline counts as not finished, so code that waits for the end must make sure
// there is an animation.
bool IsAnimationFinished(const SceneNodePtr& node)
{
    const ITimeline* timeline = timelineOf(node);
    return timeline != nullptr && timeline->getTime() >= timeline->getCurrentClipEnd();
}

// The fraction of the current clip that has passed, measured from the clip's own start: a clip
// from 2 to 6 at time 3 gives (3 - 2) / (6 - 2) = 0.25.
float GetAnimationProgress(const SceneNodePtr& node)
{
    const ITimeline* timeline = timelineOf(node);
    if (timeline == nullptr) {
        return 0.0f;
    }
    const float start = timeline->getCurrentClipStart();
    return (timeline->getTime() - start) / (timeline->getCurrentClipEnd() - start);
}

bool SetAnimationClip(const SceneNodePtr& node, int clipIndex, bool loop)
{
    ITimeline* timeline = timelineOf(node);
    // Rejected before anything is set, so a bad index leaves both the clip and the looping as they
    // were.
    if (timeline == nullptr || clipIndex < 0 || clipIndex >= timeline->getClipCount()) {
        return false;
    }
    timeline->setClipIndex(clipIndex);
    timeline->setLooping(loop);
    return true;
}

bool SetAnimationClipByName(const SceneNodePtr& node, const char* clipName, bool loop)
{
    ITimeline* timeline = timelineOf(node);
    if (timeline == nullptr) {
        return false;
    }
    timeline->setClip(clipName != nullptr ? clipName : "");
    timeline->setLooping(loop);
    return true;
}

int GetAnimationClip(const SceneNodePtr& node)
{
    const ITimeline* timeline = timelineOf(node);
    if (timeline == nullptr || timeline->getClipCount() == 0) {
        return -1;
    }
    return timeline->getCurrentClipIndex();
}

// A clip that is already current is not set again, and the loop argument is then ignored. False
// therefore means "nothing changed", for that case as well as for a missing timeline or a bad
// index.
bool ChangeAnimationClip(const SceneNodePtr& node, int clipIndex, bool loop)
{
    const ITimeline* timeline = timelineOf(node);
    if (timeline == nullptr || timeline->getCurrentClipIndex() == clipIndex) {
        return false;
    }
    return SetAnimationClip(node, clipIndex, loop);
}

void AnimateNow(ISceneNode* node)
{
    if (node == nullptr || node->getSceneManager() == nullptr) {
        return;
    }
    // No time passes: the animators apply the pose of their timelines'
    // current times, then the transforms follow.
    tessel::scene::SAnimateVisitor visitor{0.0f, false};
    tessel::scene::walkSubtree(node, visitor);
}

void SetNodeVisible(ISceneNode* node, bool visible, bool animateFirst)
{
    if (node == nullptr) {
        return;
    }
    if (animateFirst) {
        AnimateNow(node);
    }
    // Comes after the animation so that the requested visibility has the last word over anything
    // the animators set.
    node->setVisible(visible);
}

bool AnimateAndIsVisible(ISceneNode* node)
{
    if (node == nullptr) {
        return false;
    }
    // The pose has to be applied first, so that the answer reflects the timelines' current times
    // and not the last animated frame.
    AnimateNow(node);
    return node->isTrulyVisible();
}

void RemoveNode(ISceneNode* node)
{
    if (node != nullptr) {
        node->remove();
    }
}

void SetRenderingLayerRecursive(ISceneNode* node, int layer)
{
    if (node == nullptr) {
        return;
    }
    node->setRenderingLayer(layer);
    // Taken once here, around the walk over the children, and not in the recursive helper.
    const tessel::scene::SSceneGraphReadLock lock;
    setRenderingLayerBelow(node, layer);
}

void RotateQuarterTurn(ISceneNode* node)
{
    if (node == nullptr) {
        return;
    }
    tessel::core::quaternion quarter;
    quarter.fromAngleAxis(-1.5707964f, vector3df(0, 1, 0));
    // The turn is relative to the current rotation, so calls add up and four of them make a full
    // circle. The order of the factors matters, since quaternion products don't commute.
    node->setRotation(node->getRotation() * quarter);
}

// Projects the direction into the plane of axisA and axisA x axisB and returns its unsigned angle
// to axisA in radians, 0 to pi. Both axes are normalized in place, so the caller's vectors change;
// result receives the projected unit direction.
float AngleInPlane(const vector3df& direction, vector3df& axisA, vector3df& result, vector3df& axisB)
{
    axisA.normalize();
    axisB.normalize();
    vector3df third = axisA.crossProduct(axisB);
    third.normalize();
    // Rows a, b and a x b; row vectors multiply from the left.
    tessel::core::matrix3 basis;
    const vector3df rows[3] = {axisA, axisB, third};
    for (tessel::u32 r = 0; r < 3; ++r) {
        basis[3 * r] = rows[r].X;
        basis[3 * r + 1] = rows[r].Y;
        basis[3 * r + 2] = rows[r].Z;
    }
    tessel::core::matrix3 inverse = basis;
    if (!basis.getInverse(inverse)) {
        inverse = basis;
    }
    vector3df local = direction;
    local.normalize();
    inverse.transformVect(local);
    // In basis coordinates Y is the share along axisB, so zeroing it does the projection. With
    // axes (1, 0, 0) and (0, 1, 0), direction (1, 5, 1) becomes (0.71, 0, 0.71) once normalized,
    // an angle of pi / 4.
    local.Y = 0.0f;
    local.normalize();
    basis.transformVect(result, local);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    const float cosine = std::clamp(result.dotProduct(axisA), -1.0f, 1.0f);
    return std::acos(cosine);
}

// Poses the tree under root at evenly spaced times of a clip and records the node's position and
// rotation at each. An empty or null clip name samples the current clip. The samples are cleared
// even when the call fails, and the timeline keeps the clip, looping and time set here.
bool SampleAnimationPath(std::vector<PathSample>& samples, ISceneNode* root, ISceneNode* node,
                         tessel::scene::ISceneNodeAnimator* animator, const char* clipName, int count)
{
    samples.clear();
    if (root == nullptr || node == nullptr || animator == nullptr || !animator->getTimeline()) {
        return false;
    }
    ITimeline* timeline = animator->getTimeline().get();
    if (clipName != nullptr && clipName[0] != '\0') {
        if (timeline->setClip(clipName) < 0) {
            return false;
        }
        timeline->setLooping(false);
    }
    const float start = timeline->getCurrentClipStart();
    const float end = timeline->getCurrentClipEnd();
    for (int i = 0; i < count; ++i) {
        // Dividing by count leaves out the clip's end: 4 samples of a clip from 0 to 2 fall at 0,
        // 0.5, 1 and 1.5.
        timeline->setCurrentTime(start + (end - start) * (static_cast<float>(i) / static_cast<float>(count)));
        if (node->getSceneManager() != nullptr) {
            AnimateNow(root);
        }
        samples.push_back({node->getPosition(), node->getRotation()});
    }
    return true;
}

}  // namespace GameUtils
