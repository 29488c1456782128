#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "swfcore/builtins/Model3DAnimatorEntry.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace swfcore {

class ASPackage;
class ASValue;

// The projection of the models' cameras: a perspective of width `a` and
// height `b` at the near distance `n`, with the far distance `far`, written
// into the engine's storage order (every other element 0).
void make_perspective_matrix(float a, float b, float n, float far, tessel::core::matrix4& out);

// Model3D of zkuic.extensions (class id 67): a display-object container
// that owns a small engine scene (scene manager, camera, root node,
// animation set, animator group and entries, lights), loads a ".bdae" into
// it and draws it at its place in the display tree with the movie's
// perspective. Models nest: a child model's root node hangs under its parent
// model's root node and is drawn only through the parent's scene.
class ASModel3D : public DisplayObjectContainer {
public:
    static constexpr int32_t kModel3DId = 67;
    // Scripts ask for animator entries by count; past this many the request
    // is cut (each entry makes two engine animators).
    static constexpr int32_t kMaxAnimatorEntries = 64;
    // The far distance of every model's projection.
    static constexpr float kFarDistance = 200000.0f;

    explicit ASModel3D(Player* player, int32_t classTag = kModel3DId);

    bool is(int32_t classId) const override { return classId == kModel3DId || DisplayObjectContainer::is(classId); }
    // "scale" and "animatorCount"; other names as any display object.
    bool setMember(const String& name, const ASValue& value) override;
    // The children, the running cross-fades, then the scene's animators;
    // timeline ends heard during the scene update are dispatched after it.
    void advance(float deltaSeconds) override;
    // The Flash children, then the scene between a flush of the pending
    // Flash drawing and the restore of the engine's transforms. A model
    // with a parent model draws nothing: its parent's scene holds it.
    void display() override;

    // Replaces the scene with the file's (a path as given, already joined
    // with the working directory). With `animations` (paths, already
    // joined) the model plays those files through one entry; without, every
    // animator the scene carries gets an entry. A file that cannot be read
    // leaves the empty scene (logged with its name); false then.
    virtual bool load(const char* path, const std::vector<std::string>* animations);
    // What load does with the scene it read, for a scene the caller
    // constructed: it replaces the root node (and the animators of a scene
    // installed before) inside the model's scene manager.
    void installScene(const boost::intrusive_ptr<tessel::collada::CRootSceneNode>& root,
                      const std::vector<std::string>* animations);
    // Leaves the parent model and releases every engine object.
    virtual void unload();
    // A new scene manager with an empty root node and the camera.
    void createScene();
    // A new entry over two new animators of the animation set; false
    // without an animator group.
    bool addAnimatorEntry();
    // Adds entries up to `count` (at most kMaxAnimatorEntries); never removes.
    void setAnimatorCount(double count);

    // The child's root node moves under this model's root node.
    void addChildNode(ASModel3D* child);
    // Only for a child of this model; anything else changes nothing.
    void removeChildNode(ASModel3D* child);

    // The script operations on an animator entry; an index outside the
    // entries does nothing.
    void setCurrentAnimation(int32_t animation, int32_t index);
    void setClipByIndex(int32_t clip, int32_t index);
    void setClipByName(const char* name, int32_t index);
    void setTransitionTime(double milliseconds, int32_t index);
    void setLoop(bool loop, int32_t index);
    void setWeight(float weight, int32_t index);
    // False without a group or outside the entries.
    bool getCurrentAnimation(int32_t index, int32_t& animation) const;
    // Every material of a loaded Collada root whose renderer has the
    // technique switches to it; an unknown name changes nothing.
    void setTechnique(const char* name);
    // The light index outside the lights does nothing.
    void addLight();
    void setLightPosition(int32_t index, float x, float y, float z);
    void setLightDiffuse(int32_t index, float r, float g, float b, float a);

    // Called from the scene update: holds the entry and the animator until
    // the update returned, then "timeline_end" goes to the model.
    void queueTimelineEnd(Model3DAnimatorEntry* entry, tessel::scene::ISceneNodeAnimator* animator);

    float getScale() const { return mScale; }
    void setScale(float scale) { mScale = scale; }
    ASModel3D* getParentModel() { return mParentModel.get(); }
    int32_t getChildModelCount() const { return int32_t(mChildModels.size()); }
    int32_t getEntryCount() const { return int32_t(mAnimators.size()); }
    // Null outside the entries.
    Model3DAnimatorEntry* getEntry(int32_t index) const;
    int32_t getLightCount() const { return int32_t(mLights.size()); }
    tessel::scene::CLightSceneNode* getLight(int32_t index) const;
    tessel::scene::CSceneManager* getSceneManager() const { return mSceneManager.get(); }
    tessel::scene::CCameraSceneNode* getCamera() const { return mCamera.get(); }
    tessel::scene::ISceneNode* getRootNode() const { return mRootNode.get(); }
    tessel::collada::CAnimationSet* getAnimationSet() const { return mAnimationSet.get(); }
    tessel::collada::CSceneNodeAnimatorGroup* getAnimatorGroup() const { return mAnimatorGroup.get(); }

protected:
    ~ASModel3D() override;

private:
    struct TimelineEnd {
        StrongRef<Model3DAnimatorEntry> entry;
        Model3DAnimatorEntry::Animator animator;
        int32_t animationId;
    };

    void addEntryForAnimator(tessel::scene::ISceneNodeAnimator* animator);
    void dispatchTimelineEnds();
    // The root node's transformation: the model's 3D place seen from the
    // stage centre, in the engine's convention, with the uniform scale.
    void placeRootNode(float stageWidth, float stageHeight);
    void placeChildModels();
    void setProjection(float stageWidth, float stageHeight, float fieldOfView, float cameraDistance);

    WeakRef<ASModel3D> mParentModel;
    std::vector<WeakRef<ASModel3D>> mChildModels;
    float mScale = 1.0f;
    boost::intrusive_ptr<tessel::scene::ISceneNode> mRootNode;
    boost::intrusive_ptr<tessel::collada::CAnimationSet> mAnimationSet;
    std::vector<StrongRef<Model3DAnimatorEntry>> mAnimators;
    boost::intrusive_ptr<tessel::collada::CSceneNodeAnimatorGroup> mAnimatorGroup;
    boost::intrusive_ptr<tessel::scene::CSceneManager> mSceneManager;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> mCamera;
    std::vector<boost::intrusive_ptr<tessel::scene::CLightSceneNode>> mLights;
    std::vector<TimelineEnd> mTimelineEnds;
    bool mWarnedAnimatorCount = false;
};

// ParticleSystem of zkuic.extensions (class ids 67 and 68): a model made
// from a particle-effect file, loaded without animation list.
class ASParticleSystem : public ASModel3D {
public:
    static constexpr int32_t kParticleSystemId = 68;

    explicit ASParticleSystem(Player* player) : ASModel3D(player) {}

    bool is(int32_t classId) const override { return classId == kParticleSystemId || ASModel3D::is(classId); }
    virtual bool loadParticles(const char* path) { return load(path, nullptr); }

protected:
    ~ASParticleSystem() override = default;
};

// Adds Model3D (over flash.display's DisplayObjectContainer) and
// ParticleSystem, with their methods, to zkuic.extensions.
void add_model3d_classes(Player* player, ASPackage* package);

}  // namespace swfcore
