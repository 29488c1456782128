/*
 * Shows a particle system as a scene node and feeds it what it needs. initParticleSystem builds
 * the node's own system from a description record: copyDescription writes the record's fields into
 * numbered parameters, and setParticleSystem then makes the system the one shown. For a frame,
 * onAnimate advances the simulation, onRegisterSceneNode queues the node for drawing and takes
 * space in the shared buffers, and render draws. A system that shares buffers is baked between
 * registration and render by setRenderBatchEnd, and m_SharedBaked tells render that a bake is
 * waiting. Mesh and material may arrive before or after the system.
 */
#include "tessel/collada/animation/CParticleSystemSceneNode.h"

#include <algorithm>
#include <cstring>

#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/CPForceSceneNode.h"
#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/SParticleTextureSubstitution.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/scene/walkSubtree.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SParticleDrawScope.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

// How a description field reaches its parameter.
enum class EField : u8 {
    Bool,       // one byte, any non-zero value as 1
    Byte,       // one byte as it is
    ByteAs32,   // an unsigned byte widened to 32 bits
    SByteAs32,  // a signed byte widened to 32 bits
    Word,       // one 32-bit value
    Words2,
    Words3,
    Words4,
    BigEndian,  // one 32-bit value stored highest byte first
};

// Offset counts bytes from the start of the description. The entry {92, 3, ByteAs32} takes the
// byte at 92 and writes it as four bytes to parameter 3.
struct SDescriptionField {
    u32 Offset;
    u32 Parameter;
    EField Kind;
};

// Every field of the description that lands in a parameter.
constexpr SDescriptionField DescriptionFields[] = {
    {8, 4, EField::Bool},         {12, 27, EField::BigEndian},  {16, 28, EField::Words4},  {32, 29, EField::Words4},
    {48, 14, EField::Word},       {48, 15, EField::Word},       {56, 38, EField::Word},    {64, 8, EField::Word},
    {68, 12, EField::Word},       {72, 13, EField::Word},       {76, 10, EField::Word},    {80, 72, EField::Word},
    {84, 73, EField::Word},       {88, 74, EField::Word},       {92, 3, EField::ByteAs32}, {100, 16, EField::Words3},
    {112, 18, EField::Words3},    {124, 19, EField::Words3},    {136, 20, EField::Words3}, {148, 17, EField::Byte},
    {149, 22, EField::Byte},      {152, 47, EField::Word},      {156, 48, EField::Word},   {160, 49, EField::Word},
    {164, 50, EField::Word},      {168, 52, EField::Byte},      {172, 44, EField::Words3}, {184, 45, EField::Words3},
    {196, 46, EField::Words3},    {208, 53, EField::Word},      {212, 54, EField::Bool},   {216, 62, EField::ByteAs32},
    {217, 69, EField::Byte},      {220, 61, EField::Word},      {224, 63, EField::Word},   {228, 64, EField::Word},
    {232, 55, EField::Word},      {236, 56, EField::Word},      {240, 57, EField::Word},   {244, 58, EField::Word},
    {248, 60, EField::Byte},      {253, 68, EField::Byte},      {256, 65, EField::Words3}, {268, 66, EField::Words3},
    {280, 67, EField::Words3},    {292, 70, EField::Words3},    {304, 71, EField::Byte},   {308, 36, EField::SByteAs32},
    {309, 37, EField::SByteAs32}, {312, 75, EField::Word},      {316, 76, EField::Word},   {320, 77, EField::Word},
    {324, 80, EField::Word},      {328, 83, EField::Word},      {332, 79, EField::Byte},   {336, 33, EField::Byte},
    {337, 34, EField::Byte},      {338, 35, EField::SByteAs32}, {340, 94, EField::Word},   {344, 95, EField::Word},
    {348, 96, EField::Word},      {352, 97, EField::Word},      {360, 30, EField::Words4}, {376, 32, EField::Byte},
    {380, 26, EField::Word},      {384, 24, EField::Word},      {388, 2, EField::Byte},    {392, 98, EField::Words2},
    {400, 43, EField::Bool},
};

// The system's three switches set directly: description byte, switch.
struct SDirectFlag {
    u32 Offset;
    u32 Index;
};
constexpr SDirectFlag DirectFlags[] = {{93, 0}, {9, 1}, {10, 2}};

constexpr u32 DescriptionSeed = 52;
constexpr u32 DescriptionEmissionKind = 56;
constexpr u32 DescriptionEmissionValues = 60;
constexpr u32 DescriptionCustomAttribute = 356;

