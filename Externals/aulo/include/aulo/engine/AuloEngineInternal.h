#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "aulo/core/Mutex.h"
#include "aulo/core/RWLock.h"
#include "aulo/core/RecordList.h"
#include "aulo/core/SAllocator.h"
#include "aulo/engine/BusRoutingChange.h"
#include "aulo/engine/DataHandle.h"
#include "aulo/engine/EmitterHandle.h"
#include "aulo/engine/Environment3DParams.h"
#include "aulo/engine/GroupManager.h"
#include "aulo/engine/HandleIdCompStruct.h"

namespace aulo {

class DataObj;
class DecoderInterface;
class DriverInterface;
class EmitterObj;
class Handlable;
class PriorityBankManager;
class StreamInterface;
struct DataSourceParams;
struct Emitter3DParams;
struct EmitterParams;
struct TrackParams;

// The engine's internals behind the facade: the factory tables, the engine
// mutex, the object store, the groups and the pending routing changes (and,
// as they come, banks, listener and the output driver). A process-wide
// singleton whose pointer cell handles keep, so that they do nothing once the
// engine is gone.
//
// Object store. Data sources and emitters live in maps keyed by id; callers
// hold handles, never pointers. New objects go to the new-object maps and the
// next tick of their thread moves them to the main maps; lookups try both.
// A handle caches its object pointer together with the generation of one of
// 16 cache slots; deleting an object bumps its slot's generation, so only
// handles into that slot fall back to the id lookup.
//
// Lock order (outer first): emitter lock, new-emitter lock, data lock,
// new-data lock; the load-queue mutex inside the data lock; the bank
// manager's mutex inside the emitter lock; object mutexes inside the map
// locks and the bank mutex; the engine mutex innermost (never held while
// another engine lock is taken, except the driver's and the mixer's own).
// Emitters are deleted only under the emitter lock held for writing, by the
// emitter thread (finished ones) and the source thread (those of a source it
// deletes); every emitter operation holds it for reading. Objects
// are removed from a map and their generation bumped while the map's write
// lock is held, so no reader can take the fast path to a freed object.
// Only the source thread (and the destructor) moves data sources between the
// maps and deletes them; any thread creates objects and resolves handles.
class AuloEngineInternal {
public:
    using StreamFactory = StreamInterface* (*)(void* argument);
    using DecoderFactory = DecoderInterface* (*)(void* argument);

    static constexpr int kMaxFactories = 31;
    static constexpr int kCacheSlots = 16;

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

    // Tells this engine apart from earlier ones in the same process.
    uint32_t GetSerial() const { return mSerial; }

    // Appends at the next number (a null factory is an empty entry); -1 when
    // the table is full.
    int RegisterStreamFactory(StreamFactory factory);
    int RegisterDecoderFactory(DecoderFactory factory);
    int GetStreamFactoryCount() const { return mStreamFactoryCount; }
    int GetDecoderFactoryCount() const { return mDecoderFactoryCount; }
    // Null for a number outside the table or an empty entry.
    StreamFactory GetStreamFactory(int type) const;
    DecoderFactory GetDecoderFactory(int type) const;

    // True when both of the request's factories exist.
    bool CanLoad(const DataSourceParams& params) const;

    // Loading. Every failure answers an invalid handle and leaves nothing.
    // Flags: 0x10000 loads on the source thread in the mode of the low 16
    // bits; otherwise bit 0 loads into a RAM buffer, the value 2 decodes to
    // raw PCM and anything else loads plainly.
    DataHandle LoadDataSourceByFlags(const DataSourceParams& params);
    DataHandle LoadDataSource(int streamType, void* streamArgument, int decoderType, void* decoderArgument,
                              int32_t group);
    DataHandle LoadDataSourceAsync(int streamType, void* streamArgument, int decoderType, void* decoderArgument,
                                   int32_t group, int32_t loadingMode);
    DataHandle ConvertToRamBufferSource(const DataHandle& source);
    DataHandle ConvertToRawSource(const DataHandle& source);

