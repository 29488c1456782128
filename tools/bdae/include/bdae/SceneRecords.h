#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bdae/Writer.h"

namespace bdae {

// The vertex inputs of one technique of a material binding: per pass, the
// (attribute index, vertex attribute) pairs of its attribute map.
struct BindingTechnique {
    std::string name;
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> passes;
};

// A material binding record (60 bytes) of a geometry or controller
// instance: the material (in another file, or this file's at `index`) and
// the vertex inputs for each driver family.
struct MaterialBinding {
    // Bindings that name only their material stay short.
    MaterialBinding(std::string materialFile = {}, std::string materialRef = {}, int32_t materialIndex = 0)
        : file(std::move(materialFile)), material(std::move(materialRef)), index(materialIndex)
    {
    }

    std::string file;
    std::string material;
    int32_t index = 0;
    std::vector<BindingTechnique> fixedInputs;
    std::vector<BindingTechnique> programmableInputs;
    std::vector<BindingTechnique> family60Inputs;
    std::vector<BindingTechnique> family100Inputs;
};

// The data of a geometry instance of a node: the geometry ("#" and its id)
// in another file or this one, and its material bindings.
struct GeometryInstance {
    std::string file;
    std::string geometry;
    std::vector<MaterialBinding> bindings;
};

// A geometry record (16 bytes) without mesh data: its id and kind (0: a
// mesh stored in the file).
struct BareGeometry {
    std::string id;
    uint32_t kind = 0;
};

// A named mesh node record (32 bytes): its id, the geometry it shows ("#"
// and the geometry's id) and the two names its node keeps.
struct NamedMeshNode {
    std::string id;
    std::string geometry;
    std::string firstName;
    std::string secondName;
};

// Writes the file's named mesh nodes (root offset 204).
void putNamedMeshNodes(Writer& writer, const std::vector<NamedMeshNode>& nodes);

// Writes the file's geometry library (root offset 140).
void putBareGeometries(Writer& writer, const std::vector<BareGeometry>& geometries);

// Writes `bindings` as the counted array at `field`; the first record's
// position.
uint32_t putMaterialBindings(Writer& writer, uint32_t field, const std::vector<MaterialBinding>& bindings);
// Writes a new 20-byte geometry instance record; its position.
uint32_t putGeometryInstance(Writer& writer, const GeometryInstance& instance);

}  // namespace bdae
