#pragma once

#include <cstddef>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/core/matrix2.h"
#include "tessel/core/matrix3.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/core/vector4d.h"
#include "tessel/video/CLightFwd.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::video {

class IVideoDriver;

// The value types whose elements are just their bytes, with the type a
// caller writes and reads them as: X(value type, C++ type).
#define TESSEL_GLOBAL_PARAMETER_PLAIN_TYPES(X) \
    X(ESPT_INT, s32)                           \
    X(ESPT_INT2, core::vector2di)              \
    X(ESPT_INT3, core::vector3di)              \
    X(ESPT_INT4, core::vector4d<s32>)          \
    X(ESPT_FLOAT, f32)                         \
    X(ESPT_FLOAT2, core::vector2df)            \
    X(ESPT_FLOAT3, core::vector3df)            \
    X(ESPT_FLOAT4, core::vector4df)            \
    X(ESPT_FLOAT2X2, core::matrix2)            \
    X(ESPT_FLOAT3X3, core::matrix3)            \
    X(ESPT_COLOR, SColor)                      \
    X(ESPT_COLORF, SColorf)

// The shader parameters whose values are the same for every material of a
// frame (lights, fog, scene ambient light...): named definitions with dense
// 16-bit ids and one value storage for all of them. The driver owns one,
// registers its parameters at start-up and writes their values during the
// frame. Registering takes the collection's lock; lookups by name and the
// values are the drawing thread's and take none.
class CGlobalMaterialParameterManager : private core::CNamedObjectCollection {
public:
    using core::CNamedObjectCollection::INVALID_ID;

    struct SAddResult {
        u16 id;
        bool added;
    };

    // The driver is not counted.
    explicit CGlobalMaterialParameterManager(IVideoDriver* driver = nullptr);
    ~CGlobalMaterialParameterManager();

    CGlobalMaterialParameterManager(const CGlobalMaterialParameterManager&) = delete;
    CGlobalMaterialParameterManager& operator=(const CGlobalMaterialParameterManager&) = delete;

    // Registers a parameter whose array of `arraySize` elements starts at
    // zero. A name already registered answers its id and adds nothing, even
    // when the rest differs. A null or empty name, a semantic or value type
    // outside its list and an array size of 0 are reported and answer
    // INVALID_ID.
    SAddResult addParameter(const char* name, u8 semantic, u8 valueType, u16 arraySize, u8 textureUnit = 255);

    // INVALID_ID when no parameter has that name.
    u16 getParameterID(const char* name) const { return getId(name); }
    // Null when nothing is registered under the id.
    const SShaderParameterDef* getParameterDef(u16 id) const;
    u16 getParameterCount() const { return static_cast<u16>(getEntryCount()); }

    // Holders of an id raise its use count while they keep it (the driver
    // for its own parameters, renderers for the ones they bind); it starts
    // at 1. Unregistered ids are ignored and count 0.
    void grab(u16 id);
    void drop(u16 id);
    s32 getUseCount(u16 id) const;

