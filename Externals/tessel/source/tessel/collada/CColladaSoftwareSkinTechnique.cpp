/*
 * Blends positions, normals, tangents and binormals on the processor with up to four weighted
 * joint matrices per vertex, and writes the results into the streams of a separate mesh buffer.
 * prepare settles which attributes are skinned and detaches the others.
 * onPrepareBufferForRendering then asks the driver for a processed buffer and, if its contents
 * must be produced, calls updateForwarder with an index whose top bit update decodes. update
 * builds the matrix palette, maps the streams and runs skinVertices over them. The
 * SSkinBufferEntry carries attribute masks and the last skinned frame between these calls, and
 * checkSkinBlock tests the raw skin data.
 */
#include "tessel/collada/CColladaSoftwareSkinTechnique.h"

#include <cstring>
#include <new>

#include "SkinningSupport.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/core/loadBytes.h"
#include "tessel/core/vector4d.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace {

// Fields of the skin block.
constexpr u32 SkinInverseBindMatrices = 4;
// These are byte offsets from the start of the block. A count is paired with the field that leads
// to its array, and that field holds a distance measured from itself.
constexpr u32 SkinJointCount = 76;
constexpr u32 SkinJointIds = 80;
constexpr u32 SkinJointBoxCount = 132;
constexpr u32 SkinJointBoxes = 136;
// The count is read as a single byte, although the header extends to 148.
constexpr u32 SkinInfluenceCount = 144;
constexpr u32 SkinHeaderSize = 148;

// Whether the self-relative array at `field` holds `bytes` bytes inside the
// block; an empty array needs no offset.
bool skinArrayFits(const u8* block, u32 size, u32 field, u64 bytes)
{
    // Zero joints or zero boxes therefore pass, whatever the offset field contains.
    if (bytes == 0) {
        return true;
    }
    const s32 relative = core::loadBytes<s32>(block + field);
    // The sum is made in 64 bits so that a large or negative offset cannot wrap. For example,
    // field 4 with offset 144 puts the array at 148, and two matrices of 64 bytes then need a
    // block of at least 276 bytes.
    const s64 at = static_cast<s64>(field) + relative;
    return relative != 0 && at >= 0 && at % 4 == 0 && static_cast<u64>(at) + bytes <= size;
}

// The skinnable attributes: Position, Normal, Tangent0-3, Binormal0-3.
constexpr u32 kSkinnable = 0x03FC8001u;
// Travels in the top bit of the buffer index: onPrepareBufferForRendering sets it, and update
// turns it into the discard flag for mapping the target streams.
constexpr u32 kDiscardBit = 0x80000000u;

// A stream written by the technique until it is processed: no buffer,
// three floats.
const video::SVertexStream kDetached(nullptr, 0, video::ECT_FLOAT, 3, 0);

// The technique index `material` draws with (0 without a material).
u8 skinMaterialTechnique(const video::CMaterial* material)
{
    return material != nullptr ? material->getTechnique() : 0;
}

// The stream of `attribute` in `streams` when it has a buffer.
const video::SVertexStream* skinStream(const video::CVertexStreams* streams, u32 attribute)
{
    // The mask is tested first, so an attribute the set does not have gives null without a lookup.
    if (streams == nullptr || (streams->getAttributeMask() & (1u << attribute)) == 0) {
        return nullptr;
    }
    const video::SVertexStream* stream = streams->getStream(attribute);
    return stream != streams->getStreamsEnd() && stream->hasStream() ? stream : nullptr;
}

// The buffers one skinning call maps, each once, all unmapped when it ends.
class CSkinMappings {
public:
    // The pointers handed out by map and mapBuffer end with this object, so they must not be used
    // after its scope closes. The buffers are held as raw pointers and must outlive it.
    ~CSkinMappings()
    {
        for (u32 i = 0; i < m_count; ++i) {
            m_buffers[i]->unmap();
        }
    }

    // Vertex `first` of `stream`, whose `count` vertices of three floats
    // must lie inside its buffer; null when they do not or nothing maps.
    u8* map(const video::SVertexStream* stream, u32 access, u32 flags, u32 first, u32 count)
    {
        if (stream == nullptr || count == 0 || stream->ComponentType != video::ECT_FLOAT ||
            stream->ComponentCount < 3) {
            return nullptr;
        }
        const u32 stride = stream->Stride != 0 ? stream->Stride : 12;
        const u64 start = stream->Offset + static_cast<u64>(stride) * first;
        // The last vertex needs only its 12 bytes, not a whole stride. With offset 0, stride 32,
        // first 10 and count 5, the range starts at 320 and ends at 320 + 128 + 12 = 460.
        if (start + static_cast<u64>(stride) * (count - 1) + 12 > stream->Buffer->getSize()) {
            return nullptr;
        }
        u8* base = mapBuffer(stream->Buffer.get(), access, flags);
        return base != nullptr ? base + start : nullptr;
    }

