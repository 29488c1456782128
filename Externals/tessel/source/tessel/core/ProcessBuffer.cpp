/*
 * Routes buffer requests to the calling thread's own heap, or to the general array new and delete
 * when that thread has none. The init and free functions act on the calling thread's heap alone.
 */
#include "tessel/core/ProcessBuffer.h"

#include <new>

#include "tessel/core/CProcessBufferHeap.h"
#include "tessel/core/EngineThreadState.h"
#include "tessel/os/Printer.h"

namespace tessel::core {

void* allocProcessBuffer(size_t bytes)
{
    if (CProcessBufferHeap* heap = getThreadProcessBufferHeap()) {
        return heap->allocate(bytes);
    }
    return ::operator new[](bytes, std::nothrow);
}

void releaseProcessBuffer(void* block)
{
    // The route depends on the calling thread's heap and not on where the block came from, so a
    // block belongs back on the thread that allocated it.
    if (CProcessBufferHeap* heap = getThreadProcessBufferHeap()) {
        heap->free(block);
        return;
    }
    ::operator delete[](block);
}

int64_t getProcessBufferFreeBytes()
{
    const CProcessBufferHeap* heap = getThreadProcessBufferHeap();
    // Without a heap the answer is minus one block's overhead, so callers must expect a negative
    // value.
    return heap != nullptr ? heap->getFreeBytes() : -int64_t(CProcessBufferHeap::kBlockOverhead);
}

bool isProcessBufferHeapFallbackEnabled()
{
    const CProcessBufferHeap* heap = getThreadProcessBufferHeap();
    return heap == nullptr || heap->isFallbackEnabled();
}

void setProcessBufferHeapFallbackEnabled(bool enabled)
{
    if (CProcessBufferHeap* heap = getThreadProcessBufferHeap()) {
        heap->setFallbackEnabled(enabled);
    }
}

bool initProcessBufferHeap()
{
    CProcessBufferHeap* heap = getThreadProcessBufferHeap();
    return heap != nullptr && heap->reset(kProcessBufferHeapSize, false) == CProcessBufferHeap::ERR_DONE;
}

void freeProcessBufferHeap()
{
    CProcessBufferHeap* heap = getThreadProcessBufferHeap();
    if (heap == nullptr || heap->reset(0, false) != CProcessBufferHeap::ERR_BLOCKS_IN_USE) {
        return;
    }
    os::Printer::log("Freeing process buffer heap would fail due to the following allocated blocks:", ELL_ERROR);
    // The blocks are listed before the last reset, the one that passes true.
    heap->listBlocks(os::Printer::getLogger(), ELL_ERROR);
    os::Printer::log("Freeing anyways (at Tessel exit)", ELL_ERROR);
    heap->reset(0, true);
}

}  // namespace tessel::core
