#pragma once

#include <atomic>
#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/engine/Handlable.h"
#include "aulo/engine/TrackParams.h"

namespace aulo {

class DecoderInterface;
class StreamInterface;

// One loaded sound source: its stream and decoder (owned), its format and
// the ids of the emitters made from it. The source thread loads a pending
// source (Update) and deletes it once nothing refers to it.
class DataObj : public Handlable {
public:
    static constexpr int32_t kReady = 0;
    static constexpr int32_t kPending = 2;
    static constexpr int32_t kFailed = -1;

    static constexpr int32_t kModePlain = 0;
    static constexpr int32_t kModeRamBuffer = 1;
    static constexpr int32_t kModeDecodeToRaw = 2;

    DataObj(int64_t id, int32_t cacheSlot, int32_t group, StreamInterface* stream, DecoderInterface* decoder,
            const TrackParams& format, int32_t loadState, int32_t loadingMode);
    ~DataObj() override;

    // One loading step of a pending source; the source thread runs it with
    // the data lock held for reading.
    void Update();

    int32_t GetGroup();
    // False when memory is out (the id is not recorded).
    bool AddEmitterId(int64_t id);
    // Removes the first equal entry.
    void RemoveEmitterId(int64_t id);
    // The first emitter id, or -1 when there is none.
    int64_t GetFirstEmitterId();
    // No handle and no emitter is left, or the load failed: the source
    // thread deletes it.
    bool IsDisposable();

    int32_t GetUserId() const { return mUserId.load(std::memory_order_relaxed); }
    void SetUserId(int32_t id) { mUserId.store(id, std::memory_order_relaxed); }
    // Emitter code reads it without the object mutex.
    int32_t GetLoadState() const { return mLoadState.load(std::memory_order_acquire); }
    int32_t GetLoadingMode() const { return mLoadingMode; }
    TrackParams GetFormat();
    // The stream and decoder are replaced only by Update, which the source
    // thread runs with the data lock held for reading; other readers take the
    // object mutex.
    StreamInterface* GetStream() const { return mStream; }
    DecoderInterface* GetDecoder() const { return mDecoder; }

    // Guarded by the engine's load-queue mutex.
    bool IsQueued() const { return mQueued; }
    void SetQueued(bool queued) { mQueued = queued; }

private:
    void LoadPlain();
    void LoadToRamBuffer();
    void DecodeToRaw();

    const int32_t mGroup;
    std::atomic<int32_t> mUserId{-1};
    TrackParams mFormat;
    StreamInterface* mStream;
    DecoderInterface* mDecoder;
    RecordList<int64_t> mEmitterIds;
    bool mQueued = false;
    std::atomic<int32_t> mLoadState;
    const int32_t mLoadingMode;
};

}  // namespace aulo
