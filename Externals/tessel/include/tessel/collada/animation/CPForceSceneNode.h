#pragma once

#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/collada/ps/CPForces.h"

namespace tessel::collada {

class CParticleSystemSceneNode;

inline constexpr u32 ESNT_COLLADA_FORCE = scene::makeSceneNodeType('d', 'a', 'e', 'f');

// A force field of a Collada scene (a blended node record) that acts on the
// particles of the scene's particle systems; the node's transformation
// places the field. One class per kind. A particle-system node hands itself
// to the field, which then adds its force to that node's system. After the
// node is attached, the scene construction refreshes it with the space it
// stores (absolute or relative).
class CPForceSceneNode : public CColladaSceneNode {
public:
    enum EKind : u8 { KIND_GRAVITY = 0, KIND_WIND = 1, KIND_DEFLECTOR = 2, KIND_VORTEX = 3 };

    // Description record fields.
    static constexpr u32 DescriptionName = 0;
    static constexpr u32 DescriptionUID = 4;
    static constexpr u32 DescriptionAbsolute = 9;
    static constexpr u32 DescriptionParameters = 12;
    static constexpr u32 DescriptionSize = 16;

    u32 getType() const override { return ESNT_COLLADA_FORCE; }
    virtual EKind getKind() const = 0;
    const char* getUID() const override;
    // Nothing to draw: the empty box.
    const core::aabbox3df& getBoundingBox() const override { return m_EmptyBox; }

    const u8* getDescription() const { return m_Description; }
    bool isAbsolute() const { return m_IsAbsolute; }
    // Stores the space and reselects the matrix the force reads: the node's
    // absolute transformation; otherwise its parent's (a field placed
    // relative to the node it hangs under turns and moves with it), or its
    // relative transformation while it has no parent.
    void setAbsolute(bool absolute);
    const core::matrix4* getForceTransform() const { return m_Transform; }

    bool getRefreshFlag() const { return m_IsAbsolute; }
    void setRefreshFlag(bool flag) { m_IsAbsolute = flag; }
    // Brings the field up to date with its node in the space `flag` names.
    virtual void refresh(bool flag) { setAbsolute(flag); }

    // Adds this field's force to the particle system of `node`; a node
    // without a system is left alone.
    virtual void attachToParticleSystem(CParticleSystemSceneNode* node);

    // The base's update, then the parent's matrix taken again for a field
    // that is not absolute.
    bool updateAbsolutePosition() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Builds the node from its description record: name, UID and space.
    CPForceSceneNode(const CColladaDatabase& database, const u8* record);

protected:
    // The kind's parameter block, or null when the description has none or
    // it leaves the file.
    const u8* getParameterBlock(u32 size) const;
    // The kind's force over this node's transform pointer; null for a kind
    // without one.
    virtual ps::CPNodeForce* createForce() { return nullptr; }
    const core::matrix4* const* getTransformPointer() const { return &m_Transform; }

private:
    void selectTransform();

    const u8* m_Description;
    bool m_IsAbsolute = false;
    const core::matrix4* m_Transform = nullptr;
    // A copy of the parent's absolute transformation: the field must not
    // read a parent that has since been removed.
    core::matrix4 m_ParentTransform;
    core::aabbox3df m_EmptyBox;
};

class CPGravityForceSceneNode final : public CPForceSceneNode {
public:
    CPGravityForceSceneNode(const CColladaDatabase& database, const u8* record);
    EKind getKind() const override { return KIND_GRAVITY; }
    const ps::SPGravityParameters& getParameters() const { return m_Parameters; }

protected:
    ps::CPNodeForce* createForce() override;

private:
    ps::SPGravityParameters m_Parameters;
};

class CPWindForceSceneNode final : public CPForceSceneNode {
public:
    CPWindForceSceneNode(const CColladaDatabase& database, const u8* record);
    EKind getKind() const override { return KIND_WIND; }
    const ps::SPWindParameters& getParameters() const { return m_Parameters; }

protected:
    ps::CPNodeForce* createForce() override;

private:
    ps::SPWindParameters m_Parameters;
};

class CPDeflectorForceSceneNode final : public CPForceSceneNode {
public:
    CPDeflectorForceSceneNode(const CColladaDatabase& database, const u8* record);
    EKind getKind() const override { return KIND_DEFLECTOR; }
    const ps::SPDeflectorParameters& getParameters() const { return m_Parameters; }

protected:
    ps::CPNodeForce* createForce() override;

private:
    ps::SPDeflectorParameters m_Parameters;
};

class CPVortexForceSceneNode final : public CPForceSceneNode {
public:
    CPVortexForceSceneNode(const CColladaDatabase& database, const u8* record);
    EKind getKind() const override { return KIND_VORTEX; }
    const ps::SPVortexParameters& getParameters() const { return m_Parameters; }

protected:
    ps::CPNodeForce* createForce() override;

private:
    ps::SPVortexParameters m_Parameters;
};

}  // namespace tessel::collada
