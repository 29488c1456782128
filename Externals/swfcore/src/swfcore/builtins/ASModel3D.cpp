/*
 * Puts a 3D scene from a Collada file into the Flash display list and exposes its animation,
 * lights and materials to script. Each model owns a scene manager, a root node and a camera; a
 * model placed under another hangs its node into the parent's scene and is drawn there. advance
 * steps the cross-fades, updates the scene and then dispatches the timeline ends collected so far,
 * while display computes transforms and projection from the stage before drawing. createScene must
 * have run before a scene is installed, and unload takes everything down again.
 */
#include "swfcore/builtins/ASModel3D.h"

#include <cmath>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASModel3DEvent.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Model3DAnimator.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/Matrix4x4.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "tessel/CZkfDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CBlender.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"

namespace swfcore {

namespace model3d_detail {

// Scene construction flags: the file's own animator is attached.
constexpr uint32_t kSceneFlags = 64;

// An engine animator as a Model3DEvent holds it: the view's own count keeps
// the engine's reference.
class EngineAnimatorView : public RefCounted, public Model3DAnimator {
public:
    explicit EngineAnimatorView(const Model3DAnimatorEntry::Animator& animator) : mAnimator(animator) {}

    // Both bases meet here: the animator interface counts through the RefCounted base, so there is
    // one count per view.
    void grab() override { addRef(); }
    void drop() override { dropRef(); }
    int32_t getCurrentClipIndex() const override
    {
        // -1 stands for no animator or no timeline.
        return mAnimator && mAnimator->getTimeline() ? mAnimator->getTimeline()->getCurrentClipIndex() : -1;
    }

protected:
    ~EngineAnimatorView() override = default;

private:
    Model3DAnimatorEntry::Animator mAnimator;
};

// Null for a player outside a library context. A scene can still be built without a driver;
// display then skips the drawing.
tessel::video::IVideoDriver* driver_of(const Player* player)
{
    LibraryContext* context = get_library_context(player);
    return context != nullptr ? context->getDriver() : nullptr;
}

tessel::core::matrix4 engine_matrix(const Matrix4x4& rows, float scale)
{
    // Our rows become the engine's columns: the same transform in the
    // engine's storage order.
    tessel::core::matrix4 out;
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            // Element 3 of our matrix, the x translation, lands in element 12 of the engine's.
            out[uint32_t(4 * c + r)] = rows.m[4 * r + c];
        }
    }
    tessel::core::matrix4 uniform;
    uniform.setScale(tessel::core::vector3df(scale, scale, scale));
    return out * uniform;
}

}  // namespace model3d_detail

// Builds a perspective projection for a view volume of width a and height b at the near distance
// n. a and b must not be zero, and n must differ from far. With n 1 and far 3, out[10] is -2 and
// out[14] is -3: a point at z -1 gets depth -1 and a point at z -3 gets (6 - 3) / 3 = 1.
void make_perspective_matrix(float a, float b, float n, float far, tessel::core::matrix4& out)
{
    for (uint32_t i = 0; i < 16; ++i) {
        out[i] = 0.0f;
    }
    out[0] = 2.0f * n / a;
    out[5] = 2.0f * n / b;
    out[10] = (n + far) / (n - far);
    out[11] = -1.0f;
    out[14] = 2.0f * n * far / (n - far);
}

// The scene is created at once, so a model that has loaded nothing still has a root node to hold
// lights and child models.
ASModel3D::ASModel3D(Player* player, int32_t classTag) : DisplayObjectContainer(player, nullptr, 0, classTag)
{
    setMouseChildren(true);
    if (player != nullptr) {
        if (ASClass* model =
                player->getClassRegistry().lookupClass(String("zkuic.extensions"), String("Model3D"), false)) {
            setClass(model);
        }
    }
    createScene();
}

ASModel3D::~ASModel3D()
{
    unload();
}

