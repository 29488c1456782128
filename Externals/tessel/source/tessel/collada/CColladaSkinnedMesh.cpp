/*
 * Deforms a source mesh by joints. The constructor loads the skin block, makes or finds its shared
 * vertex buffer, resolves the source mesh and creates a hardware and a software technique. One
 * entry per source buffer holds its material, chosen technique and stream masks.
 * prepareProcessBuffers stores the stream layouts and prepares the entries, onPrepareRegister
 * refreshes them, onAnimate rolls the flags over to the next frame, and getBufferState lets the
 * technique process a buffer before it is drawn. Both techniques share m_JointState, where the
 * value 2 in jointState marks the bounding box as stale.
 */
#include "tessel/collada/CColladaSkinnedMesh.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include "SkinningSupport.h"
#include "tessel/CEngineObjectFactory.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaSoftwareSkinTechnique.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/EngineStatics.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Mutex.h"

namespace tessel::collada {

namespace {

// The first two offsets count from the controller record, the others from the start of the
// unpacked skin block. The bind shape is 16 floats, so it fills bytes 8 to 71 and the source field
// follows at 72.
constexpr u32 SkinControllerId = 4;
constexpr u32 SkinControllerData = 8;
constexpr u32 SkinBindShape = 8;
constexpr u32 SkinSource = 72;
constexpr u32 SkinJoints = 76;
constexpr u32 SkinVertexData = 84;
constexpr u32 SkinJointData = 108;
constexpr u32 SkinBoxCount = 132;
constexpr u32 SkinBoxes = 136;
constexpr u32 SkinVertexBuffer = 140;
constexpr u32 SkinInfluences = 144;

// The handle lives in the block's own bytes, so meshes built from the same loaded block share one
// vertex buffer. Access is atomic because one mesh may read it without the creation lock while
// another stores it.
std::atomic_ref<u32> skinHandle(const u8* data)
{
    return std::atomic_ref<u32>(*reinterpret_cast<u32*>(const_cast<u8*>(data) + SkinVertexBuffer));
}

// The text the self-relative field at `field` names inside the block.
const char* skinText(const u8* data, u32 size, u32 field)
{
    const s32 relative = core::loadBytes<s32>(data + field);
    // The offset counts from the field itself: a field at 72 that holds 100 names byte 172. The
    // sum is made in 64 bits so that a large offset cannot wrap round and pass the range test.
    const s64 at = static_cast<s64>(field) + relative;
    if (relative == 0 || at < 0 || at >= static_cast<s64>(size)) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(data + at);
    // The terminator must lie inside the block too, or reading the string would run past its end.
    return std::memchr(text, 0, size - static_cast<u32>(at)) != nullptr ? text : nullptr;
}

// Makes the skin vertex buffer from the nested vertex data; its side-table
// handle, 0 when the data cannot be read or the driver makes no buffer.
u32 skinCreateBuffer(CColladaResFile& file, video::IVideoDriver* driver, const u8* data, u32 size)
{
    u8* fields = res::onDemandBlock::nestedFields(reinterpret_cast<const u32*>(data), size, SkinVertexData);
    const u32 bytes = res::onDemandBlock::unpackedSize(fields);
    if (fields == nullptr || bytes == 0 || driver == nullptr) {
        return 0;
    }
    // The block is grabbed before it is loaded. The paths that fail to load it or copy its bytes
    // give the grab back with dropBlock; where takeBlockBytesAt hands the bytes over, no drop
    // follows here.
    file.grabBlock(fields);
    CColladaOnDemandReader reader(&file);
    const u32* loaded = res::onDemandBlock::loadAt(file, fields, reader, true);
    if (loaded == nullptr) {
        file.dropBlock(fields);
        return 0;
    }
    std::unique_ptr<u8[]> copy = file.takeBlockBytesAt(fields);
    if (!copy) {
        copy.reset(new u8[bytes]);
        std::memcpy(copy.get(), loaded, bytes);
        file.dropBlock(fields);
    }
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, 4, bytes, copy.get(), true, 1));
    if (!buffer) {
        return 0;
    }
    // The buffer was created over these bytes, so they must outlive this function. On the failing
    // path above, the unique_ptr still owns them and frees them.
    copy.release();
    return file.addBuffer(buffer);
}

// The first vertex index of primitive group `group` of a geometry block
// the source mesh checked when it was built; 0 without one.
u32 groupFirstVertex(const u8* geometry, u32 group)
{
    if (geometry == nullptr || group >= core::loadBytes<u32>(geometry + 76)) {
        return 0;
    }
    // The group table starts at byte 80 plus the offset stored there. Records are 76 bytes with
    // the first vertex at 32, so group 2 is read at 2 * 76 + 32 = 184 bytes into the table.
    const u8* groups = geometry + 80 + core::loadBytes<s32>(geometry + 80);
    return core::loadBytes<u32>(groups + static_cast<size_t>(group) * 76 + 32);
}

}  // namespace

