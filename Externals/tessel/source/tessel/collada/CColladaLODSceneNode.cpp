/*
 * Draws a mesh node at several levels of detail, where each level is a list of meshes. The first
 * animation call of a new tick lets the selector choose the level by camera and world box;
 * registering then queues the buffers of that level under an ID that packs level, mesh and buffer,
 * and rendering unpacks the ID again. The base class works on one current mesh, so methods here
 * select a mesh first and then call the base. The local and the world box are cached, and both go
 * stale when the level changes.
 */
#include "tessel/collada/CColladaLODSceneNode.h"

#include <limits>

#include "tessel/collada/IColladaMesh.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"

namespace tessel::collada {

namespace {

// The edges are reversed on purpose: the first box added replaces both, and a box that is still
// reversed tells that nothing was added.
const core::aabbox3df kEmptyLODBox(core::vector3df(std::numeric_limits<f32>::max()),
                                   core::vector3df(-std::numeric_limits<f32>::max()));

// getLevel returns a reference, so a level out of range needs a list that outlives the call.
const std::vector<boost::intrusive_ptr<scene::IMesh>> kNoLODMeshes;

// Transparent materials go to the transparent pass, all others to the
// solid one: the node chooses, never the automatic pass.
u32 lodPassOf(const video::CMaterial* material)
{
    // A buffer without a material counts as solid.
    return material != nullptr && material->isBlendEnabled() ? scene::ESNRP_TRANSPARENT : scene::ESNRP_SOLID;
}

}  // namespace

// There is at least one level, even without a selector or when it reports a count of 0 or less, so
// the first entry of m_Levels can be indexed before any mesh is added.
CColladaLODSceneNode::CColladaLODSceneNode(ILODSelector* selector, s32 id, const core::vector3df& position,
                                           const core::quaternion& rotation, const core::vector3df& scale)
    : CColladaMeshSceneNode(nullptr, id, position, rotation, scale),
      m_Selector(selector),
      m_LocalBox(kEmptyLODBox),
      m_WorldBox(kEmptyLODBox)
{
    const s32 levels = m_Selector ? m_Selector->getLevelCount() : 1;
    m_Levels.resize(levels > 0 ? static_cast<u32>(levels) : 1u);
}

CColladaLODSceneNode::~CColladaLODSceneNode()
{
    m_Levels.clear();
    setCurrentMesh(nullptr);
}

// Refuses what the render ID could not address later. A null mesh is refused silently, a bad level
// or a full one with an error in the log.
bool CColladaLODSceneNode::addMesh(u32 level, scene::IMesh* mesh)
{
    if (mesh == nullptr) {
        return false;
    }
    if (level >= m_Levels.size() || level > kMaxLevel) {
        os::Printer::logf(ELL_ERROR, "LOD node %s: level %u beyond its %u levels", getName().c_str(), level,
                          static_cast<u32>(m_Levels.size()));
        return false;
    }
    // Mesh indices run from 0 to kMaxMesh, so a level is full at kMaxMesh + 1 entries.
    if (m_Levels[level].size() > kMaxMesh) {
        os::Printer::logf(ELL_ERROR, "LOD node %s: level %u holds more than %u meshes", getName().c_str(), level,
                          kMaxMesh + 1);
        return false;
    }
    // The mesh is still added; registerLevelBuffers cuts its buffers at the same limit.
    if (mesh->getMeshBufferCount() > kMaxBuffer) {
        os::Printer::logf(ELL_ERROR, "LOD node %s: a mesh of level %u has %u buffers; only the first %u are drawn",
                          getName().c_str(), level, mesh->getMeshBufferCount(), kMaxBuffer);
    }
    m_Levels[level].push_back(mesh);
    // The local box is built from the current level alone, so meshes of other levels leave it
    // valid.
    if (static_cast<s32>(level) == m_CurrentLevel) {
        m_BoxDirty = true;
    }
    return true;
}

const std::vector<boost::intrusive_ptr<scene::IMesh>>& CColladaLODSceneNode::getLevel(u32 level) const
{
    return level < m_Levels.size() ? m_Levels[level] : kNoLODMeshes;
}

// Makes one mesh of a level the current mesh of the base class. It does not touch m_CurrentLevel,
// and on false the earlier mesh stays selected.
bool CColladaLODSceneNode::selectMesh(u32 level, u32 mesh)
{
    if (level >= m_Levels.size() || mesh >= m_Levels[level].size()) {
        return false;
    }
    setCurrentMesh(m_Levels[level][mesh].get());
    return true;
}

// Returns the level without storing it, so that onAnimate can compare it with the old one. Without
// a camera or a selector the level stays as it is.
s32 CColladaLODSceneNode::selectCurrentLevel()
{
    scene::CSceneManager* manager = getSceneManager();
    const boost::intrusive_ptr<scene::ICameraSceneNode> camera =
        manager != nullptr ? manager->getActiveCamera() : nullptr;
    if (!camera || !m_Selector) {
        return m_CurrentLevel;
    }
    const s32 level = m_Selector->selectLevel(camera.get(), getTransformedBoundingBox(), m_CurrentLevel, -1.0f);
    // A selector answers within its levels; anything else keeps the level.
    return level >= 0 && static_cast<u32>(level) < m_Levels.size() ? level : m_CurrentLevel;
}

void CColladaLODSceneNode::onAnimate(f32 timeMs)
{
    const auto frame = static_cast<s32>(os::Timer::getTickCount());
    // Further calls within the same tick reuse the level chosen by the first one.
    if (frame != m_LastFrame) {
        const s32 level = selectCurrentLevel();
        if (level != m_CurrentLevel) {
            // Both caches depend on the level. The flag has to be set after the selection, because
            // selectCurrentLevel asks for the world box and that query clears it.
            m_BoxDirty = true;
            setFlagBits(scene::ESNF_BOX_DIRTY, true);
        }
        m_CurrentLevel = level;
        m_LastFrame = frame;
        if (scene::CSceneManager* manager = getSceneManager()) {
            manager->onNodeChanged(getParent(), this);
        }
    }
    const u32 level = static_cast<u32>(m_CurrentLevel);
    if (m_Levels[level].empty()) {
        // The node's own animators still run.
        ISceneNode::onAnimate(timeMs);
        return;
    }
    // The base animates only its current mesh, so each mesh of the level is selected in turn; the
    // last one stays selected afterwards.
    for (u32 i = 0; i < m_Levels[level].size(); ++i) {
        selectMesh(level, i);
        CColladaMeshSceneNode::onAnimate(timeMs);
    }
}

// Queues the buffers of one level. The level must be below the size of m_Levels, which is not
// checked here. With askState false the buffers are queued whatever state their mesh would report.
void CColladaLODSceneNode::registerLevelBuffers(u32 context, u32 level, bool askState)
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    if (driver == nullptr || level > kMaxLevel) {
        return;
    }
    const bool secondPass = isSecondaryPassEnabled();
    const std::vector<boost::intrusive_ptr<scene::IMesh>>& meshes = m_Levels[level];
    for (u32 m = 0; m < meshes.size() && m <= kMaxMesh; ++m) {
        scene::IMesh* mesh = meshes[m].get();
        auto* colladaMesh = dynamic_cast<IColladaMesh*>(mesh);
        const u32 count = std::min(mesh->getMeshBufferCount(), kMaxBuffer);
        for (u32 i = 0; i < count; ++i) {
            // The index of an empty slot is skipped, not reused, so the IDs still match the buffer
            // positions in the mesh.
            if (mesh->getMeshBuffer(i) == nullptr) {
                continue;
            }
            const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(i);
            u32 state = IColladaMesh::EBS_DRAW;
            // A mesh that is not an IColladaMesh has no state to ask for and keeps EBS_DRAW.
            if (askState && colladaMesh != nullptr) {
                state = colladaMesh->getBufferState(IColladaMesh::EBP_REGISTER, driver, i);
            }
            if (state == IColladaMesh::EBS_DRAW || state == IColladaMesh::EBS_DRAW_AND_NOTIFY) {
                const u32 id = makeRenderID(level, m, i);
                manager->registerNodeForRendering(this, context, material.get(), id, lodPassOf(material.get()));
                // The same ID is queued a second time, so render draws the same buffer for the
                // shadow receiver pass.
                if (secondPass) {
                    manager->registerNodeForRendering(this, context, material.get(), id, scene::ESNRP_SHADOW_RECEIVER);
                }
            } else if (state == IColladaMesh::EBS_UPDATE_BOX) {
                mesh->getBoundingBox();
            }
        }
    }
}