// Sets up an empty scene: a placeholder root node that installScene later replaces, and a camera
// looking from negative z at the origin.
void ASModel3D::createScene()
{
    tessel::video::IVideoDriver* driver = model3d_detail::driver_of(getPlayer());
    tessel::CZkfDevice* device = driver != nullptr ? driver->getDevice() : nullptr;
    mSceneManager = new tessel::scene::CSceneManager(driver, device != nullptr ? device->getFileSystem() : nullptr);
    mRootNode = new tessel::scene::CEmptySceneNode();
    mSceneManager->getRootSceneNode()->addChild(mRootNode.get());
    mCamera =
        new tessel::scene::CCameraSceneNode(-1, tessel::core::vector3df(0, 0, 0), tessel::core::vector3df(0, 0, 100));
    mCamera->setUpVector(tessel::core::vector3df(0, 1, 0));
    RootMovie* root = getRootMovie();
    // Without a root movie the distance is 0 for now; setProjection places the camera again when
    // the model is displayed.
    const float distance = root != nullptr ? root->getCameraDistance() : 0.0f;
    mCamera->setPosition(tessel::core::vector3df(0, 0, -distance));
    mCamera->setTarget(tessel::core::vector3df(0, 0, 0));
    mSceneManager->getRootSceneNode()->addChild(mCamera.get());
    mSceneManager->setActiveCamera(mCamera.get());
}

bool ASModel3D::load(const char* path, const std::vector<std::string>* animations)
{
    // The old scene goes before the new file is opened, so a failed load leaves an empty scene and
    // not the previous model. unload also detaches this model from its parent model and drops its
    // lights.
    unload();
    createScene();
    const char* name = path != nullptr ? path : "";
    const tessel::collada::CColladaDatabase database(name);
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> root;
    // A scene is built only if the file yielded a resource; otherwise root stays null and the
    // failure is reported below.
    if (database.getResFile()) {
        root = database.constructScene(model3d_detail::driver_of(getPlayer()), model3d_detail::kSceneFlags);
    }
    if (!root) {
        log_error("Model3D: cannot load \"%s\"\n", name);
        return false;
    }
    installScene(root, animations);
    return true;
}

// Replaces the root node by the loaded one. With a list of animation files, even an empty one, a
// blending group is built over them; with null, the animators that came with the scene are used.
void ASModel3D::installScene(const boost::intrusive_ptr<tessel::collada::CRootSceneNode>& root,
                             const std::vector<std::string>* animations)
{
    if (!root || !mSceneManager) {
        return;
    }
    // The previous root node has to leave the scene, or it would be drawn along with the new one.
    if (mRootNode) {
        mRootNode->remove();
    }
    // The animators of a scene installed before go with it.
    mAnimators.clear();
    mAnimatorGroup = nullptr;
    mAnimationSet = nullptr;
    mRootNode = root;
    // Flash's y axis points down.
    mRootNode->setScale(tessel::core::vector3df(1, -1, 1));
    mAnimationSet = new tessel::collada::CAnimationSet();
    if (animations != nullptr) {
        for (const std::string& file : *animations) {
            mAnimationSet->addAnimationLibrary(file.c_str());
        }
        // Linked after the last library was added and before an animator is created on the set.
        mAnimationSet->link();
        mAnimatorGroup = new tessel::collada::CSceneNodeAnimatorGroup();
        // The group gets its first entry before it is attached to the node, so it has no binding
        // yet and addAnimatorEntry skips its own binding step.
        addAnimatorEntry();
        mRootNode->addAnimator(mAnimatorGroup.get());
    } else {
        // A copy: the list belongs to the node.
        const tessel::scene::ISceneNode::AnimatorList carried = mRootNode->getAnimators();
        for (const auto& animator : carried) {
            addEntryForAnimator(animator.get());
        }
    }
    mSceneManager->getRootSceneNode()->addChild(mRootNode.get());
}

// Wraps an animator that came with the file. Both sides of the entry share it, so there is no
// second animator to fade to, and setCurrentAnimation declines such entries because no group
// exists.
void ASModel3D::addEntryForAnimator(tessel::scene::ISceneNodeAnimator* animator)
{
    const Model3DAnimatorEntry::Animator shared(animator);
    void* block = swf_new(sizeof(Model3DAnimatorEntry));
    if (block == nullptr) {
        return;
    }
    mAnimators.emplace_back(new (block) Model3DAnimatorEntry(this, getEntryCount(), shared, shared));
}

