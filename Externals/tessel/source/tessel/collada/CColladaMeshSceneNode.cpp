/*
 * Draws a mesh as a scene node, buffer by buffer. Registration gives the scene manager one part
 * number per drawable buffer, counted from 1; render takes that number back, sets the world
 * transform and issues the draw, handing it to the main thread when called elsewhere. The same
 * mesh is held through two pointers, as IMesh and, where the cast succeeds, as IColladaMesh, which
 * adds buffer states, animation and a name. The node also computes bounds, keeps static batch
 * entries in step with its visibility and builds a UID.
 */
#include "tessel/collada/CColladaMeshSceneNode.h"

#include <cstring>
#include <limits>

#include "tessel/EngineTaskManagers.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel::collada {

namespace {

// Inside out on purpose: the minimum lies above the maximum, so a test such as MinEdge.X <=
// MaxEdge.X recognises it as empty.
const core::aabbox3df kNoColladaMeshBox(core::vector3df(std::numeric_limits<f32>::max()),
                                        core::vector3df(-std::numeric_limits<f32>::max()));

// A draw handed from another thread to the main thread, which pumps the
// engine's main queue; the asking thread waits for it.
class CColladaMeshDrawTask final : public zkf::Task {
public:
    // Material, map and buffer are held by counted references so they last until the draw has run;
    // the driver is a plain pointer and has to outlive the task.
    CColladaMeshDrawTask(video::IVideoDriver* driver, const boost::intrusive_ptr<video::CMaterial>& material,
                         const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                         const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
        : zkf::Task(false), m_Driver(driver), m_Material(material), m_Map(map), m_Buffer(buffer)
    {
    }

    void Run() override
    {
        m_Driver->setMaterial(m_Material, m_Map);
        m_Driver->drawMeshBuffer(m_Buffer);
    }

private:
    video::IVideoDriver* m_Driver;
    boost::intrusive_ptr<video::CMaterial> m_Material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> m_Map;
    boost::intrusive_ptr<scene::CMeshBuffer> m_Buffer;
};

// Grows `box` by every position of `buffer` transformed by `matrix`; only
// float positions of at least three components are read.
void addColladaMeshPositions(const scene::CMeshBuffer& buffer, const core::matrix4& matrix, core::aabbox3df& box)
{
    const video::CVertexStreams* streams = buffer.getVertexStreams();
    if (streams == nullptr) {
        return;
    }
    // A missing position stream can come back as the end marker or as a stream of another
    // attribute, so both are ruled out before its fields are trusted.
    const video::SVertexStream* position = streams->getStream(video::EVA_POSITION);
    if (position == streams->getStreamsEnd() || position->Attribute != video::EVA_POSITION || !position->Buffer ||
        position->ComponentType != video::ECT_FLOAT || position->ComponentCount < 3) {
        return;
    }
    const u32 count = streams->getVertexCount();
    // A stride of 0 means tightly packed positions: three floats, 12 bytes.
    const u32 stride = position->Stride != 0 ? position->Stride : 12;
    // The last vertex needs just its 12 position bytes, not a full stride. With offset 0, stride
    // 32 and 3 vertices the end is 64 + 12 = 76. The sum is 64-bit so that large counts can't wrap
    // and slip past the size check.
    const u64 end = count == 0 ? 0 : position->Offset + static_cast<u64>(stride) * (count - 1) + 12;
    video::IBuffer& data = *position->Buffer;
    if (count == 0 || end > data.getSize()) {
        return;
    }
    // The mapping starts at the stream's offset, so the loop below counts from the first position
    // and doesn't add the offset again.
    const auto* bytes =
        static_cast<const u8*>(data.map(0, position->Offset, static_cast<u32>(end - position->Offset), 0));
    if (bytes == nullptr) {
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        f32 xyz[3];
        // Copied bytewise because stride and offset may leave the floats unaligned.
        std::memcpy(xyz, bytes + static_cast<u64>(i) * stride, sizeof xyz);
        core::vector3df point(xyz[0], xyz[1], xyz[2]);
        matrix.transformVect(point);
        box.addInternalPoint(point);
    }
    data.unmap();
}

}  // namespace

// The cast leaves m_ColladaMesh null for a mesh of another kind; the methods then take plain IMesh
// paths.
CColladaMeshSceneNode::CColladaMeshSceneNode(scene::IMesh* mesh, s32 id, const core::vector3df& position,
                                             const core::quaternion& rotation, const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), m_Mesh(mesh), m_ColladaMesh(dynamic_cast<IColladaMesh*>(mesh))
{
}

// Queues the drawable buffers and returns true in every case, also when there is no mesh or
// driver.
bool CColladaMeshSceneNode::onRegisterSceneNode(u32 context)
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    if (!m_Mesh || driver == nullptr) {
        return true;
    }
    if (m_ColladaMesh != nullptr) {
        // Has to come before the loop, so that the mesh can prepare before its buffer states are
        // asked for.
        m_ColladaMesh->onPrepareRegister();
    }
    const bool secondPass = isSecondaryPassEnabled();
    for (u32 i = 0; i < m_Mesh->getMeshBufferCount(); ++i) {
        if (m_Mesh->getMeshBuffer(i) == nullptr) {
            continue;
        }
        const boost::intrusive_ptr<video::CMaterial> material = m_Mesh->getMaterial(i);
        const u32 state = m_ColladaMesh != nullptr
                              ? m_ColladaMesh->getBufferState(IColladaMesh::EBP_REGISTER, driver, i)
                              : static_cast<u32>(IColladaMesh::EBS_DRAW);
        if (state == IColladaMesh::EBS_DRAW || state == IColladaMesh::EBS_DRAW_AND_NOTIFY) {
            // Part numbers are the buffer index plus one, since render ignores part 0. Buffer 2 is
            // queued as part 3, and render(3) turns it back into 2.
            manager->registerNodeForRendering(this, context, material.get(), i + 1, scene::ESNRP_AUTOMATIC);
            if (secondPass) {
                manager->registerNodeForRendering(this, context, material.get(), i + 1, scene::ESNRP_SHADOW_RECEIVER);
            }
        } else if (state == IColladaMesh::EBS_UPDATE_BOX) {
            // Meshes that compute their box lazily bring it up to date here.
            m_Mesh->getBoundingBox();
        }
    }
    return true;
}