// Emission values by kind: the parameter each value goes to, in value order.
struct SEmission {
    u32 Count;
    u32 Parameters[3];
};
// The row number is the kind, so the order matters. Kind 5 lists 40, 41, 39: its first value goes
// to parameter 40 and its third to 39.
constexpr SEmission Emissions[] = {
    {3, {39, 40, 41}},  // 0
    {1, {39}},          // 1
    {2, {39, 41}},      // 2
    {0, {}},            // 3
    {1, {39}},          // 4
    {3, {40, 41, 39}},  // 5
    {1, {39}},          // 6
};

// The shape blocks of billboards and strips.
constexpr u32 BillboardShapeSize = 28;
constexpr u32 StripShapeSize = 20;

// Writes raw bytes into the system's own storage for a parameter. A system that has no such
// parameter gives null and the value is dropped, so one table can serve different system types.
// The caller answers for the size, which has to fit the parameter.
void store(ps::IColladaParticleSystem& system, u32 parameter, const void* bytes, size_t size)
{
    if (void* at = system.getParameterPointer(parameter)) {
        std::memcpy(at, bytes, size);
    }
}

void storeField(ps::IColladaParticleSystem& system, const u8* source, u32 parameter, EField kind)
{
    switch (kind) {
    case EField::Bool: {
        const u8 value = source[0] != 0 ? 1 : 0;
        store(system, parameter, &value, 1);
        break;
    }
    case EField::Byte:
        store(system, parameter, source, 1);
        break;
    case EField::ByteAs32: {
        const u32 value = source[0];
        store(system, parameter, &value, 4);
        break;
    }
    case EField::SByteAs32: {
        // The cast to s8 keeps the sign: byte 0xff is stored as -1, where ByteAs32 would store
        // 255.
        const s32 value = static_cast<s8>(source[0]);
        store(system, parameter, &value, 4);
        break;
    }
    case EField::Word:
        store(system, parameter, source, 4);
        break;
    case EField::Words2:
        store(system, parameter, source, 8);
        break;
    case EField::Words3:
        store(system, parameter, source, 12);
        break;
    case EField::Words4:
        store(system, parameter, source, 16);
        break;
    case EField::BigEndian: {
        // Built by shifts, so the result does not depend on the host's byte order: bytes 01 02 03
        // 04 give 0x01020304.
        const u32 value = (u32{source[0]} << 24) | (u32{source[1]} << 16) | (u32{source[2]} << 8) | source[3];
        store(system, parameter, &value, 4);
        break;
    }
    }
}

// Shown to systems while no camera is active.
const core::matrix4& noCameraMatrix()
{
    static const core::matrix4 identity;
    return identity;
}

}  // namespace

// The forces pointer is only kept here and read later by attachForceNodes, so its data must stay
// in place as long as the node.
CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database, const u8* record, const u8* forces,
                                                   CRootSceneNode* root)
    : CColladaSceneNode(database, record), m_Extra(forces), m_Root(root)
{
    // The record is a particle system's, not a node's: only its name is
    // taken; the node starts where its parent is.
    resetTransformation(false);
    setVisible(true);
    if (m_Root != nullptr) {
        m_Root->addParticleSystem(this);
    }
}

CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    // Each root that lists the node has to drop it before it is gone. The loop walks m_ListedBy
    // itself, so removeParticleSystem must not change that list meanwhile.
    for (CRootSceneNode* root : m_ListedBy) {
        root->removeParticleSystem(this);
    }
    destroyParticleSystem();
    setAnimationBlock(nullptr);
}

// Only the system made by initParticleSystem is deleted. One passed to setParticleSystem from
// elsewhere belongs to its maker and stays set.
void CParticleSystemSceneNode::destroyParticleSystem()
{
    if (m_OwnSystem == nullptr) {
        return;
    }
    // m_WorldBox points into the system, so both pointers are cleared before the memory goes.
    if (m_ParticleSystem == m_OwnSystem) {
        m_ParticleSystem = nullptr;
        m_WorldBox = nullptr;
    }
    ps::CParticleSystemManager::getInstance().remove(m_OwnSystem);
    delete m_OwnSystem;
    m_OwnSystem = nullptr;
}

void CParticleSystemSceneNode::forgetRoot(const CRootSceneNode* root)
{
    if (m_Root == root) {
        m_Root = nullptr;
    }
    if (m_BoundRoot == root) {
        m_BoundRoot = nullptr;
    }
    m_ListedBy.erase(std::remove(m_ListedBy.begin(), m_ListedBy.end(), root), m_ListedBy.end());
}

