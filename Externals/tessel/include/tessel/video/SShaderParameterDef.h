#pragma once

#include "tessel/core/SSharedString.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IAttributes;
}

namespace tessel::video {

// The description of one shader parameter of a material, a material renderer,
// a program or the global parameter manager. A plain value: copies share the
// name. 255 and 65535 mean "not set"; what index, subId, flags and extra
// hold is up to the owner that fills them (a value offset or a uniform
// location; a texture unit or light number; renderer flags; a vertex
// attribute).
struct SShaderParameterDef {
    // Null for an unused description.
    core::SSharedString name;
    s32 index = -1;
    // E_SHADER_PARAMETER_SEMANTIC
    u8 semantic = 255;
    // E_SHADER_PARAMETER_TYPE
    u8 valueType = 255;
    u8 subId = 255;
    u8 flags = 0;
    u16 arraySize = 65535;
    u16 extra = 65535;

    SShaderParameterDef() = default;
    // Interns `nameText` (null leaves the description unnamed).
    SShaderParameterDef(const char* nameText, u8 semantic, u8 valueType, u16 arraySize, s32 index, u8 subId, u16 extra,
                        u8 flags);
    SShaderParameterDef(const core::SSharedString& name, u8 semantic, u8 valueType, u16 arraySize, s32 index, u8 subId,
                        u16 extra, u8 flags);

    // The text of the name; null when unnamed.
    const char* getName() const { return name.c_str(); }

    // A named description opens a group of its name in `out`, writes its
    // fields there and closes it; an unnamed one writes nothing. Attributes
    // tagged 1 describe the parameter; only those tagged 0 are read back.
    void serializeAttributes(io::IAttributes* out) const;
    // Reads the semantic, the sub id and the extra value from the group of
    // the name, each cut to its field's width; the other fields stay.
    void deserializeAttributes(io::IAttributes* in);

    // The description that stands for an id under which nothing is
    // registered: every field at its default.
    static const SShaderParameterDef& getDefault();
};

}  // namespace tessel::video