// Both pointers must change together, or states and animation would come from the old mesh while
// the new one is drawn.
void CColladaMeshSceneNode::setCurrentMesh(scene::IMesh* mesh)
{
    m_Mesh = mesh;
    m_ColladaMesh = dynamic_cast<IColladaMesh*>(mesh);
}

void CColladaMeshSceneNode::render(u32 part)
{
    if (part != 0) {
        renderBuffer(part - 1);
    }
}

void CColladaMeshSceneNode::renderBuffer(u32 index)
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    if (!m_Mesh || driver == nullptr) {
        return;
    }
    if (m_ColladaMesh != nullptr) {
        // A Collada mesh gets the transform and the world box and sets up the driver itself; other
        // meshes use the node's matrix unchanged.
        m_ColladaMesh->setWorldTransform(driver, getAbsoluteTransformation(), getTransformedBoundingBox());
    } else {
        driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    }
    if (m_Mesh->getMeshBuffer(index) == nullptr) {
        return;
    }
    u32 state = IColladaMesh::EBS_DRAW;
    // A set flag bit skips the state query for that buffer and keeps EBS_DRAW. The flags are
    // tested for the first 32 buffers; from index 32 on the state is always queried, which also
    // keeps the shift within range.
    if (m_ColladaMesh != nullptr && (index >= 32 || ((m_ColladaMesh->getBufferFlags() >> index) & 1u) == 0)) {
        state = m_ColladaMesh->getBufferState(IColladaMesh::EBP_DRAW, driver, index);
    }
    // The draw doesn't depend on the state, which just decides whether the mesh is notified. A
    // draw handed to the main thread is waited for, so the notification follows it.
    drawBuffer(driver, index);
    if ((state & IColladaMesh::EBS_DRAW_AND_NOTIFY) != 0 && m_ColladaMesh != nullptr) {
        m_ColladaMesh->onBufferDrawn(driver, index);
    }
}

void CColladaMeshSceneNode::drawBuffer(video::IVideoDriver* driver, u32 index)
{
    // Local references keep the three objects alive for the whole call, whichever thread draws.
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer(m_Mesh->getMeshBuffer(index));
    const boost::intrusive_ptr<video::CMaterial> material = m_Mesh->getMaterial(index);
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = m_Mesh->getMaterialVertexAttributeMap(index);
    // Without a framework there is no main thread to hand the draw to.
    if (zkf::Thread::IsMainThread() || zkf::ThreadManager::GetInstance() == nullptr) {
        driver->setMaterial(material, map);
        driver->drawMeshBuffer(buffer);
        return;
    }
    auto* task = new CColladaMeshDrawTask(driver, material, map, buffer);
    if (task == nullptr) {
        return;
    }
    // A synchronous queue runs the task here and now.
    getEngineTaskManager(EETK_MAIN).PostTask(task, true);
    // The main thread may still be using the task, so it can't be deleted before the wait ends.
    task->Wait();
    delete task;
}

// The base class is animated whatever the flags say; the mesh follows only while updates are
// enabled for this node.
void CColladaMeshSceneNode::onAnimate(f32 timeMs)
{
    ISceneNode::onAnimate(timeMs);
    if (m_ColladaMesh != nullptr && (getFlags() & scene::ESNF_UPDATE_ENABLED) != 0) {
        m_ColladaMesh->onAnimate(timeMs);
    }
}

