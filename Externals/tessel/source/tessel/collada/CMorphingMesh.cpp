/*
 * Blends the positions and normals of a base mesh and its morph targets into mesh buffers of its
 * own, one weight per target. Slot 0 of m_Targets is the base and target i sits in slot i + 1.
 * Construction reads weights and targets from an on-demand block; prepareProcessBuffers must then
 * set up the output buffers before getBufferState can blend. getBufferState asks the driver for
 * output memory and calls updateMorph, which sums the weighted streams; onBufferDrawn gives the
 * memory back. The buffer flags and m_DirtyMask hold one bit per mesh buffer, which limits
 * morphing to the first 32.
 */
#include "tessel/collada/CMorphingMesh.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "SkinningSupport.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/EngineStatics.h"
#include "tessel/core/loadBytes.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Mutex.h"

namespace tessel::collada {

namespace {

constexpr u32 ControllerId = 4;
constexpr u32 ControllerData = 8;
constexpr u32 BlockRecordSize = 24;
// The morph block: source id (self-relative text, 0 for none) at 0, the
// method at 4, the target entries {count at 16, self-relative array at 20}
// and the weights {count at 24, self-relative array at 28}.
constexpr u32 MorphSource = 0;
constexpr u32 MorphMethod = 4;
constexpr u32 MorphTargets = 16;
constexpr u32 MorphWeights = 24;
// 24 + 8 = 32 bytes. A shorter block is rejected, and no array may start inside these bytes.
constexpr u32 MorphHeaderSize = MorphWeights + 8;

// The two attributes this mesh computes itself; the others are taken over from the streams of the
// base.
constexpr u32 kBlendMask = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
constexpr u32 kNormalBit = 1u << video::EVA_NORMAL;

// The data offset of the array {count at `field`, self-relative first
// element at `field` + 4} of `count` 4-byte elements, or -1 when it leaves
// the `size` bytes of the block.
s64 morphArray(const u8* data, u32 size, u32 field, u32& count)
{
    count = core::loadBytes<u32>(data + field);
    // An empty array is valid whatever its offset field holds. The 0 returned here is never read
    // from, because callers loop `count` times.
    if (count == 0) {
        return 0;
    }
    const s32 relative = core::loadBytes<s32>(data + field + 4);
    // The offset counts from its own field, not from the block start: for the weights at 24, a
    // relative value of 4 gives 24 + 4 + 4 = 32, right behind the header.
    const s64 first = static_cast<s64>(field) + 4 + relative;
    // The sum is done in 64 bits so that a huge count cannot wrap: 0x40000000 elements of 4 bytes
    // would be 0 in 32 bits and pass the size test.
    if (relative == 0 || first < MorphHeaderSize || first % 4 != 0 ||
        first + static_cast<s64>(count) * 4 > static_cast<s64>(size)) {
        return -1;
    }
    return first;
}

// The text the self-relative field at `field` names inside the block, when
// it ends there; null for 0 or a text that leaves the block.
const char* morphText(const u8* data, u32 size, u32 field)
{
    const s32 relative = core::loadBytes<s32>(data + field);
    const s64 at = static_cast<s64>(field) + relative;
    if (relative == 0 || at < 0 || at >= static_cast<s64>(size)) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(data + at);
    // The terminator has to lie inside the block, so that callers can use the result as a C string
    // without reading past the end.
    return std::memchr(text, 0, size - static_cast<u32>(at)) != nullptr ? text : nullptr;
}

// A stream of `streams` for `attribute`, or null when the set has none
// with a buffer.
const video::SVertexStream* morphStream(const video::CVertexStreams* streams, u32 attribute)
{
    if (streams == nullptr || (streams->getAttributeMask() & (1u << attribute)) == 0) {
        return nullptr;
    }
    const video::SVertexStream* stream = streams->getStream(attribute);
    return stream != streams->getStreamsEnd() && stream->hasStream() ? stream : nullptr;
}

// One mapping of a stream from vertex `first` on; unmapped when it goes.
// The whole buffer is mapped, so that the streams of one interleaved
// buffer nest inside one mapping.
class CMorphMapping {
public:
    // Leaves data() null when the stream is absent, the count is 0, the range does not fit the
    // buffer or the map call fails. Callers test data() instead of an error code, and the
    // destructor then unmaps nothing.
    CMorphMapping(const video::SVertexStream* stream, u32 access, u32 first, u32 count, u32 flags)
    {
        if (stream == nullptr || count == 0) {
            return;
        }
        // A stride of 0 stands for packed vertices of three floats, 12 bytes each.
        const u32 stride = stream->Stride != 0 ? stream->Stride : 12;
        const u64 start = stream->Offset + static_cast<u64>(stride) * first;
        // The last vertex needs its 12 bytes but not a full stride. With stride 32 and 10 vertices
        // this is 32 * 9 + 12 = 300, so a stream that begins late within an interleaved vertex
        // still fits at the end of the buffer.
        const u64 bytes = static_cast<u64>(stride) * (count - 1) + 12;
        video::IBuffer* buffer = stream->Buffer.get();
        if (start + bytes > buffer->getSize()) {
            return;
        }
        auto* base = static_cast<u8*>(buffer->map(access, 0, buffer->getSize(), flags));
        if (base == nullptr) {
            return;
        }
        m_buffer = buffer;
        m_data = base + start;
        m_stride = stride;
    }
    ~CMorphMapping()
    {
        if (m_data != nullptr) {
            m_buffer->unmap();
        }
    }
    // A copy would unmap the same buffer a second time.
    CMorphMapping(const CMorphMapping&) = delete;
    CMorphMapping& operator=(const CMorphMapping&) = delete;