    // Resolution; the caller holds the data (emitter) lock for reading.
    DataObj* FindDataObj(const DataHandle& handle);
    Handlable* FindEmitterObj(const EmitterHandle& handle);
    void AddRefDataHandle(const DataHandle& handle);
    // Also queues the source for the source thread's check.
    void ReleaseDataHandle(const DataHandle& handle);
    void AddRefEmitterHandle(const EmitterHandle& handle);
    void ReleaseEmitterHandle(const EmitterHandle& handle);

    // The user id, -1 when the handle does not resolve.
    int32_t GetDataSourceUserId(const DataHandle& handle);
    bool IsDataSourceValid(const DataHandle& handle);
    // Data sources in both maps.
    int32_t CountDataObjs();
    uint32_t GetGeneration(int slot) const { return mGenerations[slot & (kCacheSlots - 1)].load(); }

    // Emitters. Creation fails without an output driver, or when the source
    // is loaded and has no channels; a source still loading gets an emitter
    // whose driver source takes its format once the emitter binds.
    EmitterHandle CreateEmitterAsync(const DataHandle& data, const EmitterParams& params);
    // Leaves the bank, asks it again and starts (or, refused, stops at once).
    // The admission and the start happen under the bank mutex, so a steal on
    // another thread sees the emitter either before or after both.
    void PlayEmitter(EmitterObj* emitter, bool loop, float fadeSeconds);
    void StopEmitter(EmitterObj* emitter, float fadeSeconds);
    // The handle operations of the facade: they do nothing (or answer false)
    // for a handle that does not resolve.
    void SetEmitterGain(const EmitterHandle& handle, float gain);
    void PlayEmitter(const EmitterHandle& handle, bool withFade, float fadeSeconds);
    void StopEmitter(const EmitterHandle& handle, float fadeSeconds);
    bool IsEmitterPlaying(const EmitterHandle& handle);
    bool RequestEmitterMusicState(const EmitterHandle& handle, const char* state);
    void SetEmitterPosition(const EmitterHandle& handle, float x, float y, float z);
    void SetEmitterVelocity(const EmitterHandle& handle, float x, float y, float z);
    void SetEmitter3DParameters(const EmitterHandle& handle, const Emitter3DParams& params);
    void SetEmitter3DParameteri(const EmitterHandle& handle, int type, int value);
    // Emitters in both maps.
    int32_t CountEmitters();
    // For callers that inspect an emitter: FindEmitterObj between the two.
    void LockEmittersForReading() { mEmitters.lock.LockRead(); }
    void UnlockEmitters() { mEmitters.lock.UnlockRead(); }

    // Priority banks; null only when memory was out at construction.
    PriorityBankManager* GetPriorityBankManager() const { return mBanks; }

    // Listener and environment, stored under the engine mutex and sent to
    // the driver at the next emitter tick, only what changed.
    void SetListenerPosition(float x, float y, float z);
    void SetListenerVelocity(float x, float y, float z);
    void SetListenerOrientation(const float values[6]);
    // Float types 0, 1 and 7 to 24; integer types 2 and 3; others ignored.
    void Set3DGeneralParameterf(int type, float value);
    void Set3DGeneralParameteri(int type, int value);
    // The listener position and distance model the banks' distance gains
    // use (under the engine mutex).
    void GetDistanceInputs(float listener[3], int32_t* model);
    Environment3DParams GetEnvironment();

    // The engine ticks: the emitter step in seconds (never negative).
    void UpdateEmitters(double step);
    // One tick of the source thread: merges the new sources, then checks each
    // queued source once, deleting the unused and failed ones and loading the
    // pending ones.
    void UpdateSources();
    // Called by the source tick between taking a source out of the maps and
    // freeing it, when no lock is held: what handles resolve to at that
    // moment is what a thread racing the tick would see.
    using DeletionObserver = void (*)(void* context);
    void SetDeletionObserver(DeletionObserver observer, void* context)
    {
        mDeletionObserver = observer;
        mDeletionObserverContext = context;
    }
    uint64_t GetEmitterTicks() const { return mEmitterTicks; }
    uint64_t GetSourceTicks() const { return mSourceTicks; }
    double GetLastEmitterStep() const { return mLastEmitterStep; }

    // Groups; the caller holds the engine mutex.
    GroupManager& GetGroupManager() { return mGroups; }