    u8* mapBuffer(video::IBuffer* buffer, u32 access, u32 flags)
    {
        // Interleaved streams share one buffer, so a buffer already in the table is returned as it
        // was first mapped; the access and flags of later requests are not applied.
        for (u32 i = 0; i < m_count; ++i) {
            if (m_buffers[i] == buffer) {
                return m_bases[i];
            }
        }
        // The table holds eight distinct buffers, and a request beyond that gets null instead of
        // writing past the arrays.
        if (m_count == kMost) {
            return nullptr;
        }
        auto* base = static_cast<u8*>(buffer->map(access, 0, buffer->getSize(), flags));
        if (base == nullptr) {
            return nullptr;
        }
        m_buffers[m_count] = buffer;
        m_bases[m_count++] = base;
        return base;
    }

private:
    static constexpr u32 kMost = 8;
    video::IBuffer* m_buffers[kMost] = {};
    u8* m_bases[kMost] = {};
    u32 m_count = 0;
};

}  // namespace

// Sets up one entry before drawing and returns whether it has a processed buffer of its own. With
// shared set nothing is skinned here, the result is false, and reuse within a frame is turned off.
bool CColladaSoftwareSkinTechnique::prepare(SSkinBufferEntry& entry, scene::CMeshBuffer* source,
                                            video::IVideoDriver* driver, bool shared, const SStreamDescriptor& process)
{
    prepareOutputBuffer(entry, source);
    video::CVertexStreams* own = entry.meshBuffer ? entry.meshBuffer->getVertexStreams() : nullptr;
    const video::CVertexStreams* streams = source != nullptr ? source->getVertexStreams() : nullptr;
    u32 skinned = 0;
    if (!shared && own != nullptr && streams != nullptr) {
        // An attribute is skinned if the source has it and either the current material's technique
        // reads it or earlier updates wrote it, as recorded in previousWrittenAttributes.
        skinned = streams->getAttributeMask() & kSkinnable &
                  (techniqueVertexAttributes(entry.material.get()) | entry.previousWrittenAttributes);
        // The processed streams hold floats, whatever the source stores.
        for (u32 a = 0; a < 32; ++a) {
            if ((skinned & (1u << a)) != 0) {
                *own->getStream(a) = kDetached;
            }
        }
        if (driver != nullptr && skinned != 0) {
            driver->processVertices(own->getVertexCount(), skinned, own, entry.processor,
                                    static_cast<u8>(process.usage), static_cast<u8>(process.second), process.flag);
        }
    }
    // This stays 0 when the entry is shared or either stream set is missing, in which case the
    // loop below detaches each skinnable attribute the entry has.
    entry.skinnedAttributes = skinned;
    if (own != nullptr) {
        // What is not skinned must not be read unskinned: the shader takes
        // the attribute's default instead.
        for (u32 a = 0; a < 32; ++a) {
            const u32 bit = 1u << a;
            if ((kSkinnable & bit) != 0 && (own->getAttributeMask() & bit) != 0 && (skinned & bit) == 0) {
                *own->getStream(a) = kDetached;
            }
        }
    }
    m_HardwareShaderInUse =
        techniqueHasSkinningShader(entry.material.get(), skinMaterialTechnique(entry.material.get()));
    if (m_HardwareShaderInUse) {
        if (m_SkinVertexBuffer != nullptr) {
            m_SkinVertexBuffer->setUsage(video::EBU_STATIC);
        }
        if (own != nullptr && (own->getAttributeMask() & (1u << video::EVA_SKIN_INDICES)) != 0) {
            // Indices then read as 0: every weight goes to the first
            // matrix, an identity.
            own->getStream(video::EVA_SKIN_INDICES)->Buffer = nullptr;
        }
        // m_Warned is set before the assertion is considered, so one technique object raises it at
        // most once. The static flag is common to all objects and can silence the message for the
        // rest of them.
        if (!m_Warned) {
            m_Warned = true;
            static std::atomic<bool> silenced{false};
            if (!silenced.load(std::memory_order_relaxed) && zkf::AreAssertsEnabled()) {
                const int answer = zkf::Assert(
                    "../source/tessel/collada/detail/CColladaSoftwareSkinTechnique", 226,
                    "[Tessel] - Performance warning.\n\nThe software skinning technique is used with a hardware "
                    "skinning shader. That means that something is not compatible with the hardware technique. The "
                    "most common case is that the mesh is using more bones than the shader can handle.\n\nWhile "
                    "initializing <%s> skin controller\nBones used: %d\n",
                    getSourceId(), static_cast<int>(getJointCount()));
                zkf::detail::OnAssertResult(answer, silenced);
            }
        }
    }
    if (shared) {
        m_ReuseWithinFrame = false;
        return false;
    }
    // When this is false, update stamps the entry with a past frame, so a second call in the same
    // frame skins again.
    m_ReuseWithinFrame = m_OncePerFrame;
    return true;
}