CColladaSkinnedMesh::CColladaSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                                         const u8* controller, CRootSceneNode* root, bool oncePerFrame)
    : ISkinnedMesh(core::aabbox3df(0, 0, 0, 0, 0, 0)),
      m_Database(database),
      m_Controller(controller),
      m_Driver(driver),
      m_Owner(root),
      m_OncePerFrame(oncePerFrame)
{
    if (controller != nullptr && database.getResFile()) {
        setName(database.getString(controller + SkinControllerId));
        buildFromBlock(driver, root);
    }
    // buildFromBlock may set m_SkinData and still fail later, for instance when the source names
    // no mesh, so both conditions are tested before a technique is given the data.
    if (!m_Valid || m_SkinData == nullptr) {
        return;
    }
    // The techniques come from the engine object factory, so that a tool
    // may put its own in; the mesh owns them.
    CEngineObjectFactory& factory = CEngineObjectFactory::getInstance();
    // Both techniques receive the address of the same m_JointState, which the bounding box code
    // here reads as well.
    m_HardwareTechnique = factory.createSkinningTechnique(m_SkinData, &m_JointState);
    m_SoftwareTechnique = factory.createSoftwareSkinningTechnique(m_SkinData, &m_JointState);
    if (auto* software = dynamic_cast<CColladaSoftwareSkinTechnique*>(m_SoftwareTechnique)) {
        software->setOncePerFrame(oncePerFrame);
    }
    for (ISkinTechnique* technique : {m_HardwareTechnique, m_SoftwareTechnique}) {
        if (technique != nullptr) {
            technique->setSkinSource(m_SkinSize, getSkinVertexBuffer());
        }
    }
}

CColladaSkinnedMesh::~CColladaSkinnedMesh()
{
    m_JointState.jointMatrices.clear();
    m_JointBlock.release();
    m_SkinBlock.release();
    // The entries hold plain pointers to the techniques, so they are cleared before the techniques
    // are deleted.
    m_SkinEntries.clear();
    delete m_HardwareTechnique;
    delete m_SoftwareTechnique;
    m_SourceMesh = nullptr;
}