void CColladaMeshSceneNode::accept(scene::IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

const core::aabbox3df& CColladaMeshSceneNode::getBoundingBox() const
{
    return m_Mesh ? m_Mesh->getBoundingBox() : kNoColladaMeshBox;
}

// Without ESNF_BOUNDING_BOX_POSITION the base class answers. With it, the box is built from the
// actual vertices and the children, then cached in m_VertexBox until ESNF_BOX_DIRTY is set again.
// Because it starts at the origin, vertices spanning 2 to 5 in X give a box from 0 to 5.
const core::aabbox3df& CColladaMeshSceneNode::getTransformedBoundingBox() const
{
    if ((getFlags() & scene::ESNF_BOUNDING_BOX_POSITION) == 0) {
        return ISceneNode::getTransformedBoundingBox();
    }
    if ((getFlags() & scene::ESNF_BOX_DIRTY) == 0) {
        return m_VertexBox;
    }
    // From the origin, not from the empty box: the origin always lies inside.
    core::aabbox3df box(0, 0, 0, 0, 0, 0);
    const core::matrix4& matrix = getAbsoluteTransformation();
    if (m_Mesh) {
        for (u32 i = 0; i < m_Mesh->getMeshBufferCount(); ++i) {
            if (const scene::CMeshBuffer* buffer = m_Mesh->getMeshBuffer(i)) {
                addColladaMeshPositions(*buffer, matrix, box);
            }
        }
    }
    {
        // Guards the sibling chain during the walk. A child's own box call may take the same read
        // lock again while it is held here.
        scene::SSceneGraphReadLock lock;
        auto* self = const_cast<CColladaMeshSceneNode*>(this);
        for (ISceneNode* child = self->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            // Child boxes are already transformed, so they are merged without this node's matrix.
            const core::aabbox3df& childBox = child->getTransformedBoundingBox();
            // An empty box (a child that shows nothing) adds nothing.
            if (childBox.MinEdge.X <= childBox.MaxEdge.X) {
                box.addInternalBox(childBox);
            }
        }
    }
    m_VertexBox = box;
    // Cleared after the new box is stored, since a clear flag makes later calls return m_VertexBox
    // as it stands.
    const_cast<CColladaMeshSceneNode*>(this)->setFlagBits(scene::ESNF_BOX_DIRTY, false);
    return m_VertexBox;
}

// Shows or hides this mesh's entries in static batches; buffers without a batch are skipped. The
// record belongs to the buffer, so nodes sharing a mesh share it, and Owner tells which node's key
// and material the entry was last added with.
void CColladaMeshSceneNode::onVisibilityChanged(bool visible)
{
    if (!m_Mesh) {
        return;
    }
    for (u32 i = 0; i < m_Mesh->getMeshBufferCount(); ++i) {
        scene::CMeshBuffer* buffer = m_Mesh->getMeshBuffer(i);
        if (buffer == nullptr) {
            continue;
        }
        scene::SStaticBatchRecord& record = buffer->getStaticBatchRecord();
        if (record.Batch == nullptr) {
            continue;
        }
        // When another node owns the entry, it is added again with this node's batch key and
        // current material before being shown. Hiding leaves the owner unchanged.
        if (visible && record.Owner != this) {
            const boost::intrusive_ptr<video::CMaterial> material = m_Mesh->getMaterial(i);
            const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
                m_Mesh->getMaterialVertexAttributeMap(i);
            const u8 technique = material ? material->getTechnique() : 0;
            record.Batch->reAddBuffer(record.Entry, buffer, m_BatchKey, true, material.get(), technique, map.get());
            record.Owner = this;
        }
        record.Batch->setEntryVisible(record.Entry, visible);
    }
}

// Part 0 stands for no single buffer and gives -1, as does a missing mesh, buffer or stream set.
s32 CColladaMeshSceneNode::getVertexCount(u32 part) const
{
    return part != 0 ? getBufferVertexCount(part - 1) : -1;
}

s32 CColladaMeshSceneNode::getBufferVertexCount(u32 index) const
{
    const scene::CMeshBuffer* buffer = m_Mesh ? m_Mesh->getMeshBuffer(index) : nullptr;
    const video::CVertexStreams* streams = buffer != nullptr ? buffer->getVertexStreams() : nullptr;
    return streams != nullptr ? static_cast<s32>(streams->getVertexCount()) : -1;
}

// The caller receives no reference of its own; the material lives as long as others hold it.
video::CMaterial* CColladaMeshSceneNode::getMaterial(u32 index) const
{
    return m_Mesh ? m_Mesh->getMaterial(index).get() : nullptr;
}

u32 CColladaMeshSceneNode::getMaterialCount() const
{
    return m_Mesh ? m_Mesh->getMeshBufferCount() : 0;
}

// An explicit UID wins. Otherwise a node without a parent answers with the mesh name, and one with
// a parent joins both: parent "hall" and mesh "door" give "hall_door".
const char* CColladaMeshSceneNode::getUID() const
{
    if (!m_UID.empty()) {
        return m_UID.c_str();
    }
    const auto* colladaMesh = m_ColladaMesh;
    const char* meshName = colladaMesh != nullptr ? colladaMesh->getName() : "";
    const ISceneNode* parent = getParent();
    if (parent == nullptr) {
        return meshName;
    }
    // Built once and kept in a member, so the returned pointer stays valid after the call. The
    // parentless answer above isn't cached, so a node attached later still gets the joined form.
    if (!m_HasSynthesisedUID) {
        m_SynthesisedUID = std::string(parent->getUID()) + "_" + meshName;
        m_HasSynthesisedUID = true;
    }
    return m_SynthesisedUID.c_str();
}

}  // namespace tessel::collada
