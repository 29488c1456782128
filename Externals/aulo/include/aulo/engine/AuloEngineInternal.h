#pragma once

#include <atomic>
#include <cstdint>

#include "aulo/core/Mutex.h"

namespace aulo {

class DecoderInterface;
class StreamInterface;
struct DataSourceParams;

// The engine's internals behind the facade: the factory tables, the engine
// mutex and (as they come) the object store, groups, banks, listener and
// the output driver. A process-wide singleton whose pointer cell handles
// keep, so that they do nothing once the engine is gone.
class AuloEngineInternal {
public:
    using StreamFactory = StreamInterface* (*)(void* argument);
    using DecoderFactory = DecoderInterface* (*)(void* argument);

    static constexpr int kMaxFactories = 31;

    // Made on the first call.
    static AuloEngineInternal* GetAuloEngineInternal();
    // The singleton, or null when there is none (never creates it).
    static AuloEngineInternal* GetInstance();
    // The address of the singleton's cell.
    static AuloEngineInternal** GetInstanceCell();
    static void DestroyAuloEngineInternal();

    ~AuloEngineInternal();
    AuloEngineInternal(const AuloEngineInternal&) = delete;
    AuloEngineInternal& operator=(const AuloEngineInternal&) = delete;

    // Appends at the next number (a null factory is an empty entry); -1 when
    // the table is full.
    int RegisterStreamFactory(StreamFactory factory);
    int RegisterDecoderFactory(DecoderFactory factory);
    int GetStreamFactoryCount() const { return mStreamFactoryCount; }
    int GetDecoderFactoryCount() const { return mDecoderFactoryCount; }
    // Null for a number outside the table or an empty entry.
    StreamFactory GetStreamFactory(int type) const;
    DecoderFactory GetDecoderFactory(int type) const;

    // True when both of the request's factories exist; loading itself comes
    // with the object store.
    bool CanLoad(const DataSourceParams& params) const;

    // The engine ticks: the emitter step in seconds (never negative).
    void UpdateEmitters(double step);
    void UpdateSources();
    uint64_t GetEmitterTicks() const { return mEmitterTicks; }
    uint64_t GetSourceTicks() const { return mSourceTicks; }
    double GetLastEmitterStep() const { return mLastEmitterStep; }

    Mutex& GetEngineMutex() { return mEngineMutex; }
    void* GetDriver() const { return mDriver; }
    void SetDriver(void* driver) { mDriver = driver; }

private:
    AuloEngineInternal() = default;

    StreamFactory mStreamFactories[kMaxFactories] = {};
    int mStreamFactoryCount = 0;
    DecoderFactory mDecoderFactories[kMaxFactories] = {};
    int mDecoderFactoryCount = 0;
    Mutex mEngineMutex;
    void* mDriver = nullptr;
    // Read by callers while the engine threads tick.
    std::atomic<uint64_t> mEmitterTicks{0};
    std::atomic<uint64_t> mSourceTicks{0};
    std::atomic<double> mLastEmitterStep{0.0};
};

}  // namespace aulo