// Sets the node to no offset, no turn and scale 1. The recursive walk goes down only through
// CColladaSceneNode children: a child of another type keeps its transformation, and the walk does
// not go below it.
void CParticleSystemSceneNode::resetTransformation(bool recursive)
{
    setPosition(core::vector3df(0, 0, 0));
    setRotation(core::quaternion(0, 0, 0, 1));
    setScale(core::vector3df(1, 1, 1));
    if (!recursive) {
        return;
    }
    for (ISceneNode* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        scene::checkSceneGraphLockedInWalk();
        if (auto* node = dynamic_cast<CColladaSceneNode*>(child)) {
            node->resetTransformation(true);
        }
    }
}

// 0xff stands for a record that is absent or does not lie whole in the database; otherwise the
// value is the byte that also picks the system to create.
u8 CParticleSystemSceneNode::getSystemType() const
{
    const u8* record = getRecord();
    return record != nullptr && getDatabase().contains(record, lay::ParticleSystemSize) ? record[lay::ParticleShapeKind]
                                                                                        : 0xff;
}

// Builds the node's own system, replacing an earlier one. The order matters: the flags are settled
// first because create takes them, the parameters are filled next, and setParticleSystem comes
// after that because it may run initialize on them.
void CParticleSystemSceneNode::initParticleSystem(const CColladaDatabase& /*database*/, u32 vertexFlags,
                                                  scene::IMesh* mesh)
{
    m_HasShape = true;
    m_ShapeFlags = vertexFlags;
    m_ShapeMesh = mesh;
    const u8* description = getRecord();
    if (description == nullptr || !getDatabase().contains(description, lay::ParticleSystemSize)) {
        return;
    }
    u32 flags = vertexFlags;
    // A mesh decides the flags by its own streams and vertexFlags is then ignored; a mesh without
    // buffers or streams gives 0.
    if (mesh != nullptr) {
        const scene::CMeshBuffer* buffer = mesh->getMeshBufferCount() > 0 ? mesh->getMeshBuffer(0) : nullptr;
        const video::CVertexStreams* streams = buffer != nullptr ? buffer->getVertexStreams() : nullptr;
        flags = streams != nullptr ? streams->getAttributeMask() : 0;
    }
    if (description[DescriptionCustomAttribute] != 0) {
        flags |= VertexCustomAttribute;
    } else {
        flags &= ~VertexCustomAttribute;
    }
    m_VertexFlags = flags;

    // The emitter's shape is the system's (parameter 38); the scene's
    // completion looks for the mesh of a mesh shape.
    m_Emitter.ShapeType = core::loadBytes<s32>(description + DescriptionEmissionKind);
    destroyParticleSystem();
    m_OwnSystem = ps::CParticleSystemManager::getInstance().create(description[lay::ParticleShapeKind], flags);
    ps::IColladaParticleSystem& system = *m_OwnSystem;
    system.setSeed(core::loadBytes<u32>(description + DescriptionSeed));
    copyDescription(description);

    void* meshBuffer = mesh != nullptr && mesh->getMeshBufferCount() > 0 ? mesh->getMeshBuffer(0) : nullptr;
    store(system, ps::IColladaParticleSystem::ParameterMeshBuffer, &meshBuffer, sizeof meshBuffer);
    store(system, ps::IColladaParticleSystem::ParameterVertexFlags, &flags, sizeof flags);

    // The system gets the address of the node's matrix besides its present value, so it must not
    // be used after the node is gone.
    system.setWorldMatrixReference(&getAbsoluteTransformation());
    system.setWorldMatrix(getAbsoluteTransformation());
    setParticleSystem(&system);
    setAutomaticCulling(0, scene::EAC_FRUSTUM_BOX);
}

