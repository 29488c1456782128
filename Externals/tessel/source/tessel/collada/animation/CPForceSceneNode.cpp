/*
 * Scene nodes that turn force descriptions from a Collada database into forces for particle
 * systems. The base class reads the common fields and chooses the transformation the force works
 * in, and each subclass copies its parameter block and creates the matching force. Attaching
 * selects the transformation, creates a force through the subclass, makes the node its owner and
 * adds it to the system. Later position updates select the transformation again.
 */
#include "tessel/collada/animation/CPForceSceneNode.h"

#include <limits>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/core/loadBytes.h"
#include "tessel/io/IAttributes.h"

namespace tessel::collada {

namespace {

constexpr u32 kForceGravityBlockSize = 12;
constexpr u32 kForceWindBlockSize = 24;
constexpr u32 kForceDeflectorBlockSize = 28;
constexpr u32 kForceVortexBlockSize = 51;

f32 forceBlockFloat(const u8* block, u32 offset)
{
    return core::loadBytes<f32>(block + offset);
}

}  // namespace

// The description is not a scene-node record: the base keeps none, and the
// name, UID and space come from the description's own fields.
CPForceSceneNode::CPForceSceneNode(const CColladaDatabase& database, const u8* record)
    : CColladaSceneNode(database, nullptr),
      m_Description(record != nullptr && database.contains(record, DescriptionSize) ? record : nullptr),
      m_EmptyBox(std::numeric_limits<f32>::max(), std::numeric_limits<f32>::max(), std::numeric_limits<f32>::max(),
                 std::numeric_limits<f32>::lowest(), std::numeric_limits<f32>::lowest(),
                 std::numeric_limits<f32>::lowest())
{
    // m_Description is set only when the whole record lies in the database, so the fixed-offset
    // reads below stay inside it.
    setID(-1);
    if (m_Description != nullptr) {
        const char* name = database.getString(m_Description + DescriptionName);
        setName(name != nullptr ? name : "");
        m_IsAbsolute = m_Description[DescriptionAbsolute] != 0;
    }
    // Runs even without a description, so m_Transform is set from the start.
    setAbsolute(m_IsAbsolute);
}

const char* CPForceSceneNode::getUID() const
{
    if (m_Description == nullptr) {
        return "";
    }
    // Files without a UID of their own find the field by its id.
    const char* uid = getDatabase().getString(m_Description + DescriptionUID);
    // An empty UID counts as absent, and the result is never null.
    if (uid == nullptr || *uid == '\0') {
        uid = getDatabase().getId(m_Description);
    }
    return uid != nullptr ? uid : "";
}

void CPForceSceneNode::setAbsolute(bool absolute)
{
    m_IsAbsolute = absolute;
    selectTransform();
}

// An absolute force uses the node's own absolute transformation. Otherwise the parent's absolute
// transformation applies, or the node's relative one when there is no parent.
void CPForceSceneNode::selectTransform()
{
    if (m_IsAbsolute) {
        m_Transform = &getAbsoluteTransformation();
        return;
    }
    const ISceneNode* parent = getParent();
    if (parent == nullptr) {
        m_Transform = &getRelativeTransformation();
        return;
    }
    // This is a copy, so it goes stale when the parent moves, until the next selection.
    m_ParentTransform = parent->getAbsoluteTransformation();
    m_Transform = &m_ParentTransform;
}

bool CPForceSceneNode::updateAbsolutePosition()
{
    // The base must run first so that the selection sees the new absolute transformation; the
    // parent should be up to date by then as well.
    const bool changed = CColladaSceneNode::updateAbsolutePosition();
    selectTransform();
    return changed;
}

// Gives null without a description, and the subclass constructors then leave their parameters at
// the initial values. The size passed is the number of bytes the subclass is going to read.
const u8* CPForceSceneNode::getParameterBlock(u32 size) const
{
    return m_Description != nullptr ? getDatabase().getSelfRelative(m_Description + DescriptionParameters, size)
                                    : nullptr;
}

// Each call creates and adds another force, so attaching twice to one system gives it two. Nothing
// happens for a null node or one without a particle system.
void CPForceSceneNode::attachToParticleSystem(CParticleSystemSceneNode* node)
{
    ps::IColladaParticleSystem* system = node != nullptr ? node->getParticleSystem() : nullptr;
    if (system == nullptr) {
        return;
    }
    // The parent may have come since the space was chosen.
    selectTransform();
    ps::CPNodeForce* force = createForce();
    if (force == nullptr) {
        return;
    }
    // The owner is set before the system gets to see the force.
    force->setOwner(this);
    system->addPForce(force);
}

void CPForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    CColladaSceneNode::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addBool("isAbsolute", m_IsAbsolute);
}

void CPForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    CColladaSceneNode::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // Goes through setAbsolute rather than the field, so the transformation is selected again for
    // the value just read.
    setAbsolute(in->getBool("isAbsolute"));
}

CPGravityForceSceneNode::CPGravityForceSceneNode(const CColladaDatabase& database, const u8* record)
    : CPForceSceneNode(database, record)
{
    // The 12-byte block holds two floats and a 32-bit mode.
    if (const u8* block = getParameterBlock(kForceGravityBlockSize)) {
        m_Parameters.Magnitude = forceBlockFloat(block, 0);
        m_Parameters.Attenuation = forceBlockFloat(block, 4);
        m_Parameters.Mode = core::loadBytes<s32>(block + 8);
    }
}

ps::CPNodeForce* CPGravityForceSceneNode::createForce()
{
    // The force is given the address of this node's parameters, as in the other createForce
    // methods.
    return new ps::CPGravityForce(getTransformPointer(), &m_Parameters);
}

CPWindForceSceneNode::CPWindForceSceneNode(const CColladaDatabase& database, const u8* record)
    : CPForceSceneNode(database, record)
{
    // The first 12 bytes have the gravity layout, and three more floats bring the block to 24.
    if (const u8* block = getParameterBlock(kForceWindBlockSize)) {
        m_Parameters.Magnitude = forceBlockFloat(block, 0);
        m_Parameters.Attenuation = forceBlockFloat(block, 4);
        m_Parameters.Mode = core::loadBytes<s32>(block + 8);
        m_Parameters.Turbulence = forceBlockFloat(block, 12);
        m_Parameters.TurbulenceFrequency = forceBlockFloat(block, 16);
        m_Parameters.Unused20 = forceBlockFloat(block, 20);
    }
}

ps::CPNodeForce* CPWindForceSceneNode::createForce()
{
    return new ps::CPWindForce(getTransformPointer(), &m_Parameters);
}

CPDeflectorForceSceneNode::CPDeflectorForceSceneNode(const CColladaDatabase& database, const u8* record)
    : CPForceSceneNode(database, record)
{
    if (const u8* block = getParameterBlock(kForceDeflectorBlockSize)) {
        // The array order is the order in the block, since entry i is read from byte 4 * i: Width
        // is entry 5 and comes from byte 20. Seven floats make up the 28 bytes.
        f32* fields[] = {&m_Parameters.Bounce,   &m_Parameters.BounceVariation, &m_Parameters.Scatter,
                         &m_Parameters.Friction, &m_Parameters.MotionTransfer,  &m_Parameters.Width,
                         &m_Parameters.Height};
        for (u32 i = 0; i < 7; ++i) {
            *fields[i] = forceBlockFloat(block, 4 * i);
        }
    }
}

ps::CPNodeForce* CPDeflectorForceSceneNode::createForce()
{
    return new ps::CPDeflectorForce(getTransformPointer(), &m_Parameters);
}

CPVortexForceSceneNode::CPVortexForceSceneNode(const CColladaDatabase& database, const u8* record)
    : CPForceSceneNode(database, record)
{
    const u8* block = getParameterBlock(kForceVortexBlockSize);
    if (block == nullptr) {
        return;
    }
    // Unused entries hold their place in the list, because a field's position sets its offset:
    // OrbitSpeed is entry 8 and is read from byte 32. Removing one would shift all the fields
    // behind it.
    f32* fields[] = {&m_Parameters.AxialMagnitude,
                     &m_Parameters.Unused4,
                     &m_Parameters.Unused8,
                     &m_Parameters.AxialAttenuation,
                     &m_Parameters.TangentialMagnitude,
                     &m_Parameters.TangentialRadius,
                     &m_Parameters.Unused24,
                     &m_Parameters.Unused28,
                     &m_Parameters.OrbitSpeed,
                     &m_Parameters.CentripetalRadius,
                     &m_Parameters.Unused40,
                     &m_Parameters.Unused44};
    for (u32 i = 0; i < 12; ++i) {
        *fields[i] = forceBlockFloat(block, 4 * i);
    }
    // Three single bytes follow the 12 floats, at 48, 49 and 50, which makes the block 51 bytes
    // long without padding.
    m_Parameters.CentripetalMode = block[48];
    m_Parameters.Clockwise = block[49];
    m_Parameters.Unused50 = block[50];
}

ps::CPNodeForce* CPVortexForceSceneNode::createForce()
{
    return new ps::CPVortexForce(getTransformPointer(), &m_Parameters);
}

}  // namespace tessel::collada
