/*
 * Works out what a shader parameter means from its name and property text, then gives samplers
 * their texture units and ties texture coordinate parameters to vertex attributes.
 * applyParameterProperties handles one parameter; the array functions after it expect the
 * semantics to be set already. SubID 255 stands for "not chosen yet" between these steps.
 * bindTexCoordParameters stores array positions in the attributes' links, so reordering the same
 * array afterwards, as orderAutomaticParameters does, can leave links on the wrong entries.
 */
#include "tessel/video/ShaderParameterProperties.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tessel/os/Printer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/SShaderVertexAttribute.h"
#include "tessel/video/ShaderParameterSemanticNames.h"

namespace tessel::video {

namespace {

// The values serve both as indices into PROPERTY_NAMES and as ranks: the parser moves only forward
// through them.
enum EProperty { EP_SEM, EP_TC, EP_ID, EP_INST, EP_COUNT };

// In the only order they may be written.
constexpr const char* PROPERTY_NAMES[EP_COUNT] = {"sem", "tc", "id", "inst"};

// Marks an empty slot in bindTexCoordParameters, so it cannot double as a parameter position.
constexpr u16 NO_INDEX = 0xFFFF;

// Components of each value type, to check a scale/offset pair.
constexpr u8 VALUE_TYPE_COMPONENTS[] = {1, 1, 2, 3, 4, 1, 2, 3, 4, 4, 9, 16, 1, 1, 1, 1, 1, 4, 4, 1};
// Catches a value type added without a component count, but not two entries in the wrong order.
static_assert(std::size(VALUE_TYPE_COMPONENTS) == ESPT_COUNT);

// An unknown type gives 0, so two unknown types count as equal in the scale/offset check.
u32 componentsOf(u8 valueType)
{
    return valueType < ESPT_COUNT ? VALUE_TYPE_COMPONENTS[valueType] : 0;
}

// Never returns null, so the result can go straight into %s or a std::string.
const char* nameOf(const SShaderParameterDef& parameter)
{
    return parameter.getName() ? parameter.getName() : "";
}

bool isSamplerSemantic(u8 semantic)
{
    return semantic == ESPS_TEXTURE || semantic == ESPS_FRAMEBUFFER_COLOR || semantic == ESPS_FRAMEBUFFER_DEPTH;
}

// A range test: it holds only while the sampler types stay next to each other in the enum.
bool isSamplerType(u8 valueType)
{
    return valueType >= ESPT_SAMPLER1D && valueType <= ESPT_SAMPLERRECT;
}

bool isLightLookupTable(u8 semantic)
{
    return semantic == ESPS_LIGHT_ATTENUATION_LOOKUP_TABLE || semantic == ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE;
}

// Depends on the enum order too; a semantic inserted between these two ends becomes automatic, and
// orderAutomaticParameters moves it to the front.
bool isAutomaticSemantic(u8 semantic)
{
    return semantic >= ESPS_POINT_SIZE && semantic <= ESPS_GI_HOTSPOT_COLOR;
}

bool isTexCoordSemantic(u8 semantic)
{
    return semantic == ESPS_TEXTURE_MATRIX ||
           (semantic >= ESPS_TEXCOORD_SCALE_OFFSET && semantic <= ESPS_TEXCOORD_OFFSET);
}

void setDefaultSemantic(SShaderParameterDef& parameter, const char* alternativeName)
{
    parameter.semantic = getDefaultParameterSemantic(parameter, alternativeName);
}

// The value of "sem" or "tc": up to the next '_' or the end.
std::string readWord(const char*& at)
{
    const char* start = at;
    while (*at && *at != '_') {
        ++at;
    }
    // The position is left on the '_' or the terminator, which is where the caller's loop expects
    // to continue.
    return std::string(start, at);
}

SShaderVertexAttribute* findAttributeOfType(SShaderVertexAttribute* attributes, u32 count, u32 type)
{
    for (u32 i = 0; i < count; ++i) {
        if (attributes[i].type == type) {
            return &attributes[i];
        }
    }
    return nullptr;
}

// Light lookup tables are bound at each draw beside the material's and the
// global samplers, which take units from 0 up, one per array element: each
// table gets its own unit past all of those, kept in its Extra field (its
// SubID is the light number).
void assignLookupTableUnits(SShaderParameterDef* parameters, u32 count, const std::vector<u32>& used, u32 counter)
{
    // used must arrive sorted, because its last element is taken as the highest unit in use. With
    // counter 2, used ending in 3 and sampler arrays of 4 and 1 elements, next goes from 2 to 4
    // and then to 5, so the tables get 5, 6 and so on.
    u32 next = counter;
    if (!used.empty()) {
        next = std::max(next, used.back() + 1);
    }
    u32 elements = 0;
    for (u32 i = 0; i < count; ++i) {
        const SShaderParameterDef& parameter = parameters[i];
        if (isSamplerType(parameter.valueType) && !isLightLookupTable(parameter.semantic)) {
            // An array size of 0xFFFF counts as a single element.
            elements += parameter.arraySize == 0xFFFF ? 1u : parameter.arraySize;
        }
    }
    next = std::max(next, elements);
    for (u32 i = 0; i < count; ++i) {
        if (isLightLookupTable(parameters[i].semantic) && isSamplerType(parameters[i].valueType)) {
            // The cap keeps Extra from ever becoming 0xFFFF here; tables beyond it would share
            // 0xFFFE.
            parameters[i].extra = static_cast<u16>(std::min<u32>(next++, 0xFFFE));
        }
    }
}
}  // namespace

// Reads text such as "_id3_inst1": one separator, a property name, then its value, repeated to the
// end. Returns false on an unknown, repeated or misplaced property and on a bad sem or tc value;
// what earlier properties set by then stays in the parameter. A malformed id is only logged.
bool applyParameterProperties(SShaderParameterDef& parameter, const char* properties,
                              const SShaderVertexAttribute* attributes, u32 attributeCount, const char* alternativeName)
{
    const char* name = nameOf(parameter);
    if (!properties) {
        setDefaultSemantic(parameter, alternativeName);
        // Without property text the name alone decides, and any earlier SubID is replaced; the
        // path below does so only for 255.
        parameter.subId = getParameterIndexFromName(name, parameter.semantic);
        return true;
    }
    const char* at = properties;
    int next = EP_SEM;
    while (*at) {
        ++at;
        int property = next;
        // The search starts at next, which moves past each property found. After id, only inst can
        // still match, so a second id or a late sem runs to EP_COUNT and is rejected.
        while (property < EP_COUNT &&
               std::strncmp(at, PROPERTY_NAMES[property], std::strlen(PROPERTY_NAMES[property])) != 0) {
            ++property;
        }
        if (property == EP_COUNT) {
            os::Printer::logf(ELL_ERROR, "corrupt properties at index %d of %s for parameter %s",
                              static_cast<int>(at - properties), properties, name);
            return false;
        }
        // The default has to be in place before the property is handled, since tc checks the
        // semantic. sem sets its own and needs no default.
        if (parameter.semantic == ESPS_NONE && property != EP_SEM) {
            setDefaultSemantic(parameter, alternativeName);
        }
        at += std::strlen(PROPERTY_NAMES[property]);
        next = property + 1;
        switch (property) {
        case EP_SEM: {
            const std::string value = readWord(at);
            if (value.empty()) {
                os::Printer::logf(ELL_ERROR, "missing value for sem property for parameter %s", name);
                return false;
            }
            const u8 semantic = getParameterSemanticFromName(value.c_str(), false);
            if (semantic == ESPS_NONE) {
                os::Printer::logf(ELL_ERROR, "unknown semantic for sem property of param %s: %s", name, value.c_str());
                return false;
            }
            parameter.semantic = semantic;
            break;
        }
        case EP_TC: {
            if (!isSamplerSemantic(parameter.semantic)) {
                os::Printer::logf(ELL_ERROR, "property tc is for texture parameters only (%s)", name);
                return false;
            }
            const std::string value = readWord(at);
            if (value.empty()) {
                os::Printer::logf(ELL_ERROR, "missing value for tc property for parameter %s", name);
                return false;
            }
            const SShaderVertexAttribute* found = nullptr;
            for (u32 i = 0; i < attributeCount && !found; ++i) {
                const char* attributeName = attributes[i].name.c_str();
                found = attributeName && value == attributeName ? &attributes[i] : nullptr;
            }
            if (!found) {
                os::Printer::logf(ELL_ERROR, "vertex attribute %s not found for texcoord of parameter %s",
                                  value.c_str(), name);
                return false;
            }
            // Extra keeps the attribute's type, not its position, so it does not depend on the
            // order of the attributes.
            parameter.extra = found->type;
            break;
        }
        case EP_ID: {
            const char* digits = at;
            u32 number = 0;
            while (*at >= '0' && *at <= '9') {
                number = number * 10 + static_cast<u32>(*at - '0');
                ++at;
            }
            if (at != digits) {
                // Digits before a stray character still count: "id3x" logs an error but leaves
                // SubID at 3. The cast keeps the low 8 bits, and 255 is treated as not chosen at
                // the end of the function.
                parameter.subId = static_cast<u8>(number);
            }
            if (at == digits || (*at && *at != '_')) {
                os::Printer::logf(ELL_ERROR, "invalid value for property for parameter %s, integer expected", name);
                // Resume at the next property, inside the text.
                while (*at && *at != '_') {
                    ++at;
                }
            }
            break;
        }
        default: {
            if (!*at) {
                break;
            }
            const unsigned char flag = static_cast<unsigned char>(*at++);
            // The value is one character: '1' (49) sets bit 0 of the flags and '0' (48) clears it.
            // The other bits are kept.
            parameter.flags = static_cast<u8>(flag >= 49 && flag <= 175 ? parameter.flags | 1u : parameter.flags & ~1u);
            break;
        }
        }
    }
    if (parameter.subId == 255) {
        parameter.subId = getParameterIndexFromName(name, parameter.semantic);
    }
    return true;
}

// Samplers with a SubID keep it, the others get the lowest free units in array order. With 0 and 2
// taken, three open samplers receive 1, 3 and 4. Parameters derived from a texture, such as its
// bias or scale/offset, then take over the unit of the sampler they are named after.
void assignTextureUnits(SShaderParameterDef* parameters, u32 count)
{
    std::vector<u32> used;
    std::vector<SShaderParameterDef*> toAssign;
    std::vector<SShaderParameterDef*> derived;
    for (u32 i = 0; i < count; ++i) {
        SShaderParameterDef& parameter = parameters[i];
        if (isSamplerSemantic(parameter.semantic)) {
            if (parameter.subId != 255) {
                used.push_back(parameter.subId);
            } else {
                toAssign.push_back(&parameter);
            }
        } else if (parameter.semantic >= ESPS_TEXTURE_BIAS && parameter.semantic <= ESPS_TEXTURE_SCALE_OFFSET) {
            derived.push_back(&parameter);
        }
    }
    // Both binary_search below and used.back() in assignLookupTableUnits need the sorted order.
    std::sort(used.begin(), used.end());
    u32 counter = 0;
    for (SShaderParameterDef* sampler : toAssign) {
        u32 unit = counter;
        while (std::binary_search(used.begin(), used.end(), unit)) {
            ++unit;
        }
        sampler->subId = static_cast<u8>(unit);
        counter = unit + 1;
    }
    // Has to follow the loop above, because it copies SubIDs that may only have been assigned
    // there.
    for (SShaderParameterDef* parameter : derived) {
        const std::string name = nameOf(*parameter);
        // The one extra character is the separator before the suffix: with a 5-letter suffix, a
        // 12-letter name leaves a base of 6 letters.
        const size_t cut = std::strlen(getParameterSemanticSuffix(parameter->semantic)) + 1;
        const std::string base = name.size() > cut ? name.substr(0, name.size() - cut) : std::string();
        const SShaderParameterDef* sampler = nullptr;
        for (u32 i = 0; i < count && !sampler; ++i) {
            sampler =
                isSamplerSemantic(parameters[i].semantic) && base == nameOf(parameters[i]) ? &parameters[i] : nullptr;
        }
        if (sampler) {
            parameter->subId = sampler->subId;
            continue;
        }
        // No sampler carries the base name, so the suffix was part of an ordinary name. The
        // semantic is looked up again from the full name, and failing that the value type decides
        // between a texture and a constant.
        const u8 semantic = getParameterSemanticFromName(name.c_str(), true);
        if (semantic != ESPS_NONE) {
            parameter->semantic = semantic;
        } else if (isSamplerType(parameter->valueType)) {
            parameter->semantic = ESPS_TEXTURE;
            parameter->subId = static_cast<u8>(counter++);
        } else {
            parameter->semantic = ESPS_CONSTANT;
        }
    }
    // Comes last, since the tables must lie beyond the final counter and the units in use.
    assignLookupTableUnits(parameters, count, used, counter);
}

// Moves automatic parameters to the front, sorted by semantic, and returns how many there are,
// which is also the position of the first other one. With automatic semantics a < b and another c,
// the order c, b, a becomes a, b, c and the result is 2. Equal semantics, and the parameters
// behind the split, keep their order.
u16 orderAutomaticParameters(SShaderParameterDef* parameters, u32 count)
{
    SShaderParameterDef* split = std::stable_partition(
        parameters, parameters + count, [](const SShaderParameterDef& p) { return isAutomaticSemantic(p.semantic); });
    std::stable_sort(parameters, split, [](const SShaderParameterDef& a, const SShaderParameterDef& b) {
        return a.semantic < b.semantic;
    });
    return static_cast<u16>(split - parameters);
}

// Links each texture coordinate attribute to its matrix, scale or offset parameter, matched by
// name without the suffix. A first pass finds the pairs and records their positions; if there is a
// pair, a second pass rewrites the array so that the offset directly follows its scale. Returns
// false when a pair differs in component count, with the array possibly changed already.
bool bindTexCoordParameters(SShaderParameterDef* parameters, u32 count, SShaderVertexAttribute* attributes,
                            u32 attributeCount)
{
    u16 scaleSlot[EVA_COUNT];
    u16 offsetSlot[EVA_COUNT];
    std::fill(std::begin(scaleSlot), std::end(scaleSlot), NO_INDEX);
    std::fill(std::begin(offsetSlot), std::end(offsetSlot), NO_INDEX);
    bool paired = false;
    for (u32 i = 0; i < count; ++i) {
        SShaderParameterDef& parameter = parameters[i];
        const u8 semantic = parameter.semantic;
        if (!isTexCoordSemantic(semantic)) {
            continue;
        }
        const std::string name = nameOf(parameter);
        const size_t cut = std::strlen(getParameterSemanticSuffix(semantic)) + 1;
        // The character before the suffix must be '_'; otherwise the matrix is not tied to an
        // attribute and is left as it is.
        if (semantic == ESPS_TEXTURE_MATRIX && (name.size() <= cut || name[name.size() - cut] != '_')) {
            continue;
        }
        const std::string prefix = name.size() > cut ? name.substr(0, name.size() - cut) : std::string();
        SShaderVertexAttribute* attribute = nullptr;
        for (u32 a = 0; a < attributeCount && !attribute; ++a) {
            const bool texCoord = attributes[a].type >= EVA_TEXCOORD0 && attributes[a].type <= EVA_TEXCOORD13;
            const char* attributeName = attributes[a].name.c_str();
            attribute = texCoord && attributeName && prefix == attributeName ? &attributes[a] : nullptr;
        }
        // Without a matching attribute the parameter gives up its texture coordinate role and
        // takes the semantic its name yields, or becomes a constant.
        if (!attribute) {
            const u8 byName = getParameterSemanticFromName(name.c_str(), true);
            parameter.semantic = byName == ESPS_NONE ? u8(ESPS_CONSTANT) : byName;
            continue;
        }
        const u8 t = attribute->type;
        const u16 index = static_cast<u16>(i);
        // SubID now holds the attribute type, the key of both slot arrays, which the second pass
        // uses to find the partner. It is set before the swap below, so it moves along with the
        // scale.
        parameter.subId = t;
        if (semantic == ESPS_TEXTURE_MATRIX) {
            attribute->parameterLink = index;
        } else if (semantic == ESPS_TEXCOORD_SCALE) {
            if (offsetSlot[t] != NO_INDEX) {
                // The scale goes where its offset was, the offset after it.
                const u16 offset = offsetSlot[t];
                // For an offset at 2 and its scale at 5, the scale ends up at 2 and the offset at
                // 5. The attribute's link was set to 2 when the offset was met, so it now leads to
                // the scale without being touched.
                std::swap(parameters[offset], parameters[i]);
                scaleSlot[t] = offset;
                offsetSlot[t] = index;
            } else {
                scaleSlot[t] = index;
                attribute->parameterLink = index;
            }
        } else if (semantic == ESPS_TEXCOORD_OFFSET) {
            offsetSlot[t] = index;
            // The offset is linked only while no scale is known; in a pair the link belongs to the
            // scale.
            if (scaleSlot[t] == NO_INDEX) {
                attribute->parameterLink = index;
            }
        }
        if ((semantic == ESPS_TEXCOORD_SCALE || semantic == ESPS_TEXCOORD_OFFSET) && scaleSlot[t] != NO_INDEX &&
            offsetSlot[t] != NO_INDEX) {
            const SShaderParameterDef& scale = parameters[scaleSlot[t]];
            const SShaderParameterDef& offset = parameters[offsetSlot[t]];
            if (componentsOf(scale.valueType) != componentsOf(offset.valueType)) {
                os::Printer::logf(ELL_ERROR, "incoherent texcoord scale/offset value type between %s and %s",
                                  nameOf(scale), nameOf(offset));
                return false;
            }
            paired = true;
        }
    }
    // Without a pair nothing moves, and the links from the first pass are already right.
    if (!paired) {
        return true;
    }
    // The rewrite reads from a copy because pulling an offset forward overwrites entries that have
    // not been visited yet. The slots recorded above are positions in this copy.
    const std::vector<SShaderParameterDef> table(parameters, parameters + count);
    u32 written = 0;
    for (const SShaderParameterDef& parameter : table) {
        const u8 t = parameter.subId;
        // An offset with a scale is skipped at its old place, as it is written together with that
        // scale. Scale, X, offset thus becomes scale, offset, X.
        if (parameter.semantic == ESPS_TEXCOORD_OFFSET && t < EVA_COUNT && scaleSlot[t] != NO_INDEX) {
            continue;
        }
        parameters[written] = parameter;
        if (isTexCoordSemantic(parameter.semantic) && t != 255) {
            if (SShaderVertexAttribute* attribute = findAttributeOfType(attributes, attributeCount, t)) {
                // Entries may have shifted, so the link is set again to the new position. This
                // runs before the paired offset is added, which keeps the link on the scale.
                attribute->parameterLink = static_cast<u16>(written);
            }
        }
        ++written;
        if (parameter.semantic == ESPS_TEXCOORD_SCALE && t < EVA_COUNT && offsetSlot[t] != NO_INDEX) {
            parameters[written++] = table[offsetSlot[t]];
        }
    }
    return true;
}

}  // namespace tessel::video