// Asks the driver for this entry's processed vertex range and has it filled when the result says
// so. Without both stream sets and a driver there is nothing to process, and the answer is a plain
// draw.
u32 CColladaSoftwareSkinTechnique::onPrepareBufferForRendering(u32 pass, u32 index, video::IVideoDriver* driver,
                                                               SSkinBufferEntry& entry, scene::CMeshBuffer* source)
{
    video::CVertexStreams* own = entry.meshBuffer ? entry.meshBuffer->getVertexStreams() : nullptr;
    const video::CVertexStreams* streams = source != nullptr ? source->getVertexStreams() : nullptr;
    if (own == nullptr || streams == nullptr || driver == nullptr) {
        return IColladaMesh::EBS_DRAW;
    }
    // Attributes chosen in prepare stay in the mask even if the current material no longer reads
    // them.
    const u32 mask = (techniqueVertexAttributes(entry.material.get()) & streams->getAttributeMask() & kSkinnable) |
                     entry.skinnedAttributes;
    const video::SIndexStream& range = source->getIndexStream();
    const u32 result = driver->acquireProcessedBuffer(pass == IColladaMesh::EBP_REGISTER ? 1 : 0, range.FirstVertex,
                                                      range.EndVertex, mask, *own, entry.processor);
    // Bit 4 of the result asks for new contents. A result of exactly 5 passes the index unchanged;
    // another value with that bit adds the discard bit, so index 2 becomes 0x80000002.
    if ((result & 4) != 0) {
        updateForwarder(result == 5 ? index : index | kDiscardBit, entry, source);
    }
    return result;
}