// Adds one cross-fading pair over the common animation set: one animator plays while the other
// takes the next animation. Fails without a group, that is for a scene loaded without a list of
// animation files.
bool ASModel3D::addAnimatorEntry()
{
    if (!mAnimatorGroup) {
        return false;
    }
    const boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> a(
        new tessel::collada::CSceneNodeAnimator(mAnimationSet));
    const boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> b(
        new tessel::collada::CSceneNodeAnimator(mAnimationSet));
    void* block = swf_new(sizeof(Model3DAnimatorEntry));
    if (block == nullptr) {
        return false;
    }
    // The entry count before the push becomes the id, so an entry's id equals its index.
    const StrongRef<Model3DAnimatorEntry> entry(new (block) Model3DAnimatorEntry(
        this, getEntryCount(), Model3DAnimatorEntry::Animator(a.get()), Model3DAnimatorEntry::Animator(b.get())));
    mAnimators.push_back(entry);
    mAnimatorGroup->addAnimator(a);
    mAnimatorGroup->addAnimator(b);
    // A group already attached to the scene has bound its children once:
    // the new ones write through the same binding.
    if (tessel::collada::CAnimationTargetBinding* binding = mAnimatorGroup->getBinding().get()) {
        a->onBind(mRootNode.get(), binding);
        b->onBind(mRootNode.get(), binding);
    }
    mAnimatorGroup->refresh();
    tessel::scene::CBlender& weights = mAnimatorGroup->getBlender();
    // The new entry starts with its first animator at full weight and the second one silent.
    weights.setWeight(uint32_t(entry->slotA), 1.0f);
    weights.setWeight(uint32_t(entry->slotB), 0.0f);
    return true;
}

void ASModel3D::setAnimatorCount(double count)
{
    // Written as a negation so that NaN is refused together with negative counts.
    if (!(count >= 0.0)) {
        return;
    }
    int32_t wanted = kMaxAnimatorEntries;
    // Compared as a double before the cast, since converting a value beyond the range of int32_t
    // is undefined.
    if (count > double(kMaxAnimatorEntries)) {
        log_error("Model3D: animatorCount %g cut to %d\n", count, kMaxAnimatorEntries);
    } else {
        wanted = int32_t(count);
    }
    // Stops early when an entry cannot be added, which prevents an endless loop when there is no
    // group.
    while (getEntryCount() < wanted && addAnimatorEntry()) {}
}

void ASModel3D::unload()
{
    // Must come first: removeChildNode needs this model's root node to take it out of the parent's
    // scene.
    if (ASModel3D* parent = mParentModel.get()) {
        parent->removeChildNode(this);
    }
    mLights.clear();
    mAnimators.clear();
    mAnimatorGroup = nullptr;
    mAnimationSet = nullptr;
    mRootNode = nullptr;
    mCamera = nullptr;
    mSceneManager = nullptr;
}

// Moves the child under this model and hangs its root node into this scene. The link to the child
// is weak, so the parent does not keep it alive.
void ASModel3D::addChildNode(ASModel3D* child)
{
    if (child == nullptr) {
        return;
    }
    // A model cannot hold itself or a model above it: the parents' display
    // would never end.
    for (ASModel3D* above = this; above != nullptr; above = above->mParentModel.get()) {
        if (above == child) {
            return;
        }
    }
    // Adding a child again moves it to the end of the list. If it belonged here, this also clears
    // its parent, so the test below finds only a different parent.
    removeChildNode(child);
    if (ASModel3D* previous = child->mParentModel.get()) {
        previous->removeChildNode(child);
    }
    mChildModels.emplace_back(child);
    child->mParentModel = this;
    if (mRootNode && child->mRootNode) {
        mRootNode->addChild(child->mRootNode.get());
    }
}

void ASModel3D::removeChildNode(ASModel3D* child)
{
    // Does nothing for a model that is not a child of this one, which makes the call in
    // addChildNode harmless for new children.
    if (child == nullptr || child->mParentModel.get() != this) {
        return;
    }
    for (auto it = mChildModels.begin(); it != mChildModels.end(); ++it) {
        if (it->get() == child) {
            mChildModels.erase(it);
            break;
        }
    }
    child->mParentModel = nullptr;
    if (!child->mRootNode) {
        return;
    }
    if (mRootNode) {
        mRootNode->removeChild(child->mRootNode.get());
    }
    // Back in its own scene, which it draws again on its own.
    if (child->mSceneManager) {
        child->mSceneManager->getRootSceneNode()->addChild(child->mRootNode.get());
    }
}

