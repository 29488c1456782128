#pragma once

// The game-side interface of a sound plug-in (a car's engine sound). The
// sound manager keeps registered plug-ins by their address.
class SoundPlugin {
public:
    SoundPlugin() = default;
    virtual ~SoundPlugin() = default;
    SoundPlugin(const SoundPlugin&) = delete;
    SoundPlugin& operator=(const SoundPlugin&) = delete;
};
