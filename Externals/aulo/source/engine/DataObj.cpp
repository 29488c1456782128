/*
 * Loads one sound source and tracks who still uses it. Update runs a pending load once and ends in
 * ready or failed; the loading mode decides whether the stream is only opened, copied whole into
 * memory, or decoded whole to raw samples. The object owns its stream and decoder, and a load may
 * replace them with in-memory ones. The emitter list, the format and the load itself are guarded
 * by one mutex, while the load state can be read without it.
 */
#include "aulo/engine/DataObj.h"

#include <cstdint>
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderInterface.h"
#include "aulo/decoder/DecoderRaw.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace aulo {

namespace {

// A stream cursor and a decoder cursor on it, given back together.
struct DataObjCursors {
    DataObjCursors(StreamInterface* stream, DecoderInterface* decoder) : mStreamOwner(stream), mDecoderOwner(decoder)
    {
        streamCursor = stream->CreateNewCursor();
        // Without a stream cursor the decoder cursor stays null too, so callers need to test only
        // the decoder cursor.
        decoderCursor = streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
    }
    ~DataObjCursors()
    {
        // The decoder cursor was built on the stream cursor, so it goes first.
        mDecoderOwner->DestroyCursor(decoderCursor);
        if (streamCursor) {
            mStreamOwner->DestroyCursor(streamCursor);
        }
    }
    DataObjCursors(const DataObjCursors&) = delete;
    DataObjCursors& operator=(const DataObjCursors&) = delete;

    StreamCursorInterface* streamCursor = nullptr;
    DecoderCursorInterface* decoderCursor = nullptr;

private:
    StreamInterface* mStreamOwner;
    DecoderInterface* mDecoderOwner;
};

}  // namespace

DataObj::DataObj(int64_t id, int32_t cacheSlot, int32_t group, StreamInterface* stream, DecoderInterface* decoder,
                 const TrackParams& format, int32_t loadState, int32_t loadingMode)
    : Handlable(id, cacheSlot),
      mGroup(group),
      mFormat(format),
      mStream(stream),
      mDecoder(decoder),
      mLoadState(loadState),
      mLoadingMode(loadingMode)
{
}

DataObj::~DataObj()
{
    // Owned here whether they came through the constructor or were put in place by a load.
    Delete(mDecoder);
    Delete(mStream);
}

int32_t DataObj::GetGroup()
{
    ScopedLock lock(mMutex);
    return mGroup;
}

bool DataObj::AddEmitterId(int64_t id)
{
    ScopedLock lock(mMutex);
    return mEmitterIds.Append(id);
}

void DataObj::RemoveEmitterId(int64_t id)
{
    ScopedLock lock(mMutex);
    for (int32_t i = 0; i < mEmitterIds.Count(); ++i) {
        // Only the first match is removed; an unknown id leaves the list as it was.
        if (mEmitterIds[i] == id) {
            mEmitterIds.RemoveAt(i);
            return;
        }
    }
}

int64_t DataObj::GetFirstEmitterId()
{
    ScopedLock lock(mMutex);
    // -1 stands for no emitter.
    return mEmitterIds.Count() > 0 ? mEmitterIds[0] : -1;
}

bool DataObj::IsDisposable()
{
    ScopedLock lock(mMutex);
    // A failed source can go even while emitters or handles still refer to it.
    return (mEmitterIds.Count() == 0 && mHandleCount == 0) || mLoadState.load() == kFailed;
}

TrackParams DataObj::GetFormat()
{
    ScopedLock lock(mMutex);
    return mFormat;
}

void DataObj::Update()
{
    if (mLoadState.load() == kReady) {
        return;
    }
    ScopedLock lock(mMutex);
    // Tested again under the lock, because another thread may have finished the load while this
    // one waited. A failed load is not tried again.
    if (mLoadState.load() != kPending) {
        return;
    }
    switch (mLoadingMode) {
    case kModePlain:
        LoadPlain();
        break;
    case kModeRamBuffer:
        LoadToRamBuffer();
        break;
    case kModeDecodeToRaw:
        DecodeToRaw();
        break;
    default:
        // Nothing to read: the source is ready with an empty format.
        mLoadState.store(kReady);
        break;
    }
}

