#include "tessel/collada/CColladaSkinnedMesh.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaSoftwareSkinTechnique.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/EngineStatics.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Mutex.h"

namespace tessel::collada {

namespace {

constexpr u32 SkinControllerId = 4;
constexpr u32 SkinControllerData = 8;
constexpr u32 SkinBindShape = 8;
constexpr u32 SkinSource = 72;
constexpr u32 SkinJoints = 76;
constexpr u32 SkinVertexData = 84;
constexpr u32 SkinBoxCount = 132;
constexpr u32 SkinBoxes = 136;
constexpr u32 SkinVertexBuffer = 140;
constexpr u32 SkinInfluences = 144;

std::atomic_ref<u32> skinHandle(const u8* data)
{
    return std::atomic_ref<u32>(*reinterpret_cast<u32*>(const_cast<u8*>(data) + SkinVertexBuffer));
}

// The text the self-relative field at `field` names inside the block.
const char* skinText(const u8* data, u32 size, u32 field)
{
    const s32 relative = core::loadBytes<s32>(data + field);
    const s64 at = static_cast<s64>(field) + relative;
    if (relative == 0 || at < 0 || at >= static_cast<s64>(size)) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(data + at);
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
    copy.release();
    return file.addBuffer(buffer);
}

}  // namespace

CColladaSkinnedMesh::CColladaSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                                         const u8* controller, CRootSceneNode* root)
    : IColladaMesh(core::aabbox3df(0, 0, 0, 0, 0, 0)), m_Database(database), m_Controller(controller)
{
    if (controller != nullptr && database.getResFile()) {
        setName(database.getString(controller + SkinControllerId));
        buildFromBlock(driver, root);
    }
}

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
    const auto ready = [&] {
        return std::atomic_ref<u8>(fields[res::layout::BlockKept]).load(std::memory_order_acquire);
    };
    const u32* words = file->getBlockDataAt(fields);
    // A block the file published complete may still lack its buffer.
    if (words == nullptr || ready() == 0 ||
        (res::onDemandBlock::unpackedSize(fields) > SkinVertexBuffer + 4 &&
         skinHandle(reinterpret_cast<const u8*>(words)).load(std::memory_order_acquire) == 0)) {
        zkf::Mutex::ScopedLock lock(core::getSkinCreationMutex());
        words = file->getBlockDataAt(fields);
        if (words == nullptr) {
            CColladaOnDemandReader reader(file);
            words = res::onDemandBlock::loadAt(*file, fields, reader, false);
        }
        const u32 size = res::onDemandBlock::unpackedSize(fields);
        const auto* data = reinterpret_cast<const u8*>(words);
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
    m_SkinData = data;
    m_SkinSize = size;

    // The source: the geometry of the source id, else the controller (a
    // morph or another skin) of that id.
    const char* source = skinText(data, size, SkinSource);
    const char* id = source != nullptr && source[0] == '#' ? source + 1 : source;
    if (id != nullptr) {
        if (const u8* geometry = m_Database.getGeometry(id)) {
            m_SourceMesh = dynamic_cast<IColladaMesh*>(m_Database.constructMesh(driver, geometry).get());
        } else if (m_Database.getController(id) != nullptr && std::strcmp(id, getName()) != 0) {
            m_SourceMesh = dynamic_cast<IColladaMesh*>(m_Database.constructController(driver, id, root).get());
        }
    }
    if (!m_SourceMesh) {
        fail("its source names no mesh");
        return;
    }
    // The influence records must cover every vertex the source draws.
    u32 vertices = 0;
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
    for (u32 i = 0; i < m_SourceMesh->getMeshBufferCount(); ++i) {
        appendEntry(m_SourceMesh->getMeshBuffer(i), m_SourceMesh->getMaterial(i),
                    m_SourceMesh->getMaterialVertexAttributeMap(i));
    }
}

video::IBuffer* CColladaSkinnedMesh::getSkinVertexBuffer() const
{
    if (m_SkinData == nullptr || !m_Database.getResFile()) {
        return nullptr;
    }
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
        matrix[i] = m_SkinData != nullptr ? core::loadBytes<f32>(m_SkinData + SkinBindShape + 4 * i)
                                          : (i % 5 == 0 ? 1.0f : 0.0f);
    }
    return matrix;
}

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
        if (boxData == nullptr) {
            box.addInternalPoint(core::vector3df((*m)[12], (*m)[13], (*m)[14]));
            continue;
        }
        if (i >= boxes) {
            continue;
        }
        f32 corners[6];
        std::memcpy(corners, boxData + 24 * i, sizeof corners);
        if (corners[0] > corners[3] || corners[1] > corners[4] || corners[2] > corners[5]) {
            continue;
        }
        core::vector3df low(corners[0], corners[1], corners[2]);
        core::vector3df high(corners[3], corners[4], corners[5]);
        m->transformVect(low);
        m->transformVect(high);
        box.addInternalPoint(core::vector3df(low.X < high.X ? low.X : high.X, low.Y < high.Y ? low.Y : high.Y,
                                             low.Z < high.Z ? low.Z : high.Z));
        box.addInternalPoint(core::vector3df(low.X > high.X ? low.X : high.X, low.Y > high.Y ? low.Y : high.Y,
                                             low.Z > high.Z ? low.Z : high.Z));
    }
    return box;
}

void CColladaSkinnedMesh::bindToRoot(CRootSceneNode* root)
{
    m_BoundRoot = root;
    m_CachedJointIndex = -1;
}

boost::intrusive_ptr<scene::IMesh> CColladaSkinnedMesh::clone() const
{
    boost::intrusive_ptr<CColladaSkinnedMesh> copy(new CColladaSkinnedMesh(m_Database, nullptr, nullptr, nullptr));
    copy->m_Controller = m_Controller;
    copy->copyEntriesFrom(*this);
    copy->bindToRoot(m_BoundRoot);
    return copy;
}

}  // namespace tessel::collada
