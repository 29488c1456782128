#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bdae/Writer.h"

namespace bdae {

// A particle-system record (404 bytes): its id and name, then the system's
// description, and its emitter shape. Billboards (kind 0) and strips (kind 2)
// get a shape block of their size (28 and 20 bytes, `shape` in front), whose
// byte 2 asks billboards for normals; mesh particles (kind 1) point at a slot
// naming the node ("#" and its id) whose first instance's geometry the
// emitter takes, as the loader resolves it. Other kinds get no shape block,
// nor does a system with `shapeBlock` false.
struct ParticleSystem {
    static constexpr uint32_t Size = 404;
    static constexpr uint32_t EmissionField = 60;
    static constexpr uint32_t ShapeKindField = 92;
    static constexpr uint32_t ShapeField = 96;

    std::string id{};
    std::string name{};
    uint8_t shapeKind = 0;
    bool normals = false;
    std::string shapeNode{};
    bool shapeBlock = true;
    // The description as stored, from byte 8 on; the writer fills the id,
    // the name, the shape kind and the emission and shape offsets itself.
    std::array<uint8_t, Size> description{};
    // The emission values (floats) at the offset at 60; none when empty.
    std::vector<float> emission{};
    // The first bytes of the shape block of billboards and strips.
    std::vector<uint8_t> shape{};

    // Little-endian fields of the description.
    ParticleSystem& u8(uint32_t at, uint8_t value);
    ParticleSystem& u32(uint32_t at, uint32_t value);
    ParticleSystem& f32(uint32_t at, float value);
};

// Writes the file's particle systems (root offset 156).
void putParticleSystems(Writer& writer, const std::vector<ParticleSystem>& systems);

// A morph controller (type 1): its data block, stored in the file's tail
// (zlib-packed when `packed`), holds the source id ("#" and the id of the
// base geometry or controller; none when empty) as self-relative text at 0,
// the method at 4 (0 normalised, else relative), the target entries
// (geometry indices) as a counted array at 16 and the weights as a counted
// array of floats at 24.
struct MorphController {
    std::string id{};
    std::vector<float> weights{};
    bool packed = false;
    std::string source{};
    uint32_t method = 0;
    std::vector<uint32_t> targets{};
};

// Fills the 12-byte controller record at `record`.
void putMorphController(Writer& writer, uint32_t record, const MorphController& controller);
// Writes the file's controller library (root offset 148) of these morphs.
void putMorphControllers(Writer& writer, const std::vector<MorphController>& controllers);

// A skin controller (type 0): its data block holds the inverse bind
// matrices (one per joint, self-relative array at 4), the bind-shape matrix
// at 8, the source id ("#" and the id of the skinned geometry or
// controller) as self-relative text at 72, the joint count at 76, the joint
// UIDs (self-relative array at 80 of self-relative texts), the influence
// records (four joint indices, then `influenceCount` float weights per
// vertex) as a nested block at 84, the joint boxes (count at 132,
// self-relative array at 136 of six floats each), the skin vertex buffer's
// handle at 140 (0: not made yet) and the influence count at 144. The
// counts of `jointCount`, `boxCount` and `influenceCount` override the
// ones of the arrays when set, for records that lie about them.
struct SkinController {
    std::string id{};
    std::string source{};
    std::vector<std::string> joints{};
    std::vector<std::array<float, 16>> inverseBindMatrices{};
    std::array<float, 16> bindShape{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<std::array<float, 6>> jointBoxes{};
    uint8_t influenceCount = 4;
    // Per vertex: joint indices, then the weights (influenceCount of them).
    std::vector<std::array<uint8_t, 4>> influenceJoints{};
    std::vector<std::vector<float>> influenceWeights{};
    // The second block inside the skin data, which the engine keeps loaded
    // with each mesh of the skin (none when empty; padded to whole words).
    std::vector<uint8_t> jointBlock{};
    int64_t jointCount = -1;
    int64_t boxCount = -1;
    bool packed = false;
};

// Fills the 12-byte controller record at `record`.
void putSkinController(Writer& writer, uint32_t record, const SkinController& controller);
// Writes the file's controller library (root offset 148): the skins, then
// the morphs.
void putControllers(Writer& writer, const std::vector<SkinController>& skins,
                    const std::vector<MorphController>& morphs);

}  // namespace bdae
