#pragma once

#include <cstdint>

#include "tessel/io/IAttribute.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::io {

// Marks that a light is present; the light's values travel as attributes of
// their own, so text never changes it.
class CLightAttribute : public IAttribute {
public:
    CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& light, video::IVideoDriver* driver,
                    u8 tag);
    ~CLightAttribute() override;

    boost::intrusive_ptr<video::CLight> getLight() const override;
    // Takes the new reference before dropping the old one, so setting the
    // same light again is safe.
    void setLight(const boost::intrusive_ptr<video::CLight>& light) override;
    bool getBool() const override;
    std::string getString() const override { return "light"; }
    std::wstring getStringW() const override;
    void copyString(char* buffer, std::size_t capacity) const override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_LIGHT; }

private:
    boost::intrusive_ptr<video::CLight> m_light;
    // Kept and released with the attribute; nothing here uses it.
    video::IVideoDriver* m_driver;
};

// A pointer of the caller, never dereferenced or owned. Its narrow text is
// "0x" and the full pointer in lower-case hexadecimal; it has no wide text.
class CUserPointerAttribute : public IAttribute {
public:
    CUserPointerAttribute(const char* name, void* pointer, u8 tag)
        : IAttribute(name, tag), m_pointer(reinterpret_cast<std::uintptr_t>(pointer))
    {
    }

    void* getUserPointer() const override { return reinterpret_cast<void*>(m_pointer); }
    void setUserPointer(void* pointer) override { m_pointer = reinterpret_cast<std::uintptr_t>(pointer); }
    // The low 32 bits.
    s32 getInt() const override { return static_cast<s32>(static_cast<u32>(m_pointer)); }
    bool getBool() const override { return m_pointer != 0; }
    std::string getString() const override;
    // Text that does not begin with "0x" and a hexadecimal digit leaves the
    // pointer unchanged.
    void setString(const char* text) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_USER_POINTER; }

private:
    std::uintptr_t m_pointer;
};

}  // namespace tessel::io
