/*
 * Creates and destroys the single engine object and runs its sources from loading to deletion.
 * Loaders build a stream and a decoder from registered factories, wrap them in a source and insert
 * it into newMap; UpdateSources later moves it to the main map. Handles resolve to objects through
 * a generation cache, with the maps as fallback. Releases and asynchronous loads only queue a
 * source, and UpdateSources does the updating and deleting. Where both store locks are needed,
 * mEmitters.lock is taken before mData.lock, and newLock comes after the lock of its own store.
 */
#include "aulo/engine/AuloEngineInternal.h"

#include <new>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/decoder/AuloNativeSubDecoder.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderInterface.h"
#include "aulo/engine/DataObj.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/DriverInterface.h"
#include "aulo/engine/DriverMMSystem.h"
#include "aulo/engine/EmitterObj.h"
#include "aulo/engine/PriorityBankManager.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"
#include "engine/ScopedRWLock.h"

namespace aulo {

namespace {

// The destructor clears this pointer. Handles keep its address instead of the engine's, so they
// can find null here after shutdown.
AuloEngineInternal* sInternal = nullptr;
// Counts the engines built in this process. A handle stores the serial of its engine, which tells
// a later engine apart from the one that made the handle.
std::atomic<uint32_t> sInternalSerial{0};

}  // namespace

// Creates the engine on first use. Nothing here synchronises the creation, so the first call has
// to finish before other threads ask for the engine. If the allocation fails it returns null, and
// the next call tries again.
AuloEngineInternal* AuloEngineInternal::GetAuloEngineInternal()
{
    if (!sInternal) {
        void* block = AULO_ALLOC(sizeof(AuloEngineInternal));
        sInternal = block ? new (block) AuloEngineInternal() : nullptr;
    }
    return sInternal;
}

AuloEngineInternal* AuloEngineInternal::GetInstance()
{
    return sInternal;
}

AuloEngineInternal** AuloEngineInternal::GetInstanceCell()
{
    return &sInternal;
}

void AuloEngineInternal::DestroyAuloEngineInternal()
{
    // The local copy is needed because the destructor sets sInternal to null before the block is
    // freed.
    AuloEngineInternal* internal = sInternal;
    if (!internal) {
        return;
    }
    // The object was built by placement new in a block from AULO_ALLOC, so destruction and freeing
    // are two separate steps.
    internal->~AuloEngineInternal();
    MemoryImpl::Free(internal);
}

AuloEngineInternal::AuloEngineInternal() : mSerial(++sInternalSerial)
{
    mBanks = AULO_NEW(PriorityBankManager);
    // Up to 128 emitters can finish in one tick before the list has to grow.
    mFinishedEmitters.Reserve(128);
}

AuloEngineInternal::~AuloEngineInternal()
{
    // Every emitter is listed by its source, so this deletes them too.
    DeleteAllDataObjs();
    // Banks and driver outlive the sources because DeleteEmitter, reached through
    // DeleteAllDataObjs, still removes emitters from their bank and hands driver sources back to
    // the driver.
    Delete(mBanks);
    mBanks = nullptr;
    // Only a driver marked as owned, as CreateOutputDriver does, is shut down and deleted;
    // otherwise just the pointer is dropped.
    if (mOwnsDriver) {
        mDriver->Shutdown();
        Delete(mDriver);
    }
    mDriver = nullptr;
    // Changes that never reached the driver are dropped, not applied.
    for (int32_t i = 0; i < mRoutingChanges.Count(); ++i) {
        FreeRoutingChange(mRoutingChanges[i]);
    }
    mRoutingChanges.Clear();
    AuloNativeSubDecoder::ReleaseMixBuffer();
    DestroyFileSystem();
    // Cleared last, so GetInstance still returns the engine to code that runs during the teardown
    // above.
    sInternal = nullptr;
}

// The returned index is the stream type that loaders pass later: the first factory gets 0, the
// next 1. A full table gives -1, which GetStreamFactory answers with null.
int AuloEngineInternal::RegisterStreamFactory(StreamFactory factory)
{
    if (mStreamFactoryCount >= kMaxFactories) {
        return -1;
    }
    mStreamFactories[mStreamFactoryCount] = factory;
    return mStreamFactoryCount++;
}

// Types are handed out in the order of registration. ConvertToRawSource asks for type 0 and passes
// a TrackParams as argument, so the factory registered first must be one that accepts this.
int AuloEngineInternal::RegisterDecoderFactory(DecoderFactory factory)
{
    if (mDecoderFactoryCount >= kMaxFactories) {
        return -1;
    }
    mDecoderFactories[mDecoderFactoryCount] = factory;
    return mDecoderFactoryCount++;
}

AuloEngineInternal::StreamFactory AuloEngineInternal::GetStreamFactory(int type) const
{
    return type >= 0 && type < mStreamFactoryCount ? mStreamFactories[type] : nullptr;
}

AuloEngineInternal::DecoderFactory AuloEngineInternal::GetDecoderFactory(int type) const
{
    return type >= 0 && type < mDecoderFactoryCount ? mDecoderFactories[type] : nullptr;
}

// Checks only that both types have a factory. Nothing is opened, so loading can still fail
// afterwards.
bool AuloEngineInternal::CanLoad(const DataSourceParams& params) const
{
    return GetStreamFactory(params.streamType) && GetDecoderFactory(params.decoderType);
}

// --- Handles and resolution ---

Handlable* AuloEngineInternal::FindObj(ObjectStore& store, const Handle& handle)
{
    // The caller must hold store.lock at least for reading, because the main map is searched
    // without a lock of its own. Only newMap is locked here.
    uintptr_t generation = 0;
    int32_t slot = -1;
    handle.GetCache(&generation, &slot);
    // While the slot's generation equals the one the handle remembers, no object of that slot has
    // been retired since, so the stored pointer can be used without a map search. The range test
    // also keeps the initial slot of -1 out of the array.
    if (slot >= 0 && slot < kCacheSlots && mGenerations[slot].load(std::memory_order_acquire) == generation) {
        return static_cast<Handlable*>(handle.GetObject());
    }
    Handlable* found = nullptr;
    auto at = store.map.find(handle.GetId());
    if (at != store.map.end()) {
        found = at->second;
    } else {
        // Objects inserted since the last tick are still in newMap. Other threads may be inserting
        // there even while store.lock is held for reading, hence the second lock.
        ScopedReadLock lock(store.newLock);
        auto fresh = store.newMap.find(handle.GetId());
        if (fresh != store.newMap.end()) {
            found = fresh->second;
        }
    }
    if (found) {
        const int32_t cacheSlot = found->GetCacheSlot();
        // Remembers the present generation so that the next lookup takes the short path. A failed
        // lookup leaves the cache as it was and searches again next time.
        handle.SetCache(mGenerations[cacheSlot].load(std::memory_order_acquire), cacheSlot);
    }
    return found;
}

DataObj* AuloEngineInternal::FindDataObj(const DataHandle& handle)
{
    return static_cast<DataObj*>(FindObj(mData, handle));
}

Handlable* AuloEngineInternal::FindEmitterObj(const EmitterHandle& handle)
{
    return FindObj(mEmitters, handle);
}

void AuloEngineInternal::AddRefDataHandle(const DataHandle& handle)
{
    ScopedReadLock lock(mData.lock);
    if (DataObj* object = FindDataObj(handle)) {
        object->AddRef();
    }
}

void AuloEngineInternal::ReleaseDataHandle(const DataHandle& handle)
{
    ScopedReadLock lock(mData.lock);
    DataObj* object = FindDataObj(handle);
    if (!object) {
        return;
    }
    // Every release queues the source, whether or not it was the last one. The source tick decides
    // under the write lock if it can go, so nothing is deleted on the releasing thread.
    object->Release();
    Enqueue(object);
}

void AuloEngineInternal::AddRefEmitterHandle(const EmitterHandle& handle)
{
    ScopedReadLock lock(mEmitters.lock);
    if (Handlable* object = FindEmitterObj(handle)) {
        object->AddRef();
    }
}

void AuloEngineInternal::ReleaseEmitterHandle(const EmitterHandle& handle)
{
    ScopedReadLock lock(mEmitters.lock);
    if (Handlable* object = FindEmitterObj(handle)) {
        object->Release();
    }
}

int32_t AuloEngineInternal::GetDataSourceUserId(const DataHandle& handle)
{
    ScopedReadLock lock(mData.lock);
    DataObj* object = FindDataObj(handle);
    return object ? object->GetUserId() : -1;
}

bool AuloEngineInternal::IsDataSourceValid(const DataHandle& handle)
{
    ScopedReadLock lock(mData.lock);
    return FindDataObj(handle) != nullptr;
}

int32_t AuloEngineInternal::CountDataObjs()
{
    // Both locks are held together, so a source that UpdateSources is moving between the maps is
    // neither missed nor counted twice.
    ScopedReadLock lock(mData.lock);
    ScopedReadLock newLock(mData.newLock);
    return int32_t(mData.map.size() + mData.newMap.size());
}

// Sources and emitters draw from the same counter and share slots once it wraps: with kCacheSlots
// slots, tickets 0 and kCacheSlots both get slot 0. Retiring one object then merely sends handles
// of its slot neighbours through the map search once more.
int32_t AuloEngineInternal::TakeCacheSlot()
{
    return int32_t(mNextCacheSlot.fetch_add(1) % kCacheSlots);
}

// Takes only newLock, never store.lock, so callers may hold store.lock for reading, as
// CreateEmitterAsync and the conversions do. On false the handle is untouched, and the object
// still belongs to the caller.
bool AuloEngineInternal::Insert(ObjectStore& store, Handlable* object, Handle* handle)
{
    {
        ScopedWriteLock lock(store.newLock);
        try {
            store.newMap.emplace(object->GetId(), object);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    handle->mId = object->GetId();
    handle->mObject = object;
    handle->mObjectAtCreation = object;
    handle->mEngine = GetInstanceCell();
    handle->mEngineSerial = mSerial;
    const int32_t slot = object->GetCacheSlot();
    handle->SetCache(mGenerations[slot].load(std::memory_order_acquire), slot);
    // This is the reference held by the new handle itself.
    object->AddRef();
    return true;
}

// Raising the generation makes every cached handle of this slot miss. Call it once the object has
// left the maps or is about to be freed; otherwise a handle could return the old pointer from its
// cache.
void AuloEngineInternal::Retire(Handlable* object)
{
    mGenerations[object->GetCacheSlot()].fetch_add(1, std::memory_order_acq_rel);
}

// --- Loading ---

int32_t AuloEngineInternal::CheckedGroup(int32_t group)
{
    // An unknown group falls back to group 0 instead of failing the load.
    ScopedLock lock(mEngineMutex);
    return mGroups.IsValid(group) ? group : 0;
}

// On success the caller owns both objects. On failure the stream is already deleted and the output
// pointers must not be used.
bool AuloEngineInternal::MakeStreamAndDecoder(int streamType, void* streamArgument, int decoderType,
                                              void* decoderArgument, StreamInterface** stream,
                                              DecoderInterface** decoder)
{
    const StreamFactory streamFactory = GetStreamFactory(streamType);
    const DecoderFactory decoderFactory = GetDecoderFactory(decoderType);
    if (!streamFactory || !decoderFactory) {
        return false;
    }
    *stream = streamFactory(streamArgument);
    *decoder = *stream ? decoderFactory(decoderArgument) : nullptr;
    if (*decoder) {
        return true;
    }
    Delete(*stream);
    return false;
}

// Takes over the stream and decoder. If no source object can be allocated both are deleted here,
// and an empty handle comes back. The group should already have passed through CheckedGroup, since
// it is not tested again.
DataHandle AuloEngineInternal::MakeSource(StreamInterface* stream, DecoderInterface* decoder, const TrackParams& format,
                                          int32_t group, int32_t loadState, int32_t loadingMode)
{
    DataHandle handle;
    DataObj* object = AULO_NEW(DataObj, mData.nextId.fetch_add(1), TakeCacheSlot(), group, stream, decoder, format,
                               loadState, loadingMode);
    if (!object) {
        Delete(decoder);
        Delete(stream);
        return handle;
    }
    if (!Insert(mData, object, &handle)) {
        Delete(object);
    }
    return handle;
}

// Takes over the stream and deletes it on each failing path. A temporary pair of cursors is opened
// just to learn the format, so a source that reaches kReady has been opened once and has at least
// one channel.
DataHandle AuloEngineInternal::LoadFromStream(StreamInterface* stream, int decoderType, void* decoderArgument,
                                              int32_t group)
{
    const DecoderFactory decoderFactory = GetDecoderFactory(decoderType);
    DecoderInterface* decoder = decoderFactory ? decoderFactory(decoderArgument) : nullptr;
    if (!decoder) {
        Delete(stream);
        return DataHandle();
    }
    TrackParams format;
    bool opened = false;
    if (StreamCursorInterface* streamCursor = stream->CreateNewCursor()) {
        if (DecoderCursorInterface* decoderCursor = decoder->CreateNewCursor(streamCursor)) {
            format = decoderCursor->GetFormat();
            opened = true;
            // Cursors go in reverse order of creation, because the decoder cursor was made on top
            // of the stream cursor.
            decoder->DestroyCursor(decoderCursor);
        }
        stream->DestroyCursor(streamCursor);
    }
    if (!opened || format.channels < 1) {
        Delete(decoder);
        Delete(stream);
        return DataHandle();
    }
    return MakeSource(stream, decoder, format, group, DataObj::kReady, DataObj::kModePlain);
}

DataHandle AuloEngineInternal::LoadDataSource(int streamType, void* streamArgument, int decoderType,
                                              void* decoderArgument, int32_t group)
{
    group = CheckedGroup(group);
    const StreamFactory streamFactory = GetStreamFactory(streamType);
    StreamInterface* stream = streamFactory ? streamFactory(streamArgument) : nullptr;
    if (!stream) {
        return DataHandle();
    }
    return LoadFromStream(stream, decoderType, decoderArgument, group);
}

// Opens no cursor on the calling thread: the source starts as kPending with a default format and
// is queued for the source tick. Emitters can be created on it before it is ready.
DataHandle AuloEngineInternal::LoadDataSourceAsync(int streamType, void* streamArgument, int decoderType,
                                                   void* decoderArgument, int32_t group, int32_t loadingMode)
{
    group = CheckedGroup(group);
    StreamInterface* stream = nullptr;
    DecoderInterface* decoder = nullptr;
    if (!MakeStreamAndDecoder(streamType, streamArgument, decoderType, decoderArgument, &stream, &decoder)) {
        return DataHandle();
    }
    DataHandle handle = MakeSource(stream, decoder, TrackParams(), group, DataObj::kPending, loadingMode);
    // Needed by FindDataObj. MakeSource has already returned, and the source may have been moved
    // to the main map in the meantime, which the lookup covers.
    ScopedReadLock lock(mData.lock);
    if (DataObj* object = FindDataObj(handle)) {
        Enqueue(object);
    }
    return handle;
}

// Copies the whole encoded stream into memory and loads the copy with the same decoder type and
// argument. The result is a separate source; the original stays as it is.
DataHandle AuloEngineInternal::ConvertToRamBufferSource(const DataHandle& source)
{
    // The data lock stays held until the copy is loaded: the decoder argument
    // belongs to the source's decoder.
    ScopedReadLock lock(mData.lock);
    DataObj* object = FindDataObj(source);
    if (!object || object->GetLoadState() != DataObj::kReady || !object->GetStream() || !object->GetDecoder()) {
        return DataHandle();
    }
    StreamCursorInterface* cursor = object->GetStream()->CreateNewCursor();
    if (!cursor) {
        return DataHandle();
    }
    const int32_t size = cursor->GetSize();
    void* block = size > 0 ? AULO_ALLOC(size_t(size)) : nullptr;
    // A file that ended early (or changed) is a failed conversion, not a
    // source with a silent tail.
    if (block && (cursor->Seek(0, 0) != 0 || cursor->Read(block, size) != size)) {
        MemoryImpl::Free(block);
        block = nullptr;
    }
    object->GetStream()->DestroyCursor(cursor);
    if (!block) {
        return DataHandle();
    }
    StreamInterface* stream = MakeOwningMemoryStream(block, size);
    if (!stream) {
        return DataHandle();
    }
    DecoderInterface* decoder = object->GetDecoder();
    return LoadFromStream(stream, decoder->GetDecoderType(), decoder->GetDecoderArgument(),
                          CheckedGroup(object->GetGroup()));
}

// Decodes the whole source into one block and loads that as a new source. It fails with an empty
// handle if the source is not ready, the size does not fit, or nothing could be decoded.
DataHandle AuloEngineInternal::ConvertToRawSource(const DataHandle& source)
{
    ScopedReadLock lock(mData.lock);
    DataObj* object = FindDataObj(source);
    if (!object || object->GetLoadState() != DataObj::kReady || !object->GetStream() || !object->GetDecoder()) {
        return DataHandle();
    }
    StreamCursorInterface* streamCursor = object->GetStream()->CreateNewCursor();
    DecoderCursorInterface* decoderCursor =
        streamCursor ? object->GetDecoder()->CreateNewCursor(streamCursor) : nullptr;
    TrackParams format;
    int64_t bytes = 0;
    if (decoderCursor) {
        format = decoderCursor->GetFormat();
        // The product is formed in 64 bits, so a long source cannot wrap. 16 bits, 2 channels and
        // 48000 frames give 2 * 48000 * 2 = 192000 bytes; a result above INT32_MAX gets no block,
        // since Decode takes a 32-bit size.
        bytes = int64_t(format.bitsPerSample / 8) * format.frames * format.channels;
    }
    void* block = bytes >= 1 && bytes <= INT32_MAX ? AULO_ALLOC(size_t(bytes)) : nullptr;
    int32_t decoded = 0;
    if (block && decoderCursor->Seek(0) == 0) {
        decoded = decoderCursor->Decode(block, int32_t(bytes));
    }
    object->GetDecoder()->DestroyCursor(decoderCursor);
    if (streamCursor) {
        object->GetStream()->DestroyCursor(streamCursor);
    }
    // Only the decoded bytes make the new source.
    if (decoded < 1) {
        MemoryImpl::Free(block);
        return DataHandle();
    }
    StreamInterface* stream = MakeOwningMemoryStream(block, decoded);
    if (!stream) {
        return DataHandle();
    }
    // Type 0 receives the decoded format as its argument, because the bytes in the block carry no
    // header describing them.
    return LoadFromStream(stream, 0, &format, CheckedGroup(object->GetGroup()));
}

DataHandle AuloEngineInternal::LoadDataSourceByFlags(const DataSourceParams& params)
{
    const int32_t flags = params.loadingFlags;
    DataHandle result;
    // The asynchronous flag is tested first, so neither conversion below runs for it. The low 16
    // bits travel along as the loading mode of the source.
    if (flags & DataSourceParams::kLoadAsync) {
        result = LoadDataSourceAsync(params.streamType, params.streamArgument, params.decoderType,
                                     params.decoderArgument, params.groupId, flags & 0xFFFF);
    } else if (flags & 1) {
        // The plain source loses its only handle here; the source thread
        // deletes it.
        const DataHandle plain = LoadDataSource(params.streamType, params.streamArgument, params.decoderType,
                                                params.decoderArgument, params.groupId);
        result = ConvertToRamBufferSource(plain);
    } else if (flags == DataSourceParams::kModeLoadAndDecode) {
        const DataHandle plain = LoadDataSource(params.streamType, params.streamArgument, params.decoderType,
                                                params.decoderArgument, params.groupId);
        result = ConvertToRawSource(plain);
    } else {
        result = LoadDataSource(params.streamType, params.streamArgument, params.decoderType, params.decoderArgument,
                                params.groupId);
    }
    // The id is set after loading, so a source can exist for a moment without it. A failed load
    // resolves to null and is skipped.
    ScopedReadLock lock(mData.lock);
    if (DataObj* object = FindDataObj(result)) {
        object->SetUserId(params.userId);
    }
    return result;
}

// --- The source tick ---

void AuloEngineInternal::Enqueue(DataObj* object)
{
    // The queued flag is read and written only under this mutex, which keeps a source in the list
    // at most once however often it is released.
    ScopedLock lock(mLoadQueueMutex);
    if (object->IsQueued()) {
        return;
    }
    // Without memory the source is checked again at its next release.
    if (mLoadQueue.Append(object)) {
        object->SetQueued(true);
    }
}

// The caller holds mData.lock for writing. A source released before the next merge is still in
// newMap, so that map is tried when the main one has no entry.
void AuloEngineInternal::Unlink(DataObj* object)
{
    if (mData.map.erase(object->GetId()) == 0) {
        ScopedWriteLock lock(mData.newLock);
        mData.newMap.erase(object->GetId());
    }
    Retire(object);
}

// Merges new sources, then handles those queued before this point: each is either deleted or
// updated. DataObj::Update and the deletion run without the write lock, so other threads can
// resolve handles meanwhile.
void AuloEngineInternal::UpdateSources()
{
    ++mSourceTicks;
    {
        ScopedWriteLock lock(mData.lock);
        ScopedWriteLock newLock(mData.newLock);
        // Node handles move without allocating.
        while (!mData.newMap.empty()) {
            mData.map.insert(mData.newMap.extract(mData.newMap.begin()));
        }
    }
    int32_t pending = 0;
    {
        ScopedLock lock(mLoadQueueMutex);
        // Entries before the head were already taken. With 5 entries and the head at 2, this tick
        // handles 3.
        pending = mLoadQueue.Count() - mLoadQueueHead;
    }
    // Sources queued during this tick wait for the next one.
    for (int32_t i = 0; i < pending; ++i) {
        // The write lock keeps every handle operation out between the disposable test and Unlink.
        // Otherwise a handle could add a reference to a source that is already condemned.
        mData.lock.LockWrite();
        DataObj* object = nullptr;
        {
            ScopedLock lock(mLoadQueueMutex);
            // Taken from the front by a read index; the list empties once
            // everything in it was taken, so no entry is ever moved.
            if (mLoadQueueHead < mLoadQueue.Count()) {
                object = mLoadQueue[mLoadQueueHead++];
            }
            if (mLoadQueueHead == mLoadQueue.Count()) {
                mLoadQueue.Clear();
                mLoadQueueHead = 0;
            }
        }
        if (!object) {
            mData.lock.UnlockWrite();
            return;
        }
        if (object->IsDisposable()) {
            Unlink(object);
            // Must be released before DeleteDataObj, which takes mEmitters.lock and then, in
            // DeleteEmitter, mData.lock again. The queued flag stays set, so an emitter finishing
            // meanwhile cannot put the dying source back in the list.
            mData.lock.UnlockWrite();
            if (mDeletionObserver) {
                mDeletionObserver(mDeletionObserverContext);
            }
            DeleteDataObj(object);
            continue;
        }
        {
            ScopedLock lock(mLoadQueueMutex);
            // Cleared before Update, so a release that arrives during the update queues the source
            // again instead of being lost.
            object->SetQueued(false);
        }
        mData.lock.UnlockWrite();
        ScopedReadLock lock(mData.lock);
        object->Update();
    }
}

void AuloEngineInternal::DeleteDataObj(DataObj* object)
{
    {
        // Waits until running emitter operations and creations are done. After that no new emitter
        // can appear, because the source no longer resolves.
        ScopedWriteLock lock(mEmitters.lock);
        for (int64_t id = object->GetFirstEmitterId(); id != -1; id = object->GetFirstEmitterId()) {
            Handlable* emitter = nullptr;
            auto at = mEmitters.map.find(id);
            if (at != mEmitters.map.end()) {
                emitter = at->second;
                mEmitters.map.erase(at);
            } else {
                ScopedWriteLock newLock(mEmitters.newLock);
                auto fresh = mEmitters.newMap.find(id);
                if (fresh != mEmitters.newMap.end()) {
                    emitter = fresh->second;
                    mEmitters.newMap.erase(fresh);
                }
            }
            if (emitter) {
                // Removes the id from the source's list.
                DeleteEmitter(static_cast<EmitterObj*>(emitter), false);
            } else {
                // An id without an emitter in either map must be removed by hand, or the loop
                // would read the same first id forever.
                object->RemoveEmitterId(id);
            }
        }
    }
    Delete(object);
}

// Runs from the destructor and takes no data lock, so no other thread may still use the engine.
// Each source leaves its map before it is deleted.
void AuloEngineInternal::DeleteAllDataObjs()
{
    for (ObjectMap* map : {&mData.map, &mData.newMap}) {
        while (!map->empty()) {
            auto* object = static_cast<DataObj*>(map->begin()->second);
            map->erase(map->begin());
            Retire(object);
            DeleteDataObj(object);
        }
    }
    // What is left in the queue points to sources that were just deleted.
    mLoadQueue.Clear();
    mLoadQueueHead = 0;
}

// --- Routing ---

void AuloEngineInternal::SetRoutingVolume(const char* sourceBus, const char* destinationBus, int mode, float dry,
                                          float wet, float fadeSeconds)
{
    if (!sourceBus || !*sourceBus || !destinationBus || !*destinationBus) {
        return;
    }
    BusRoutingChange change;
    // The change is applied in a later emitter tick, when the caller's strings may be gone, so the
    // names are copied.
    change.sourceBus = AULO_COPY_TEXT(sourceBus);
    change.destinationBus = AULO_COPY_TEXT(destinationBus);
    change.mode = mode;
    change.dry = dry;
    change.wet = wet;
    change.fadeSeconds = fadeSeconds;
    ScopedLock lock(mEngineMutex);
    // Once appended, the list owns both copies. If a copy or the append fails, the change is
    // dropped and its copies are freed here.
    if (!change.sourceBus || !change.destinationBus || !mRoutingChanges.Append(change)) {
        FreeRoutingChange(change);
    }
}

// Applies changes in the order they were made, so the later of two for the same buses reaches the
// driver last. The names are freed right after the call, so the driver must not keep the pointers.
// Without a driver the changes are discarded.
void AuloEngineInternal::ApplyBusRoutingChanges()
{
    ScopedLock lock(mEngineMutex);
    for (int32_t i = 0; i < mRoutingChanges.Count(); ++i) {
        if (mDriver) {
            mDriver->ApplyBusRoutingChange(0, mRoutingChanges[i]);
        }
        FreeRoutingChange(mRoutingChanges[i]);
    }
    mRoutingChanges.Clear();
}

int32_t AuloEngineInternal::CountPendingRoutingChanges()
{
    ScopedLock lock(mEngineMutex);
    return mRoutingChanges.Count();
}

void AuloEngineInternal::FreeRoutingChange(BusRoutingChange& change)
{
    MemoryImpl::Free(const_cast<char*>(change.sourceBus));
    MemoryImpl::Free(const_cast<char*>(change.destinationBus));
    change.sourceBus = nullptr;
    change.destinationBus = nullptr;
}

}  // namespace aulo