    // Queues a change of an auxiliary bus's volumes (under the engine mutex);
    // nothing happens without both bus names.
    void SetRoutingVolume(const char* sourceBus, const char* destinationBus, int mode, float dry, float wet,
                          float fadeSeconds);
    // Hands every pending change to the driver, oldest first, and frees it.
    void ApplyBusRoutingChanges();
    int32_t CountPendingRoutingChanges();

    Mutex& GetEngineMutex() { return mEngineMutex; }
    DriverInterface* GetDriver() const { return mDriver; }
    // A driver set here belongs to the caller, who keeps it until the
    // internals are destroyed.
    void SetDriver(DriverInterface* driver) { mDriver = driver; }
    // Makes the device driver, which the internals own from then on; false
    // when there is no memory for it (a device that did not open still
    // counts: the engine then works in silence).
    bool CreateOutputDriver();

private:
    using ObjectMap =
        std::map<int64_t, Handlable*, HandleIdCompStruct, SAllocator<std::pair<const int64_t, Handlable*>>>;

    // One kind's maps and locks; data sources and emitters resolve alike.
    struct ObjectStore {
        ObjectMap map;
        ObjectMap newMap;
        RWLock lock;
        RWLock newLock;
        std::atomic<int64_t> nextId{1};
    };

    AuloEngineInternal();

    Handlable* FindObj(ObjectStore& store, const Handle& handle);
    // Takes the next cache slot and makes the handle that holds the first
    // reference; false when the new map cannot take the object.
    bool Insert(ObjectStore& store, Handlable* object, Handle* handle);
    int32_t TakeCacheSlot();
    // Called with the map's write lock held, once the object left the map.
    void Retire(Handlable* object);
    DataHandle MakeSource(StreamInterface* stream, DecoderInterface* decoder, const TrackParams& format, int32_t group,
                          int32_t loadState, int32_t loadingMode);
    DataHandle LoadFromStream(StreamInterface* stream, int decoderType, void* decoderArgument, int32_t group);
    bool MakeStreamAndDecoder(int streamType, void* streamArgument, int decoderType, void* decoderArgument,
                              StreamInterface** stream, DecoderInterface** decoder);
    int32_t CheckedGroup(int32_t group);
    void Enqueue(DataObj* object);
    // Takes the source out of both maps; the caller holds the data lock for
    // writing.
    void Unlink(DataObj* object);
    // Deletes a source that no map holds any more, with its emitters.
    void DeleteDataObj(DataObj* object);
    void DeleteAllDataObjs();
    // The caller holds the emitter lock for writing and took the emitter out
    // of its map. `requeue` queues its source for a check (not when the
    // source itself is being deleted).
    void DeleteEmitter(EmitterObj* emitter, bool requeue);
    // Sends the flagged listener and environment values (engine mutex held).
    void PushEnvironmentChanges();
    void FreeRoutingChange(BusRoutingChange& change);

    StreamFactory mStreamFactories[kMaxFactories] = {};
    int mStreamFactoryCount = 0;
    DecoderFactory mDecoderFactories[kMaxFactories] = {};
    int mDecoderFactoryCount = 0;
    Mutex mEngineMutex;
    DriverInterface* mDriver = nullptr;
    bool mOwnsDriver = false;
    PriorityBankManager* mBanks = nullptr;
    Environment3DParams mEnvironment;
    // The ids the emitter tick found finished; only that thread uses it.
    RecordList<int64_t> mFinishedEmitters;
    // Read by callers while the engine threads tick.
    std::atomic<uint64_t> mEmitterTicks{0};
    std::atomic<uint64_t> mSourceTicks{0};
    std::atomic<double> mLastEmitterStep{0.0};
    const uint32_t mSerial;

    ObjectStore mData;
    ObjectStore mEmitters;
    Mutex mLoadQueueMutex;
    RecordList<DataObj*> mLoadQueue;
    int32_t mLoadQueueHead = 0;  // the front entry
    // Written by data and emitter deletions under different locks while
    // handles of both kinds read them.
    std::atomic<uint32_t> mGenerations[kCacheSlots] = {};
    std::atomic<uint32_t> mNextCacheSlot{0};

    GroupManager mGroups;
    RecordList<BusRoutingChange> mRoutingChanges;
    DeletionObserver mDeletionObserver = nullptr;
    void* mDeletionObserverContext = nullptr;
};

}  // namespace aulo