    u8* data() const { return m_data; }
    u32 stride() const { return m_stride; }

private:
    video::IBuffer* m_buffer = nullptr;
    u8* m_data = nullptr;
    u32 m_stride = 0;
};

}  // namespace

// A copy of packed vertices (weight 1, strides 12) is one block copy.
void CMorphingMesh::blendVertices(u8* out, u32 outStride, const u8* in, u32 inStride, u32 count, f32 weight, bool add)
{
    // The plain copy is valid just for the overwriting pass; an adding pass with weight 1 still
    // has to read the output.
    if (!add && weight == 1.0f && outStride == 12 && inStride == 12) {
        std::memcpy(out, in, static_cast<size_t>(count) * 12);
        return;
    }
    for (u32 v = 0; v < count; ++v, out += outStride, in += inStride) {
        f32 source[3];
        f32 target[3];
        // Vertices go through local arrays by memcpy, because a byte pointer with a free offset
        // and stride need not be aligned for f32.
        std::memcpy(source, in, sizeof source);
        // The adding pass alone reads the output. The first pass overwrites it, so whatever a
        // discarded buffer holds does not enter the sum.
        if (add) {
            std::memcpy(target, out, sizeof target);
            for (u32 c = 0; c < 3; ++c) {
                target[c] += weight == 1.0f ? source[c] : weight * source[c];
            }
        } else {
            for (u32 c = 0; c < 3; ++c) {
                target[c] = weight * source[c];
            }
        }
        std::memcpy(out, target, sizeof target);
    }
}

CMorphingMesh::CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* controller,
                             CRootSceneNode* root)
    : IColladaMesh(core::aabbox3df(0, 0, 0, 0, 0, 0)), m_Database(database), m_Controller(controller)
{
    const char* id = controller != nullptr ? database.getString(controller + ControllerId) : nullptr;
    m_ObjectId = id != nullptr ? id : "";
    setName(id);
    m_FileName = database.getFileName();
    // Slot 0 is pushed before the block is read, so it exists even when the controller is null or
    // its data is rejected. The other methods index it without a test.
    m_Targets.push_back({nullptr, 1.0f});
    if (controller != nullptr) {
        buildFromBlock(driver, root);
    }
    // One empty entry and processor per base buffer; prepareProcessBuffers creates the mesh
    // buffers in them.
    const u32 count = m_Targets[0].mesh ? m_Targets[0].mesh->getMeshBufferCount() : 0;
    m_entries.resize(count);
    m_Processors.resize(count);
}