bool CColladaLODSceneNode::onRegisterSceneNode(u32 context)
{
    registerLevelBuffers(context, static_cast<u32>(m_CurrentLevel), true);
    return true;
}

// Unlike onRegisterSceneNode, this queues every level and does not ask the meshes for their state.
bool CColladaLODSceneNode::onRegisterRenderable(u32 context)
{
    for (u32 level = 0; level < m_Levels.size(); ++level) {
        registerLevelBuffers(context, level, false);
    }
    return true;
}

// The top byte of the ID is the level, the next byte the mesh, and the low 16 bits the buffer plus
// one. For example 0x02010004 draws buffer 3 of mesh 1 in level 2. Low bits of 0 name no buffer,
// and nothing is drawn.
void CColladaLODSceneNode::render(u32 part)
{
    if ((part & 0xFFFFu) != 0 && selectMesh(part >> 24, (part >> 16) & 0xFFu)) {
        renderBuffer((part & 0xFFFFu) - 1);
    }
}

void CColladaLODSceneNode::renderRenderable(u32 part)
{
    render(part);
}

// Unpacks the ID as render does and also changes the current mesh. An ID that names no buffer or
// no mesh gives -1.
s32 CColladaLODSceneNode::getVertexCount(u32 part)
{
    if ((part & 0xFFFFu) == 0 || !selectMesh(part >> 24, (part >> 16) & 0xFFu)) {
        return -1;
    }
    return getBufferVertexCount((part & 0xFFFFu) - 1);
}