// An index out of range gives null. The animation methods below rely on this and ignore such a
// call.
Model3DAnimatorEntry* ASModel3D::getEntry(int32_t index) const
{
    return index >= 0 && index < getEntryCount() ? mAnimators[size_t(index)].get() : nullptr;
}

tessel::scene::CLightSceneNode* ASModel3D::getLight(int32_t index) const
{
    return index >= 0 && index < getLightCount() ? mLights[size_t(index)].get() : nullptr;
}

// Takes two names for itself and leaves the rest to the base class. The scale is applied when the
// model is next placed, while animatorCount adds its entries at once.
bool ASModel3D::setMember(const String& name, const ASValue& value)
{
    if (std::strcmp(name.c_str(), "scale") == 0) {
        mScale = float(value.toNumber());
        return true;
    }
    if (std::strcmp(name.c_str(), "animatorCount") == 0) {
        setAnimatorCount(value.toNumber());
        return true;
    }
    return DisplayObjectContainer::setMember(name, value);
}

void ASModel3D::advance(float deltaSeconds)
{
    DisplayObjectContainer::advance(deltaSeconds);
    if (!mSceneManager) {
        return;
    }
    // The scene animates every frame.
    setNeedsAdvance(true);
    // Null for a scene without a group; the entries are then stepped without weights to write.
    tessel::scene::CBlender* weights = mAnimatorGroup ? &mAnimatorGroup->getBlender() : nullptr;
    // The weights are stepped before the scene update, so that the update blends with the values
    // of this frame.
    for (const StrongRef<Model3DAnimatorEntry>& entry : mAnimators) {
        entry->stepTransition(deltaSeconds, weights);
    }
    // Script run by the events below may release this model or load another file, so both the
    // model and the scene being updated are held until the end.
    const StrongRef<ASModel3D> keep(this);
    const boost::intrusive_ptr<tessel::scene::CSceneManager> scene(mSceneManager);
    scene->update(tessel::scene::CSceneManager::kReadTimer);
    dispatchTimelineEnds();
}

// Records the end of a timeline for later dispatch, so that listeners do not run and change the
// animators in the middle of a scene update. The animation id is read now, because the animator
// may have been given another one by the time the event goes out.
void ASModel3D::queueTimelineEnd(Model3DAnimatorEntry* entry, tessel::scene::ISceneNodeAnimator* animator)
{
    if (entry == nullptr) {
        return;
    }
    mTimelineEnds.push_back(TimelineEnd{StrongRef<Model3DAnimatorEntry>(entry),
                                        Model3DAnimatorEntry::Animator(animator),
                                        Model3DAnimatorEntry::getAnimationOf(animator)});
}

void ASModel3D::dispatchTimelineEnds()
{
    std::vector<TimelineEnd> ends;
    // Swapped out first: ends queued by a listener go into the fresh list and wait for the next
    // dispatch, and the loop is not disturbed.
    ends.swap(mTimelineEnds);
    Player* player = getPlayer();
    for (const TimelineEnd& end : ends) {
        ASEvent* reusable = player != nullptr ? player->getClassRegistry().getReusableEvent(
                                                    ClassRegistry::kModel3DEvent, "timeline_end")
                                              : nullptr;
        auto* event = as_cast<ASModel3DEvent::kModel3DEventId, ASModel3DEvent>(reusable);
        if (event == nullptr) {
            continue;
        }
        // The event object is reused, so its fields are filled in anew for each end before it is
        // dispatched.
        const StrongRef<ASEvent> keep(event);
        event->animatorID = end.entry->id;
        event->animationID = end.animationId;
        void* block = swf_new(sizeof(model3d_detail::EngineAnimatorView));
        event->setAnimator(block != nullptr ? new (block) model3d_detail::EngineAnimatorView(end.animator) : nullptr);
        dispatchEvent(event);
    }
}

