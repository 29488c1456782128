/*
 * Follows data sources from loading to deletion. The tests load through the public engine, advance
 * asynchronous loads and deletions by calling UpdateSources themselves, and then look through the
 * internal engine at the stream, decoder and state behind a handle. A source lives as long as
 * handles refer to it, except that a failed one can go earlier, and deletion waits for a tick.
 * Counting memory handlers, driven by file-wide counters, show that failed loads give back every
 * block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "aulo/decoder/DecoderInterface.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataObj.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/io/StreamInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"
#include "zkf/mem/MemoryImpl.h"
#include "zktest/TempFolder.h"

namespace {

// Counts the blocks in use and refuses the block numbered sSourceRefuseAt.
int64_t sSourceLiveBlocks = 0;
// Counts requests, including refused ones, since it was last reset.
int64_t sSourceBlockNumber = 0;
// Block numbers start at 0, so -1 refuses nothing.
int64_t sSourceRefuseAt = -1;

void* SourceCountingAlloc(size_t size, uint32_t)
{
    // A refused request uses up its number as well, so just one block is refused: with 2, the
    // first two requests succeed, the third fails and later ones succeed again.
    if (sSourceBlockNumber++ == sSourceRefuseAt) {
        return nullptr;
    }
    ++sSourceLiveBlocks;
    return malloc(size);
}

void SourceCountingFree(void* block)
{
    // Freeing null must not lower the count, as no block was counted for it.
    if (block) {
        --sSourceLiveBlocks;
    }
    free(block);
}

constexpr int kSourceFrames = 100;

// Mono 16-bit WAV; `claimedSamples` makes the data chunk claim more samples
// than it holds.
std::string MonoWav(int samples, int claimedSamples = -1)
{
    using namespace aulotest;
    return WavFile({WavChunk("fmt ", WavFormat(1, 1, 8000, 2, 16)),
                    WavChunk("data", Ramp(samples), claimedSamples < 0 ? -1 : claimedSamples * 2)});
}

class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With ticks made by hand a pending source stays pending until the test calls
        // UpdateSources; the kPending checks need that.
        aulo::AuloEngine::SetManualTicks(true);
        mEngine = aulo::AuloEngine::GetAuloEngine();
        ASSERT_NE(mEngine, nullptr);
        mEngine->Initialize();
        mInternal = aulo::AuloEngineInternal::GetInstance();
        mFolder.Write("tone.wav", MonoWav(kSourceFrames));
        mPath = mFolder / "tone.wav";
    }
    void TearDown() override
    {
        // The engine goes first, so that its blocks are released before the default memory
        // handlers return.
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        MemoryImpl::SetHandlers(nullptr, nullptr);
        sSourceRefuseAt = -1;
    }

    aulo::DataSourceParams FileParams(const std::string& path, int flags, int decoder = aulo::AuloEngine::kDecoderMSWav)
    {
        // Every request keeps its own name: tables hold several at once.
        mPathHolders.push_back(path);
        aulo::DataSourceParams params;
        params.streamType = aulo::AuloEngine::kStreamCFile;
        params.streamArgument = mPathHolders.back().data();
        params.decoderType = decoder;
        params.loadingFlags = flags;
        return params;
    }
    aulo::DataSourceParams FileParams(int flags) { return FileParams(mPath, flags); }

    // Single-threaded tests look at the source without the data lock.
    aulo::DataObj* Find(const aulo::DataHandle& handle) { return mInternal->FindDataObj(handle); }

    // This and mInternal belong to the current engine; a test that destroys the engine has to
    // fetch both again.
    aulo::AuloEngine* mEngine = nullptr;
    aulo::AuloEngineInternal* mInternal = nullptr;
    zktest::TempFolder mFolder{"aulo-sources"};
    std::string mPath;
    // streamArgument points into these strings. A list never moves its elements, while a growing
    // vector would, and short strings keep their characters inside the object.
    std::list<std::string> mPathHolders;
};

TEST_F(DataSourceTest, FlagsChooseTheLoadingPath)
{
    const int32_t fileSize = int32_t(MonoWav(kSourceFrames).size());
    struct Row {
        const char* name;
        // Bit 16 asks for asynchronous loading and the low bits choose the mode: 1 and 3 copy the
        // file to RAM, 2 decodes it, and 6 and 7 load it plainly even though lower mode bits are
        // set.
        int flags;
        bool pending;  // loads on the source thread
        bool fileStream;
        int decoder;
        // 0 skips the size and channel checks.
        int32_t streamSize;
    };
    // A decoded source ends up as raw samples, 100 frames of 2 bytes, so its stream is 200 bytes
    // without the WAV header; a RAM copy keeps the whole file and its WAV decoder.
    const Row rows[] = {
        {"0x10001 asynchronous RAM buffer", 0x10001, true, false, aulo::AuloEngine::kDecoderMSWav, fileSize},
        {"3 synchronous RAM buffer (bit 0 first)", 3, false, false, aulo::AuloEngine::kDecoderMSWav, fileSize},
        {"2 synchronous decode", 2, false, false, aulo::AuloEngine::kDecoderRaw, kSourceFrames * 2},
        {"6 plain", 6, false, true, aulo::AuloEngine::kDecoderMSWav, fileSize},
        {"0 plain", 0, false, true, aulo::AuloEngine::kDecoderMSWav, fileSize},
        {"0x10000 asynchronous plain", 0x10000, true, true, aulo::AuloEngine::kDecoderMSWav, fileSize},
        {"0x10002 asynchronous decode", 0x10002, true, false, aulo::AuloEngine::kDecoderRaw, kSourceFrames * 2},
        {"0x10007 asynchronous, no mode", 0x10007, true, true, aulo::AuloEngine::kDecoderMSWav, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        aulo::DataSourceParams params = FileParams(row.flags);
        params.userId = 42;
        const aulo::DataHandle handle = mEngine->LoadDataSource(params);
        ASSERT_TRUE(mEngine->IsDataSourceValid(handle));
        EXPECT_EQ(mEngine->GetDataSourceUserId(handle), 42);
        // Read before the tick: a synchronous load has to be ready by the time LoadDataSource
        // returns.
        EXPECT_EQ(Find(handle)->GetLoadState(), row.pending ? aulo::DataObj::kPending : aulo::DataObj::kReady);
        // Finishes the pending load and also removes the previous row's source, whose handle died
        // with its loop round. The count of 1 below needs both.
        mInternal->UpdateSources();
        // Looked up again instead of keeping a pointer across the tick, since a tick deletes
        // sources.
        aulo::DataObj* source = Find(handle);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetLoadState(), aulo::DataObj::kReady);
        EXPECT_EQ(source->GetStream()->IsFileStream(), row.fileStream);
        EXPECT_EQ(source->GetDecoder()->GetDecoderType(), row.decoder);
        if (row.streamSize > 0) {
            EXPECT_EQ(source->GetStream()->GetSize(), row.streamSize);
            EXPECT_EQ(source->GetFormat().channels, 1);
        }
        EXPECT_EQ(mInternal->CountDataObjs(), 1) << "a converted source's plain original is gone";
    }
    // The last row's handle is gone by now, so this tick empties the engine.
    mInternal->UpdateSources();
    EXPECT_EQ(mInternal->CountDataObjs(), 0);
}

TEST_F(DataSourceTest, SourcesLoadFromMemoryBuffers)
{
    const std::string bytes = MonoWav(kSourceFrames);
    aulo::MemoryBufferDesc desc;
    desc.data = bytes.data();
    desc.size = int32_t(bytes.size());
    desc.copy = true;
    aulo::DataSourceParams params;
    params.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
    params.streamArgument = &desc;
    params.decoderType = aulo::AuloEngine::kDecoderMSWav;
    // One value each for plain, decoding, synchronous RAM copy and asynchronous RAM copy; all must
    // report the same 100 frames.
    for (int flags : {0, 2, 3, 0x10001}) {
        params.loadingFlags = flags;
        const aulo::DataHandle handle = mEngine->LoadDataSource(params);
        mInternal->UpdateSources();
        ASSERT_TRUE(mEngine->IsDataSourceValid(handle)) << flags;
        EXPECT_EQ(Find(handle)->GetFormat().frames, kSourceFrames) << flags;
    }
}

TEST_F(DataSourceTest, FailedLoadsLeaveNothingBehind)
{
    const std::string missing = mFolder / "missing.wav";
    aulo::TrackParams silent;  // no channels
    const std::string raw(64, '\0');
    aulo::MemoryBufferDesc desc;
    desc.data = raw.data();
    desc.size = int32_t(raw.size());
    struct Row {
        const char* name;
        // Holds bare pointers to `desc`, `silent` and the path strings, so these have to outlive
        // the table.
        aulo::DataSourceParams params;
    };
    aulo::DataSourceParams noChannels;
    noChannels.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
    noChannels.streamArgument = &desc;
    noChannels.decoderType = aulo::AuloEngine::kDecoderRaw;
    noChannels.decoderArgument = &silent;
    const Row rows[] = {
        {"decoder type 5", FileParams(mPath, 0, aulo::AuloEngine::kDecoderNone)},
        {"decoder type 5, asynchronous", FileParams(mPath, 0x10001, aulo::AuloEngine::kDecoderNone)},
        {"stream type out of range",
         [&] {
             aulo::DataSourceParams params = FileParams(0);
             params.streamType = 7;
             return params;
         }()},
        {"missing file", FileParams(missing, 0)},
        {"missing file, RAM buffer", FileParams(missing, 3)},
        {"missing file, decode", FileParams(missing, 2)},
        {"no channels", noChannels},
    };
    for (const Row& row : rows) {
        // Only the change matters here, as this test does not reset the counter.
        const int64_t before = sSourceLiveBlocks;
        MemoryImpl::SetHandlers(SourceCountingAlloc, SourceCountingFree);
        {
            // The inner scope ends the handle before the blocks are counted.
            const aulo::DataHandle handle = mEngine->LoadDataSource(row.params);
            EXPECT_EQ(handle.GetId(), aulo::Handle::kInvalidId) << row.name;
        }
        // Runs with the counting handlers still installed, so that whatever the tick frees is
        // counted too.
        mInternal->UpdateSources();
        EXPECT_EQ(mInternal->CountDataObjs(), 0) << row.name;
        EXPECT_EQ(sSourceLiveBlocks, before) << row.name;
        MemoryImpl::SetHandlers(nullptr, nullptr);
    }
}

TEST_F(DataSourceTest, AllocationFailuresLeaveNothingBehind)
{
    // The queue of the source thread keeps its room once it has grown.
    {
        // Loading once before the counting starts lets that queue grow now; its block would
        // otherwise look like a leak below.
        const aulo::DataHandle warm = mEngine->LoadDataSource(FileParams(0));
    }
    mInternal->UpdateSources();
    for (int flags : {0, 2, 3, 0x10001}) {
        bool loaded = false;
        // Refuses block 0, then block 1 and so on, until a load gets through. If a load took five
        // blocks, rounds 0 to 4 would each hit one of them and round 5 would refuse nothing. The
        // limit of 64 ends the loop if no load ever succeeds.
        for (int64_t refuse = 0; !loaded && refuse < 64; ++refuse) {
            // Every round starts again at zero, so that `refuse` means the same request each time.
            sSourceLiveBlocks = 0;
            sSourceBlockNumber = 0;
            sSourceRefuseAt = refuse;
            MemoryImpl::SetHandlers(SourceCountingAlloc, SourceCountingFree);
            {
                const aulo::DataHandle handle = mEngine->LoadDataSource(FileParams(flags));
                // Ticks while the handle is alive, otherwise an asynchronous source would be
                // dropped instead of loaded.
                mInternal->UpdateSources();
                // A valid handle is not enough, because a source whose asynchronous load failed
                // still resolves for a while. The order also keeps Find from being dereferenced
                // for a handle that does not resolve.
                loaded = mEngine->IsDataSourceValid(handle) && Find(handle)->GetLoadState() == aulo::DataObj::kReady;
            }
            // The handle is gone now, so this tick deletes the source, after successful rounds as
            // well.
            mInternal->UpdateSources();
            MemoryImpl::SetHandlers(nullptr, nullptr);
            EXPECT_EQ(mInternal->CountDataObjs(), 0) << flags << " refusing block " << refuse;
            EXPECT_EQ(sSourceLiveBlocks, 0) << flags << " refusing block " << refuse;
        }
        // Fails when all 64 rounds passed without a complete load.
        EXPECT_TRUE(loaded) << flags;
    }
}

TEST_F(DataSourceTest, DecodedLengthsOfTheTwoPaths)
{
    // Raw PCM whose format claims twice the frames it holds: the source
    // thread's decode keeps the computed length (the tail plays as silence),
    // the synchronous conversion only what was decoded.
    const std::string pcm = aulotest::Ramp(kSourceFrames);
    aulo::TrackParams claimed;
    claimed.channels = 1;
    claimed.sampleRate = 8000;
    claimed.bitsPerSample = 16;
    claimed.frames = 2 * kSourceFrames;
    aulo::MemoryBufferDesc desc;
    desc.data = pcm.data();
    desc.size = int32_t(pcm.size());
    desc.copy = true;
    aulo::DataSourceParams params;
    params.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
    params.streamArgument = &desc;
    params.decoderType = aulo::AuloEngine::kDecoderRaw;
    params.decoderArgument = &claimed;
    params.loadingFlags = 0x10002;
    const aulo::DataHandle async = mEngine->LoadDataSource(params);
    params.loadingFlags = 2;
    const aulo::DataHandle sync = mEngine->LoadDataSource(params);
    mInternal->UpdateSources();
    ASSERT_TRUE(mEngine->IsDataSourceValid(async));
    ASSERT_TRUE(mEngine->IsDataSourceValid(sync));
    // 200 claimed frames of 2 bytes make 400 bytes, against the 200 bytes really decoded on the
    // synchronous path.
    EXPECT_EQ(Find(async)->GetStream()->GetSize(), 4 * kSourceFrames);
    EXPECT_EQ(Find(sync)->GetStream()->GetSize(), 2 * kSourceFrames);
    // The synchronous source still reports the claimed 200 frames, so its format and its stream
    // size disagree; code that reads it cannot derive one from the other.
    EXPECT_EQ(Find(sync)->GetFormat().frames, 2 * kSourceFrames);
}

TEST_F(DataSourceTest, AShortReadFailsTheRamBufferConversion)
{
    const aulo::DataHandle plain = mEngine->LoadDataSource(FileParams(0));
    ASSERT_TRUE(mEngine->IsDataSourceValid(plain));
    // The file shrinks after the source learnt its size.
    mFolder.Write("tone.wav", MonoWav(kSourceFrames).substr(0, 60));
    // The source expects the size it learnt on loading, while the file now ends after 60 bytes.
    const aulo::DataHandle copy = mInternal->ConvertToRamBufferSource(plain);
    EXPECT_FALSE(copy.IsValid());
    mInternal->UpdateSources();
    // The failed copy is gone and the original, still held by `plain`, remains.
    EXPECT_EQ(mInternal->CountDataObjs(), 1);
}

TEST_F(DataSourceTest, ReleasedSourcesGoAtTheNextTick)
{
    for (int flags : {0, 0x10000}) {
        // The temporary handle dies at the end of this statement and only the number is kept, so
        // nothing refers to the source any more.
        const int64_t id = mEngine->LoadDataSource(FileParams(flags)).GetId();
        EXPECT_GT(id, 0);
        // Still present, because dropping the last handle only marks the source for the next tick.
        // With 0x10000 the source is even deleted before anyone saw it loaded.
        EXPECT_EQ(mInternal->CountDataObjs(), 1) << flags;
        mInternal->UpdateSources();
        EXPECT_EQ(mInternal->CountDataObjs(), 0) << flags;
    }

    aulo::DataHandle first = mEngine->LoadDataSource(FileParams(0));
    const aulo::DataHandle kept = first;
    // Assigning an empty handle gives up one of the two references.
    first = aulo::DataHandle();
    mInternal->UpdateSources();
    EXPECT_TRUE(mEngine->IsDataSourceValid(kept)) << "a copy keeps the source";
}

TEST_F(DataSourceTest, HandlesResolveByIdAfterTheirCacheSlotChanged)
{
    // 17 sources over 16 cache slots: the first and the last share slot 0.
    std::vector<aulo::DataHandle> handles;
    for (int i = 0; i < 17; ++i) {
        handles.push_back(mEngine->LoadDataSource(FileParams(0)));
    }
    mInternal->UpdateSources();
    const aulo::DataHandle copy = handles[0];
    // Taken before the deletion, to show that removing a source raises its slot's generation by
    // exactly one.
    const uint32_t generation = mInternal->GetGeneration(0);
    // Drops the 17th source, which shares its slot with the first. That makes the pointer cached
    // in handles[0] out of date although its source is alive, and forces a lookup by id.
    handles[16] = aulo::DataHandle();
    mInternal->UpdateSources();
    EXPECT_EQ(mInternal->GetGeneration(0), generation + 1);
    EXPECT_TRUE(mEngine->IsDataSourceValid(copy)) << "found again by its id";
    EXPECT_TRUE(mEngine->IsDataSourceValid(handles[0]));
    EXPECT_EQ(mInternal->CountDataObjs(), 16);
}

TEST_F(DataSourceTest, ADeletedSourceStaysGoneWhenItsSlotIsReused)
{
    // A failed load is deleted at its next check even while handles remain.
    aulo::DataSourceParams params = FileParams(mFolder / "missing.wav", 0x10000);
    // Differs from -1, the answer for a handle that does not resolve.
    params.userId = 7;
    const aulo::DataHandle failed = mEngine->LoadDataSource(params);
    // An asynchronous load returns a valid handle before the file has been opened, so the failure
    // only shows after a tick.
    ASSERT_TRUE(failed.IsValid());
    mInternal->UpdateSources();
    EXPECT_EQ(Find(failed)->GetLoadState(), aulo::DataObj::kFailed);
    const aulo::DataHandle copy = failed;
    {
        // Making and dropping one more handle is what gets the failed source checked at the next
        // tick.
        const aulo::DataHandle checked = failed;
    }
    mInternal->UpdateSources();
    EXPECT_FALSE(mEngine->IsDataSourceValid(failed));
    EXPECT_FALSE(mEngine->IsDataSourceValid(copy));

    std::vector<aulo::DataHandle> others;
    // 17 loads fill all 16 slots, so the deleted source's slot now belongs to a live one.
    for (int i = 0; i < 17; ++i) {
        others.push_back(mEngine->LoadDataSource(FileParams(0)));
    }
    mInternal->UpdateSources();
    // Neither handle may resolve to the newcomer in its old slot.
    for (const aulo::DataHandle* handle : {&failed, &copy}) {
        EXPECT_FALSE(mEngine->IsDataSourceValid(*handle));
        EXPECT_EQ(mEngine->GetDataSourceUserId(*handle), -1);
    }
}

TEST_F(DataSourceTest, ASourceBeingDeletedNoLongerResolves)
{
    // A failed source goes while handles to it remain; their cached pointers
    // must be stale before any other thread can take the data lock again.
    const aulo::DataHandle failed = mEngine->LoadDataSource(FileParams(mFolder / "missing.wav", 0x10000));
    mInternal->UpdateSources();
    {
        // Has the failed source checked, and so deleted, at the tick below, while `failed` still
        // refers to it.
        const aulo::DataHandle checked = failed;
    }
    // The observer is a plain function with a context pointer, so all it needs and all it finds
    // travels in here.
    struct Seen {
        aulo::AuloEngine* engine;
        const aulo::DataHandle* handle;
        int calls = 0;
        bool resolved = false;
    } seen{mEngine, &failed};
    mInternal->SetDeletionObserver(
        [](void* context) {
            auto* watch = static_cast<Seen*>(context);
            // Counted so that an observer that never ran cannot pass for a handle that did not
            // resolve.
            ++watch->calls;
            watch->resolved = watch->engine->IsDataSourceValid(*watch->handle);
        },
        &seen);
    mInternal->UpdateSources();
    // The engine holds a pointer to `seen`, so the observer has to go before this function
    // returns; TearDown still destroys the engine.
    mInternal->SetDeletionObserver(nullptr, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(seen.resolved);
}

TEST_F(DataSourceTest, HandlesOutlivingTheEngineDoNothing)
{
    aulo::DataHandle old = mEngine->LoadDataSource(FileParams(0));
    EXPECT_EQ(old.GetId(), 1);
    const aulo::DataHandle oldCopy = old;
    aulo::AuloEngine::DestroyAuloEngine();
    EXPECT_FALSE(old.GetEngine());
    // Giving up a handle after its engine was destroyed must not reach into that engine.
    old = aulo::DataHandle();

    // The same steps as in SetUp, needed because both members still point to the destroyed engine.
    mEngine = aulo::AuloEngine::GetAuloEngine();
    mEngine->Initialize();
    mInternal = aulo::AuloEngineInternal::GetInstance();
    const aulo::DataHandle fresh = mEngine->LoadDataSource(FileParams(0));
    EXPECT_EQ(fresh.GetId(), 1) << "a new engine counts from 1";
    // Same id, same cache slot and generation: still another engine's source.
    EXPECT_FALSE(mEngine->IsDataSourceValid(oldCopy));
    EXPECT_EQ(mEngine->GetDataSourceUserId(oldCopy), -1);
    {
        // Copying and dropping a handle of the old engine must not touch the references of the new
        // source with the same id; otherwise the tick below could delete `fresh`.
        const aulo::DataHandle stale = oldCopy;
    }
    mInternal->UpdateSources();
    EXPECT_TRUE(mEngine->IsDataSourceValid(fresh));
}

}  // namespace
