#pragma once

#include <string>
#include <vector>

#include "tessel/debugger/CTweakable.h"

#include "tessel/core/tessel_types.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::debugger {

// The video driver's tweakable "VideoDriver": the values the developer tool
// can watch and change, each mirrored in a field here, in the group
// "VideoDriver". One exists per process; the device makes it and deletes it.
class CVideoDriverTweakable : public CTweakable {
public:
    static constexpr const char* kGroupName = "VideoDriver";

    explicit CVideoDriverTweakable(video::IVideoDriver* driver);
    ~CVideoDriverTweakable() override;

    // The living tweakable, or null.
    static CVideoDriverTweakable* getInstance();

    const char* getClassName() const { return kGroupName; }
    // The six variables of the group, in the tool's order.
    const std::vector<std::string>& getVariableNames() const;
    // Null for a name that is not one of the six.
    const Variable* findVariable(const char* name) const;

    // True when a mirrored driver value differs from its mirror.
    bool differsFromDriver() const;
    // Takes the driver's values as the mirrors and tells the tool.
    void notifyChanged();
    // The mirrors from the driver, as before the values are written for the
    // tool.
    void refresh();
    // The tool changed variable `name` (its mirror already holds the new
    // value): passes it on to the driver.
    void onTweakableChanged(const char* name) override;
    // The tool reads the driver's current values.
    void ToXml(std::string& out) override;

    // The driver's option word when the tool last saw it.
    u32 getValues() const { return m_Values; }
    u32 getNotificationCount() const { return m_Notifications; }
    video::IVideoDriver* getVideoDriver() const { return m_Driver; }

    // The mirrors, in the tool's order.
    bool ForceCommitTexture = true;
    bool EnableTextureFileWatcher = true;
    bool ForceCommitShader = true;
    bool DynamicBatching = false;
    s32 ShaderSubstituteType = 0;
    bool ParticleSystemBatching = false;

private:
    const Group* group() const;

    video::IVideoDriver* m_Driver;
    u32 m_Values;
    u32 m_Notifications = 0;
};

// Makes the process's tweakable for `driver`; a second call does nothing.
void createDriverTweakable(video::IVideoDriver* driver);
void destroyDriverTweakable();
// Once per device step: tells the tool when a mirrored driver value changed
// behind its back, and hands the substitute type on to the shaders every
// time.
void syncDriverTweakable(video::IVideoDriver* driver);

}  // namespace tessel::debugger