void ASModel3D::display()
{
    // A model with a parent model is drawn through the parent's scene, so drawing it here as well
    // would show it twice.
    if (mParentModel.get() != nullptr) {
        return;
    }
    DisplayObjectContainer::display();
    if (!mSceneManager) {
        return;
    }
    RenderHandler* handler = get_render_handler();
    if (handler != nullptr) {
        // Pending drawing has to go out before the scene does, or the order on screen would
        // change.
        handler->flushPending();
    }
    RootMovie* root = getRootMovie();
    MovieDefImpl* definition = root != nullptr ? root->getDefinition() : nullptr;
    const float width = definition != nullptr ? definition->getWidthPixels() : 0.0f;
    const float height = definition != nullptr ? definition->getHeightPixels() : 0.0f;
    placeRootNode(width, height);
    placeChildModels();
    // Runs after root and child models have been placed, so that the absolute positions are
    // derived from the new matrices.
    mSceneManager->getRootSceneNode()->updateAbsolutePositionRecursive(true, true);
    if (root != nullptr) {
        setProjection(width, height, root->getFieldOfView(), root->getCameraDistance());
    }
    if (mSceneManager->getVideoDriver() != nullptr) {
        mSceneManager->drawAll();
    }
    if (handler != nullptr) {
        // Drawing the scene changes the engine's transforms, which the drawing that follows needs
        // back.
        handler->restoreEngineTransforms();
    }
}

void ASModel3D::placeRootNode(float stageWidth, float stageHeight)
{
    if (!mRootNode) {
        return;
    }
    // Moves the stage centre to the origin, where the camera looks. On a stage of 800 by 600, the
    // point (400, 300) ends at (0, 0).
    Matrix4x4 world;
    world.m[3] = -stageWidth / 2;
    world.m[7] = -stageHeight / 2;
    Character* chain[64];
    int32_t count = 0;
    // Collected from this model upwards and multiplied in reverse below, so that the outermost
    // parent is applied first. Ancestors beyond 64 levels are left out.
    for (Character* c = this; c != nullptr && count < 64; c = c->getParent()) {
        chain[count++] = c;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        Matrix4x4 local;
        chain[i]->getLocal3DMatrix(local);
        world.concatenate(local);
    }
    mRootNode->setAbsoluteTransformation(model3d_detail::engine_matrix(world, mScale));
}

// A child's matrix is set relative to its parent, since its node hangs below the parent's node.
// The recursion ends because addChildNode refuses cycles.
void ASModel3D::placeChildModels()
{
    for (WeakRef<ASModel3D>& link : mChildModels) {
        ASModel3D* child = link.get();
        if (child == nullptr) {
            // A child that has been destroyed leaves an empty link behind, which is skipped.
            continue;
        }
        if (child->mRootNode) {
            Matrix4x4 local;
            child->getLocal3DMatrix(local);
            child->mRootNode->setRelativeTransformation(model3d_detail::engine_matrix(local, child->mScale));
        }
        child->placeChildModels();
    }
}

void ASModel3D::setProjection(float stageWidth, float stageHeight, float fieldOfView, float cameraDistance)
{
    if (!mCamera) {
        return;
    }
    // Dividing by 360 converts degrees to radians and halves the angle: a field of view of 60
    // gives cos(30 degrees), about 0.866.
    const float near = std::cos(fieldOfView * 3.14159265f / 360.0f);
    const float eye = cameraDistance / near;
    mCamera->setPosition(tessel::core::vector3df(0, 0, -cameraDistance));
    tessel::core::matrix4 projection;
    // The near distance cancels out in the scale terms: out[0] becomes -2 * cameraDistance /
    // width, which is -1 for a width of 800 and a distance of 400. The negative sizes flip both
    // axes, and the casts drop fractions of a pixel.
    make_perspective_matrix(-float(int32_t(stageWidth)) / eye, -float(int32_t(stageHeight)) / eye, near, kFarDistance,
                            projection);
    mCamera->setProjectionMatrix(projection, false);
}

// ---- Animation natives' operations ----

void ASModel3D::setCurrentAnimation(int32_t animation, int32_t index)
{
    Model3DAnimatorEntry* entry = getEntry(index);
    if (!mAnimatorGroup || entry == nullptr) {
        return;
    }
    // The new animation goes to the animator that is not current, so the current one keeps playing
    // while the fade brings the other in.
    if (auto* other = dynamic_cast<tessel::collada::CSceneNodeAnimator*>(entry->getOtherAnimator())) {
        other->setCurrentAnimation(animation);
    }
    entry->transitioning = true;
    // Starting from zero restarts a fade that was still running.
    entry->elapsed = 0.0f;
}