// Serves clone: makes one slot per weight but no meshes, and leaves the database empty for the
// caller to set. The weights passed in leave out the base, whose slot gets 1 here.
CMorphingMesh::CMorphingMesh(std::vector<f32> weights, std::string objectId, std::string fileName)
    : IColladaMesh(core::aabbox3df(0, 0, 0, 0, 0, 0)),
      m_Database(boost::intrusive_ptr<CColladaResFile>()),
      m_ObjectId(std::move(objectId)),
      m_FileName(std::move(fileName))
{
    m_Targets.push_back({nullptr, 1.0f});
    for (f32 weight : weights) {
        m_Targets.push_back({nullptr, weight});
    }
}

// Works in three stages: get the block into memory, read the weights into slots, then build the
// base and target meshes. A failure in the first two is logged and clears m_Valid; a mesh that
// cannot be built in the last one just leaves its slot empty.
void CMorphingMesh::buildFromBlock(video::IVideoDriver* driver, CRootSceneNode* root)
{
    const auto fail = [&](const char* why) {
        os::Printer::logf(ELL_ERROR, "database %s: morph %s: %s", m_FileName.c_str(), m_ObjectId.c_str(), why);
        m_Valid = false;
    };
    CColladaResFile* file = m_Database.getResFile().get();
    u8* fields = file != nullptr ? m_Database.getSelfRelative(m_Controller + ControllerData, BlockRecordSize) : nullptr;
    if (fields == nullptr) {
        fail("its data holds no valid weights");
        return;
    }
    // The reference this mesh keeps, counted before anything is read.
    file->grabBlock(fields);
    m_MorphBlock = res::onDemandPointer(file, fields);
    // Other threads may set this byte, so it is read with acquire. That pairs with the release
    // store below: whoever sees 1 also sees the loaded block.
    const auto ready = [&] {
        return std::atomic_ref<u8>(fields[res::layout::BlockKept]).load(std::memory_order_acquire);
    };
    const u32* words = file->getBlockDataAt(fields);
    // The test without the lock covers a block that is already complete, so that just the first
    // users have to wait for the mutex.
    if (words == nullptr || ready() == 0) {
        zkf::Mutex::ScopedLock lock(core::getMorphCreationMutex());
        // Fetched again under the lock, since another thread may have loaded the block while this
        // one waited. Without this the block could be loaded twice.
        words = file->getBlockDataAt(fields);
        if (words == nullptr) {
            CColladaOnDemandReader reader(file);
            words = res::onDemandBlock::loadAt(*file, fields, reader, false);
        }
        if (words != nullptr) {
            // Last: meshes that test the byte without the lock find the
            // block complete.
            std::atomic_ref<u8>(fields[res::layout::BlockKept]).store(1, std::memory_order_release);
        }
    }
    const auto* data = reinterpret_cast<const u8*>(words);
    const u32 size = res::onDemandBlock::unpackedSize(fields);
    if (data == nullptr || size < MorphHeaderSize) {
        fail("its data holds no valid weights");
        return;
    }
    // Points into the block, not to a copy, so it depends on the reference held in m_MorphBlock.
    m_MorphData = data;
    m_Method = core::loadBytes<u32>(data + MorphMethod);
    u32 weightCount = 0;
    const s64 weights = morphArray(data, size, MorphWeights, weightCount);
    u32 targetCount = 0;
    const s64 targets = morphArray(data, size, MorphTargets, targetCount);
    if (weights < 0) {
        fail("its data holds no valid weights");
        return;
    }
    // Fewer targets than weights is allowed. With 5 weights and 3 targets, slots 4 and 5 keep
    // their weights but get no mesh, and the blend passes over them.
    if (targets < 0 || targetCount > weightCount) {
        // Every weight is still read: tracks may animate it.
        fail("its target entries do not fit its block or its weights");
        targetCount = 0;
    }
    m_Targets.reserve(weightCount + 1u);
    for (u32 i = 0; i < weightCount; ++i) {
        m_Targets.push_back({nullptr, core::loadBytes<f32>(data + weights + 4 * i)});
    }
    // When the target entries were rejected, the slots stand with their weights but no mesh is
    // built, not even the base.
    if (!m_Valid) {
        return;
    }

    // The base: the geometry of the source id, else the controller (a skin
    // or another morph) of that id.
    if (const char* source = morphText(data, size, MorphSource)) {
        // A leading '#' is dropped, so "#body" and "body" name the same source.
        const char* id = source[0] == '#' ? source + 1 : source;
        if (const u8* geometry = m_Database.getGeometry(id)) {
            // The comparison stops a morph that names itself as its source, which would send the
            // construction back to the same controller.
            m_Targets[0].mesh = dynamic_cast<IColladaMesh*>(m_Database.constructMesh(driver, geometry).get());
        } else if (m_Database.getController(id) != nullptr && std::strcmp(id, m_ObjectId.c_str()) != 0) {
            m_Targets[0].mesh = dynamic_cast<IColladaMesh*>(m_Database.constructController(driver, id, root).get());
        }
        if (!m_Targets[0].mesh) {
            os::Printer::logf(ELL_ERROR, "database %s: morph %s: its source \"%s\" builds no mesh", m_FileName.c_str(),
                              m_ObjectId.c_str(), source);
        }
    }
    const s32 geometryCount = m_Database.getGeometryCount();
    for (u32 i = 0; i < targetCount; ++i) {
        const u32 entry = core::loadBytes<u32>(data + targets + 4 * i);
        // With a bad index the slot keeps its weight but has no mesh, and the remaining targets
        // are still built.
        if (entry >= static_cast<u32>(geometryCount)) {
            os::Printer::logf(ELL_ERROR, "database %s: morph %s: target %u names geometry %u of %d", m_FileName.c_str(),
                              m_ObjectId.c_str(), i, entry, geometryCount);
            continue;
        }
        // Null for a geometry that is not a triangle mesh: the blend skips it.
        m_Targets[i + 1].mesh = dynamic_cast<IColladaMesh*>(
            m_Database.constructMesh(driver, m_Database.getGeometry(static_cast<s32>(entry))).get());
    }
}