// Needs m_OwnSystem to be set and the description to lie whole in the database, as
// initParticleSystem ensures: the offsets of the table are not checked again.
void CParticleSystemSceneNode::copyDescription(const u8* description)
{
    ps::IColladaParticleSystem& system = *m_OwnSystem;
    for (const SDescriptionField& field : DescriptionFields) {
        storeField(system, description + field.Offset, field.Parameter, field.Kind);
    }
    for (const SDirectFlag& flag : DirectFlags) {
        system.setDirectFlag(flag.Index, description[flag.Offset] != 0);
    }

    // The dimensions a shape kind does not give read 0, not the defaults.
    const f32 unused = 0.0f;
    // Must run before the emission values are written, which overwrite some of these. For kind 2
    // the two values go to 39 and 41, and 40 keeps the 0.
    for (u32 parameter : {39u, 40u, 41u}) {
        store(system, parameter, &unused, sizeof unused);
    }
    const s32 kind = core::loadBytes<s32>(description + DescriptionEmissionKind);
    // The kind comes from the record: a negative one or one past the last row writes no values and
    // leaves all three at 0.
    if (kind >= 0 && static_cast<size_t>(kind) < std::size(Emissions)) {
        const SEmission& emission = Emissions[kind];
        // The reference is resolved only when there is something to read. If it cannot be resolved
        // for Count * 4 bytes, the result is null and the loop is skipped.
        const u8* values = emission.Count > 0 ? getDatabase().getSelfRelative(description + DescriptionEmissionValues,
                                                                              emission.Count * 4)
                                              : nullptr;
        for (u32 i = 0; values != nullptr && i < emission.Count; ++i) {
            store(system, emission.Parameters[i], values + 4 * i, 4);
        }
    }

    const u8 type = description[lay::ParticleShapeKind];
    // Types 0 and 2 have a shape block here. Both fill parameters 102, 103 and 104, but from
    // different offsets: 102 comes from byte 0 of a billboard and from byte 3 of a strip.
    if (type == 0) {
        const u8* shape = getDatabase().getSelfRelative(description + lay::ParticleShape, BillboardShapeSize);
        if (shape != nullptr) {
            storeField(system, shape + 0, 102, EField::Byte);
            storeField(system, shape + 1, 103, EField::Bool);
            storeField(system, shape + 4, 104, EField::Words3);
            storeField(system, shape + 16, 105, EField::Words3);
        }
    } else if (type == 2) {
        const u8* shape = getDatabase().getSelfRelative(description + lay::ParticleShape, StripShapeSize);
        if (shape != nullptr) {
            store(system, 107, shape, 2);
            storeField(system, shape + 2, 106, EField::Byte);
            storeField(system, shape + 3, 102, EField::Byte);
            storeField(system, shape + 4, 103, EField::Bool);
            storeField(system, shape + 8, 104, EField::Words3);
        }
    }
}

void CParticleSystemSceneNode::setEmitterMesh(scene::IMesh* mesh, const char* name)
{
    m_EmitterMesh = mesh;
    m_EmitterMeshName = name != nullptr ? name : "";
    if (m_ParticleSystem != nullptr) {
        m_ParticleSystem->setShapeMesh(m_EmitterMesh, m_EmitterMeshName.c_str());
    }
}

void CParticleSystemSceneNode::setStreamDescriptor(bool sharing, const SStreamDescriptor& streams)
{
    m_Sharing = sharing;
    m_Streams = streams;
}

// The node releases its old block but acquires nothing for the new one, so the caller hands over a
// block that is already acquired.
void CParticleSystemSceneNode::setAnimationBlock(CAnimationBlock* block)
{
    if (block == m_AnimationBlock) {
        return;
    }
    // The tracks read the old block's key data.
    m_CurveTracks.clear();
    CColladaAnimationStreamingManager* manager = CColladaAnimationStreamingManager::getInstance();
    if (m_AnimationBlock != nullptr && manager != nullptr) {
        manager->release(m_AnimationBlock);
    }
    // Without a manager its blocks are gone with it.
    m_AnimationBlock = manager != nullptr ? block : nullptr;
}

// Makes a track that reads the block's key data in place. The node owns it; the returned pointer
// holds until clearCurveTracks or a change of block. Null means there is no channel or the block
// has no data.
const CAnimationTrack* CParticleSystemSceneNode::makeCurveTrack(const u8* channel)
{
    const CAnimationBlockData* data = m_AnimationBlock != nullptr ? m_AnimationBlock->getData().get() : nullptr;
    if (channel == nullptr || data == nullptr || data->getWords() == nullptr) {
        return nullptr;
    }
    // The tracks are held by unique_ptr, so growing the list does not move those already handed
    // out.
    m_CurveTracks.push_back(
        std::make_unique<CAnimationTrack>(channel, reinterpret_cast<const u8*>(data->getWords()), data->getSize()));
    return m_CurveTracks.back().get();
}

void CParticleSystemSceneNode::clearCurveTracks()
{
    m_CurveTracks.clear();
}

