/*
 * Reads a skin record kept as raw bytes, ties its joints to scene nodes and builds the matrices
 * and vertex streams that skinning needs. resolveJoints stores pointers to the nodes' absolute
 * matrices, and getSkinningMatrix later multiplies one of them by the inverse bind matrix found in
 * the record. prepareOutputBuffer makes a mesh buffer that takes its other streams from the source
 * and its joint indices and weights from the skin vertex buffer.
 */
#include "tessel/collada/ISkinTechnique.h"

#include <cstring>

#include "tessel/core/loadBytes.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"

namespace tessel::collada {

namespace {

// Byte positions in the skin record. The fields for inverse binds, source id and joint ids hold
// offsets that count from the field itself, not from the start of the record.
constexpr u32 SkinInverseBind = 4;
constexpr u32 SkinSourceId = 72;
constexpr u32 SkinJointCount = 76;
constexpr u32 SkinJointIds = 80;
constexpr u32 SkinInfluenceCount = 144;
constexpr u32 SkinStreamBits = (1u << video::EVA_SKIN_WEIGHTS) | (1u << video::EVA_SKIN_INDICES);

}  // namespace

void ISkinTechnique::updateForwarder(u32 index, SSkinBufferEntry& entry, scene::CMeshBuffer* source)
{
    update(index, entry, source, entry.material);
}

u32 ISkinTechnique::getJointCount() const
{
    return m_Skin != nullptr ? core::loadBytes<u32>(m_Skin + SkinJointCount) : 0;
}

u32 ISkinTechnique::getInfluenceCount() const
{
    return m_Skin != nullptr ? m_Skin[SkinInfluenceCount] : 0;
}

// Follows the offset stored at a field to a text: field 72 holding 100 leads to byte 172. The
// result is null when the field, the target or the closing zero would lie outside the record, and
// also for a stored 0, which means no text.
const char* ISkinTechnique::skinText(u32 field) const
{
    if (m_Skin == nullptr || field + 4 > m_SkinSize) {
        return nullptr;
    }
    const s32 relative = core::loadBytes<s32>(m_Skin + field);
    const s64 at = static_cast<s64>(field) + relative;
    if (relative == 0 || at < 0 || at >= static_cast<s64>(m_SkinSize)) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(m_Skin + at);
    return std::memchr(text, 0, m_SkinSize - static_cast<u32>(at)) != nullptr ? text : nullptr;
}

const char* ISkinTechnique::getSourceId() const
{
    const char* id = skinText(SkinSourceId);
    return id != nullptr ? id : "";
}

void ISkinTechnique::resolveJoints()
{
    // Bit 0 of jointState marks the pointers as out of date. It is cleared at the end, so further
    // calls return here until it is set again.
    if (m_Joints == nullptr || (m_Joints->jointState & 1u) == 0) {
        return;
    }
    const u32 count = getJointCount();
    // Slots start as null and keep their place when a node is not found, so joint numbers still
    // match the record.
    m_Joints->jointMatrices.assign(count, nullptr);
    // The slots start at this offset from the field: with 68 stored, slot 2 lies at 80 + 68 + 8 =
    // 156.
    const s32 ids = m_Skin != nullptr && count != 0 ? core::loadBytes<s32>(m_Skin + SkinJointIds) : 0;
    for (u32 i = 0; i < count && m_RootNode != nullptr && ids != 0; ++i) {
        // Each id is a self-relative text of its own slot; the slots were
        // checked against the joint count with the block.
        const char* uid = skinText(SkinJointIds + static_cast<u32>(ids) + 4 * i);
        const boost::intrusive_ptr<scene::ISceneNode> node =
            uid != nullptr ? m_RootNode->getSceneNodeFromUID(uid) : nullptr;
        // The scene owns its nodes; the pointer follows the node's matrix.
        m_Joints->jointMatrices[i] = node ? &node->getAbsoluteTransformation() : nullptr;
    }
    m_Joints->jointState &= ~1u;
}

core::matrix4 ISkinTechnique::getSkinningMatrix(u32 joint) const
{
    const core::matrix4* node =
        m_Joints != nullptr && joint < m_Joints->jointMatrices.size() ? m_Joints->jointMatrices[joint] : nullptr;
    core::matrix4 result;
    if (node == nullptr || m_Skin == nullptr || joint >= getJointCount()) {
        return result;
    }
    // A matrix takes 64 bytes, so joint 2 starts 128 bytes after the first. The floats are copied
    // out because the record need not be aligned for them.
    const u8* bytes =
        m_Skin + SkinInverseBind + core::loadBytes<s32>(m_Skin + SkinInverseBind) + static_cast<size_t>(joint) * 64;
    core::matrix4 inverseBind;
    std::memcpy(inverseBind.pointer(), bytes, 16 * sizeof(f32));
    return skinningMatrix(node, inverseBind);
}

// Multiplies joint by inverseBind, so the inverse bind acts on a vertex first. Both are taken as
// affine, with the translation in elements 12 to 14, and the last row is written rather than
// computed. With plain translations of 5 and -2 along x, element 12 becomes 5 - 2 = 3.
core::matrix4 ISkinTechnique::skinningMatrix(const core::matrix4* joint, const core::matrix4& inverseBind)
{
    core::matrix4 result;
    f32* r = result.pointer();
    if (joint == nullptr) {
        for (u32 i = 0; i < 16; ++i) {
            // Elements 0, 5, 10 and 15 form the diagonal, so a null joint gives the identity.
            r[i] = i % 5 == 0 ? 1.0f : 0.0f;
        }
        return result;
    }
    const f32* a = joint->pointer();
    const f32* b = inverseBind.pointer();
    for (u32 c = 0; c < 4; ++c) {
        for (u32 i = 0; i < 3; ++i) {
            f32 sum = c == 3 ? a[12 + i] : 0.0f;
            for (u32 k = 0; k < 3; ++k) {
                sum += a[k * 4 + i] * b[c * 4 + k];
            }
            r[c * 4 + i] = sum;
        }
        r[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
    return result;
}

void ISkinTechnique::prepareOutputBuffer(SSkinBufferEntry& entry, scene::CMeshBuffer* source)
{
    video::CVertexStreams* streams = source != nullptr ? source->getVertexStreams() : nullptr;
    if (streams == nullptr) {
        return;
    }
    // The buffer is made on the first call and kept; later calls refresh its count, flags and
    // streams.
    if (!entry.meshBuffer) {
        entry.meshBuffer =
            new scene::CMeshBuffer(streams->getAttributeMask() | SkinStreamBits, source->getIndexStream(), 0);
        if (video::CVertexStreams* made = entry.meshBuffer->getVertexStreams()) {
            entry.skinIndicesStream = static_cast<u8>(made->getStream(video::EVA_SKIN_INDICES) - made->getStreams());
        }
    }
    video::CVertexStreams* own = entry.meshBuffer->getVertexStreams();
    if (own == nullptr) {
        return;
    }
    own->setVertexCount(streams->getVertexCount());
    // The decoding records of positions and texture coordinates go with
    // the streams they decode.
    const u32 records = (own->getTexCoordSetCount() < streams->getTexCoordSetCount() ? own->getTexCoordSetCount()
                                                                                     : streams->getTexCoordSetCount()) +
                        1;
    for (u32 r = 0; r < records; ++r) {
        own->getScaleOffsets()[r] = streams->getScaleOffsets()[r];
    }
    // The two named flags describe the output's own storage and keep their values; the other bits
    // come from the source.
    const u16 decodeBits =
        static_cast<u16>(~(video::CVertexStreams::EVSF_SINGLE_BUFFER | video::CVertexStreams::EVSF_CLIENT_DATA));
    own->setFlags(static_cast<u16>((own->getFlags() & ~decodeBits) | (streams->getFlags() & decodeBits)));
    own->setStreams(*streams, streams->getAttributeMask() & ~SkinStreamBits, 0, false);
    const u32 n = getInfluenceCount();
    // A skin vertex is 4 index bytes followed by n float weights. With n = 3 the stride is 16, so
    // firstVertex 100 starts at byte 1600 and its weights at 1604.
    const u32 stride = 4 + 4 * n;
    const boost::intrusive_ptr<video::IBuffer> skinBuffer(m_SkinVertexBuffer);
    const u32 offset = entry.firstVertex * stride;
    *own->getStream(video::EVA_SKIN_INDICES) =
        video::SVertexStream(skinBuffer, offset, video::ECT_UNSIGNED_BYTE, 4, static_cast<u16>(stride));
    *own->getStream(video::EVA_SKIN_WEIGHTS) =
        video::SVertexStream(skinBuffer, offset + 4, video::ECT_FLOAT, static_cast<u16>(n), static_cast<u16>(stride));
    own->updateFlags(false);
}

}  // namespace tessel::collada