CMorphingMesh::~CMorphingMesh()
{
    // The root lists this mesh by plain pointer, so it has to leave that list before it goes. When
    // the root is destroyed first, its destructor calls setRoot(nullptr) on the morphs still
    // listed.
    if (m_Root != nullptr) {
        m_Root->removeMorph(this);
    }
    m_entries.clear();
    m_Processors.clear();
    m_MorphBlock.release();
    m_Targets.clear();
}

// Index 0 is the first target, not the base, hence the + 1. An index out of range asserts and
// gives 0.
f32 CMorphingMesh::getWeight(s32 index) const
{
    const bool inside = index >= 0 && index < getWeightCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::getWeight(%i) failed\n ObjectID: %s\n Filename: %s",
                   index, m_ObjectId.c_str(), m_FileName.empty() ? "(null)" : m_FileName.c_str());
    return inside ? m_Targets[static_cast<size_t>(index) + 1].weight : 0.0f;
}

void CMorphingMesh::setWeight(s32 index, f32 value)
{
    const bool inside = index >= 0 && index < getWeightCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::setWeight(%i, %f) failed\n ObjectID: %s\n Filename: %s",
                   index, static_cast<double>(value), m_ObjectId.c_str(),
                   m_FileName.empty() ? "(null)" : m_FileName.c_str());
    // An equal value leaves m_DirtyMask alone, so an animation track that holds a weight still
    // causes no new blend.
    if (!inside || m_Targets[static_cast<size_t>(index) + 1].weight == value) {
        return;
    }
    m_Targets[static_cast<size_t>(index) + 1].weight = value;
    // A weight counts for each mesh buffer, so all 32 bits are set; getBufferState clears them one
    // by one as it blends.
    m_DirtyMask = 0xFFFFFFFFu;
}

