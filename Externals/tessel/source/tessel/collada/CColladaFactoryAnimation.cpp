// The factory's default animators, particle-system nodes and force fields.
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/animation/CAnimationPackage.h"
#include "tessel/collada/animation/CPForceSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/collada/animation/CSceneNodeAnimatorBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorGroup.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackBlender.h"
#include "tessel/collada/animation/CSceneNodeAnimatorTrackSubset.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/IMesh.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

// A record must have this many bytes inside the database before its kind byte, at offset 8, is
// read.
constexpr u32 BlendedNodeSize = 16;
constexpr u32 BlendedNodeKind = 8;

// The particle system's shape kinds and the vertex flags of their geometry:
// position, first texture coordinate and first colour, with the normal for
// billboards whose shape block asks for it.
enum EShapeKind : u8 { SHAPE_BILLBOARDS = 0, SHAPE_MESH = 1, SHAPE_STRIPS = 2 };
constexpr u32 ParticleVertexFlags = 0x10003;
constexpr u32 ParticleNormalFlag = 0x8000;
constexpr u32 BillboardNormalByte = 2;

}  // namespace

// Maps the kind number to an animator class. Kinds 3, 5 and 6 share one blender class, kinds 2 and
// 4 are created without the animation set, and an unknown kind gives null, which callers must
// expect.
boost::intrusive_ptr<IColladaSceneNodeAnimator> CColladaFactory::createAnimator(const CColladaDatabase& /*db*/,
                                                                                CAnimationSet* set,
                                                                                const SAnimatorKind& kind)
{
    switch (kind.Kind) {
    case 0:
        return new CSceneNodeAnimator(boost::intrusive_ptr<CAnimationSet>(set));
    case 1:
        return new CSceneNodeAnimatorTrackSubset(set);
    case 2:
        return new CSceneNodeAnimatorGroup;
    case 3:
    case 5:
    case 6:
        return new CSceneNodeAnimatorBlender(set);
    case 4:
        return new CSceneNodeAnimatorTrackBlender;
    default:
        return nullptr;
    }
}

// Builds the same class as kind 0 of createAnimator, but from the database and not from an
// animation set.
boost::intrusive_ptr<IColladaSceneNodeAnimator> CColladaFactory::createDatabaseAnimator(const CColladaDatabase& db)
{
    return new CSceneNodeAnimator(db);
}

boost::intrusive_ptr<CAnimationPackage> CColladaFactory::createAnimationPackage(const CColladaDatabase& db,
                                                                                const u8* record)
{
    return record != nullptr ? new CAnimationPackage(db, record) : nullptr;
}

// Creates the node first and then initialises it according to the shape kind in the record, since
// each kind needs different vertex flags or a mesh. Null is returned only for a record that is
// missing or does not fit in the database; problems with the shape still give a node.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createParticleSystemSceneNode(
    const CColladaDatabase& db, video::IVideoDriver* driver, const u8* record, const u8* extra, CRootSceneNode* root)
{
    if (record == nullptr || !db.contains(record, lay::ParticleSystemSize)) {
        return nullptr;
    }
    boost::intrusive_ptr<CParticleSystemSceneNode> node(new CParticleSystemSceneNode(db, record, extra, root));
    const u8 kind = record[lay::ParticleShapeKind];
    switch (kind) {
    case SHAPE_BILLBOARDS: {
        // Three bytes are requested so that byte 2, the normal switch, lies inside the block.
        // Without a block the billboards get no normals; with the switch set the flags become
        // 0x10003 | 0x8000 = 0x18003.
        const u8* shape = db.getSelfRelative(record + lay::ParticleShape, BillboardNormalByte + 1);
        const bool normals = shape != nullptr && shape[BillboardNormalByte] != 0;
        node->initParticleSystem(db, normals ? ParticleVertexFlags | ParticleNormalFlag : ParticleVertexFlags, nullptr);
        break;
    }
    case SHAPE_MESH: {
        // The preload put the geometry reference of the shape node's first
        // instance in the slot the shape block points at.
        const u8* shape = db.getSelfRelative(record + lay::ParticleShape, 4);
        const char* reference = shape != nullptr ? db.getString(shape) : nullptr;
        // The first character of the reference is skipped, so "#rock" looks up the geometry
        // "rock". The test for an empty string keeps reference + 1 from pointing past the
        // terminator.
        const u8* geometry = reference != nullptr && reference[0] != '\0' ? db.getGeometry(reference + 1) : nullptr;
        boost::intrusive_ptr<scene::IMesh> mesh = geometry != nullptr ? db.constructMesh(driver, geometry) : nullptr;
        // A missing mesh is reported but does not stop the setup: initParticleSystem still runs,
        // with a null mesh.
        if (!mesh) {
            os::Printer::logf(ELL_ERROR, "database %s: particle system %s: emitter shape geometry not found: %s",
                              db.getFileName(), node->getUID(), reference != nullptr ? reference : "");
        }
        node->initParticleSystem(db, 0, mesh.get());
        break;
    }
    case SHAPE_STRIPS:
        node->initParticleSystem(db, ParticleVertexFlags, nullptr);
        break;
    // A node of an unknown shape kind is returned without any call to initParticleSystem.
    default:
        break;
    }
    return node;
}

// This method and the three after it each build one kind of force node. They check for null
// themselves but not for the record's size, which createBlendedSceneNode verifies before it calls
// them.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createBlendedSceneNode0(const CColladaDatabase& db,
                                                                                 const u8* record)
{
    return record != nullptr ? new CPGravityForceSceneNode(db, record) : nullptr;
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createBlendedSceneNode1(const CColladaDatabase& db,
                                                                                 const u8* record)
{
    return record != nullptr ? new CPWindForceSceneNode(db, record) : nullptr;
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createBlendedSceneNode2(const CColladaDatabase& db,
                                                                                 const u8* record)
{
    return record != nullptr ? new CPDeflectorForceSceneNode(db, record) : nullptr;
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createBlendedSceneNode3(const CColladaDatabase& db,
                                                                                 const u8* record)
{
    return record != nullptr ? new CPVortexForceSceneNode(db, record) : nullptr;
}

// Chooses the force node by the record's kind byte and leaves the construction to the method for
// that kind. A record that is null, too short or of an unknown kind gives null, so callers must
// test the result.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createBlendedSceneNode(const CColladaDatabase& db,
                                                                                const u8* record)
{
    // The size check has to come before the switch, which reads from the record.
    if (record == nullptr || !db.contains(record, BlendedNodeSize)) {
        return nullptr;
    }
    switch (record[BlendedNodeKind]) {
    case CPForceSceneNode::KIND_GRAVITY:
        return createBlendedSceneNode0(db, record);
    case CPForceSceneNode::KIND_WIND:
        return createBlendedSceneNode1(db, record);
    case CPForceSceneNode::KIND_DEFLECTOR:
        return createBlendedSceneNode2(db, record);
    case CPForceSceneNode::KIND_VORTEX:
        return createBlendedSceneNode3(db, record);
    default:
        return nullptr;
    }
}

}  // namespace tessel::collada
