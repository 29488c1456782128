#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/intrusive_ptr.hpp>

namespace tessel::scene {
class CSceneManager;
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace tessel::scene
namespace tessel::video {
class CMaterial;
}

// One loaded effect or prop scene: its root, the root's first animator and
// one selected node among the particle-system nodes the scene's root lists.
// Copies share the three objects (each copy holds a reference to each).
class AnimatedObject {
public:
    AnimatedObject();
    // Member by member, in declaration order; destruction releases in the
    // reverse order.
    AnimatedObject(const AnimatedObject& other);
    AnimatedObject& operator=(const AnimatedObject& other);
    ~AnimatedObject();

    // ---- The scene ----
    // Detaches and releases everything; every load starts with it.
    void Unload();
    // The file's scene with its animator (construction flags 92).
    void Load(const char* fileName, tessel::scene::CSceneManager* sceneManager);
    // Takes `node` as root and its first animator, then restarts every
    // particle system of the process (their batching switch off).
    void SetRoot(const boost::intrusive_ptr<tessel::scene::ISceneNode>& node);
    void Show();
    void Hide();

    tessel::scene::ISceneNode* GetRoot() const { return m_Root.get(); }
    tessel::scene::ISceneNodeAnimator* GetAnimator() const { return m_Animator.get(); }
    tessel::scene::ISceneNode* GetSelectedParticleNode() const { return m_SelectedParticleNode.get(); }

    // ---- Animation; without animator 0, "", 0 or false ----
    int GetAnimationCount() const;
    std::string GetAnimationName(int index) const;
    void SelectAnimation(int index, bool loop);
    float GetAnimationProgress() const;
    bool IsAnimationFinished() const;

    // ---- The particle systems of the root's list, in its order ----
    // Selects the n-th node (from 0); false outside the list.
    bool SelectParticleNode(int n);
    // The first node whose name ends with `text`, ignoring case.
    bool SelectParticleNodeByName(const char* text);
    // The node stays in the scene.
    void ClearSelection();
    void ShowSelected();
    void HideParticleNodes();
    void RestartParticles();
    // The most live particles of any system; 0 for none.
    uint32_t GetMaxParticleCount() const;
    // The selected system's particle limit (parameter 14); 0 without one.
    int32_t GetSelectedParticleLimit() const;
    void SetParticleFlag(uint8_t flag);
    void ZeroParticleParameters();
    void SetParticleParametersUnit();
    // An effect's emission on and off: its systems' parameter 11 to 1 or 0
    // (12 and 13 to 0).
    void SetHighlight() { SetParticleParametersUnit(); }
    void ClearHighlight() { ZeroParticleParameters(); }
    // On every node: the node's material and its system's material.
    void SetParticleMaterial(tessel::video::CMaterial* material);

private:
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_Root;
    boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> m_Animator;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_SelectedParticleNode;
};

// An actor's effects by name.
using ActorEffectSet = std::map<std::string, AnimatedObject>;