// Counts slots, unlike getWeight and setWeight: index 0 is the base and 1 the first target.
// Writing through the reference sets no bit in m_DirtyMask.
f32& CMorphingMesh::getWeightRef(s32 index)
{
    // Takes the writes of callers with an index out of range, so that they touch no target. It is
    // not reset between calls.
    static f32 dummyWeight = 0.0f;
    const bool inside = index >= 0 && index < getTargetCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::getWeightRef(%i) failed\n ObjectID: %s\n Filename: %s",
                   index, m_ObjectId.c_str(), m_FileName.empty() ? "(null)" : m_FileName.c_str());
    return inside ? m_Targets[static_cast<size_t>(index)].weight : dummyWeight;
}

const CMorphingMesh::STarget& CMorphingMesh::getMesh(s32 index) const
{
    const bool inside = index >= 0 && index < getTargetCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::getMesh(%i) failed\n ObjectID: %s\n Filename: %s", index,
                   m_ObjectId.c_str(), m_FileName.empty() ? "(null)" : m_FileName.c_str());
    // A reference cannot be null, so a bad index falls back to slot 0, which both constructors
    // create.
    return m_Targets[inside ? static_cast<size_t>(index) : 0];
}

u32 CMorphingMesh::getMeshBufferCount() const
{
    // Without a base mesh, as the constructor used by clone leaves it, the number of entries
    // answers instead.
    return m_Targets[0].mesh ? m_Targets[0].mesh->getMeshBufferCount() : static_cast<u32>(m_entries.size());
}

void CMorphingMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    // Set on the base as well as here: the base is asked for its own buffer state when drawing,
    // while neededBlendAttributes goes by the material in this mesh's entry.
    if (m_Targets[0].mesh) {
        m_Targets[0].mesh->setMaterial(index, material, attributeMap);
    }
    CMeshBase::setMaterial(index, material, attributeMap);
}

const core::aabbox3df& CMorphingMesh::getBoundingBox() const
{
    // The box is that of the base alone; the weights do not enter it.
    return m_Targets[0].mesh ? m_Targets[0].mesh->getBoundingBox() : CMeshBase::getBoundingBox();
}

const u8* CMorphingMesh::getGeometryData() const
{
    return m_Targets[0].mesh ? m_Targets[0].mesh->getGeometryData() : nullptr;
}

void CMorphingMesh::onAnimate(f32 timeMs)
{
    // The base can be a skin or another morph with animation of its own, so the call is passed on.
    // The targets do not get it.
    if (m_Targets[0].mesh) {
        m_Targets[0].mesh->onAnimate(timeMs);
    }
}

