/*
 * Saves a vertex attribute as a group named after it and reads it back. The two enums travel
 * through the same name lists both ways, the rest as integers. An enum text that is not found is
 * logged and makes the read return false, yet the remaining fields are still read.
 */
#include "tessel/video/SShaderVertexAttribute.h"

#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/EngineEnumerationNames.h"

namespace tessel::video {

namespace {

constexpr const char* ShaderStageNames[] = {"Vertex", "Fragment", nullptr};

}  // namespace

const char* const* getShaderStageNames()
{
    return ShaderStageNames;
}

void SShaderVertexAttribute::serializeAttributes(io::IAttributes* out) const
{
    if (out == nullptr) {
        return;
    }
    // A null name becomes the empty group name, and the reader makes the same choice, so both
    // address the same group.
    out->beginGroup(name.c_str() != nullptr ? name.c_str() : "");
    out->addEnum("Type", type, getVertexAttributeNames());
    out->addEnum("ValueType", componentType, getComponentTypeNames());
    out->addInt("ArraySize", componentCount);
    out->addInt("Index", location);
    out->addInt("ParameterLink", parameterLink);
    out->endGroup();
}

bool SShaderVertexAttribute::deserializeAttributes(io::IAttributes* in)
{
    const char* group = name.c_str() != nullptr ? name.c_str() : "";
    if (in == nullptr) {
        return false;
    }
    in->beginGroup(group);
    bool complete = true;
    // Tested as s32 before the cast, since a u8 would turn -1 into 255 and hide the failed lookup.
    const s32 readType = in->getEnumIndex("Type", getVertexAttributeNames());
    if (readType >= 0) {
        type = static_cast<u8>(readType);
    } else {
        os::Printer::logf(ELL_ERROR, "vertex attribute \"%s\": unknown type \"%s\"", group, in->getEnum("Type"));
        complete = false;
    }
    const s32 readValueType = in->getEnumIndex("ValueType", getComponentTypeNames());
    if (readValueType >= 0) {
        componentType = static_cast<u8>(readValueType);
    } else {
        os::Printer::logf(ELL_ERROR, "vertex attribute \"%s\": unknown value type \"%s\"", group,
                          in->getEnum("ValueType"));
        complete = false;
    }
    componentCount = static_cast<u16>(in->getInt("ArraySize"));
    location = static_cast<u16>(in->getInt("Index"));
    parameterLink = static_cast<u16>(in->getInt("ParameterLink"));
    // Also reached after a failed lookup, which keeps beginGroup and endGroup balanced.
    in->endGroup();
    return complete;
}

}  // namespace tessel::video
