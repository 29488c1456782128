#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::debugger {

// The video driver's group "VideoDriver" of values the developer tool can
// watch and change: the driver's option bits. One group exists for the
// driver; the device makes it and deletes it.
class CVideoDriverTweakables {
public:
    static constexpr const char* kGroupName = "VideoDriver";

    explicit CVideoDriverTweakables(video::IVideoDriver* driver);
    ~CVideoDriverTweakables();

    CVideoDriverTweakables(const CVideoDriverTweakables&) = delete;
    CVideoDriverTweakables& operator=(const CVideoDriverTweakables&) = delete;

    // The living group, or null.
    static CVideoDriverTweakables* getInstance();

    // True when the driver's options differ from the values the tool last saw.
    bool differsFromDriver() const;
    // Takes the driver's options as the tool's values and tells the tool.
    void notifyChanged();
    u32 getValues() const { return m_Values; }
    u32 getNotificationCount() const { return m_Notifications; }
    video::IVideoDriver* getVideoDriver() const { return m_Driver; }

private:
    video::IVideoDriver* m_Driver;
    u32 m_Values;
    u32 m_Notifications = 0;
};

}  // namespace tessel::debugger
