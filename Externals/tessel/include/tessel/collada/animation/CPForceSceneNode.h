#pragma once

#include "tessel/collada/CColladaSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_FORCE = scene::makeSceneNodeType('d', 'a', 'e', 'f');

// A force field of a Collada scene (a blended node record) that acts on the
// particles of the scene's particle systems; the node's transformation
// places the field. One class per kind; what each kind does to particles
// comes with the particle systems. After the node is attached, the scene
// construction refreshes it with the flag it stores.
class CPForceSceneNode : public CColladaSceneNode {
public:
    enum EKind : u8 { KIND_GRAVITY = 0, KIND_WIND = 1, KIND_DEFLECTOR = 2, KIND_VORTEX = 3 };

    u32 getType() const override { return ESNT_COLLADA_FORCE; }
    virtual EKind getKind() const = 0;

    bool getRefreshFlag() const { return m_RefreshFlag; }
    void setRefreshFlag(bool flag) { m_RefreshFlag = flag; }
    // Brings the field up to date with its node; `flag` is kept.
    virtual void refresh(bool flag) { m_RefreshFlag = flag; }

protected:
    using CColladaSceneNode::CColladaSceneNode;

private:
    bool m_RefreshFlag = false;
};

class CPGravityForceSceneNode final : public CPForceSceneNode {
public:
    using CPForceSceneNode::CPForceSceneNode;
    EKind getKind() const override { return KIND_GRAVITY; }
};

class CPWindForceSceneNode final : public CPForceSceneNode {
public:
    using CPForceSceneNode::CPForceSceneNode;
    EKind getKind() const override { return KIND_WIND; }
};

class CPDeflectorForceSceneNode final : public CPForceSceneNode {
public:
    using CPForceSceneNode::CPForceSceneNode;
    EKind getKind() const override { return KIND_DEFLECTOR; }
};

class CPVortexForceSceneNode final : public CPForceSceneNode {
public:
    using CPForceSceneNode::CPForceSceneNode;
    EKind getKind() const override { return KIND_VORTEX; }
};

}  // namespace tessel::collada
