#pragma once

#include "zkf/app/Property.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zkf {

// Names in byte-wise order; lookups by view allocate nothing.
using PropertyMap = std::map<std::string, Property, std::less<>>;

enum PropertyStatus : int32_t {
    PROPERTY_FOUND = 0,       // found, and of the wanted type (or any was wanted)
    PROPERTY_OTHER_TYPE = 1,  // found with another type
    PROPERTY_NOT_FOUND = 2,   // the property is then empty (type invalid)
};

struct PropertyLookup {
    PropertyStatus status = PROPERTY_NOT_FOUND;
    Property property;
};

// The process-wide table of named, typed facts about the hardware, the
// device, the locale, the OpenGL driver and the session. It lives in memory
// for the run. Exists once; the constructor registers it and records the
// processor count and the page size.
//
// Threads: main thread only; there is no lock.
class Properties {
public:
    Properties();
    ~Properties();

    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    static Properties* GetInstance();

    // A new name takes the given flags; an existing one keeps the flags of
    // its first setting while type, value and text are replaced.
    void SetProperty(std::string_view name, const Property& property, int32_t flags = 0);

#define ZKF_PROPERTIES_SCALAR_DECLARE(suffix, type, propertyType, member) \
    void SetProperty(std::string_view name, type value, int32_t flags = 0);
    ZKF_PROPERTY_SCALARS(ZKF_PROPERTIES_SCALAR_DECLARE)
#undef ZKF_PROPERTIES_SCALAR_DECLARE

    // A null text sets nothing.
    void SetProperty(std::string_view name, const char* text, int32_t flags = 0);
    void SetProperty(std::string_view name, const std::string& text, int32_t flags = 0);

    // A copy of the stored property with the status of the lookup; wanted
    // type PROPERTY_TYPE_ANY accepts every type.
    PropertyLookup GetProperty(std::string_view name, PropertyType wanted = PROPERTY_TYPE_ANY) const;

    // The stored value when the name exists with that type, else the default.
#define ZKF_PROPERTIES_GETTER_DECLARE(suffix, type, propertyType, member) \
    type Get##suffix(std::string_view name, type defaultValue) const;
    ZKF_PROPERTY_SCALARS(ZKF_PROPERTIES_GETTER_DECLARE)
#undef ZKF_PROPERTIES_GETTER_DECLARE
    std::string GetString(std::string_view name, std::string_view defaultValue) const;

    // Every property in name order.
    const PropertyMap& GetMap() const
    {
        return mMap;
    }

private:
    // Null when the name is missing or holds another type.
    const Property* FindTyped(std::string_view name, PropertyType type) const;
    // Inserts the name with `flags`, or returns the stored entry untouched.
    Property& Slot(std::string_view name, int32_t flags);
    void SetText(std::string_view name, std::string_view text, int32_t flags);

    PropertyMap mMap;
};

}  // namespace zkf