// Works in stages: load the skin block and its shared buffer, load the optional second block,
// resolve the source mesh, check that the influences cover its vertices, then fill the entries. A
// failure is logged and leaves m_Valid false, while a controller without skin data returns early
// with no error.
void CColladaSkinnedMesh::buildFromBlock(video::IVideoDriver* driver, CRootSceneNode* root)
{
    const auto fail = [&](const char* why) {
        os::Printer::logf(ELL_ERROR, "database %s: skin %s builds no mesh: %s", m_Database.getFileName(), getName(),
                          why);
        m_Valid = false;
    };
    CColladaResFile* file = m_Database.getResFile().get();
    u8* fields = m_Database.getSelfRelative(m_Controller + SkinControllerData, res::layout::BlockSize);
    if (fields == nullptr) {
        // A controller without skin data: an empty skin.
        return;
    }
    file->grabBlock(fields);
    m_SkinBlock = res::onDemandPointer(file, fields);
    // The acquire load pairs with the release store of the same byte below: a mesh that reads the
    // stored 1 also sees the buffer handle written before it.
    const auto ready = [&] {
        return std::atomic_ref<u8>(fields[res::layout::BlockKept]).load(std::memory_order_acquire);
    };
    const u32* words = file->getBlockDataAt(fields);
    // A block the file published complete may still lack its buffer.
    if (words == nullptr || ready() == 0 ||
        (res::onDemandBlock::unpackedSize(fields) > SkinVertexBuffer + 4 &&
         skinHandle(reinterpret_cast<const u8*>(words)).load(std::memory_order_acquire) == 0)) {
        // The lock lets one mesh at a time load the block and make its buffer. The block is looked
        // up again under it because another mesh may have finished the work meanwhile; the handle
        // test below then prevents a second buffer.
        zkf::Mutex::ScopedLock lock(core::getSkinCreationMutex());
        words = file->getBlockDataAt(fields);
        if (words == nullptr) {
            CColladaOnDemandReader reader(file);
            words = res::onDemandBlock::loadAt(*file, fields, reader, false);
        }
        const u32 size = res::onDemandBlock::unpackedSize(fields);
        const auto* data = reinterpret_cast<const u8*>(words);
        // The buffer size and vertex count are not known yet, so the largest size and no vertices
        // are passed. The check is repeated with the real numbers once the source mesh is
        // resolved.
        if (data != nullptr && CColladaSoftwareSkinTechnique::checkSkinBlock(data, size, 0xFFFFFFFFu, 0) == nullptr &&
            skinHandle(data).load() == 0) {
            skinHandle(data).store(skinCreateBuffer(*file, driver, data, size), std::memory_order_release);
        }
        if (data != nullptr) {
            // Last: meshes that test the byte without the lock find the
            // buffer in place.
            std::atomic_ref<u8>(fields[res::layout::BlockKept]).store(1, std::memory_order_release);
        }
    }
    const auto* data = reinterpret_cast<const u8*>(words);
    const u32 size = res::onDemandBlock::unpackedSize(fields);
    if (data == nullptr) {
        fail("the skin block cannot be read");
        return;
    }
    if (const char* problem = CColladaSoftwareSkinTechnique::checkSkinBlock(data, size, 0xFFFFFFFFu, 0)) {
        fail(problem);
        return;
    }
    // Set before the source is resolved, so a later failure leaves these filled while m_Valid is
    // false.
    m_SkinData = data;
    m_SkinSize = size;
    // The second block: a record of zeros means none; any other must read.
    u8* joints = res::onDemandBlock::nestedFields(words, size, SkinJointData);
    if (joints != nullptr && std::any_of(joints, joints + res::layout::BlockSize, [](u8 b) { return b != 0; })) {
        CColladaOnDemandReader reader(file);
        res::onDemandPointer block(file, joints);
        const u32* loaded = block.acquire(reader);
        if (loaded == nullptr) {
            fail("its second block cannot be read");
            return;
        }
        m_JointBlock = block;
        m_JointData = reinterpret_cast<const u8*>(loaded);
        m_JointSize = res::onDemandBlock::unpackedSize(joints);
    }

    // The source: the geometry of the source id, else the controller (a
    // morph or another skin) of that id.
    const char* source = skinText(data, size, SkinSource);
    // The id may be written as a fragment: "#body" becomes "body", and a text without the sign is
    // used as it is.
    const char* id = source != nullptr && source[0] == '#' ? source + 1 : source;
    if (id != nullptr) {
        if (const u8* geometry = m_Database.getGeometry(id)) {
            // A result that is not an IColladaMesh casts to null and ends in the failure below.
            m_SourceMesh = dynamic_cast<IColladaMesh*>(m_Database.constructMesh(driver, geometry).get());
        } else if (m_Database.getController(id) != nullptr && std::strcmp(id, getName()) != 0) {
            // The name test above keeps a skin that names itself as its source from constructing
            // itself over and over.
            m_SourceMesh = dynamic_cast<IColladaMesh*>(m_Database.constructController(driver, id, root).get());
        }
    }
    if (!m_SourceMesh) {
        fail("its source names no mesh");
        return;
    }
    // The influence records must cover every vertex the source draws.
    u32 vertices = 0;
    // The largest EndVertex is the number of influence records needed. With two buffers that end
    // at 120 and 300, the skin data must cover 300 vertices.
    for (u32 i = 0; i < m_SourceMesh->getMeshBufferCount(); ++i) {
        const scene::CMeshBuffer* buffer = m_SourceMesh->getMeshBuffer(i);
        if (buffer != nullptr && buffer->getIndexStream().EndVertex > vertices) {
            vertices = buffer->getIndexStream().EndVertex;
        }
    }
    const video::IBuffer* skinBuffer = getSkinVertexBuffer();
    if (CColladaSoftwareSkinTechnique::checkSkinBlock(data, size, skinBuffer != nullptr ? skinBuffer->getSize() : 0,
                                                      vertices) != nullptr) {
        fail("the skin vertex data does not cover the source's vertices");
        m_SourceMesh = nullptr;
        return;
    }
    setBoundingBox(m_SourceMesh->getBoundingBox());
    m_SkinBox = m_SourceMesh->getBoundingBox();
    // The entries are made only after the checks have passed. After a failure the table stays
    // empty, so the per-buffer methods treat each index as out of range.
    m_SkinEntries.resize(m_SourceMesh->getMeshBufferCount());
    for (u32 i = 0; i < m_SkinEntries.size(); ++i) {
        m_SkinEntries[i].material = m_SourceMesh->getMaterial(i);
        m_SkinEntries[i].attributeMap = m_SourceMesh->getMaterialVertexAttributeMap(i);
        m_SkinEntries[i].firstVertex = groupFirstVertex(m_SourceMesh->getGeometryData(), i);
    }
}

video::IBuffer* CColladaSkinnedMesh::getSkinVertexBuffer() const
{
    if (m_SkinData == nullptr || !m_Database.getResFile()) {
        return nullptr;
    }
    // A handle of 0 means no buffer, the same value skinCreateBuffer returns when it fails. The
    // acquire pairs with the release store in buildFromBlock.
    const u32 handle = skinHandle(m_SkinData).load(std::memory_order_acquire);
    return handle != 0 ? m_Database.getResFile()->getBuffer(handle) : nullptr;
}

