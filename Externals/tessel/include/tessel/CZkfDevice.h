#pragma once

#include "tessel/IDevice.h"

namespace zkf {
class App;
struct NativeHandles;
}  // namespace zkf

namespace tessel {

// The device bound to the framework application: reads its creation
// settings and window size, and makes the driver the settings' renderer bits
// ask for.
class CZkfDevice : public IDevice {
public:
    class CCursorControl;

    CZkfDevice(zkf::App* application, const SCreationParameters& parameters);
    // Deletes the driver's tweakable group before the base tears down.
    ~CZkfDevice() override;

    void yield() override;
    // Stops the engine clock for the sleep when `pauseTimer` is set and the
    // clock runs, and starts it again afterwards.
    void sleep(u32 milliseconds, bool pauseTimer) override;
    void setOption(bool /*on*/) override {}
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    u32 getType() const override { return 5; }
    void closeDevice() override {}
    void setResizable(bool /*resizable*/) override {}
    void setWindowCaption(const char* /*caption*/) override {}
    bool isWindowVisible() const override { return false; }

    zkf::App* getApplication() const { return m_Application; }
    const zkf::NativeHandles& getNativeHandles() const;
    CCursorControl* getCursorControl() const;

    // The engine driver type for framework renderer bits.
    static u32 getDriverTypeForRenderer(s32 rendererBits);

    // The last window size the platform step accepted.
    static void getLastWindowSize(s32& width, s32& height);

protected:
    // Tracks the window size, posting a resize event when it changes, and
    // checks the driver's tweakables.
    bool runImpl() override;
    // Window 0's size as the framework reports it.
    virtual void queryWindowSize(s32& width, s32& height) const;

private:
    void createVideoDriver();
    void applyScreenRotation();

    zkf::App* m_Application;
};

}  // namespace tessel