void CParticleSystemSceneNode::setMaterial(video::CMaterial* material)
{
    m_Material = material;
    if (m_ParticleSystem != nullptr) {
        m_ParticleSystem->setMaterialProperty(ps::IColladaParticleSystem::MaterialProperty, material);
        // The driver and the baker follow the material.
        m_ParticleSystem->initialize();
    }
}

// Sets which system the node shows, without taking ownership. With null the node registers and
// draws nothing. The mesh goes in before the material, so that initialize already finds the mesh.
void CParticleSystemSceneNode::setParticleSystem(ps::IColladaParticleSystem* system)
{
    m_ParticleSystem = system;
    m_WorldBox = system != nullptr ? &system->getWorldBox() : nullptr;
    // A mesh found for the emitter before the system came is its too.
    if (m_ParticleSystem != nullptr && m_EmitterMesh) {
        m_ParticleSystem->setShapeMesh(m_EmitterMesh, m_EmitterMeshName.c_str());
    }
    if (m_ParticleSystem != nullptr && m_Material) {
        m_ParticleSystem->setMaterialProperty(ps::IColladaParticleSystem::MaterialProperty, m_Material.get());
        m_ParticleSystem->initialize();
    }
}

void CParticleSystemSceneNode::onAnimate(f32 timeMs)
{
    ISceneNode::onAnimate(timeMs);
    if (m_ParticleSystem == nullptr) {
        return;
    }
    if (m_Root != nullptr && !m_Root->getAnimators().empty()) {
        m_ParticleSystem->setAnimator(m_Root->getAnimators().front().get());
    } else if (m_Root == nullptr) {
        // The system does not hold its animator: the one of a root that is
        // gone may be gone too.
        m_ParticleSystem->setAnimator(nullptr);
    }
    scene::CSceneManager* manager = getSceneManager();
    const scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera().get() : nullptr;
    m_ParticleSystem->setCameraMatrix(camera != nullptr ? &camera->getViewMatrix() : &noCameraMatrix());
    // The scene counts in milliseconds and the system in seconds: 500 becomes 0.5.
    m_ParticleSystem->update(timeMs * 0.001f);
}

// Queues the node as part 0 when it has something to show. The return value is true on every path
// and does not tell whether the node was queued.
bool CParticleSystemSceneNode::onRegisterSceneNode(u32 context)
{
    constexpr u32 Shown = scene::ESNF_VISIBLE | scene::ESNF_PARENT_VISIBLE;
    if (m_ParticleSystem == nullptr || (getFlags() & Shown) != Shown) {
        return true;
    }
    ps::IColladaParticleSystem& system = *m_ParticleSystem;
    // Registration runs on the rendering thread: buffer work that an update
    // on a worker could only note is done here.
    system.applyPendingRenderWork();
    scene::CSceneManager* manager = getSceneManager();
    if (manager == nullptr || system.particles.empty()) {
        return true;
    }
    system.sharedKind = 0;
    const bool accepted =
        manager->registerNodeForRendering(this, context, m_Material.get(), 0, scene::ESNRP_TRANSPARENT);
    // A rejected node takes no shared space. The order is fixed by the slot: acquireSharedSlot has
    // to set it before registerSystem reads it, and space is reserved once the system is
    // registered.
    if (accepted && system.isSharing()) {
        system.acquireSharedSlot();
        ps::CParticleSystemBufferManager::getInstance().registerSystem(system.sharedSlot, system.sharedKind);
        system.reserveSharedSpace();
    }
    return true;
}

bool CParticleSystemSceneNode::onRegisterRenderable(u32 context)
{
    scene::CSceneManager* manager = getSceneManager();
    if (manager == nullptr || m_ParticleSystem == nullptr) {
        return true;
    }
    // Part 1 tells this entry from the part 0 of onRegisterSceneNode; setRenderBatchEnd uses the
    // difference so as not to bake twice.
    manager->registerNodeForRendering(this, context, m_Material.get(), 1, scene::ESNRP_TRANSPARENT);
    return true;
}

