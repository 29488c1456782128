#pragma once

#include <cstdint>

namespace swfcore {

// The player's sound back end: event sounds of DefineSound, StartSound and
// button transitions, the timeline's stream sound, and sounds loaded by
// script. Every sound path of the player asks get_sound_handler first and
// stops when it answers null, after reading just enough of a tag to keep the
// tag stream consistent.
class SoundHandler {
public:
    // Sample formats as movies store them; 7 is what a back end receives
    // for decoded ADPCM and for little-endian 16-bit data.
    enum Format : int32_t {
        kFormatNativeEndian = 0,
        kFormatAdpcm = 1,
        kFormatMp3 = 2,
        kFormatLittleEndian = 3,
        kFormatPcm16 = 7
    };

    virtual ~SoundHandler() = default;

    // A sound from sample bytes (or none, for a stream sound that blocks
    // are appended to); its id.
    virtual int32_t createSound(const void* data, int32_t byteLength, int32_t sampleCount, int32_t format,
                                int32_t rateHz, bool stereo) = 0;
    // A sound from a file; a negative id on failure.
    virtual int32_t loadSound(const char* path) = 0;
    virtual bool append(int32_t id, const void* data, int32_t byteLength) = 0;
    virtual void play(int32_t id, int32_t loopCount) = 0;
    // Volume from 0 to 100.
    virtual void setVolume(int32_t id, int32_t volume) = 0;
    virtual void stop(int32_t id) = 0;
    virtual void release(int32_t id) = 0;
    virtual bool isUsable() = 0;
    virtual void pause(int32_t id, bool paused) = 0;
    virtual int32_t getPosition(int32_t id) = 0;

    // The rate in Hz of a 2-bit rate field (5512, 11025, 22050, 44100).
    static int32_t rateHz(uint32_t rateIndex);
};

// The usable sound back end, or null. The game plays its interface sounds
// through its own natives, so the player has none: every answer is null
// unless one was installed.
SoundHandler* get_sound_handler();
// Installs the back end get_sound_handler hands out while its isUsable
// holds (tests and tools; null removes it); returns the previous one.
SoundHandler* set_sound_handler(SoundHandler* handler);

}  // namespace swfcore
