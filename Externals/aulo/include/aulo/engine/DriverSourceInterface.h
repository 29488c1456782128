#pragma once

#include <cstdint>

namespace aulo {

struct DriverSourceParam;
struct TrackParams;

// A voice of the output driver: a ring of PCM buffers that the engine's
// emitters fill, with its gain, pitch, 3D values and bus.
class DriverSourceInterface {
public:
    enum State { kError = -1, kReady = 0, kPlaying = 1, kPaused = 2, kStopped = 3 };

    virtual ~DriverSourceInterface() = default;

    // Takes the track's channels, rate and bits per sample, and the ring
    // length from `param`.
    virtual void Init(const TrackParams& format, const DriverSourceParam& param) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Reset() = 0;
    virtual int GetState() = 0;
    virtual int GetPlayedBytes() = 0;
    virtual void SetPlayedBytes(int bytes) = 0;
    virtual bool IsWriteBufferFree() = 0;
    // Queues `bytes` of `data` (kept alive by the caller until its buffer is
    // free again) in the buffer at the write index, when that one is free.
    virtual void QueueBuffer(const void* data, int bytes) = 0;
    virtual void SetGain(float gain) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual float GetGain() = 0;
    virtual float GetPitch() = 0;
    virtual void Set3DParameter(int type, const float* data) = 0;
    // Flag 0 attaches the source to the bus `name` ("AUX1", "AUX2" or, for
    // anything else, the master mix).
    virtual void SetBus(int flag, const char* name) = 0;
    virtual void SetUpdateInterval(float seconds) = 0;
    // An emitter's tick in one exchange: the update interval, then the gain
    // and the pitch where the source's differ from them, then the state.
    // A source shared with the output thread may hold its lock once for all
    // of it; this form makes the separate calls in that order.
    virtual int ApplyTick(float interval, float gain, float pitch)
    {
        SetUpdateInterval(interval);
        if (GetGain() != gain) {
            SetGain(gain);
        }
        if (GetPitch() != pitch) {
            SetPitch(pitch);
        }
        return GetState();
    }
    virtual bool IsQueueingSupported() = 0;
    // Takes back up to `bytes` of the newest queued audio that is not about
    // to be heard.
    virtual void UnqueueNewest(int bytes, int* freedBuffers, int* droppedBytes) = 0;
    virtual int GetBufferCount() = 0;
    virtual void ClearBuffers() = 0;
    // Adds the next block of `frames` stereo frames to `accumulator`.
    virtual void Mix(int32_t* accumulator, int frames) = 0;
};

}  // namespace aulo
