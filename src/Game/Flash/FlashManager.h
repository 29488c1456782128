#pragma once

#include <cstdint>

// The Flash UI host, as far as the quest icons need it. Until the host lands
// each call leaves a trace line.
class FlashManager {
public:
    // The host, made on first use.
    static FlashManager* GetInstance();
    static void DestroyInstance();
    virtual ~FlashManager() = default;

    // Shows or hides a clip of a loaded movie.
    void SetVisible(const char* movie, const char* clip, bool visible);
    // Sends a clip to a frame, playing on from there or stopping.
    void GotoFrame(const char* movie, const char* clip, int32_t frame, bool play);
};