void DataObj::LoadPlain()
{
    if (!mStream || !mDecoder) {
        mLoadState.store(kFailed);
        return;
    }
    DataObjCursors cursors(mStream, mDecoder);
    if (cursors.decoderCursor) {
        mFormat = cursors.decoderCursor->GetFormat();
    }
    mLoadState.store(cursors.decoderCursor && mFormat.channels > 0 ? kReady : kFailed);
}

void DataObj::LoadToRamBuffer()
{
    // Failure is stored first so that each early return below leaves the right state; only a full
    // success overwrites it.
    mLoadState.store(kFailed);
    if (!mStream || !mDecoder) {
        return;
    }
    StreamCursorInterface* cursor = mStream->CreateNewCursor();
    if (!cursor) {
        return;
    }
    const int32_t size = cursor->GetSize();
    // An empty stream gets no block and so ends as a failed load.
    void* block = size > 0 ? AULO_ALLOC(size_t(size)) : nullptr;
    const int32_t read = block ? cursor->Read(block, size) : 0;
    mStream->DestroyCursor(cursor);
    if (!block) {
        return;
    }
    // A file that ended early (or changed) is a failed load, not a source
    // with a silent tail.
    if (read != size) {
        MemoryImpl::Free(block);
        return;
    }
    StreamInterface* memory = MakeOwningMemoryStream(block, size);
    if (!memory) {
        return;
    }
    // The decoder stays and is opened again below, this time on the copy in memory. The cursor on
    // the old stream has already been given back.
    Delete(mStream);
    mStream = memory;
    DataObjCursors cursors(mStream, mDecoder);
    if (!cursors.decoderCursor) {
        return;
    }
    mFormat = cursors.decoderCursor->GetFormat();
    mLoadState.store(mFormat.channels > 0 ? kReady : kFailed);
}

void DataObj::DecodeToRaw()
{
    mLoadState.store(kFailed);
    if (!mStream || !mDecoder) {
        return;
    }
    void* block = nullptr;
    int64_t bytes = 0;
    int32_t decoded = 0;
    {
        // The inner scope gives the cursors back before the decoder and stream that made them are
        // deleted further down.
        DataObjCursors cursors(mStream, mDecoder);
        if (!cursors.decoderCursor) {
            return;
        }
        mFormat = cursors.decoderCursor->GetFormat();
        // Widened to 64 bits before multiplying so that a long sound cannot wrap. 44100 frames of
        // 16-bit stereo give 2 * 44100 * 2 = 176400 bytes. The upper limit is there because Decode
        // and the memory stream take 32-bit sizes.
        bytes = int64_t(mFormat.bitsPerSample / 8) * mFormat.frames * mFormat.channels;
        if (bytes < 1 || bytes > INT32_MAX) {
            return;
        }
        block = AULO_ALLOC(size_t(bytes));
        if (!block) {
            return;
        }
        // Whatever the decoder does not deliver plays as silence.
        std::memset(block, 0, size_t(bytes));
        decoded = cursors.decoderCursor->Decode(block, int32_t(bytes));
    }
    if (decoded < 1) {
        MemoryImpl::Free(block);
        return;
    }
    // Both replacements are built before the originals are deleted, so a failure here leaves the
    // old stream and decoder in place.
    DecoderInterface* raw = DecoderRawFactory(&mFormat);
    if (!raw) {
        MemoryImpl::Free(block);
        return;
    }
    StreamInterface* memory = MakeOwningMemoryStream(block, int32_t(bytes));
    if (!memory) {
        Delete(raw);
        return;
    }
    Delete(mDecoder);
    Delete(mStream);
    mDecoder = raw;
    mStream = memory;
    mLoadState.store(kReady);
}

}  // namespace aulo