// Skins one entry for the current frame: copies the joint matrices into a palette, maps source,
// target and influence buffers, blends, and finally neutralises a hardware skinning shader if one
// is in use.
void CColladaSoftwareSkinTechnique::update(u32 index, SSkinBufferEntry& entry, scene::CMeshBuffer* source,
                                           boost::intrusive_ptr<video::CMaterial> material)
{
    const u32 frame = os::Timer::getTickCount();
    if (entry.lastSkinnedFrame == frame) {
        return;
    }
    debugger::CScopedProfileEvent scope(debugger::EPS_SKIN);
    resolveJoints();
    video::CVertexStreams* own = entry.meshBuffer ? entry.meshBuffer->getVertexStreams() : nullptr;
    const video::CVertexStreams* streams = source != nullptr ? source->getVertexStreams() : nullptr;
    // Leaving here does not stamp the frame, so a later call in the same frame tries again.
    if (own == nullptr || streams == nullptr || m_SkinVertexBuffer == nullptr) {
        return;
    }
    const u32 read = techniqueVertexAttributes(material.get()) & own->getAttributeMask() & kSkinnable;
    entry.writtenAttributes |= read;

    const u32 joints = getJointCount();
    const u32 n = getInfluenceCount();
    // A record is four joint index bytes followed by n float weights, so three influences take 16
    // bytes and four take 20.
    const u32 recordSize = 4 + 4 * n;
    const u32 first = source->getIndexStream().FirstVertex;
    const u32 end = source->getIndexStream().EndVertex;
    const u32 count = end > first ? end - first : 0;
    // At least one matrix is requested, so a skin without joints does not ask for zero bytes.
    void* block = core::allocProcessBuffer(static_cast<size_t>(joints != 0 ? joints : 1) * sizeof(core::matrix4));
    if (block == nullptr) {
        return;
    }
    auto* palette = static_cast<core::matrix4*>(block);
    for (u32 j = 0; j < joints; ++j) {
        // The process buffer is raw memory, so the matrices are constructed in place.
        new (palette + j) core::matrix4(getSkinningMatrix(j));
    }
    {
        // The inner scope unmaps the buffers before the palette is released and the material is
        // touched.
        CSkinMappings mappings;
        const u32 writeFlags = (index & kDiscardBit) != 0 ? static_cast<u32>(video::EBMF_DISCARD) : 0u;
        // The widest path both sides can take: positions, then normals,
        // then tangents and binormals.
        constexpr u32 kPaths[3][3] = {
            {video::EVA_NORMAL, video::EVA_TANGENT0, video::EVA_BINORMAL0}, {video::EVA_NORMAL, 0, 0}, {0, 0, 0}};
        // These counts include the position, which kPaths leaves out. The zeros in kPaths are
        // padding that the loops never reach.
        constexpr u32 kPathStreams[3] = {4, 2, 1};
        u32 path = 2;
        for (u32 p = 0; p < 2; ++p) {
            bool all = true;
            for (u32 k = 0; k + 1 < kPathStreams[p]; ++k) {
                all = all && skinStream(streams, kPaths[p][k]) != nullptr && skinStream(own, kPaths[p][k]) != nullptr;
            }
            if (all) {
                path = p;
                break;
            }
        }
        SSkinStream skin[4];
        u32 streamCount = 0;
        bool mapped = true;
        for (u32 k = 0; k < kPathStreams[path] && mapped; ++k) {
            const u32 attribute = k == 0 ? static_cast<u32>(video::EVA_POSITION) : kPaths[path][k - 1];
            const video::SVertexStream* in = skinStream(streams, attribute);
            const video::SVertexStream* out = skinStream(own, attribute);
            // Source and target use the same first vertex, so a skinned vertex keeps its index and
            // the index buffer stays valid.
            u8* from = mappings.map(in, video::EBMA_READ, 0, first, count);
            u8* to = mappings.map(out, video::EBMA_WRITE, writeFlags, first, count);
            mapped = from != nullptr && to != nullptr;
            skin[streamCount++] = {from, in != nullptr && in->Stride != 0 ? in->Stride : 12u, to,
                                   out != nullptr && out->Stride != 0 ? out->Stride : 12u};
        }
        // The influence buffer is indexed from entry.firstVertex. With firstVertex 100, end 50 and
        // 20-byte records, the buffer must hold 150 * 20 = 3000 bytes; with first 10, reading
        // starts at byte 2200.
        const u64 influencesEnd = static_cast<u64>(entry.firstVertex) + end;
        const u8* influences = mapped && influencesEnd * recordSize <= m_SkinVertexBuffer->getSize()
                                   ? mappings.mapBuffer(m_SkinVertexBuffer, video::EBMA_READ, 0)
                                   : nullptr;
        if (mapped && influences != nullptr && count != 0) {
            const u32 skipped = skinVertices(palette, joints,
                                             influences + (static_cast<size_t>(entry.firstVertex) + first) * recordSize,
                                             n, count, skin, streamCount);
            // Logged once per technique object, since the same bad influence would turn up again
            // in each frame.
            if (skipped != 0 && !m_LoggedBadJoint) {
                m_LoggedBadJoint = true;
                os::Printer::logf(ELL_ERROR, "skin <%s>: influences name joints past its %u joints; they are left out",
                                  getSourceId(), joints);
            }
        }
    }
    core::releaseProcessBuffer(block);

    if (m_HardwareShaderInUse && material) {
        // The hardware shader blends too: identities make it keep the
        // processor's result.
        const video::CMaterialRenderer* renderer = material->getMaterialRenderer();
        const u16 bones = renderer != nullptr ? renderer->getParameterIDBySemantic(video::ESPS_BONE_MATRICES)
                                              : video::CMaterialRenderer::INVALID_ID;
        const video::SShaderParameterDef* def = renderer != nullptr ? renderer->getParameterDef(bones) : nullptr;
        const core::matrix4 identity;
        for (u32 e = 0; def != nullptr && e < def->arraySize; ++e) {
            material->setParameterMatrix(bones, static_cast<u16>(e), identity);
        }
        const u16 weights = renderer != nullptr ? renderer->getParameterIDBySemantic(video::ESPS_WEIGHT_MASK)
                                                : video::CMaterialRenderer::INVALID_ID;
        // Components of used influences become 1 and the others 0, so two influences give (1, 1,
        // 0, 0).
        if (weights != video::CMaterialRenderer::INVALID_ID) {
            material->setParameterVector4(
                weights, 0,
                core::vector4df(n > 0 ? 1.0f : 0.0f, n > 1 ? 1.0f : 0.0f, n > 2 ? 1.0f : 0.0f, n > 3 ? 1.0f : 0.0f));
        }
    }
    // Storing the previous frame number makes the test at the top of update fail, which forces new
    // skinning on the next call.
    entry.lastSkinnedFrame = m_ReuseWithinFrame ? frame : frame - 1;
}