void CParticleSystemSceneNode::accept(scene::IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

// Draws in one of two ways. A sharing system was baked by setRenderBatchEnd and only draws its
// batches here; any other bakes into its own streams and draws at once. The part number makes no
// difference.
void CParticleSystemSceneNode::render(u32 /*part*/)
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr || m_ParticleSystem == nullptr) {
        return;
    }
    ps::IColladaParticleSystem& system = *m_ParticleSystem;
    // Until beginRender reports ready, nothing is drawn and endRender is not called.
    if (system.beginRender() != ps::CParticleRenderDataModel::RenderReady) {
        return;
    }
    const video::SParticleDrawScope counted(driver);
    if (system.isSharing()) {
        // Only a system counted by the batched bake draws: the pool counts
        // the draws of the systems that baked.
        if (m_SharedBaked) {
            // Cleared so that one bake gives one draw and the next setRenderBatchEnd may bake
            // again.
            m_SharedBaked = false;
            system.drawSharedBatches();
        }
        return;
    }
    if (system.bake()) {
        const ps::SParticleTextureSubstitution substitution(m_Material.get());
        // The particles are in world space already.
        driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
        driver->setMaterial(m_Material);
        driver->draw(system.vertexStreams, system.getPrimitiveStream());
    }
    system.endRender();
}

const core::aabbox3df& CParticleSystemSceneNode::getTransformedBoundingBox() const
{
    return m_WorldBox != nullptr ? *m_WorldBox : m_Box;
}

const core::aabbox3df& CParticleSystemSceneNode::getBoundingBox() const
{
    if (m_WorldBox == nullptr) {
        return m_Box;
    }
    // Only the node's position is taken off, not its rotation or scale: a world edge at x 12 with
    // the node at x 10 gives 2. The result is kept in m_LocalBox, which the next call overwrites.
    const core::vector3df offset = getAbsoluteTransformation().getTranslation();
    m_LocalBox = core::aabbox3df(m_WorldBox->MinEdge - offset, m_WorldBox->MaxEdge - offset);
    return m_LocalBox;
}

bool CParticleSystemSceneNode::isRenderBatchable() const
{
    return m_ParticleSystem != nullptr && m_ParticleSystem->isBatching();
}

// Bakes a sharing system into its shared space ahead of render. It has to follow
// onRegisterSceneNode, which takes the slot, and it sets m_SharedBaked, without which render draws
// nothing for a sharing system.
void CParticleSystemSceneNode::setRenderBatchEnd(u32 part, bool last)
{
    if (m_ParticleSystem == nullptr || !m_ParticleSystem->isBatching()) {
        return;
    }
    m_CloseBatch = last;
    ps::IColladaParticleSystem& system = *m_ParticleSystem;
    // The particles are one part: the second renderable does not bake again.
    if (part != 0 || m_SharedBaked || !system.isSharing()) {
        return;
    }
    system.applyPendingRenderWork();
    // -1 means that no slot was acquired, so there is no space to write to.
    if (system.sharedSlot == -1) {
        return;
    }
    const bool wrote = system.bake();
    // Called even when bake wrote nothing, because the end of the batch must still be passed on.
    system.finishSharedBake(m_CloseBatch, wrote);
    m_SharedBaked = true;
}

// Resolves the force references and attaches the nodes found. m_ForceNodes gets one entry for each
// reference that can be read, in file order, and null where nothing was found, so entry i belongs
// to reference i.
void CParticleSystemSceneNode::attachForceNodes(CRootSceneNode* root)
{
    m_ForceNodes.clear();
    const CColladaDatabase& db = getDatabase();
    if (root == nullptr || m_Extra == nullptr || !db.contains(m_Extra, 8)) {
        return;
    }
    const u32 count = core::loadBytes<u32>(m_Extra);
    for (u32 i = 0; i < count; ++i) {
        const u8* entry = db.getArrayElement(m_Extra, 4, i);
        if (entry == nullptr) {
            break;  // a count past the file's end
        }
        m_ForceNodes.push_back(nullptr);
        const char* reference = db.getString(entry);
        // Only references that begin with the sign are looked up, and without it: #wind searches
        // for wind. Others keep their null entry.
        if (reference == nullptr || reference[0] != '#') {
            continue;
        }
        const boost::intrusive_ptr<scene::ISceneNode> holder = root->getSceneNodeFromUID(reference + 1);
        if (!holder) {
            continue;
        }
        // Walking children needs the scene graph's read hold.
        const scene::SSceneGraphReadLock lock;
        for (scene::ISceneNode& child : holder->getChildren()) {
            if (child.getType() != ESNT_COLLADA_FORCE) {
                continue;
            }
            // The cast rests on the type test above. With several forces under one holder each is
            // attached, but the list keeps the last one.
            static_cast<CPForceSceneNode&>(child).attachToParticleSystem(this);
            m_ForceNodes.back() = &child;
        }
    }
}

}  // namespace tessel::collada
