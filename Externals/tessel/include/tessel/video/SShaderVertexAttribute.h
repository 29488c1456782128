#pragma once

#include "tessel/core/SSharedString.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IAttributes;
}

namespace tessel::video {

// One vertex attribute a linked program reads: which engine attribute
// feeds which GL attribute location.
struct SShaderVertexAttribute {
    SShaderVertexAttribute() = default;
    // The name becomes a shared string; the values in field order.
    SShaderVertexAttribute(const char* attributeName, u8 attributeType, u8 attributeComponentType, u16 count,
                           u16 attributeLocation, u16 link)
        : name(attributeName),
          type(attributeType),
          componentType(attributeComponentType),
          componentCount(count),
          location(attributeLocation),
          parameterLink(link)
    {
    }

    // As GL reports it.
    core::SSharedString name;
    // E_VERTEX_ATTRIBUTE
    u8 type = 255;
    // E_COMPONENT_TYPE: Int or Float.
    u8 componentType = 255;
    u16 componentCount = 0;
    u16 location = 0xFFFF;
    // The parameter that scales or transforms this attribute; 0xFFFF none.
    u16 parameterLink = 0xFFFF;

    // A group named after the attribute (unnamed without a name) holding
    // "Type" and "ValueType" by their names, "ArraySize", "Index" and
    // "ParameterLink".
    void serializeAttributes(io::IAttributes* out) const;
    // Reads back the group of the same name. An enumeration text that names
    // no value leaves its field as it is and answers false, as does a
    // missing group.
    bool deserializeAttributes(io::IAttributes* in);
};

// The names of a program's stages in dumps: "Vertex", "Fragment", then null.
const char* const* getShaderStageNames();

}  // namespace tessel::video