// Rebuilt only after m_BoxDirty was set. For a level without meshes the result is the reversed
// empty box.
const core::aabbox3df& CColladaLODSceneNode::getBoundingBox() const
{
    if (m_BoxDirty) {
        m_LocalBox = kEmptyLODBox;
        for (const boost::intrusive_ptr<scene::IMesh>& mesh : m_Levels[static_cast<u32>(m_CurrentLevel)]) {
            m_LocalBox.addInternalBox(mesh->getBoundingBox());
        }
        m_BoxDirty = false;
    }
    return m_LocalBox;
}

// Joins the boxes of the current level's meshes, each transformed by itself, with those of the
// direct children. The result is kept until ESNF_BOX_DIRTY is set again.
const core::aabbox3df& CColladaLODSceneNode::getTransformedBoundingBox() const
{
    if ((getFlags() & scene::ESNF_BOX_DIRTY) == 0) {
        return m_WorldBox;
    }
    core::aabbox3df box = kEmptyLODBox;
    const core::matrix4& matrix = getAbsoluteTransformation();
    for (const boost::intrusive_ptr<scene::IMesh>& mesh : m_Levels[static_cast<u32>(m_CurrentLevel)]) {
        core::aabbox3df meshBox;
        mesh->getTransformedBoundingBox(meshBox, matrix);
        box.addInternalBox(meshBox);
    }
    {
        // Held while the sibling links are followed, so that the child list is read under the
        // scene graph lock.
        scene::SSceneGraphReadLock lock;
        auto* self = const_cast<CColladaLODSceneNode*>(this);
        for (ISceneNode* child = self->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            const core::aabbox3df& childBox = child->getTransformedBoundingBox();
            // A reversed box means the child has no extent; adding it would spread this box to the
            // limits of f32.
            if (childBox.MinEdge.X <= childBox.MaxEdge.X) {
                box.addInternalBox(childBox);
            }
        }
    }
    m_WorldBox = box;
    const_cast<CColladaLODSceneNode*>(this)->setFlagBits(scene::ESNF_BOX_DIRTY, false);
    return m_WorldBox;
}

// Looks for a name in order: the instance UID, the current mesh, the first mesh of the current
// level, then an empty string. Without an instance UID the answer can change as selectMesh moves
// through the meshes.
const char* CColladaLODSceneNode::getUID() const
{
    if (!getInstanceUID().empty()) {
        return getInstanceUID().c_str();
    }
    if (const auto* current = dynamic_cast<const IColladaMesh*>(getMesh().get())) {
        if (current->getName() != nullptr && current->getName()[0] != '\0') {
            return current->getName();
        }
    }
    const std::vector<boost::intrusive_ptr<scene::IMesh>>& level = m_Levels[static_cast<u32>(m_CurrentLevel)];
    if (!level.empty()) {
        if (const auto* first = dynamic_cast<const IColladaMesh*>(level.front().get())) {
            return first->getName() != nullptr ? first->getName() : "";
        }
    }
    return "";
}

// Walks the level as onAnimate does, because the base handles one current mesh at a time.
void CColladaLODSceneNode::onVisibilityChanged(bool visible)
{
    const u32 level = static_cast<u32>(m_CurrentLevel);
    for (u32 i = 0; i < m_Levels[level].size(); ++i) {
        selectMesh(level, i);
        CColladaMeshSceneNode::onVisibilityChanged(visible);
    }
}

boost::intrusive_ptr<scene::ISceneNode> CColladaLODSceneNode::clone()
{
    boost::intrusive_ptr<CColladaLODSceneNode> copy(
        new CColladaLODSceneNode(m_Selector.get(), getID(), getPosition(), getRotation(), getScale()));
    // Takes the instance UID and not getUID, so a name borrowed from a mesh does not become the
    // copy's own UID.
    copy->setUID(getInstanceUID().c_str());
    copy->cloneMembers(this);
    return copy;
}

}  // namespace tessel::collada