// Selects the clip on the current animator. Unlike setCurrentAnimation it needs no group, so it
// also works for animators that came with the file.
void ASModel3D::setClipByIndex(int32_t clip, int32_t index)
{
    Model3DAnimatorEntry* entry = getEntry(index);
    tessel::scene::ISceneNodeAnimator* current = entry != nullptr ? entry->getCurrentAnimator() : nullptr;
    if (current == nullptr) {
        return;
    }
    if (current->getTimeline()) {
        current->getTimeline()->setClipIndex(clip);
    }
    entry->transitioning = true;
    entry->elapsed = 0.0f;
}

void ASModel3D::setClipByName(const char* name, int32_t index)
{
    Model3DAnimatorEntry* entry = getEntry(index);
    tessel::scene::ISceneNodeAnimator* current = entry != nullptr ? entry->getCurrentAnimator() : nullptr;
    if (current == nullptr) {
        return;
    }
    if (current->getTimeline()) {
        current->getTimeline()->setClip(name != nullptr ? name : "");
    }
    entry->transitioning = true;
    entry->elapsed = 0.0f;
}

void ASModel3D::setTransitionTime(double milliseconds, int32_t index)
{
    if (Model3DAnimatorEntry* entry = getEntry(index)) {
        // Never shorter than 1 ms: the cross-fade divides by it.
        entry->transitionTime = float((milliseconds >= 1.0 ? milliseconds : 1.0) / 1000.0);
    }
}

void ASModel3D::setLoop(bool loop, int32_t index)
{
    Model3DAnimatorEntry* entry = getEntry(index);
    if (entry == nullptr) {
        return;
    }
    // Set on both animators, so that the setting still holds after a fade has moved from one to
    // the other.
    for (tessel::scene::ISceneNodeAnimator* animator : {entry->animatorA.get(), entry->animatorB.get()}) {
        if (animator != nullptr && animator->getTimeline()) {
            animator->getTimeline()->setLooping(loop);
        }
    }
}

void ASModel3D::setWeight(float weight, int32_t index)
{
    if (Model3DAnimatorEntry* entry = getEntry(index)) {
        entry->weight = weight;
    }
}

// Returns false without a group or for a bad index, and then leaves animation unchanged.
bool ASModel3D::getCurrentAnimation(int32_t index, int32_t& animation) const
{
    Model3DAnimatorEntry* entry = getEntry(index);
    if (!mAnimatorGroup || entry == nullptr) {
        return false;
    }
    animation = Model3DAnimatorEntry::getAnimationOf(entry->getCurrentAnimator());
    return true;
}

void ASModel3D::setTechnique(const char* name)
{
    // The placeholder node from createScene is of another type, so the call does nothing until a
    // file has been loaded.
    auto* root = dynamic_cast<tessel::collada::CRootSceneNode*>(mRootNode.get());
    if (root == nullptr || name == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < root->getMaterialCount(); ++i) {
        tessel::video::CMaterial* material = root->getMaterial(i);
        if (material == nullptr) {
            break;
        }
        tessel::video::CMaterialRenderer* renderer = material->getMaterialRenderer();
        // 0xFF marks a technique that is not available; such a material keeps the one it has.
        const uint8_t technique = renderer != nullptr ? renderer->getBaseTechniqueID(name) : 0xFF;
        if (technique != 0xFF) {
            material->setBaseTechnique(technique);
        }
    }
}

// Appends a white ambient light whose index is its position in the list. It hangs below the root
// node, so it moves with the model, and unload removes it.
void ASModel3D::addLight()
{
    const boost::intrusive_ptr<tessel::scene::CLightSceneNode> light(new tessel::scene::CLightSceneNode());
    light->getLight()->setAmbientColor(tessel::video::SColorf(1, 1, 1, 1));
    light->getLight()->setIntensity(1.0f);
    // Culling is off so that the light is not dropped when its node lies outside the view.
    light->setAutomaticCulling(0, tessel::scene::EAC_OFF);
    mLights.push_back(light);
    if (mRootNode) {
        mRootNode->addChild(light.get());
    }
}

void ASModel3D::setLightPosition(int32_t index, float x, float y, float z)
{
    if (tessel::scene::CLightSceneNode* light = getLight(index)) {
        light->setPosition(tessel::core::vector3df(x, y, z));
    }
}

void ASModel3D::setLightDiffuse(int32_t index, float r, float g, float b, float a)
{
    if (tessel::scene::CLightSceneNode* light = getLight(index)) {
        light->getLight()->setDiffuseColor(tessel::video::SColorf(r, g, b, a));
    }
}

}  // namespace swfcore