u32 CColladaSkinnedMesh::getJointCount() const
{
    return m_SkinData != nullptr ? core::loadBytes<u32>(m_SkinData + SkinJoints) : 0;
}

u32 CColladaSkinnedMesh::getInfluenceCount() const
{
    return m_SkinData != nullptr ? m_SkinData[SkinInfluences] : 0;
}

core::matrix4 CColladaSkinnedMesh::getBindShapeMatrix() const
{
    core::matrix4 matrix;
    for (u32 i = 0; i < 16; ++i) {
        // Without skin data the result is the identity: i % 5 == 0 picks elements 0, 5, 10 and 15,
        // the diagonal.
        matrix[i] = m_SkinData != nullptr ? core::loadBytes<f32>(m_SkinData + SkinBindShape + 4 * i)
                                          : (i % 5 == 0 ? 1.0f : 0.0f);
    }
    return matrix;
}

// Merges what the joints contribute and skips null matrices. The box starts inverted, with its
// minimum at the largest float, so if no joint contributes the caller gets it back with the
// minimum above the maximum.
core::aabbox3df CColladaSkinnedMesh::computeJointBox(const core::matrix4* const* jointMatrices, u32 count) const
{
    const f32 most = std::numeric_limits<f32>::max();
    core::aabbox3df box(core::vector3df(most), core::vector3df(-most));
    if (m_SkinData == nullptr) {
        return box;
    }
    const u32 joints = count < getJointCount() ? count : getJointCount();
    const u32 boxes = core::loadBytes<u32>(m_SkinData + SkinBoxCount);
    const u8* boxData = boxes != 0 ? m_SkinData + SkinBoxes + core::loadBytes<s32>(m_SkinData + SkinBoxes) : nullptr;
    for (u32 i = 0; i < joints; ++i) {
        const core::matrix4* m = jointMatrices[i];
        if (m == nullptr) {
            continue;
        }
        // A skin without joint boxes uses the translation of each matrix, elements 12 to 14, as a
        // single point, so the result spans only the joint origins.
        if (boxData == nullptr) {
            box.addInternalPoint(core::vector3df((*m)[12], (*m)[13], (*m)[14]));
            continue;
        }
        // There may be fewer boxes than joints; joints past the last box add nothing.
        if (i >= boxes) {
            continue;
        }
        f32 corners[6];
        std::memcpy(corners, boxData + 24 * i, sizeof corners);
        // Each box is six floats, the low corner and then the high one. A box whose low value
        // exceeds the high one on some axis counts as empty.
        if (corners[0] > corners[3] || corners[1] > corners[4] || corners[2] > corners[5]) {
            continue;
        }
        core::vector3df low(corners[0], corners[1], corners[2]);
        core::vector3df high(corners[3], corners[4], corners[5]);
        m->transformVect(low);
        m->transformVect(high);
        // The transform may swap the two corners on an axis, so they are sorted again: X values of
        // 2 for low and -1 for high give -1 as the minimum and 2 as the maximum.
        box.addInternalPoint(core::vector3df(low.X < high.X ? low.X : high.X, low.Y < high.Y ? low.Y : high.Y,
                                             low.Z < high.Z ? low.Z : high.Z));
        box.addInternalPoint(core::vector3df(low.X > high.X ? low.X : high.X, low.Y > high.Y ? low.Y : high.Y,
                                             low.Z > high.Z ? low.Z : high.Z));
    }
    return box;
}

// Another root means other joint nodes, so the cached joint index is forgotten and all bits of
// jointState are set, which also marks the bounding box as stale.
void CColladaSkinnedMesh::bindToRoot(CRootSceneNode* root)
{
    m_BoundRoot = root;
    m_CachedJointIndex = -1;
    for (ISkinTechnique* technique : {m_HardwareTechnique, m_SoftwareTechnique}) {
        if (technique != nullptr) {
            technique->setRootNode(root);
        }
    }
    m_JointState.jointState = 0xFFFFFFFFu;
}

// Builds a second mesh from the same controller and then carries over the materials and attribute
// maps, which may have changed since construction. Buffers, technique choices and stream masks are
// not copied, so the new mesh has to be prepared on its own.
boost::intrusive_ptr<scene::IMesh> CColladaSkinnedMesh::clone() const
{
    boost::intrusive_ptr<CColladaSkinnedMesh> copy(
        new CColladaSkinnedMesh(m_Database, m_Driver, m_Controller, m_Owner, m_OncePerFrame));
    for (u32 i = 0; i < m_SkinEntries.size() && i < copy->m_SkinEntries.size(); ++i) {
        copy->m_SkinEntries[i].material = m_SkinEntries[i].material;
        copy->m_SkinEntries[i].attributeMap = m_SkinEntries[i].attributeMap;
    }
    copy->bindToRoot(m_BoundRoot);
    return copy;
}

