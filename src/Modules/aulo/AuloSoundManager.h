#pragma once

#include <cstdint>

// The game's sound manager, as far as the game's data needs it: the music
// and effect volumes and the one-shot effects. Until the game's sound glue lands it plays
// nothing; each call leaves a trace line.
class AuloSoundManager {
public:
    // The manager, made on first use.
    static AuloSoundManager* GetInstance();
    static void DestroyInstance();
    AuloSoundManager();
    virtual ~AuloSoundManager();

    // Gains from 0 to 1.
    void SetMusicVolume(float gain, int32_t flag);
    void SetSfxVolume(float gain, int32_t flag);
    // Starts the sound of an event label; answers its handle.
    int32_t Play(const char* eventLabel);
};