// Linear blend skinning: each output is the weighted sum of the input transformed by its joints.
// Stream 0 must be the position. Returns how many influences were left out because their joint
// index was out of range.
u32 CColladaSoftwareSkinTechnique::skinVertices(const core::matrix4* palette, u32 jointCount, const u8* influences,
                                                u32 influenceCount, u32 vertexCount, const SSkinStream* streams,
                                                u32 streamCount)
{
    // The local arrays hold four streams and a record has four index bytes, hence both limits.
    const u32 n = influenceCount < 4 ? influenceCount : 4;
    streamCount = streamCount < 4 ? streamCount : 4;
    const u32 recordSize = 4 + 4 * n;
    u32 skipped = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        const u8* record = influences + static_cast<size_t>(v) * recordSize;
        f32 sums[4][3] = {};
        f32 inputs[4][3];
        for (u32 s = 0; s < streamCount; ++s) {
            // All inputs of a vertex are copied before its outputs are written, so a target may
            // overlay its own source. memcpy also removes any alignment requirement on the
            // streams.
            std::memcpy(inputs[s], streams[s].source + static_cast<size_t>(v) * streams[s].sourceStride, 12);
        }
        for (u32 i = 0; i < n; ++i) {
            f32 w;
            std::memcpy(&w, record + 4 + 4 * i, 4);
            // Weights must be packed to the front: the first zero ends the list, so 0.5, 0, 0.5
            // applies only the first. A vertex starting with zero is written as zeros.
            if (w == 0.0f) {
                break;
            }
            const u32 joint = record[i];
            // The remaining weights are not rescaled. If 0.75 is valid and 0.25 names a bad joint,
            // the result is three quarters of the full sum.
            if (joint >= jointCount) {
                ++skipped;
                continue;
            }
            const f32* m = palette[joint].pointer();
            for (u32 s = 0; s < streamCount; ++s) {
                const f32* p = inputs[s];
                // Only positions take the translation in m[12] to m[14]. Directions get the upper
                // 3x3 part and are not normalised afterwards.
                const f32 move = s == 0 ? 1.0f : 0.0f;
                sums[s][0] += w * (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + move * m[12]);
                sums[s][1] += w * (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + move * m[13]);
                sums[s][2] += w * (p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + move * m[14]);
            }
        }
        for (u32 s = 0; s < streamCount; ++s) {
            std::memcpy(streams[s].target + static_cast<size_t>(v) * streams[s].targetStride, sums[s], 12);
        }
    }
    return skipped;
}

// Returns null when the block is usable, otherwise a fixed message naming the first check that
// failed. The header size is tested first because the later checks read fields at fixed offsets.
const char* CColladaSoftwareSkinTechnique::checkSkinBlock(const u8* block, u32 size, u32 vertexDataSize,
                                                          u32 vertexCount)
{
    if (block == nullptr || size < SkinHeaderSize) {
        return "the skin block is shorter than its header";
    }
    const u32 joints = core::loadBytes<u32>(block + SkinJointCount);
    // A matrix takes 64 bytes, a joint id 4 and a box 24. The products are 64-bit, so a huge count
    // fails the test instead of wrapping to a small size.
    if (!skinArrayFits(block, size, SkinInverseBindMatrices, 64ull * joints)) {
        return "the inverse bind matrices do not fit the joint count";
    }
    if (!skinArrayFits(block, size, SkinJointIds, 4ull * joints)) {
        return "the joint ids do not fit the joint count";
    }
    const u32 boxes = core::loadBytes<u32>(block + SkinJointBoxCount);
    if (boxes > joints || !skinArrayFits(block, size, SkinJointBoxes, 24ull * boxes)) {
        return "the joint boxes do not fit the joint count";
    }
    const u32 influences = block[SkinInfluenceCount];
    // Four is also the limit in skinVertices, so the record size computed there matches the one in
    // update.
    if (influences < 1 || influences > 4) {
        return "the influences per vertex are not 1 to 4";
    }
    // With four influences a record is 20 bytes, so 1000 vertices need 20000 bytes of skin vertex
    // data.
    if (static_cast<u64>(vertexCount) * (4 + 4 * influences) > vertexDataSize) {
        return "the skin vertex data is shorter than the source's vertices";
    }
    return nullptr;
}

}  // namespace tessel::collada
