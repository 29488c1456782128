#pragma once

#include <string>

// The game-side interface of a sound plug-in (a car's engine sound). The
// sound manager keeps registered plug-ins by their address.
class SoundPlugin {
public:
    SoundPlugin() = default;
    virtual ~SoundPlugin() = default;
    SoundPlugin(const SoundPlugin&) = delete;
    SoundPlugin& operator=(const SoundPlugin&) = delete;

    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetVolume(float volume) = 0;
    // Whether the plug-in loaded what it plays.
    virtual bool IsReady() const = 0;
    virtual const std::string& GetTypeName() const = 0;
};
