/*
 * Plays queued sound buffers through SDL's audio callback. Write appends headers to a linked
 * queue, and Play, called by SDL, copies from its head, marks finished headers done and signals
 * the event. The queue is shared between the caller and the callback, so it is changed only under
 * SDL's audio lock. A process-wide flag lets one device be open at a time; Open takes it and Close
 * gives it back.
 */
#include "WaveOutDevice.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "zkf/core/SyncEvent.h"

namespace aulo {

namespace {

std::atomic<bool> sDeviceTaken{false};
char sLastError[256] = "";

void KeepError(const char* text)
{
    // The last byte is not written and stays 0 from the static initialiser, so a longer text is
    // cut but still terminated.
    std::strncpy(sLastError, text ? text : "", sizeof(sLastError) - 1);
}

void PlayCallback(void* device, Uint8* stream, int bytes)
{
    static_cast<WaveOutDevice*>(device)->Play(stream, bytes);
}

}  // namespace

WaveOutDevice::~WaveOutDevice()
{
    Close();
}

bool WaveOutDevice::Open(const WaveOutFormat& format, int frames, zkf::SyncEvent* headerDone)
{
    if (mOpen) {
        return true;
    }
    // The exchange comes last so that a wrong format is turned down without taking the device.
    // Each later failure has to give the flag back.
    if (format.formatTag != 1 || format.bitsPerSample != 16 || sDeviceTaken.exchange(true)) {
        KeepError("the audio device is taken or the format is not 16-bit PCM");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        KeepError(SDL_GetError());
        sDeviceTaken.store(false);
        return false;
    }
    mHeaderDone = headerDone;
    SDL_AudioSpec desired;
    std::memset(&desired, 0, sizeof(desired));
    desired.freq = static_cast<int>(format.samplesPerSecond);
    desired.format = AUDIO_S16SYS;
    desired.channels = static_cast<Uint8>(format.channels);
    desired.samples = static_cast<Uint16>(frames);
    desired.callback = PlayCallback;
    desired.userdata = this;
    // No obtained spec: SDL converts when the device differs.
    if (SDL_OpenAudio(&desired, nullptr) != 0) {
        KeepError(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sDeviceTaken.store(false);
        return false;
    }
    // Set before playback starts, since SDL opens the device paused and the callback first runs
    // after the next call.
    mOpen = true;
    SDL_PauseAudio(0);
    return true;
}

void WaveOutDevice::PrepareHeader(WaveOutHeader* header)
{
    header->flags.fetch_or(WaveOutHeader::kPrepared);
}

void WaveOutDevice::UnprepareHeader(WaveOutHeader* header)
{
    header->flags.fetch_and(~WaveOutHeader::kPrepared);
}

void WaveOutDevice::Write(WaveOutHeader* header)
{
    // The done bit and progress are cleared before the header is linked, because the callback may
    // finish it as soon as the lock is released.
    header->flags.fetch_and(~WaveOutHeader::kDone);
    header->played = 0;
    header->next = nullptr;
    if (!mOpen) {
        return;
    }
    SDL_LockAudio();
    if (mTail) {
        mTail->next = header;
    } else {
        mHead = header;
    }
    mTail = header;
    SDL_UnlockAudio();
}

void WaveOutDevice::Reset()
{
    if (!mOpen) {
        return;
    }
    SDL_LockAudio();
    for (WaveOutHeader* header = mHead; header; header = header->next) {
        header->flags.fetch_or(WaveOutHeader::kDone);
    }
    mHead = nullptr;
    mTail = nullptr;
    SDL_UnlockAudio();
    if (mHeaderDone) {
        mHeaderDone->Set();
    }
}

void WaveOutDevice::Close()
{
    if (!mOpen) {
        return;
    }
    // Queued headers are marked done first, so their owner gets them back. The device flag is
    // released last, once SDL's audio is shut down and another device can open it.
    Reset();
    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mOpen = false;
    sDeviceTaken.store(false);
}

const char* WaveOutDevice::GetLastError()
{
    return sLastError;
}

void WaveOutDevice::Play(uint8_t* stream, int bytes)
{
    // SDL holds its audio lock around the callback.
    int written = 0;
    // One call may span several headers: if 4096 bytes are wanted and the head has 1000 left, it
    // is finished and 3096 come from the next one.
    while (written < bytes && mHead) {
        WaveOutHeader* header = mHead;
        const uint32_t left = header->length - header->played;
        const uint32_t wanted = static_cast<uint32_t>(bytes - written);
        const uint32_t count = left < wanted ? left : wanted;
        std::memcpy(stream + written, header->data + header->played, count);
        header->played += count;
        written += static_cast<int>(count);
        if (header->played >= header->length) {
            // Unlinked before the done bit is set, because from then on the owner may reuse the
            // header and its next pointer.
            mHead = header->next;
            if (!mHead) {
                mTail = nullptr;
            }
            header->flags.fetch_or(WaveOutHeader::kDone);
            if (mHeaderDone) {
                mHeaderDone->Set();
            }
        }
    }
    if (written < bytes) {
        std::memset(stream + written, 0, static_cast<size_t>(bytes - written));
    }
}

}  // namespace aulo
