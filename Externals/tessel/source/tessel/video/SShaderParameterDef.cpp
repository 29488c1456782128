/*
 * Builds shader parameter descriptions and stores each as an attribute group named after the
 * parameter. Writing puts out seven values, but reading takes back just the semantic, SubID and
 * Extra; value type, flags, array size and index stay as they were. The name has to be set before
 * reading, as it selects the group.
 */
#include "tessel/video/SShaderParameterDef.h"

#include "tessel/io/IAttributes.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace tessel::video {

SShaderParameterDef::SShaderParameterDef(const char* nameText, u8 semantic, u8 valueType, u16 arraySize, s32 index,
                                         u8 subId, u16 extra, u8 flags)
    : SShaderParameterDef(core::SSharedString(nameText), semantic, valueType, arraySize, index, subId, extra, flags)
{
}

SShaderParameterDef::SShaderParameterDef(const core::SSharedString& name, u8 semantic, u8 valueType, u16 arraySize,
                                         s32 index, u8 subId, u16 extra, u8 flags)
    : name(name),
      index(index),
      semantic(semantic),
      valueType(valueType),
      subId(subId),
      flags(flags),
      arraySize(arraySize),
      extra(extra)
{
}

void SShaderParameterDef::serializeAttributes(io::IAttributes* out) const
{
    if (out == nullptr || name.isNull()) {
        return;
    }
    out->beginGroup(name.c_str());
    out->addEnum("Type", semantic, getParameterSemanticNames(), 0);
    out->addEnum("ValueType", valueType, getParameterTypeNames(), 1);
    out->addInt("Flags", flags, 1);
    out->addInt("SubID", subId, 0);
    out->addInt("Extra", extra, 0);
    out->addInt("ArraySize", arraySize, 1);
    out->addInt("Index", index, 1);
    out->endGroup();
}

void SShaderParameterDef::deserializeAttributes(io::IAttributes* in)
{
    // An unnamed description wrote nothing, so it has no group to read; it
    // must not read, and close, the caller's group instead.
    if (in == nullptr || name.isNull()) {
        return;
    }
    in->beginGroup(name.c_str());
    // A missing or unknown semantic text gives -1, which becomes "not set".
    semantic = static_cast<u8>(in->getEnumIndex("Type", getParameterSemanticNames()));
    // The casts keep only the low bits: 300 would end up as 44 in the 8-bit SubID, while Extra has
    // room for 16 bits.
    subId = static_cast<u8>(in->getInt("SubID"));
    extra = static_cast<u16>(in->getInt("Extra"));
    in->endGroup();
}

// One shared object, built on the first call and kept for the rest of the run, so callers may hold
// the reference.
const SShaderParameterDef& SShaderParameterDef::getDefault()
{
    static const SShaderParameterDef sDefault;
    return sDefault;
}

}  // namespace tessel::video