// Gives each base buffer a counterpart that shares its index stream and its streams other than
// position and normal. Those two are left without memory for the driver to supply. It can be
// called again: existing mesh buffers are kept and their streams set anew.
void CMorphingMesh::prepareProcessBuffers(video::IVideoDriver* driver, bool sharing,
                                          const SStreamDescriptor& vertexStreams, const SStreamDescriptor& indexStreams)
{
    m_Sharing = sharing;
    m_Streams[0] = vertexStreams;
    m_Streams[1] = indexStreams;
    IColladaMesh* base = m_Targets[0].mesh.get();
    if (base == nullptr) {
        return;
    }
    // The base has to prepare first, because the loop below copies its streams and vertex counts.
    base->prepareProcessBuffers(driver, sharing, {2, 2, false}, {4, 2, false});
    const u32 count = base->getMeshBufferCount();
    m_entries.resize(count);
    m_Processors.resize(count);
    u32 processed = getBufferFlags();
    // Masks track 32 buffers: later ones are drawn as the base draws them.
    for (u32 i = 0; i < count && i < 32; ++i) {
        scene::CMeshBuffer* source = base->getMeshBuffer(i);
        video::CVertexStreams* streams = source != nullptr ? source->getVertexStreams() : nullptr;
        if (streams == nullptr) {
            continue;
        }
        const u32 mask = streams->getAttributeMask();
        if (!m_entries[i].buffer) {
            m_entries[i].buffer = new scene::CMeshBuffer(mask, source->getIndexStream(), 0);
        }
        video::CVertexStreams* own = m_entries[i].buffer->getVertexStreams();
        if (own == nullptr) {
            continue;
        }
        own->setVertexCount(streams->getVertexCount());
        own->setStreams(*streams, mask & ~kBlendMask, 0, false);
        // Without a buffer, morphStream answers null for this stream, so updateMorph writes
        // nothing until the driver has backed it.
        const video::SVertexStream unbacked(nullptr, 0, video::ECT_FLOAT, 3, 0);
        *own->getStream(video::EVA_POSITION) = unbacked;
        if ((mask & kNormalBit) != 0) {
            *own->getStream(video::EVA_NORMAL) = unbacked;
        }
        // With sharing, the bit stays clear and getBufferState acquires memory when it is needed.
        // Otherwise the streams are set up now and the bit marks the buffer as holding its output,
        // to be refreshed just when dirty.
        if (sharing || driver == nullptr) {
            processed &= ~(1u << i);
        } else {
            driver->processVertices(streams->getVertexCount(), mask & kBlendMask, own, m_Processors[i],
                                    static_cast<u8>(vertexStreams.usage), static_cast<u8>(vertexStreams.second),
                                    vertexStreams.flag);
            processed |= 1u << i;
        }
    }
    setBufferFlags(processed);
}

// Narrows the work to attributes that the buffer has, this mesh computes and the material's
// technique reads. A buffer with position, normal and texture coordinates under a technique that
// reads no normal gives position alone.
u32 CMorphingMesh::neededBlendAttributes(u32 index) const
{
    const video::CMaterial* material = index < m_entries.size() ? m_entries[index].material.get() : nullptr;
    const u32 own = index < m_entries.size() && m_entries[index].buffer && m_entries[index].buffer->getVertexStreams()
                        ? m_entries[index].buffer->getVertexStreams()->getAttributeMask()
                        : 0;
    return own & kBlendMask & techniqueVertexAttributes(material);
}

// The draw pass acquires memory each time. Other passes reuse output whose flag bit is set,
// blending again if it is dirty, and acquire when the bit is clear. Where this mesh has no buffer
// of its own, the base's answer is returned.
u32 CMorphingMesh::getBufferState(u32 pass, video::IVideoDriver* driver, u32 index)
{
    IColladaMesh* base = m_Targets[0].mesh.get();
    // The base is asked even where its answer goes unused: when it is itself a morph, this call
    // brings its vertices up to date, and the blend below reads them.
    const u32 answer = base != nullptr ? base->getBufferState(pass, driver, index) : EBS_DRAW;
    if (index >= m_entries.size() || index >= 32 || !m_entries[index].buffer || driver == nullptr) {
        return answer;
    }
    scene::CMeshBuffer& buffer = *m_entries[index].buffer;
    video::CVertexStreams* streams = buffer.getVertexStreams();
    const video::SIndexStream& range = buffer.getIndexStream();
    const u32 bit = 1u << index;
    const auto acquire = [&](u32 mode) {
        return driver->acquireProcessedBuffer(mode, range.FirstVertex, range.EndVertex, neededBlendAttributes(index),
                                              *streams, m_Processors[index]);
    };
    if (pass == EBP_DRAW) {
        const u32 result = acquire(0);
        // A result with the 4 bit set leads to a blend. The value 5 has that bit too, but is the
        // one case that maps the output without discarding its contents.
        if ((result & 4) != 0) {
            setBufferFlags(getBufferFlags() | bit);
            updateMorph(index, result != 5);
            m_DirtyMask &= ~bit;
        }
        return result;
    }
    // The output is still held, so a blend is needed just when a weight has changed since the last
    // one.
    if ((getBufferFlags() & bit) != 0) {
        if ((m_DirtyMask & bit) != 0) {
            updateMorph(index, answer != 5);
            m_DirtyMask &= ~bit;
        }
        return answer;
    }
    // The flag bit is not set on this path, so a later call acquires again.
    const u32 result = acquire(1);
    if ((result & 4) != 0) {
        updateMorph(index, result != 5);
        m_DirtyMask &= ~bit;
    }
    return result;
}

