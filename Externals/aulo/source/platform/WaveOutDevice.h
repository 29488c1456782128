#pragma once

#include <atomic>
#include <cstdint>

namespace zkf {
class SyncEvent;
}

namespace aulo {

// One buffer handed to the device: the caller owns the data and may touch it
// again only once the done bit is set.
struct WaveOutHeader {
    static constexpr uint32_t kDone = 1;
    static constexpr uint32_t kPrepared = 2;

    uint8_t* data = nullptr;
    uint32_t length = 0;
    std::atomic<uint32_t> flags{0};
    // The device's own: how much it has played, and its queue.
    uint32_t played = 0;
    WaveOutHeader* next = nullptr;
};

// The output format: PCM only.
struct WaveOutFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t samplesPerSecond = 44100;
    uint32_t averageBytesPerSecond = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
};

// A small waveOut-like device over SDL's audio: written headers play in
// order and come back with their done bit set, an empty queue plays silence.
// There is one audio device per process, so one device may be open at once.
// SDL_AUDIODRIVER picks the system's driver ("dummy" and "disk" need no sound
// card).
class WaveOutDevice {
public:
    WaveOutDevice() = default;
    ~WaveOutDevice();
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    // Opens the device with blocks of `frames` frames and starts it; each
    // header it marks done sets `headerDone` (may be null). False, with the
    // reason in GetLastError, when no device could be opened.
    bool Open(const WaveOutFormat& format, int frames, zkf::SyncEvent* headerDone);
    bool IsOpen() const { return mOpen; }
    void PrepareHeader(WaveOutHeader* header);
    void UnprepareHeader(WaveOutHeader* header);
    // Queues a prepared header (its done bit cleared).
    void Write(WaveOutHeader* header);
    // Marks every queued header done and empties the queue.
    void Reset();
    void Close();
    static const char* GetLastError();

    // SDL's callback: copies the queue's head into `stream`.
    void Play(uint8_t* stream, int bytes);

private:
    bool mOpen = false;
    zkf::SyncEvent* mHeaderDone = nullptr;
    WaveOutHeader* mHead = nullptr;
    WaveOutHeader* mTail = nullptr;
};

}  // namespace aulo
