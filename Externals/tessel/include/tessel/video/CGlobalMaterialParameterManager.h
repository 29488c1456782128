#pragma once

#include <cstddef>
#include <vector>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector4d.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::video {

class IVideoDriver;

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

    // Writes element `element` of a float4 parameter; false, and nothing
    // written, when the id is not registered, its type is not float4 (there
    // is no conversion) or the element is beyond its array.
    bool setParameter(u16 id, u16 element, const core::vector4df& value);
    // Element 0: how the game sets its per-frame values.
    bool setParameter(u16 id, const core::vector4df& value) { return setParameter(id, 0, value); }
    // The same checks as the setter; `value` is untouched on false.
    bool getParameter(u16 id, u16 element, core::vector4df& value) const;

    // Bytes of the value storage in use and reserved.
    std::size_t getValueSize() const { return m_used; }
    std::size_t getValueCapacity() const { return m_capacity; }

    IVideoDriver* getVideoDriver() const { return m_driver; }

private:
    // The entry names the characters of its definition's interned name.
    struct SParameterEntry : SEntry {
        explicit SParameterEntry(const SShaderParameterDef& parameter)
            : SEntry(parameter.getName(), false), definition(parameter)
        {
        }
        SShaderParameterDef definition;
    };

    // The registered definition of `id`, or the default one, whose value type
    // matches no setter.
    const SShaderParameterDef& describe(u16 id) const;
    // Where element `index` of `id` lives when the parameter has exactly
    // `valueType` and the element is inside its array; null otherwise.
    u8* element(u16 id, u16 index, u8 valueType) const;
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
