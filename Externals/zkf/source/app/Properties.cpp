/*
 * Keeps typed values under names and makes the first store built reachable through GetInstance.
 * Setters obtain the entry from Slot, which finds or creates it, and then replace type, number and
 * text together. Typed getters search through FindTyped and return the caller's default when the
 * name is absent or holds another type; no value is converted. The constructor also installs the
 * profiler and report hooks, which reach the store through the registered pointer.
 */
#include "zkf/app/Properties.h"

#include "zkf/app/DeviceProperties.h"
#include "zkf/app/ProfilerExport.h"
#include "zkf/core/Assert.h"
#include "zkf/debugger/ReportWriter.h"

namespace zkf {

namespace {

Properties* sThis = nullptr;

// Checks the pointer on every call because the destructor does not uninstall this reader: a report
// made after the store is gone gets an empty text.
std::string ReadForReport(const char* name)
{
    return sThis != nullptr ? sThis->GetString(name, "") : std::string();
}

}  // namespace

Properties::Properties()
{
    ZKF_ASSERT(sThis == 0);
    // A second store stays unregistered; the first keeps serving.
    if (!sThis)
        sThis = this;
    DeviceProperties::SetHardware(*this);
    InstallProfilerExport();
    ReportWriter::SetPropertyReader(&ReadForReport);
}

Properties::~Properties()
{
    // Destroying an unregistered store must leave the registered one reachable. No other store
    // takes over once the registered one goes.
    if (sThis == this)
        sThis = nullptr;
}

Properties* Properties::GetInstance()
{
    return sThis;
}

Property& Properties::Slot(std::string_view name, int32_t flags)
{
    auto it = mMap.find(name);
    if (it != mMap.end())
        return it->second;
    Property& property = mMap.emplace(std::string(name), Property()).first->second;
    // Flags are stored only on creation. A name first set with flags 9 and later with 1 keeps 9.
    property.mFlags = flags;
    return property;
}

void Properties::SetProperty(std::string_view name, const Property& property, int32_t flags)
{
    // The flags inside the given property are not copied; the argument counts, and only for a new
    // name.
    Property& slot = Slot(name, flags);
    slot.mType = property.mType;
    slot.mValue = property.mValue;
    slot.mText = property.mText;
}

// The scalar setters fill the slot in place: the per-frame figures of the
// session statistics go through here and must not allocate once the name
// exists.
#define ZKF_PROPERTIES_SCALAR_DEFINE(suffix, type, propertyType, member)           \
    void Properties::SetProperty(std::string_view name, type value, int32_t flags) \
    {                                                                              \
        Property& slot = Slot(name, flags);                                        \
        slot.mType = propertyType;                                                 \
        slot.mValue.i64 = 0;                                                       \
        slot.mValue.member = value;                                                \
        slot.mText.clear();                                                        \
    }                                                                              \
    type Properties::Get##suffix(std::string_view name, type defaultValue) const   \
    {                                                                              \
        const Property* property = FindTyped(name, propertyType);                  \
        return property ? property->mValue.member : defaultValue;                  \
    }
// Each setter clears the full 64 bits before writing its member, so an entry that changes from a
// 64-bit integer to a bool keeps no bytes of the old number.
ZKF_PROPERTY_SCALARS(ZKF_PROPERTIES_SCALAR_DEFINE)
#undef ZKF_PROPERTIES_SCALAR_DEFINE

void Properties::SetProperty(std::string_view name, const char* text, int32_t flags)
{
    // Null neither creates an entry nor changes an existing one. It must be caught before the
    // conversion to a string view, which would read through it.
    if (!text)
        return;
    SetText(name, text, flags);
}

void Properties::SetProperty(std::string_view name, const std::string& text, int32_t flags)
{
    SetText(name, text, flags);
}

void Properties::SetText(std::string_view name, std::string_view text, int32_t flags)
{
    Property& slot = Slot(name, flags);
    slot.mType = PROPERTY_TYPE_STRING;
    slot.mValue.i64 = 0;
    slot.mText.assign(text.data(), text.size());
}

PropertyLookup Properties::GetProperty(std::string_view name, PropertyType wanted) const
{
    PropertyLookup lookup;
    auto it = mMap.find(name);
    if (it == mMap.end())
        return lookup;
    // The value is handed over even when the type differs. Asking for a bool where an int32 is
    // stored gives PROPERTY_OTHER_TYPE together with the integer.
    lookup.property = it->second;
    bool matches = wanted == PROPERTY_TYPE_ANY || wanted == it->second.mType;
    lookup.status = matches ? PROPERTY_FOUND : PROPERTY_OTHER_TYPE;
    return lookup;
}

std::string Properties::GetString(std::string_view name, std::string_view defaultValue) const
{
    const Property* property = FindTyped(name, PROPERTY_TYPE_STRING);
    if (!property)
        return std::string(defaultValue);
    return property->mText;
}

// Compares the type exactly, so PROPERTY_TYPE_ANY is no wildcard here as it is in GetProperty. The
// result points into the map and shows later changes to the entry.
const Property* Properties::FindTyped(std::string_view name, PropertyType type) const
{
    auto it = mMap.find(name);
    if (it == mMap.end() || it->second.mType != type)
        return nullptr;
    return &it->second;
}

}  // namespace zkf
