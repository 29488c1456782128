/*
 * Feeds mixed audio to a wave-out device from a ring of equally sized buffers, on a thread of its
 * own. Init allocates the ring, opens the device, queues the buffers as silence and starts the
 * thread. Run then waits for the device to finish the oldest buffer, refills it through FillBuffer
 * and queues it again. mRunning tells the thread when to leave, and mHeaderDone wakes it. Shutdown
 * has to join that thread before the ring and the device go away, because Run uses them without a
 * lock.
 */
#include "aulo/engine/DriverMMSystem.h"

#include <cstring>
#include <new>

#include "aulo/core/Memory.h"
#include "platform/WaveOutDevice.h"
#include "zkf/core/Console.h"

namespace aulo {

namespace {

constexpr int kOutputRate = 44100;
constexpr int kBytesPerFrame = 4;

}  // namespace

DriverMMSystem* CreateDriver()
{
    DriverMMSystem* driver = AULO_NEW(DriverMMSystem);
    if (driver) {
        driver->Init(nullptr);
    }
    return driver;
}

DriverMMSystem::~DriverMMSystem()
{
    Shutdown();
}

// Also cleans up after a partly failed Init, so the two arrays are checked separately. Both loops
// rely on mBufferCount still being the count used at allocation.
void DriverMMSystem::FreeRing()
{
    if (mBuffers) {
        for (unsigned i = 0; i < mBufferCount; ++i) {
            MemoryImpl::Free(mBuffers[i]);
        }
        MemoryImpl::Free(mBuffers);
        mBuffers = nullptr;
    }
    if (mHeaders) {
        for (unsigned i = 0; i < mBufferCount; ++i) {
            mHeaders[i].~WaveOutHeader();
        }
        MemoryImpl::Free(mHeaders);
        mHeaders = nullptr;
    }
    Delete(mDevice);
    mDevice = nullptr;
    mBufferSize = 0;
}

void DriverMMSystem::Init(const void* param)
{
    if (mInitialized.load()) {
        return;
    }
    DriverCallbackInterface::Init(param);
    SetMixRate(kOutputRate);
    mBufferSize = kBufferBytes;
    mBufferCount = mBufferCount < 2 ? 2 : mBufferCount;
    if (mBufferCount * kBufferBytes < kMinimumRingBytes) {
        // Rounds the shortfall up to whole buffers. If a buffer held 4096 bytes and the minimum
        // were 10000, two buffers would be 1808 short, and (1808 + 4095) / 4096 adds one.
        mBufferCount += (kMinimumRingBytes - mBufferCount * kBufferBytes + kBufferBytes - 1) / kBufferBytes;
    }
    mNextIndex = 0;

    mBuffers = static_cast<uint8_t**>(AULO_ALLOC(sizeof(uint8_t*) * mBufferCount));
    mHeaders = static_cast<WaveOutHeader*>(AULO_ALLOC(sizeof(WaveOutHeader) * mBufferCount));
    bool ready = mBuffers && mHeaders;
    if (mBuffers) {
        for (unsigned i = 0; i < mBufferCount; ++i) {
            // After one failed allocation the remaining entries are set to null, so FreeRing meets
            // no uninitialised pointer.
            mBuffers[i] = ready ? static_cast<uint8_t*>(AULO_ALLOC(kBufferBytes)) : nullptr;
            ready = ready && mBuffers[i];
            if (mBuffers[i]) {
                std::memset(mBuffers[i], 0, kBufferBytes);
            }
        }
    }
    if (mHeaders) {
        for (unsigned i = 0; i < mBufferCount; ++i) {
            new (mHeaders + i) WaveOutHeader();
        }
    }
    mDevice = ready ? AULO_NEW(WaveOutDevice) : nullptr;
    if (!mDevice) {
        FreeRing();
        return;
    }
    if (!mDevice->Open(WaveOutFormat(), kBufferBytes / kBytesPerFrame, &mHeaderDone)) {
        zkf::Console::PrintLn("aulo: no audio output (%s)", WaveOutDevice::GetLastError());
        FreeRing();
        return;
    }
    // Every buffer starts playing silence.
    for (unsigned i = 0; i < mBufferCount; ++i) {
        mHeaders[i].data = mBuffers[i];
        mHeaders[i].length = kBufferBytes;
        mDevice->PrepareHeader(&mHeaders[i]);
        mDevice->Write(&mHeaders[i]);
    }
    SetBlockDuration(static_cast<float>(kBufferBytes / kBytesPerFrame) / kOutputRate);

    // Set before the thread starts, since Run leaves as soon as it reads false.
    mRunning.store(true);
    mThread = AULO_NEW(zkf::Thread);
    if (!mThread || !mThread->Start(this)) {
        mRunning.store(false);
        Delete(mThread);
        mThread = nullptr;
        mDevice->Reset();
        mDevice->Close();
        FreeRing();
        return;
    }
    mThread->SetName("DriverMMSystem::Update");
    // Set last: a failed Init has already undone its own work, and Shutdown then returns at once.
    mInitialized.store(true);
}

void DriverMMSystem::Run()
{
    // About 0.8 of a buffer: long enough to sleep through most of one, short
    // enough that a missed signal costs little.
    const unsigned waitMs = static_cast<unsigned>((mBufferSize / kBytesPerFrame) * 0.01814059);
    while (mRunning.load()) {
        WaveOutHeader* header = &mHeaders[mNextIndex];
        if (!(header->flags.load() & WaveOutHeader::kDone)) {
            mHeaderDone.Wait(waitMs > 0 ? waitMs : 1);
            continue;
        }
        // One wake-up may cover several finished buffers, so refilling goes on until the oldest
        // one is still with the device.
        while (mRunning.load() && (mHeaders[mNextIndex].flags.load() & WaveOutHeader::kDone)) {
            header = &mHeaders[mNextIndex];
            if (header->flags.load() & WaveOutHeader::kPrepared) {
                mDevice->UnprepareHeader(header);
            }
            FillBuffer(reinterpret_cast<int16_t*>(mBuffers[mNextIndex]), mBufferSize / kBytesPerFrame);
            header->data = mBuffers[mNextIndex];
            header->length = static_cast<uint32_t>(mBufferSize);
            mDevice->PrepareHeader(header);
            mDevice->Write(header);
            mRefills.fetch_add(1);
            mNextIndex = (mNextIndex + 1) % mBufferCount;
        }
    }
}

void DriverMMSystem::Shutdown()
{
    if (!mInitialized.load()) {
        return;
    }
    mRunning.store(false);
    // Wakes the thread after mRunning is cleared, so the join need not sit out the wait's timeout.
    mHeaderDone.Set();
    if (mThread) {
        mThread->Join();
        Delete(mThread);
        mThread = nullptr;
    }
    mDevice->Reset();
    mDevice->Close();
    FreeRing();
    mInitialized.store(false);
}

}  // namespace aulo