    // Typed access to element `element` of a parameter. Each answers false,
    // and changes nothing, when the id is not registered, the parameter's
    // type is not exactly the accessor's (there is no conversion: a colour
    // never goes into a float4) or the element is beyond its array.
#define TESSEL_GLOBAL_PARAMETER_PLAIN_ACCESSORS(valueType, Value) \
    bool setParameter(u16 id, u16 element, const Value& value);   \
    bool getParameter(u16 id, u16 element, Value& value) const;
    TESSEL_GLOBAL_PARAMETER_PLAIN_TYPES(TESSEL_GLOBAL_PARAMETER_PLAIN_ACCESSORS)
#undef TESSEL_GLOBAL_PARAMETER_PLAIN_ACCESSORS
    // Element 0: how the game sets its per-frame values.
    bool setParameter(u16 id, const core::vector4df& value)
    {
        return setParameter(id, 0, value);
    }
    // The first write gives the element a block of the matrix block pool;
    // an element never written reads as the identity.
    bool setParameter(u16 id, u16 element, const core::matrix4& value);
    bool getParameter(u16 id, u16 element, core::matrix4& value) const;
    // Any of the five sampler types. A texture must bind to the parameter's
    // sampler type (refused silently otherwise); null fits every one. The
    // stored texture gains a reference and the previous one is released.
    bool setParameter(u16 id, u16 element, ITexture* texture);
    // The stored texture, without a reference.
    bool getParameter(u16 id, u16 element, ITexture*& texture) const;
    bool getParameter(u16 id, u16 element, boost::intrusive_ptr<ITexture>& texture) const;
    // The stored light gains a reference and the previous one is released.
    bool setParameter(u16 id, u16 element, CLight* light);
    bool getParameter(u16 id, u16 element, CLight*& light) const;
    bool getParameter(u16 id, u16 element, boost::intrusive_ptr<CLight>& light) const;
    // The typed setter of `valueType`, which must be the parameter's type.
    // `value` points at a value of that type: a float4x4 at a matrix4, a
    // sampler at an ITexture*, a light at a CLight*. Ubyte parameters and
    // unknown types have no setter.
    bool setParameter(u16 id, u16 element, u8 valueType, const void* value);

    // Gives back the blocks of a float4x4 parameter and releases the
    // textures or lights of a sampler or light parameter, leaving every
    // element null. Other parameters keep their values.
    void releaseValues(u16 id);
    // releaseValues for every parameter. The driver calls it before the
    // textures and lights go; the destructor calls it too.
    void releaseAllValues();

    // Without options bit 1 (value 2): the group "Definitions" (the
    // parameter count and one group "Param_<k>" per parameter: name, type,
    // value type, array size), then the group "Content" around the values.
    // The values: one group per parameter named after it, with its id,
    // type, value type and array size tagged 1, and its elements ("value",
    // or "[0]", "[1]"... for arrays) tagged 0. Parameters come in the
    // registry's bucket order.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;

    // Bytes of the value storage in use and reserved.
    std::size_t getValueSize() const
    {
        return m_used;
    }
    std::size_t getValueCapacity() const
    {
        return m_capacity;
    }

    IVideoDriver* getVideoDriver() const
    {
        return m_driver;
    }
    // ---- Values for the driver's upload ----
    // The bytes of every element of `id`, laid out as in a material's value
    // block (float4x4, sampler and light elements are pointer slots); null
    // when nothing is registered under the id. Valid until the next
    // parameter is added.
    const u8* getParameterValues(u16 id) const
    {
        const SShaderParameterDef* definition = getParameterDef(id);
        return definition != nullptr && m_values != nullptr ? values(*definition) : nullptr;
    }
    // ---- end of values for the driver's upload ----

private:
    // The entry names the characters of its definition's interned name.
    struct SParameterEntry : SEntry {
        explicit SParameterEntry(const SShaderParameterDef& parameter)
            : SEntry(parameter.getName(), false), definition(parameter)
        {
        }
        SShaderParameterDef definition;
        s32 useCount = 1;
    };

    // The registered definition of `id`, or the default one, whose value type
    // matches no setter.
    const SShaderParameterDef& describe(u16 id) const;
    // Where element `index` of `id` lives when the parameter has exactly
    // `valueType` and the element is inside its array; null otherwise.
    u8* element(u16 id, u16 index, u8 valueType) const;
    // The same for any of the five sampler types.
    u8* samplerElement(u16 id, u16 index) const;
    // The start of a registered parameter's values.
    u8* values(const SShaderParameterDef& definition) const;
    void serializeValues(io::IAttributes* out, u16 id, const SShaderParameterDef& definition) const;
    bool reserve(std::size_t needed);

    IVideoDriver* m_driver;
    // The definitions by id, read without the collection's lock. Parameters
    // are never removed, so the entries stay where they are.
    std::vector<const SShaderParameterDef*> m_definitions;
    u8* m_values = nullptr;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

}  // namespace tessel::video