scene::CMeshBuffer* CColladaSkinnedMesh::getMeshBuffer(u32 index) const
{
    return index < m_SkinEntries.size() ? m_SkinEntries[index].meshBuffer.get() : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CColladaSkinnedMesh::getMaterial(u32 index) const
{
    return index < m_SkinEntries.size() ? m_SkinEntries[index].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CColladaSkinnedMesh::getMaterialVertexAttributeMap(
    u32 index) const
{
    return index < m_SkinEntries.size() ? m_SkinEntries[index].attributeMap : nullptr;
}

void CColladaSkinnedMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                                      const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (index >= m_SkinEntries.size()) {
        return;
    }
    SSkinBufferEntry& entry = m_SkinEntries[index];
    entry.material = material;
    entry.attributeMap = attributeMap;
    // Resetting both numbers to 255 makes updateBuffer choose a technique again and prepare the
    // buffer, even if the new material has the same technique number as the old one.
    entry.materialTechnique = 255;
    entry.appliedTechnique = 255;
    if (m_SourceMesh) {
        m_SourceMesh->setMaterial(index, material, attributeMap);
    }
}

const u8* CColladaSkinnedMesh::getGeometryData() const
{
    return m_SourceMesh ? m_SourceMesh->getGeometryData() : nullptr;
}

scene::CMeshBuffer* CColladaSkinnedMesh::getSourceBuffer(u32 index) const
{
    return m_SourceMesh ? m_SourceMesh->getMeshBuffer(index) : nullptr;
}

u8 CColladaSkinnedMesh::getJointPaletteOffset(u32 index) const
{
    return index < m_SkinEntries.size() ? m_SkinEntries[index].jointPaletteOffset : 0;
}

void CColladaSkinnedMesh::setJointPaletteOffset(u32 index, u8 value)
{
    if (index < m_SkinEntries.size()) {
        m_SkinEntries[index].jointPaletteOffset = value;
    }
}

u8 CColladaSkinnedMesh::getWeightCountOverride(u32 index) const
{
    return index < m_SkinEntries.size() ? m_SkinEntries[index].weightCountOverride : 255;
}

void CColladaSkinnedMesh::setWeightCountOverride(u32 index, u8 value)
{
    if (index < m_SkinEntries.size()) {
        m_SkinEntries[index].weightCountOverride = value;
    }
}

ISkinTechnique* CColladaSkinnedMesh::getTechnique(u32 index) const
{
    return index < m_SkinEntries.size() ? m_SkinEntries[index].technique : nullptr;
}

u32 CColladaSkinnedMesh::getProcessedAttributes(u32 index) const
{
    if (index >= m_SkinEntries.size()) {
        return 0;
    }
    return techniqueVertexAttributes(m_SkinEntries[index].material.get()) | m_SkinEntries[index].skinnedAttributes;
}

video::CVertexProcessor* CColladaSkinnedMesh::getVertexProcessor(u32 index) const
{
    return index < m_SkinEntries.size() ? m_SkinEntries[index].processor.get() : nullptr;
}

// Hardware is asked first, so software serves only where hardware declines the material, the
// technique or the joint count. The choice is kept while the material's technique number stays the
// same. If neither accepts, entry.technique stays null, updateBuffer leaves the buffer alone, and
// the next call asks again.
void CColladaSkinnedMesh::chooseTechnique(SSkinBufferEntry& entry)
{
    const u8 technique = entry.material ? entry.material->getTechnique() : 0;
    if (technique == entry.materialTechnique && entry.technique != nullptr) {
        return;
    }
    entry.materialTechnique = technique;
    entry.technique = nullptr;
    for (ISkinTechnique* candidate : {m_HardwareTechnique, m_SoftwareTechnique}) {
        if (candidate != nullptr && candidate->accepts(entry.material.get(), technique, getJointCount())) {
            entry.technique = candidate;
            return;
        }
    }
}

void CColladaSkinnedMesh::prepareProcessBuffers(video::IVideoDriver* driver, bool sharing,
                                                const SStreamDescriptor& vertexStreams,
                                                const SStreamDescriptor& indexStreams)
{
    // The source goes first because the techniques are handed its mesh buffers when updateBuffer
    // prepares the entries.
    if (m_SourceMesh) {
        m_SourceMesh->prepareProcessBuffers(driver, false, indexStreams, {4, 2, false});
    }
    // The shared flag and the streams must be stored before the loop, since updateBuffer passes
    // them to the technique.
    m_SkinFlags = sharing ? m_SkinFlags | ESF_SHARED : m_SkinFlags & ~u32{ESF_SHARED};
    m_Streams[0] = vertexStreams;
    m_Streams[1] = indexStreams;
    if (driver != nullptr) {
        m_Driver = driver;
    }
    for (u32 i = 0; i < m_SkinEntries.size(); ++i) {
        // Before the buffer is prepared: its skin streams start there.
        m_SkinEntries[i].firstVertex = groupFirstVertex(getGeometryData(), i);
        updateBuffer(i);
    }
    // Read after the loop, which sets the CPU bits of the buffers. Only the bit of buffer 0 is
    // tested, and it decides for the whole mesh.
    const bool processing = isSoftwareSkinning() || (getBufferFlags() & 1u) != 0;
    const u32 bits = ESF_ACTIVE | ESF_PROCESS;
    m_SkinFlags = processing ? m_SkinFlags | bits : m_SkinFlags & ~bits;
}

// Prepares an entry again if its technique number changed or, for unshared buffers, if the streams
// written in the previous frame are not the skinned ones. It leaves early when no technique
// accepts the material.
void CColladaSkinnedMesh::updateBuffer(u32 index)
{
    if (index >= m_SkinEntries.size()) {
        return;
    }
    SSkinBufferEntry& entry = m_SkinEntries[index];
    chooseTechnique(entry);
    if (entry.technique == nullptr) {
        return;
    }
    const u32 frame = os::Timer::getTickCount();
    bool newFrame = false;
    // The tick count serves as the frame mark. The first call in a new tick moves the written mask
    // to the previous one; further calls in the same tick leave both alone, so repeated calls do
    // not lose the record.
    if (entry.frameStamp != frame) {
        entry.previousWrittenAttributes = entry.writtenAttributes;
        if (isSoftwareSkinning()) {
            entry.writtenAttributes = 0;
        }
        entry.frameStamp = frame;
        newFrame = true;
    }
    // With streams 0x8001 skinned and only 0x0001 written, the masks differ and an unshared buffer
    // is prepared again; a shared one is left as it is while its technique stays the same.
    if (entry.appliedTechnique == entry.materialTechnique &&
        ((m_SkinFlags & ESF_SHARED) != 0 || entry.previousWrittenAttributes == entry.skinnedAttributes)) {
        return;
    }
    const video::CMaterialRenderer* renderer = entry.material ? entry.material->getMaterialRenderer() : nullptr;
    // The driver of the material's renderer takes precedence; m_Driver serves only when there is
    // none.
    video::IVideoDriver* driver =
        renderer != nullptr && renderer->getVideoDriver() != nullptr ? renderer->getVideoDriver() : m_Driver;
    // Remembered because prepare() may change the mask in the entry; the comparison below uses it
    // to request processing for a CPU buffer with a new set of streams.
    const u32 skinned = entry.skinnedAttributes;
    const bool cpu =
        entry.technique->prepare(entry, getSourceBuffer(index), driver, (m_SkinFlags & ESF_SHARED) != 0, m_Streams[0]);
    // Masks track 32 buffers; later ones are prepared but never listed.
    const u32 bit = index < 32 ? 1u << index : 0u;
    setBufferFlags(cpu ? getBufferFlags() | bit : getBufferFlags() & ~bit);
    entry.appliedTechnique = entry.materialTechnique;
    if (skinned != entry.skinnedAttributes && (getBufferFlags() & bit) != 0) {
        m_SkinFlags |= ESF_PROCESS;
    }
    if (newFrame) {
        entry.writtenAttributes = 0;
    }
    // The pending flag makes onPrepareRegister run setSoftwareSkinning once more, although the
    // mode itself has not changed.
    if (!isSoftwareSkinning() && (getBufferFlags() & bit) == 0) {
        m_SkinFlags |= ESF_SWITCH_PENDING;
    }
}

void CColladaSkinnedMesh::setupBuffer(u32 index, const boost::intrusive_ptr<video::CMaterial>& material)
{
    if (index < m_SkinEntries.size() && m_SkinEntries[index].technique != nullptr) {
        m_SkinEntries[index].technique->update(index, m_SkinEntries[index], getSourceBuffer(index), material);
    }
}

void CColladaSkinnedMesh::resetBuffer(u32 index)
{
    if (index < m_SkinEntries.size() && m_SkinEntries[index].technique != nullptr) {
        m_SkinEntries[index].technique->updateForwarder(index, m_SkinEntries[index], getSourceBuffer(index));
    }
}

// Answers from the technique chosen earlier and does not choose one, unlike isAnyBufferOnCpu.
bool CColladaSkinnedMesh::isBufferOnCpu(u32 index)
{
    return index < m_SkinEntries.size() && m_SkinEntries[index].technique != nullptr &&
           m_SkinEntries[index].technique->isSoftware();
}

bool CColladaSkinnedMesh::isAnyBufferOnCpu()
{
    bool any = false;
    // The loop does not stop at the first software technique, because chooseTechnique must run for
    // each entry or later ones would keep an outdated choice.
    for (SSkinBufferEntry& entry : m_SkinEntries) {
        chooseTechnique(entry);
        any = any || (entry.technique != nullptr && entry.technique->isSoftware());
    }
    return any;
}

void CColladaSkinnedMesh::setSoftwareSkinning(bool on)
{
    // A pending switch gets past this test even when the mode is the same; onPrepareRegister
    // relies on that.
    if (isSoftwareSkinning() == on && (m_SkinFlags & ESF_SWITCH_PENDING) == 0) {
        return;
    }
    // With the CPU bit of buffer 0 set, the streams are left alone and only the base class learns
    // the mode.
    if ((getBufferFlags() & 1u) != 0) {
        ISkinnedMesh::setSoftwareSkinning(on);
        return;
    }
    // recomputeBoundingBox chooses between joint box and source box by ESF_ACTIVE, which changes
    // below, so the cached box is marked stale.
    m_JointState.jointState |= 2u;
    const u32 bits = ESF_ACTIVE | ESF_PROCESS;
    m_SkinFlags = on ? m_SkinFlags | bits : m_SkinFlags & ~bits;
    // The skinnable streams: Position, Normal, Tangent0-3, Binormal0-3.
    constexpr u32 kSkinnable = 0x03FC8001u;
    const video::SVertexStream detached(nullptr, 0, video::ECT_FLOAT, 3, 0);
    for (u32 i = 0; i < m_SkinEntries.size(); ++i) {
        SSkinBufferEntry& entry = m_SkinEntries[i];
        chooseTechnique(entry);
        video::CVertexStreams* own = entry.meshBuffer ? entry.meshBuffer->getVertexStreams() : nullptr;
        const scene::CMeshBuffer* source = getSourceBuffer(i);
        if (entry.technique == nullptr || !entry.technique->isSoftware() || own == nullptr) {
            continue;
        }
        // Limits the change to streams that the buffer has and skinning can alter. Of a mask
        // 0x8003, bits 0 and 15 remain and the stream of bit 1 is not touched.
        const u32 mask = own->getAttributeMask() & kSkinnable;
        if (on) {
            for (u32 a = 0; a < 32; ++a) {
                if ((mask & (1u << a)) != 0) {
                    *own->getStream(a) = detached;
                }
            }
        } else if (source != nullptr && source->getVertexStreams() != nullptr) {
            // Undoes the detaching: the same streams are taken from the source buffer again.
            own->setStreams(*source->getVertexStreams(), mask, 0, false);
        }
    }
    ISkinnedMesh::setSoftwareSkinning(on);
}

void CColladaSkinnedMesh::onPrepareRegister()
{
    for (u32 i = 0; i < m_SkinEntries.size(); ++i) {
        updateBuffer(i);
    }
    if ((m_SkinFlags & ESF_SWITCH_PENDING) != 0) {
        // Called with the current mode, so only the pending flag carries it past the early return.
        // The flag must therefore be cleared after the call, not before it.
        setSoftwareSkinning(isSoftwareSkinning());
        m_SkinFlags &= ~u32{ESF_SWITCH_PENDING};
    }
}

// Moves the flags on by one frame. ESF_ACTIVE is derived from the software mode and the request
// left by the previous frame, the request is then renewed, and the marks that last a single frame
// are cleared.
void CColladaSkinnedMesh::onAnimate(f32 timeMs)
{
    if (m_SourceMesh) {
        m_SourceMesh->onAnimate(timeMs);
    }
    const bool cpu0 = (getBufferFlags() & 1u) != 0;
    if (!isSoftwareSkinning() && (m_SkinFlags & ESF_REQUESTED) != 0 && cpu0) {
        m_JointState.jointState |= 2u;
        m_SkinFlags |= ESF_COPY_NODE_MATRIX | ESF_INVERT_NODE_MATRIX;
    }
    u32 flags = m_SkinFlags;
    const auto bit = [&](u32 b) { return (flags & b) != 0; };
    const auto put = [&](u32 b, bool on) { flags = on ? flags | b : flags & ~b; };
    if (!bit(ESF_LOCKED)) {
        // Reads ESF_REQUESTED before the line below replaces it. If software mode goes off while
        // buffer 0 is skinned on the CPU, the old request keeps ESF_ACTIVE set for one more frame,
        // and it falls in the frame after. ESF_LOCKED suspends this rule for one frame.
        put(ESF_ACTIVE, bit(ESF_SOFTWARE) || (bit(ESF_REQUESTED) && cpu0));
    }
    put(ESF_REQUESTED, bit(ESF_SOFTWARE));
    // An inactive mesh keeps its processing request until getBufferState has set ESF_PROCESSED, so
    // a request that no buffer has answered survives into the next frame.
    put(ESF_PROCESS, bit(ESF_ACTIVE) || (bit(ESF_PROCESS) && !bit(ESF_PROCESSED)));
    flags &= ~u32{ESF_LOCKED | ESF_PROCESSED | ESF_BOX_UPDATED};
    m_SkinFlags = flags;
    if (isSoftwareSkinning()) {
        m_JointState.jointState |= 2u;
    }
}

// While ESF_PROCESS is set and a technique is chosen, the technique's answer replaces that of the
// source mesh. Otherwise a buffer with skinned vertices from earlier is drawn as it is, and the
// source's answer stands for the rest.
u32 CColladaSkinnedMesh::getBufferState(u32 pass, video::IVideoDriver* driver, u32 index)
{
    scene::CMeshBuffer* source = getSourceBuffer(index);
    const u32 answer = m_SourceMesh ? m_SourceMesh->getBufferState(pass, driver, index) : u32{EBS_DRAW};
    // Remembers that the source set the value 4 for the draw pass, so that onBufferDrawn passes
    // the event on to it.
    if (pass == EBP_DRAW && (answer & 4) != 0) {
        m_SkinFlags |= ESF_NOTIFY_SOURCE;
    }
    if (index >= m_SkinEntries.size()) {
        return answer;
    }
    SSkinBufferEntry& entry = m_SkinEntries[index];
    if ((m_SkinFlags & ESF_PROCESS) != 0 && entry.technique != nullptr) {
        const u32 result = entry.technique->onPrepareBufferForRendering(pass, index, driver, entry, source);
        // The value 4 in the answer marks the work as processed, which lets onAnimate end the
        // request. For CPU skinning outside software mode, the box is renewed at once and both
        // node matrix flags are set.
        if ((result & 4) != 0) {
            m_SkinFlags |= ESF_PROCESSED;
            if (!isSoftwareSkinning() && (getBufferFlags() & 1u) != 0) {
                recomputeBoundingBox();
                m_SkinFlags |= ESF_COPY_NODE_MATRIX | ESF_INVERT_NODE_MATRIX;
            }
        }
        return result;
    }
    // Vertices the processor skinned earlier are drawn again as they are.
    if (entry.processor && entry.processor->getBuffer() && entry.processor->getBuffer()->getSize() != 0) {
        return EBS_DRAW;
    }
    return answer;
}

void CColladaSkinnedMesh::onBufferDrawn(video::IVideoDriver* driver, u32 index)
{
    ISkinnedMesh::onBufferDrawn(driver, index);
    if ((m_SkinFlags & ESF_NOTIFY_SOURCE) != 0 && m_SourceMesh) {
        m_SourceMesh->onBufferDrawn(driver, index);
        // Cleared after one call, so the source is told once and not again until another draw pass
        // sets the flag.
        m_SkinFlags &= ~u32{ESF_NOTIFY_SOURCE};
    }
}

// Renews the box only when it is marked stale. The reference leads to the cached m_SkinBox, so its
// contents change with the next recomputation.
const core::aabbox3df& CColladaSkinnedMesh::getBoundingBox() const
{
    if ((m_JointState.jointState & 2u) != 0) {
        recomputeBoundingBox();
    }
    return m_SkinBox;
}

void CColladaSkinnedMesh::recomputeBoundingBox() const
{
    // The joints must be resolved before their matrices are read below. The matrices sit in the
    // shared m_JointState, so the hardware technique does this even if the other one skins the
    // vertices.
    if (m_HardwareTechnique != nullptr) {
        m_HardwareTechnique->resolveJoints();
    }
    const f32 most = std::numeric_limits<f32>::max();
    core::aabbox3df box(core::vector3df(most), core::vector3df(-most));
    // The joint box is used only if skinning is active or buffer 0 is on the CPU; otherwise the
    // source's box is taken, provided it is not inverted.
    if ((m_SkinFlags & ESF_ACTIVE) != 0 || (getBufferFlags() & 1u) != 0) {
        box = computeJointBox(m_JointState.jointMatrices.data(), static_cast<u32>(m_JointState.jointMatrices.size()));
    } else if (m_SourceMesh) {
        const core::aabbox3df& source = m_SourceMesh->getBoundingBox();
        if (source.MinEdge.X <= source.MaxEdge.X && source.MinEdge.Y <= source.MaxEdge.Y &&
            source.MinEdge.Z <= source.MaxEdge.Z) {
            box = source;
        }
    }
    m_SkinBox = box;
    // The stale mark goes last, and getBoundingBox then returns the cached box until the mark is
    // set again, as bindToRoot, onAnimate and setSoftwareSkinning can do.
    m_JointState.jointState &= ~2u;
    m_SkinFlags |= ESF_BOX_UPDATED;
}

}  // namespace tessel::collada