void CMorphingMesh::onBufferDrawn(video::IVideoDriver* driver, u32 index)
{
    if (index >= m_entries.size() || index >= 32 || !m_entries[index].buffer || driver == nullptr) {
        return;
    }
    video::CVertexStreams* streams = m_entries[index].buffer->getVertexStreams();
    if (streams != nullptr) {
        // The attributes are worked out as they were on acquiring, so the entry's material should
        // stay the same between the two calls.
        driver->releaseProcessedBuffer(0, *streams, neededBlendAttributes(index), m_Processors[index].get());
    }
    // With the bit clear, the next getBufferState acquires memory again and does not count on what
    // was just given back.
    setBufferFlags(getBufferFlags() & ~(1u << index));
}

// Rebuilds one buffer as the sum of weight times vertex over the slots: the first slot that counts
// overwrites the output, later ones add to it. When no slot counts, the output is left as it was.
void CMorphingMesh::updateMorph(u32 index, bool discard)
{
    IColladaMesh* base = m_Targets[0].mesh.get();
    if (base == nullptr || index >= m_entries.size() || !m_entries[index].buffer) {
        return;
    }
    scene::CMeshBuffer* baseBuffer = base->getMeshBuffer(index);
    if (baseBuffer == nullptr) {
        return;
    }
    const u32 first = baseBuffer->getIndexStream().FirstVertex;
    const u32 end = baseBuffer->getIndexStream().EndVertex;
    // The end is exclusive: vertices 100 to 150 give 50. An empty or reversed range gives 0
    // instead of wrapping. The same range is read from each target, so targets must number their
    // vertices as the base does.
    const u32 count = end > first ? end - first : 0;

    // Reset on each update, or the subtractions below would pile up from one call to the next.
    m_Targets[0].weight = 1.0f;
    // With method 0 the base gets what the targets leave of 1: weights 0.25 and 0.5 leave it 0.25.
    // With other methods the base stays at 1 and the weighted targets come on top as offsets.
    if (m_Method == 0) {
        for (size_t t = 1; t < m_Targets.size(); ++t) {
            getWeightRef(0) -= m_Targets[t].weight;
        }
    }
    const auto targetStreams = [&](size_t t) -> video::CVertexStreams* {
        scene::CMeshBuffer* buffer = m_Targets[t].mesh ? m_Targets[t].mesh->getMeshBuffer(index) : nullptr;
        return buffer != nullptr ? buffer->getVertexStreams() : nullptr;
    };
    // The first target that counts; targets without a mesh never do.
    size_t k = 0;
    // The threshold takes up rounding: target weights meant to add up to 1 can leave the base a
    // tiny remainder. Written as a negated comparison, the test also passes over a weight that is
    // NaN.
    while (k < m_Targets.size() && (!(std::fabs(m_Targets[k].weight) > 1e-6f) || targetStreams(k) == nullptr)) {
        ++k;
    }
    video::CVertexStreams* own = m_entries[index].buffer->getVertexStreams();
    if (k == m_Targets.size() || own == nullptr || count == 0) {
        return;
    }
    debugger::CScopedProfileEvent scope(debugger::EPS_MORPH);
    const u32 flags = discard ? static_cast<u32>(video::EBMF_DISCARD) : 0u;
    CMorphMapping outPositions(morphStream(own, video::EVA_POSITION), video::EBMA_WRITE, first, count, flags);
    CMorphMapping inPositions(morphStream(targetStreams(k), video::EVA_POSITION), video::EBMA_READ, first, count, 0);
    if (outPositions.data() == nullptr || inPositions.data() == nullptr) {
        return;
    }
    blendVertices(outPositions.data(), outPositions.stride(), inPositions.data(), inPositions.stride(), count,
                  m_Targets[k].weight, false);
    // Stays empty unless both the output and the first source have normals; the later targets then
    // skip theirs too. It is declared out here because the mapping has to last through the
    // additions below.
    std::optional<CMorphMapping> outNormals;
    if (morphStream(own, video::EVA_NORMAL) != nullptr && morphStream(targetStreams(k), video::EVA_NORMAL) != nullptr) {
        // Mapped without the discard flag, because the normals can share one interleaved buffer
        // with the positions just written, which a discard could throw away.
        outNormals.emplace(morphStream(own, video::EVA_NORMAL), video::EBMA_WRITE, first, count, 0);
        CMorphMapping inNormals(morphStream(targetStreams(k), video::EVA_NORMAL), video::EBMA_READ, first, count, 0);
        if (outNormals->data() != nullptr && inNormals.data() != nullptr) {
            blendVertices(outNormals->data(), outNormals->stride(), inNormals.data(), inNormals.stride(), count,
                          m_Targets[k].weight, false);
        }
    }
    // Slots before k count for nothing and k itself is already written, so adding starts behind
    // it.
    for (size_t j = k + 1; j < m_Targets.size(); ++j) {
        video::CVertexStreams* source = targetStreams(j);
        if (m_Targets[j].weight == 0.0f || source == nullptr) {
            continue;
        }
        CMorphMapping in(morphStream(source, video::EVA_POSITION), video::EBMA_READ, first, count, 0);
        // A target whose stream is absent or too short for the range adds nothing, while the
        // others still do.
        if (in.data() != nullptr) {
            blendVertices(outPositions.data(), outPositions.stride(), in.data(), in.stride(), count,
                          m_Targets[j].weight, true);
        }
        if (outNormals && outNormals->data() != nullptr) {
            CMorphMapping normals(morphStream(source, video::EVA_NORMAL), video::EBMA_READ, first, count, 0);
            if (normals.data() != nullptr) {
                blendVertices(outNormals->data(), outNormals->stride(), normals.data(), normals.stride(), count,
                              m_Targets[j].weight, true);
            }
        }
    }
}

boost::intrusive_ptr<scene::IMesh> CMorphingMesh::clone() const
{
    std::vector<f32> weights;
    // Starts at slot 1, because the constructor adds the base slot itself.
    for (size_t t = 1; t < m_Targets.size(); ++t) {
        weights.push_back(m_Targets[t].weight);
    }
    boost::intrusive_ptr<CMorphingMesh> copy(new CMorphingMesh(std::move(weights), m_ObjectId, m_FileName));
    // The constructor used above left these at their defaults. No addMorph call is made here, so a
    // caller that wants findMorphByName to find the copy has to list it with a root.
    copy->m_Database = m_Database;
    copy->m_Controller = m_Controller;
    copy->m_Streams[0] = m_Streams[0];
    copy->m_Streams[1] = m_Streams[1];
    copy->m_Sharing = m_Sharing;
    copy->copyEntriesFrom(*this);
    return copy;
}

}  // namespace tessel::collada
