#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/Actor.h"
#include "Game/Actors/HiResCarFactory.h"
#include "tessel/core/vector3d.h"

namespace tessel::collada {
class CSceneNodeAnimatorGroup;
class CSceneNodeAnimatorTrackSubset;
class IColladaSceneNodeAnimator;
class ITimeline;
}  // namespace tessel::collada
namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene
namespace tessel::video {
class CMaterial;
}

// A vehicle shown in the menus at full detail: its scene comes from the
// vehicle's high-detail model ("<name>_high.bdae") built through a factory of
// its own, so its skinned meshes keep their geometry, and its clips from a
// second file ("<name>_high_ani.bdae"). A clip can fade in over a frozen copy
// of the pose of the moment it was asked for: the animator and that copy are
// the two weighted inputs of one animator group on the vehicle's node.
// Loading and the clip slots belong to the subclasses; this class holds the
// model, the blend and the clip player they share.
class HiResCar : public Actor {
public:
    HiResCar();
    // Releases everything through Release, so a subclass's unload runs.
    ~HiResCar() override;

    // Drops any previous scene node and animator and keeps both arguments;
    // true.
    virtual bool Init(tessel::scene::CSceneManager* sceneManager,
                      const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent);
    // Unload through the table.
    virtual void Release();
    // Takes the scene node off its parent and lets it go, then the animator
    // and the parent; harmless when nothing is loaded.
    virtual void Unload();
    // Hides the scene node.
    virtual void Reset();
    // Nothing here: the subclasses animate. `dt` in milliseconds.
    virtual void Update(float dt);

    // Writes "darknessParameter" of every material of the node that has it
    // (1 is full brightness); the others stay as they are.
    void SetDarkness(float value);
    // Gives the material, when it reads them, the paint's lighting texture
    // ("cos_<name>_default_in.TGA") and the surroundings' cube
    // ("cube_out_1.dds"): a sampler left without its texture fails the draw.
    void BindPaintTextures(tessel::video::CMaterial& material) const;
    // The same for every material of the model.
    void BindPaintTextures();
    // A planar shadow ("<name>_shadow": black at alpha 250, bias 0.1, on the
    // ground plane at the base position's height) under every skinned mesh
    // node of the model.
    void CreateDropShadows();

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetMaterialVariant() const { return m_MaterialVariant; }
    const tessel::core::vector3df& GetBasePosition() const { return m_BasePosition; }
    void SetBasePosition(const tessel::core::vector3df& position) { m_BasePosition = position; }
    tessel::scene::CSceneManager* GetSceneManager() const { return m_SceneManager; }
    tessel::scene::ISceneNode* GetParentNode() const { return m_ParentNode.get(); }

    // The loaded animator, the clock of its clips, and the blend built over
    // them; null until loaded.
    tessel::collada::IColladaSceneNodeAnimator* GetAnimator() const { return m_Animator.get(); }
    tessel::collada::ITimeline* GetClipSet() const { return m_ClipSet.get(); }
    tessel::collada::CSceneNodeAnimatorGroup* GetBlendGroup() const { return m_BlendGroup.get(); }
    tessel::collada::CSceneNodeAnimatorTrackSubset* GetSnapshot() const { return m_Snapshot.get(); }
    float GetBlendDuration() const { return m_BlendDuration; }
    float GetBlendRemaining() const { return m_BlendRemaining; }
    bool IsBlending() const { return m_Blending; }
    bool IsLooping() const { return m_Looping; }

    // The two weights of the blend: input 0 the clip playing, input 1 the
    // frozen pose; (1, 0) without a blend group.
    float GetClipWeight() const;
    float GetSnapshotWeight() const;

protected:
    // Opens "<name>_high.bdae" and "<name>_high_ani.bdae" with the factory,
    // keeps the name, builds the scene as the actor's node and the animator
    // with its clip set. False when either file gives nothing; what was
    // built is dropped then.
    bool LoadModelFiles(const std::string& name);
    // The animator group over the animator (input 0, weight 1) and a
    // snapshot of its tracks (input 1, weight 0), made the node's animator.
    void BuildBlend();
    // The clip set's index of the clip of that name, -1 when it has none.
    int16_t FindClip(const char* clipName) const;
    // The clip player: selects `clipIndex` (looping as asked), over a
    // crossfade of `blendTime` seconds (at least 0.1) from the pose of this
    // moment when `blend`. False for index -1: nothing plays any more and
    // the caller's current slot becomes 0.
    bool PlayClip(int16_t clipIndex, bool looping, bool blend, float blendTime);
    // The crossfade's step, `dt` in milliseconds.
    void StepCrossfade(float dt);
    // The clip time is at the current clip's end, within 0.0001.
    bool IsClipAtEnd() const;
    // The clip set reports that its clip stopped (reached the end without
    // looping).
    bool HasClipStopped() const;
    void SetMaterialVariant(const std::string& variant) { m_MaterialVariant = variant; }

    HiResCarFactory m_Factory;
    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ParentNode;
    std::string m_Name;
    std::string m_MaterialVariant;
    tessel::core::vector3df m_BasePosition{0, 0, 0};
    boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> m_Animator;
    boost::intrusive_ptr<tessel::collada::ITimeline> m_ClipSet;
    boost::intrusive_ptr<tessel::collada::CSceneNodeAnimatorTrackSubset> m_Snapshot;
    boost::intrusive_ptr<tessel::collada::CSceneNodeAnimatorGroup> m_BlendGroup;
    float m_BlendDuration = 0.0f;
    float m_BlendRemaining = 0.0f;
    bool m_Blending = false;
    bool m_Looping = false;
};
