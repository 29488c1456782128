/*
 * Holds attribute values that stand for objects of the running program: a light and a raw pointer
 * value. A light can only be reported as present or absent, so its text is a fixed word or
 * nothing, while a pointer is written as hexadecimal text and can be parsed back. The light
 * attribute takes a reference to its driver by hand and gives it back in the destructor; both
 * steps are skipped for a null driver.
 */
#include "tessel/io/CReferenceAttributes.h"

#include <cstdio>
#include <cstring>

#include "tessel/video/CLight.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::io {

CLightAttribute::CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& light,
                                 video::IVideoDriver* driver, u8 tag)
    : IAttribute(name, tag), m_light(light), m_driver(driver)
{
    if (m_driver) {
        m_driver->grab();
    }
}

CLightAttribute::~CLightAttribute()
{
    if (m_driver) {
        intrusive_ptr_release(m_driver);
    }
}

boost::intrusive_ptr<video::CLight> CLightAttribute::getLight() const
{
    return m_light;
}

void CLightAttribute::setLight(const boost::intrusive_ptr<video::CLight>& light)
{
    m_light = light;
}

bool CLightAttribute::getBool() const
{
    return m_light != nullptr;
}

std::wstring CLightAttribute::getStringW() const
{
    return m_light ? L"light" : L"";
}

void CLightAttribute::copyString(char* buffer, std::size_t capacity) const
{
    if (!buffer || capacity == 0) {
        return;
    }
    const char* text = m_light ? "light" : "";
    // The text is cut to fit and always terminated: a capacity of 4 yields "lig".
    std::snprintf(buffer, capacity, "%s", text);
}

std::string CUserPointerAttribute::getString() const
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%llx", static_cast<unsigned long long>(m_pointer));
    return buffer;
}

void CUserPointerAttribute::setString(const char* text)
{
    // Text without the "0x" prefix leaves the old pointer in place. For "0" the second test reads
    // the terminator, so it stays inside the string.
    if (!text || text[0] != '0' || text[1] != 'x') {
        return;
    }
    unsigned long long value = 0;
    int digits = 0;
    for (const char* p = text + 2;; ++p, ++digits) {
        const char c = *p;
        u32 digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<u32>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<u32>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<u32>(c - 'A' + 10);
        } else {
            break;
        }
        // Each digit moves the value up four bits: "0x1F" gives 1, then 1 * 16 + 15 = 31. Parsing
        // stops at the first other character.
        value = (value << 4) | digit;
    }
    if (digits == 0) {
        return;
    }
    m_pointer = static_cast<std::uintptr_t>(value);
}

}  // namespace tessel::io
