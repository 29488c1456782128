/*
 * Mixes generators that are attached to the dry output or to one of two auxiliary buses: Mix pulls
 * a block from each and adds the result to the caller's accumulator. A new link first waits in a
 * pending list under the link mutex, and the next Mix moves it to the active list, which the bus
 * mutex guards along with the buses and their buffers. Attaching therefore need not wait for a
 * whole block to be mixed. Where both mutexes are held, the bus mutex is taken first. The mixer
 * owns its links and buses but not the generators.
 */
#include "aulo/engine/MiniBusManager.h"

#include <atomic>
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/BusRoutingChange.h"
#include "aulo/engine/MiniAuxBus.h"
#include "aulo/engine/MinibusDataGeneratorInterface.h"
#include "aulo/engine/MinibusDataGeneratorLink.h"

namespace aulo {

namespace {

std::atomic<MiniBusManager*> sMiniBusManager{nullptr};

Mutex& CreationMutex()
{
    static Mutex mutex;
    return mutex;
}

// Only a is folded to upper case, and only for ASCII letters, so b must already be upper case.
bool SameBusName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        if (x != *b) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

void FreeLinks(MinibusDataGeneratorLink* link)
{
    while (link) {
        MinibusDataGeneratorLink* next = link->next;
        Delete(link);
        link = next;
    }
}

// Unlinks and frees every link of `generator` in the list at `head`.
void RemoveLinksOf(MinibusDataGeneratorLink** head, MinibusDataGeneratorInterface* generator)
{
    // After a removal cell stays put, as it now leads to the next link; the head needs no special
    // case.
    for (MinibusDataGeneratorLink** cell = head; *cell;) {
        if ((*cell)->generator == generator) {
            MinibusDataGeneratorLink* gone = *cell;
            *cell = gone->next;
            Delete(gone);
        } else {
            cell = &(*cell)->next;
        }
    }
}

}  // namespace

MiniBusManager* MiniBusManager::GetInstance()
{
    return sMiniBusManager.load();
}

MiniBusManager* MiniBusManager::CreateInstance()
{
    ScopedLock creation(CreationMutex());
    if (MiniBusManager* existing = sMiniBusManager.load()) {
        return existing;
    }
    MiniBusManager* mixer = AULO_NEW(MiniBusManager);
    if (!mixer) {
        return nullptr;
    }
    {
        // The lock ends with this block because the mutex is part of the mixer, which may be
        // deleted just below.
        ScopedLock lock(mixer->mBusMutex);
        mixer->mBuses[kAux1] = AULO_NEW(MiniAuxBus);
        mixer->mBuses[kAux2] = AULO_NEW(MiniAuxBus);
        mixer->mReady = mixer->mBuses[kAux1] && mixer->mBuses[kAux2];
    }
    if (!mixer->mReady) {
        Delete(mixer);
        return nullptr;
    }
    // Published only when complete, since GetInstance reads it without the creation mutex.
    sMiniBusManager.store(mixer);
    return mixer;
}

void MiniBusManager::DestroyInstance()
{
    ScopedLock creation(CreationMutex());
    Delete(sMiniBusManager.exchange(nullptr));
}

MiniBusManager::~MiniBusManager()
{
    FreeLinks(mPendingLinks);
    FreeLinks(mActiveLinks);
    Delete(mBuses[kAux1]);
    Delete(mBuses[kAux2]);
    MemoryImpl::Free(mBusBuffers);
    MiniAuxBus::FreeSharedBuffers();
}

int MiniBusManager::BusIndexOf(const char* name)
{
    if (!name) {
        return kDry;
    }
    if (SameBusName(name, "AUX1")) {
        return kAux1;
    }
    return SameBusName(name, "AUX2") ? kAux2 : kDry;
}

void MiniBusManager::SetSampleRate(int rate)
{
    ScopedLock lock(mBusMutex);
    mSampleRate = rate;
    MiniAuxBus::SetEffectSampleRate(rate);
}

bool MiniBusManager::AttachDataGeneratorToBus(int bus, MinibusDataGeneratorInterface* generator)
{
    if (!generator) {
        return false;
    }
    MinibusDataGeneratorLink* link = AULO_NEW(MinibusDataGeneratorLink);
    if (!link) {
        return false;
    }
    link->bus = bus == kAux1 || bus == kAux2 ? bus : kDry;
    link->generator = generator;
    ScopedLock lock(mLinkMutex);
    // Appending keeps the order of attachment, so in MergePendingLinks the latest bus for a
    // generator wins.
    MinibusDataGeneratorLink** tail = &mPendingLinks;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = link;
    return true;
}

void MiniBusManager::DetachDataGenerator(MinibusDataGeneratorInterface* generator)
{
    // A generator attached again since the last block has a queued link and
    // a mixing one: both go, so that the caller may destroy it at once.
    {
        // The pending list must come first: in the other order, a Mix in between could move the
        // queued link to the active list after that was searched. The link mutex is released
        // before the bus mutex is taken, because Mix nests them the other way round and the two
        // could deadlock.
        ScopedLock lock(mLinkMutex);
        RemoveLinksOf(&mPendingLinks, generator);
    }
    ScopedLock lock(mBusMutex);
    RemoveLinksOf(&mActiveLinks, generator);
}

bool MiniBusManager::SetBusDSP(const char* bus, CustomDSP* effect)
{
    const int index = BusIndexOf(bus);
    if (index == kDry) {
        return false;
    }
    ScopedLock lock(mBusMutex);
    // One effect may not serve both buses. The other bus is 1 - index, which needs kAux1 and kAux2
    // to be 0 and 1.
    if (effect && mBuses[1 - index]->GetDSP() == effect) {
        return false;
    }
    mBuses[index]->SetDSP(effect);
    return true;
}

void MiniBusManager::ApplyRoutingChange(const BusRoutingChange& change)
{
    const int index = BusIndexOf(change.sourceBus);
    if (index == kDry || change.mode < 0 || change.mode > 2) {
        return;
    }
    ScopedLock lock(mBusMutex);
    // Mode 0 fades only the dry volume, mode 1 only the wet and mode 2 both.
    if (change.mode != 1) {
        mBuses[index]->SetVolume(MiniAuxBus::kDryVolume, change.dry, change.fadeSeconds);
    }
    if (change.mode != 0) {
        mBuses[index]->SetVolume(MiniAuxBus::kWetVolume, change.wet, change.fadeSeconds);
    }
}

void MiniBusManager::MergePendingLinks()
{
    ScopedLock lock(mLinkMutex);
    while (MinibusDataGeneratorLink* pending = mPendingLinks) {
        mPendingLinks = pending->next;
        pending->next = nullptr;
        MinibusDataGeneratorLink** cell = &mActiveLinks;
        while (*cell && (*cell)->generator != pending->generator) {
            cell = &(*cell)->next;
        }
        // A generator already mixing only changes its bus, so it is not pulled twice in a block.
        if (*cell) {
            (*cell)->bus = pending->bus;
            Delete(pending);
        } else {
            *cell = pending;
        }
    }
}

bool MiniBusManager::GrowBusBuffers(int frames)
{
    if (frames <= mBusBufferFrames) {
        return true;
    }
    MemoryImpl::Free(mBusBuffers);
    // Four samples per frame, two for each bus: 512 frames take 2048 samples, with AUX2 starting
    // at 1024.
    mBusBuffers = static_cast<int32_t*>(AULO_ALLOC(static_cast<size_t>(frames) * 4 * sizeof(int32_t)));
    mBusBufferFrames = mBusBuffers ? frames : 0;
    return mBusBuffers != nullptr;
}

void MiniBusManager::Mix(int32_t* accumulator, int frames)
{
    if (!accumulator || frames <= 0) {
        return;
    }
    ScopedLock lock(mBusMutex);
    MergePendingLinks();
    const float seconds = static_cast<float>(frames) / static_cast<float>(mSampleRate);
    // The fades advance even if the buffers cannot grow; 441 frames at 44100 count as 0.01
    // seconds.
    mBuses[kAux1]->Update(seconds);
    mBuses[kAux2]->Update(seconds);
    if (!GrowBusBuffers(frames)) {
        return;
    }
    int32_t* aux1 = mBusBuffers;
    int32_t* aux2 = mBusBuffers + static_cast<size_t>(frames) * 2;
    std::memset(mBusBuffers, 0, static_cast<size_t>(frames) * 4 * sizeof(int32_t));
    for (MinibusDataGeneratorLink* link = mActiveLinks; link; link = link->next) {
        int32_t* target = link->bus == kAux1 ? aux1 : link->bus == kAux2 ? aux2 : accumulator;
        // Links may share a target, so GetData has to add its samples and not overwrite.
        link->generator->GetData(target, frames, mSampleRate);
    }
    // Unless mAux1Routing is 1, the output of AUX1 joins the input of AUX2, so AUX1 has to be
    // mixed first.
    mBuses[kAux1]->Mix(aux1, mAux1Routing == 1 ? accumulator : aux2, frames);
    mBuses[kAux2]->Mix(aux2, accumulator, frames);
}

MiniAuxBus* MiniBusManager::GetAuxBus(int bus)
{
    return bus == kAux1 || bus == kAux2 ? mBuses[bus] : nullptr;
}

int MiniBusManager::CountActiveLinks()
{
    // Links still pending are not counted until a Mix has merged them.
    ScopedLock lock(mBusMutex);
    int count = 0;
    for (MinibusDataGeneratorLink* link = mActiveLinks; link; link = link->next) {
        ++count;
    }
    return count;
}

}  // namespace aulo
