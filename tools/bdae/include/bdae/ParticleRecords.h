#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bdae/Writer.h"

namespace bdae {

// A particle-system record (404 bytes): its id and name, and its emitter
// shape. Billboards (kind 0) and strips (kind 2) get a shape block of their
// size, whose byte 2 asks billboards for normals; mesh particles (kind 1)
// point at a slot naming the node ("#" and its id) whose first instance's
// geometry the emitter takes, as the loader resolves it. Other kinds get no
// shape block, nor does a system with `shapeBlock` false.
struct ParticleSystem {
    std::string id;
    std::string name;
    uint8_t shapeKind = 0;
    bool normals = false;
    std::string shapeNode;
    bool shapeBlock = true;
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
    std::string id;
    std::vector<float> weights;
    bool packed = false;
    std::string source;
    uint32_t method = 0;
    std::vector<uint32_t> targets;
};

// Fills the 12-byte controller record at `record`.
void putMorphController(Writer& writer, uint32_t record, const MorphController& controller);
// Writes the file's controller library (root offset 148) of these morphs.
void putMorphControllers(Writer& writer, const std::vector<MorphController>& controllers);

}  // namespace bdae
