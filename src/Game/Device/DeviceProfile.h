#pragma once

#include <cstdint>
#include <string>

// What kind of device the game runs on. The desktop build describes itself
// as a fixed device (type 2); the capability flags and the screen density
// follow from the device type.
class DeviceProfile {
public:
    // The profile, made on first use.
    static DeviceProfile* GetInstance();
    static void DestroyInstance();

    DeviceProfile();
    ~DeviceProfile();

    int32_t GetDeviceType() const { return m_deviceType; }
    // Tests describe other devices; the flags follow at once.
    void SetDeviceType(int32_t type)
    {
        m_deviceType = type;
        UpdateCapabilities();
    }
    float GetOSVersion() const { return m_osVersion; }
    const std::string& GetProductName() const { return m_productName; }
    const std::string& GetPlatformName() const { return m_platformName; }
    const std::string& GetCountry() const { return m_country; }

    // Recomputes the four capability flags from the device type.
    void UpdateCapabilities();
    // Flag 0 is the post-effects flag.
    bool GetCapability(int index) const { return index >= 0 && index < 4 && m_capabilities[index]; }
    bool GetPostEffectsFlag() const { return m_capabilities[0]; }

    // Dots per inch of the device type's screen; 0 for types without one.
    int32_t GetScreenDensity() const;
    // trunc(value x density)
    int32_t ScaleByDensity(float value) const;
    // A length on the screen in pixels: trunc(inches x density).
    int32_t InchesToPixels(float inches) const { return ScaleByDensity(inches); }

    // Set for screens of twice the base density; the touch tracker then
    // needs twice the finger travel before a touch becomes a drag. Never set
    // on the desktop build, where tests set it.
    bool IsDoubleResolution() const { return m_doubleResolution; }
    void SetDoubleResolution(bool doubleResolution) { m_doubleResolution = doubleResolution; }

private:
    int32_t m_deviceType = 2;
    float m_osVersion = 4.2f;
    std::string m_productName = "iphone_zeph";
    std::string m_platformName = "iphone_win32";
    std::string m_country = "US";
    std::string m_code = "000000";
    std::string m_osVersionText = "4.2";
    bool m_flags[3] = {true, true, true};
    bool m_capabilities[4] = {};
    bool m_doubleResolution = false;
};
