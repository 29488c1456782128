#include "tessel/collada/CColladaSoftwareSkinTechnique.h"

#include <cstring>

#include "tessel/core/loadBytes.h"

namespace tessel::collada {

namespace {

// Fields of the skin block.
constexpr u32 SkinInverseBindMatrices = 4;
constexpr u32 SkinJointCount = 76;
constexpr u32 SkinJointIds = 80;
constexpr u32 SkinJointBoxCount = 132;
constexpr u32 SkinJointBoxes = 136;
constexpr u32 SkinInfluenceCount = 144;
constexpr u32 SkinHeaderSize = 148;

// Whether the self-relative array at `field` holds `bytes` bytes inside the
// block; an empty array needs no offset.
bool skinArrayFits(const u8* block, u32 size, u32 field, u64 bytes)
{
    if (bytes == 0) {
        return true;
    }
    const s32 relative = core::loadBytes<s32>(block + field);
    const s64 at = static_cast<s64>(field) + relative;
    return relative != 0 && at >= 0 && at % 4 == 0 && static_cast<u64>(at) + bytes <= size;
}

}  // namespace

u32 CColladaSoftwareSkinTechnique::skinVertices(const core::matrix4* palette, u32 jointCount, const u8* influences,
                                                u32 influenceCount, u32 vertexCount, const SSkinStream* streams,
                                                u32 streamCount)
{
    const u32 n = influenceCount < 4 ? influenceCount : 4;
    streamCount = streamCount < 4 ? streamCount : 4;
    const u32 recordSize = 4 + 4 * n;
    u32 skipped = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        const u8* record = influences + static_cast<size_t>(v) * recordSize;
        f32 sums[4][3] = {};
        f32 inputs[4][3];
        for (u32 s = 0; s < streamCount; ++s) {
            std::memcpy(inputs[s], streams[s].source + static_cast<size_t>(v) * streams[s].sourceStride, 12);
        }
        for (u32 i = 0; i < n; ++i) {
            f32 w;
            std::memcpy(&w, record + 4 + 4 * i, 4);
            if (w == 0.0f) {
                break;
            }
            const u32 joint = record[i];
            if (joint >= jointCount) {
                ++skipped;
                continue;
            }
            const f32* m = palette[joint].pointer();
            for (u32 s = 0; s < streamCount; ++s) {
                const f32* p = inputs[s];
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

core::matrix4 CColladaSoftwareSkinTechnique::skinningMatrix(const core::matrix4* joint,
                                                            const core::matrix4& inverseBind)
{
    core::matrix4 result;
    f32* r = result.pointer();
    if (joint == nullptr) {
        for (u32 i = 0; i < 16; ++i) {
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

const char* CColladaSoftwareSkinTechnique::checkSkinBlock(const u8* block, u32 size, u32 vertexDataSize,
                                                          u32 vertexCount)
{
    if (block == nullptr || size < SkinHeaderSize) {
        return "the skin block is shorter than its header";
    }
    const u32 joints = core::loadBytes<u32>(block + SkinJointCount);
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
    if (influences < 1 || influences > 4) {
        return "the influences per vertex are not 1 to 4";
    }
    if (static_cast<u64>(vertexCount) * (4 + 4 * influences) > vertexDataSize) {
        return "the skin vertex data is shorter than the source's vertices";
    }
    return nullptr;
}

}  // namespace tessel::collada
