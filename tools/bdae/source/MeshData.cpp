/*
 * Lays out mesh data as a block and writes geometry records that point to such blocks.
 * buildMeshData works out the size up front, fills fixed places, and attaches vertex and index
 * bytes as nested blocks. Offsets inside are self-relative and are listed as fix-ups unless the
 * block is packed. putGeometries hands the finished blocks to the Writer and returns where they
 * were allocated.
 */
#include "bdae/MeshData.h"

#include <cstring>
#include <stdexcept>

#include "tessel/collada/res/ResLayout.h"

namespace bdae {

namespace {

namespace mlay = tessel::collada::res::layout;

// Little-endian whatever the host's order. The four bytes must already exist, since nothing grows
// the vector here.
void meshStoreU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void meshStoreF32(std::vector<uint8_t>& bytes, uint32_t at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    meshStoreU32(bytes, at, bits);
}

// A self-relative offset at `field` to `target`, listed as a fix-up unless
// the block is packed.
void meshPutSelfRelative(Writer::TailBlock& block, uint32_t field, uint32_t target)
{
    // The distance counts from the field itself: field 0x20 and target 0x50 store 0x30.
    meshStoreU32(block.data, field, target - field);
    if (!block.packed) {
        block.fixups.push_back(field);
    }
}

// Keeps the low width bytes of a value, lowest first. With a width of 2 the value 70000 comes out
// as 4464, so 16-bit lists need values below 65536.
std::vector<uint8_t> meshIndexBytes(const std::vector<uint32_t>& values, uint32_t width)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * width);
    for (uint32_t value : values) {
        for (uint32_t i = 0; i < width; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    return bytes;
}

// Block data is read in whole words: vertex and index bytes are padded with
// zeros (the counts say how much is used).
std::vector<uint8_t> meshPadded(std::vector<uint8_t> bytes)
{
    // Rounds up to a multiple of 4: three 16-bit indices take 6 bytes and grow to 8.
    bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
    return bytes;
}

}  // namespace

std::vector<uint8_t> indices16(const std::vector<uint32_t>& values)
{
    return meshIndexBytes(values, 2);
}

std::vector<uint8_t> indices32(const std::vector<uint32_t>& values)
{
    return meshIndexBytes(values, 4);
}

Writer::TailBlock buildMeshData(const MeshData& mesh)
{
    // Groups name inputs by int8_t, so with 127 inputs the numbers 0 to 126 still fit.
    if (mesh.inputs.size() > 127) {
        throw std::out_of_range("bdae::buildMeshData: input numbers are signed bytes");
    }
    const auto inputs = static_cast<uint32_t>(mesh.inputs.size());
    const auto groups = static_cast<uint32_t>(mesh.groups.size());
    uint32_t decoded = 0;
    for (const MeshInput& input : mesh.inputs) {
        decoded += input.decoded ? 1 : 0;
    }
    // Header, five arrays of one word per input, decode records, groups.
    const uint32_t arrays = mlay::MeshHeaderSize;
    const uint32_t decodes = arrays + 5 * 4 * inputs;
    const uint32_t parts = decodes + decoded * mlay::MeshDecodeSize;
    Writer::TailBlock block;
    block.packed = mesh.packed;
    // The whole block is allocated and zeroed at once, so the stores below can write by offset.
    // Places left alone, such as the decode offset of an input without decoding, stay 0.
    block.data.assign(parts + groups * mlay::MeshPartSize, 0);

    const uint32_t fields[] = {mlay::MeshStrides, mlay::MeshInputOffsets, mlay::MeshValueTypes,
                               mlay::MeshComponentCounts, mlay::MeshDecodes};
    for (uint32_t a = 0; a < 5; ++a) {
        const uint32_t first = arrays + a * 4 * inputs;
        // The count sits in the word before the offset field. With no inputs the offset stays 0
        // and gets no fix-up.
        meshStoreU32(block.data, fields[a] - 4, inputs);
        if (inputs > 0) {
            meshPutSelfRelative(block, fields[a], first);
        }
    }
    uint32_t decode = decodes;
    for (uint32_t i = 0; i < inputs; ++i) {
        const MeshInput& input = mesh.inputs[i];
        meshStoreU32(block.data, arrays + 4 * i, input.stride);
        meshStoreU32(block.data, arrays + 4 * (inputs + i), input.offset);
        meshStoreU32(block.data, arrays + 4 * (2 * inputs + i), input.valueType);
        meshStoreU32(block.data, arrays + 4 * (3 * inputs + i), input.componentCount);
        if (input.decoded) {
            // Decode records exist for decoded inputs alone, in input order: if inputs 0 and 2 of
            // three are decoded, input 2 uses the second record and entry 1 stays 0.
            meshPutSelfRelative(block, arrays + 4 * (4 * inputs + i), decode);
            for (uint32_t c = 0; c < 3; ++c) {
                meshStoreF32(block.data, decode + 4 * c, input.scale[c]);
                meshStoreF32(block.data, decode + 12 + 4 * c, input.decodeOffset[c]);
            }
            decode += mlay::MeshDecodeSize;
        }
    }
    block.nested.push_back({mlay::MeshInnerBlock, {meshPadded(mesh.vertices), {}, mesh.packedVertices, {}}});

    meshStoreU32(block.data, mlay::MeshParts, groups);
    if (groups > 0) {
        meshPutSelfRelative(block, mlay::MeshParts + 4, parts);
    }
    for (uint32_t b = 0; b < 6; ++b) {
        meshStoreF32(block.data, mlay::MeshBox + 4 * b, mesh.box[b]);
    }
    for (uint32_t g = 0; g < groups; ++g) {
        const MeshGroup& group = mesh.groups[g];
        const uint32_t at = parts + g * mlay::MeshPartSize;
        meshStoreU32(block.data, at + mlay::MeshPartKind, group.kind);
        const auto putInput = [&](uint32_t offset, int8_t number) {
            // The sign survives as two's complement, so -1 is stored as 0xff.
            block.data[at + offset] = static_cast<uint8_t>(number);
        };
        putInput(mlay::MeshPartPosition, group.position);
        putInput(mlay::MeshPartNormal, group.normal);
        for (uint32_t k = 0; k < 2; ++k) {
            putInput(mlay::MeshPartColors + k, group.colors[k]);
        }
        for (uint32_t k = 0; k < 4; ++k) {
            putInput(mlay::MeshPartTexCoords + k, group.texCoords[k]);
            putInput(mlay::MeshPartBinormals + k, group.binormals[k]);
            putInput(mlay::MeshPartTangents + k, group.tangents[k]);
        }
        putInput(mlay::MeshPartSkinWeights, group.skinWeights);
        putInput(mlay::MeshPartSkinIndices, group.skinIndices);
        meshStoreU32(block.data, at + mlay::MeshPartSmallest, group.smallest);
        meshStoreU32(block.data, at + mlay::MeshPartLargest, group.largest);
        meshStoreU32(block.data, at + mlay::MeshPartIndexCount, group.indexCount);
        // The group's index bytes are attached at a field inside its own record, after the vertex
        // block in the nested list.
        block.nested.push_back({at + mlay::MeshPartBlock, {meshPadded(group.indices), {}, group.packed, {}}});
    }
    return block;
}

std::vector<uint32_t> putGeometries(Writer& writer, const std::vector<Geometry>& geometries)
{
    const auto count = static_cast<uint32_t>(geometries.size());
    const uint32_t records = writer.allocateArray(Writer::Root + mlay::RootGeometries, count, mlay::GeometrySize);
    std::vector<uint32_t> blocks;
    for (uint32_t g = 0; g < count; ++g) {
        const uint32_t record = records + g * mlay::GeometrySize;
        const uint32_t block = writer.allocate(mlay::BlockSize);
        writer.putString(record, geometries[g].id);
        writer.putU32(record + 8, geometries[g].nonTriangle);
        writer.putSelfRelative(record + 12, block);
        writer.putTailBlock(block, buildMeshData(geometries[g].mesh));
        // Collected in geometry order, so element g of the result is the block of geometries[g].
        blocks.push_back(block);
    }
    return blocks;
}

}  // namespace bdae
