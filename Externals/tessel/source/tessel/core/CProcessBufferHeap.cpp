#include "tessel/core/CProcessBufferHeap.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"

namespace tessel::core {

namespace {

constexpr std::align_val_t kAreaAlignment{CProcessBufferHeap::kAlignment};

// Words of an area of `bytes`: whole 16-byte units, so that block starts keep
// their place 8 bytes before a 16-byte boundary.
size_t areaWords(uint32_t bytes)
{
    return (size_t(bytes) + 15) / 16 * 2;
}

// Words of a block serving `bytes`: header, data rounded up to 16, footer.
size_t blockWords(size_t bytes)
{
    return 2 + (bytes / 16 + (bytes % 16 != 0 ? 1 : 0)) * 2;
}

int64_t* areaBase(int64_t* begin)
{
    return begin - 1;
}

}  // namespace

CProcessBufferHeap::CProcessBufferHeap(uint32_t defaultSize) : m_defaultSize(defaultSize)
{
    reset(defaultSize, false);
}

CProcessBufferHeap::~CProcessBufferHeap()
{
    if (reset(0, false) != ERR_BLOCKS_IN_USE) {
        return;
    }
    os::Printer::log("Destroying process buffer heap with allocated blocks:", ELL_ERROR);
    listBlocks(os::Printer::getLogger(), ELL_ERROR);
    reset(0, true);
}

CProcessBufferHeap::EResetResult CProcessBufferHeap::reset(uint32_t bytes, bool force)
{
    const size_t words = areaWords(bytes);
    if (m_begin != nullptr && size_t(m_end - m_begin) == words) {
        return ERR_DONE;
    }
    if (m_begin != nullptr && m_top > m_begin && !force) {
        return ERR_BLOCKS_IN_USE;
    }
    if (m_begin != nullptr) {
        ::operator delete[](areaBase(m_begin), kAreaAlignment);
    }
    m_begin = m_end = m_top = nullptr;
    if (words == 0) {
        return ERR_DONE;
    }

    void* memory = ::operator new[]((words + 1) * sizeof(int64_t), kAreaAlignment, std::nothrow);
    if (memory == nullptr) {
        return ERR_OUT_OF_MEMORY;
    }
    int64_t* base = static_cast<int64_t*>(memory);
    // The sentinel: a "previous footer" that is never free, so merging and
    // lowering the top stop at the bottom of the area.
    base[0] = 0;
    m_begin = m_top = base + 1;
    m_end = m_begin + words;
    return ERR_DONE;
}

void* CProcessBufferHeap::allocate(size_t bytes)
{
    if (m_begin == nullptr) {
        reset(m_defaultSize, false);
    }
    // Compared before computing the block size, so that a hostile size
    // cannot wrap the arithmetic into a small block.
    const size_t available = size_t(m_end - m_top);
    if (bytes > available * sizeof(int64_t) || blockWords(bytes) > available) {
        if (!m_fallback) {
            return nullptr;
        }
        // Default new alignment is 16 on this platform, like the area's blocks.
        return ::operator new[](bytes, std::nothrow);
    }

    const int64_t n = int64_t(blockWords(bytes));
    m_top[0] = n;
    m_top[n - 1] = n;
    void* block = m_top + 1;
    m_top += n;
    return block;
}

bool CProcessBufferHeap::owns(const void* block) const
{
    const int64_t* word = static_cast<const int64_t*>(block);
    return m_begin != nullptr && word >= m_begin && word < m_end;
}

void CProcessBufferHeap::free(void* block)
{
    if (!owns(block)) {
        ::operator delete[](block);
        return;
    }

    // A block of this heap is 16-byte aligned, lies below top and carries
    // equal positive tags; anything else is a stale, doubled or foreign
    // pointer, and acting on it would corrupt the heap.
    const uintptr_t offset = uintptr_t(block) - uintptr_t(m_begin);
    const bool aligned = offset % kAlignment == sizeof(int64_t);
    int64_t* header = aligned ? m_begin + (offset / sizeof(int64_t) - 1) : m_begin;
    const int64_t n = (aligned && header < m_top) ? header[0] : 0;
    const bool valid = n >= 2 && n % 2 == 0 && n <= m_top - header && header[n - 1] == n;
    ZKF_ASSERT_MSG(valid, "process buffer block 0x%" PRIxPTR " is not in use", uintptr_t(block));
    if (!valid) {
        return;
    }

    header[0] = -n;
    header[n - 1] = -n;

    if (m_top[-1] < 0) {
        m_top = header;
        if (m_top[-1] < 0) {
            m_top += m_top[-1];
        }
        return;
    }

    int64_t* start = header;
    int64_t length = n;
    if (start[-1] < 0) {
        const int64_t below = -start[-1];
        start -= below;
        length += below;
    }
    // The freed block is not the topmost, so a block header follows it.
    if (start[length] < 0) {
        length += -start[length];
    }
    start[0] = -length;
    start[length - 1] = -length;
}

uint32_t CProcessBufferHeap::listBlocks(ILogger* logger, ELogLevel level) const
{
    uint32_t inUse = 0;
    for (const int64_t* word = m_begin; word < m_top;) {
        const int64_t n = word[0];
        if (n == 0) {
            break;
        }
        if (n > 0) {
            ++inUse;
            if (logger != nullptr) {
                char line[64];
                snprintf(line, sizeof line, "0x%08llx: %8lld", static_cast<unsigned long long>(uintptr_t(word + 1)),
                         static_cast<long long>(n * 8 - kBlockOverhead));
                logger->log(line, level);
            }
        }
        word += n > 0 ? n : -n;
    }
    return inUse;
}

int64_t CProcessBufferHeap::getFreeBytes() const
{
    return int64_t(m_end - m_top) * int64_t(sizeof(int64_t)) - kBlockOverhead;
}

}  // namespace tessel::core
