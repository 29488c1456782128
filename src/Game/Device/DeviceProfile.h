#pragma once

// What kind of device the game runs on. The desktop build describes itself
// as a fixed device; only the parts the game asks for so far are here.
class DeviceProfile {
public:
    // The profile, made on first use.
    static DeviceProfile* GetInstance();
    static void DestroyInstance();

    // Set for screens of twice the base density; the touch tracker then
    // needs twice the finger travel before a touch becomes a drag. Never set
    // on the desktop build, where tests set it.
    bool IsDoubleResolution() const { return m_doubleResolution; }
    void SetDoubleResolution(bool doubleResolution) { m_doubleResolution = doubleResolution; }

private:
    bool m_doubleResolution = false;
};
