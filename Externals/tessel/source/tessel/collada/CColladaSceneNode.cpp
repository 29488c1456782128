/*
 * Builds a scene node from an 80-byte node record in a Collada database. The constructor keeps the
 * record pointer and copies name, position, rotation, scale and visibility into the node, while
 * the id, scope and extra block are read from the record at each request. A node without a usable
 * record holds null and answers with empty strings, null or 0. A reset applies the record's
 * transform again, and the bounding box is gathered from the children upwards.
 */
#include "tessel/collada/CColladaSceneNode.h"

#include "tessel/collada/CColladaSegmentedMeshSceneNode.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/core/loadBytes.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/scene/walkSubtree.h"

namespace tessel::collada {

namespace {

// Node record fields.
constexpr u32 kNodeRecordSize = 80;
constexpr u32 kNodeName = 4;
constexpr u32 kNodeScope = 8;
constexpr u32 kNodePosition = 12;
constexpr u32 kNodeRotation = 24;
constexpr u32 kNodeScale = 40;
constexpr u32 kNodeVisible = 52;
constexpr u32 kNodeExtraBlock = 72;

constexpr u32 kColladaMeshNodeType = scene::makeSceneNodeType('d', 'a', 'e', 'm');

core::vector3df loadNodeVector(const u8* field)
{
    return core::vector3df(core::loadBytes<f32>(field), core::loadBytes<f32>(field + 4),
                           core::loadBytes<f32>(field + 8));
}

void applyNodeRecordTransform(scene::ISceneNode& node, const u8* record)
{
    node.setPosition(loadNodeVector(record + kNodePosition));
    node.setRotation(core::quaternion(
        core::loadBytes<f32>(record + kNodeRotation), core::loadBytes<f32>(record + kNodeRotation + 4),
        core::loadBytes<f32>(record + kNodeRotation + 8), core::loadBytes<f32>(record + kNodeRotation + 12)));
    node.setScale(loadNodeVector(record + kNodeScale));
}

}  // namespace

// The record is kept only if the database contains all 80 bytes of it, so the other methods need
// only test m_Record for null before they read a field.
CColladaSceneNode::CColladaSceneNode(const CColladaDatabase& database, const u8* record)
    : m_Database(database), m_Record(record != nullptr && database.contains(record, kNodeRecordSize) ? record : nullptr)
{
    if (m_Record == nullptr) {
        return;
    }
    const char* name = m_Database.getString(m_Record + kNodeName);
    setName(name != nullptr ? name : "");
    applyNodeRecordTransform(*this, m_Record);
    setVisible(core::loadBytes<u32>(m_Record + kNodeVisible) != 0);
}

CColladaSceneNode::~CColladaSceneNode()
{
    // The debugger's registry must forget this node before it goes, even
    // while animators of it live on elsewhere.
    if (debugger::CGPUDebugger* debugger = debugger::CGPUDebugger::getInstance()) {
        debugger->unregisterAnimatorTarget(this);
    }
}

const char* CColladaSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

const char* CColladaSceneNode::getScopeID() const
{
    const char* scope = m_Record != nullptr ? m_Database.getString(m_Record + kNodeScope) : nullptr;
    return scope != nullptr ? scope : "";
}

const u8* CColladaSceneNode::getExtraBlock() const
{
    return m_Record != nullptr ? m_Database.getSelfRelative(m_Record + kNodeExtraBlock, 4) : nullptr;
}

u32 CColladaSceneNode::getExtraBlockKind() const
{
    const u8* extra = getExtraBlock();
    return extra != nullptr ? core::loadBytes<u32>(extra) : 0;
}

// A node without a record keeps its current transform but still passes a recursive reset on. The
// walk goes down only through CColladaSceneNode children, so a child of another class ends it for
// the nodes below that child.
void CColladaSceneNode::resetTransformation(bool recursive)
{
    if (m_Record != nullptr) {
        applyNodeRecordTransform(*this, m_Record);
    }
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

// Child nodes are updated before their boxes are read, so the result is built from the leaves up.
// If no child has one of the accepted types, m_Box keeps its former value.
void CColladaSceneNode::updateBoundingBox()
{
    scene::SSceneGraphReadLock lock;
    bool first = true;
    for (ISceneNode* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        scene::checkSceneGraphLockedInWalk();
        const u32 type = child->getType();
        const bool nodeChild = type == ESNT_COLLADA_NODE || type == scene::makeSceneNodeType('d', 'a', 'e', 'b');
        if (nodeChild) {
            if (auto* node = dynamic_cast<CColladaSceneNode*>(child)) {
                node->updateBoundingBox();
            }
        }
        if (!nodeChild && type != kColladaMeshNodeType && type != ESNT_COLLADA_SKINNED_MESH &&
            type != ESNT_COLLADA_SEGMENTED_MESH) {
            continue;
        }
        // The box is a copy in the child's own space; the child's relative transform brings it
        // into this node's space before it is merged.
        core::aabbox3df box = child->getBoundingBox();
        child->getRelativeTransformation().transformBoxEx(box);
        // The first box replaces m_Box instead of extending it, so bounds from an earlier update
        // do not linger.
        if (first) {
            m_Box = box;
            first = false;
        } else {
            m_Box.addInternalPoint(box.MinEdge);
            m_Box.addInternalPoint(box.MaxEdge);
        }
    }
}

}  // namespace tessel::collada
