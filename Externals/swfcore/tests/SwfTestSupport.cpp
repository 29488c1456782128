/*
 * Implements the surroundings swfcore needs in a test: a host that records prints and serves files
 * from memory, and allocation handlers that count. ScopedLibrary ties them together: its members
 * install the handlers before its constructor body starts the library, and its destructor body
 * shuts the library down before they are removed. The counters are shared by the whole process, so
 * creating a CountingAllocator resets them, and two must not be alive at once.
 */
#include "SwfTestSupport.h"

#include <cstdlib>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/UnitHeap.h"
#include "zkf/io/MemoryStream.h"
#include "zkf/mem/MemoryImpl.h"

namespace swftest {

namespace {

int64_t sAllocations = 0;
int64_t sFrees = 0;
int64_t sUnitPointersFreed = 0;
bool sCheckFrees = false;
bool sFailAll = false;

void* countingAlloc(size_t size, uint32_t /*flags*/)
{
    if (sFailAll) {
        return nullptr;
    }
    // Refused requests are not counted, since the check above returns first.
    ++sAllocations;
    // Blocks come back zeroed. A size of 0 asks for one byte, because calloc may answer null for
    // zero bytes and that would look like a failure.
    return calloc(1, size != 0 ? size : 1);
}

void countingFree(void* block)
{
    ++sFrees;
    if (sCheckFrees) {
        for (int32_t i = 0; swfcore::get_unit_heap(i) != nullptr; ++i) {
            if (swfcore::get_unit_heap(i)->owns(block)) {
                ++sUnitPointersFreed;
                // Handing it to the C heap would corrupt it; the count fails the test.
                return;
            }
        }
    }
    free(block);
}

}  // namespace

int RecordingHost::print(int level, const char* text)
{
    prints.emplace_back(level, text);
    return result;
}

zkf::Stream* RecordingHost::openFile(const char* path, const char* /*mode*/)
{
    opened.emplace_back(path);
    auto found = files.find(path);
    if (found == files.end()) {
        return nullptr;
    }
    return new zkf::MemoryStream(found->second.data(), uint32_t(found->second.size()), false);
}

std::string RecordingHost::printed() const
{
    std::string all;
    for (const auto& p : prints) {
        all += p.second;
    }
    return all;
}

CountingAllocator::CountingAllocator()
{
    sAllocations = 0;
    sFrees = 0;
    sUnitPointersFreed = 0;
    sCheckFrees = false;
    sFailAll = false;
    MemoryImpl::SetHandlers(countingAlloc, countingFree);
}

CountingAllocator::~CountingAllocator()
{
    sCheckFrees = false;
    sFailAll = false;
    MemoryImpl::SetHandlers(nullptr, nullptr);
}

int64_t CountingAllocator::allocations()
{
    return sAllocations;
}

int64_t CountingAllocator::frees()
{
    return sFrees;
}

int64_t CountingAllocator::unitPointersFreed()
{
    return sUnitPointersFreed;
}

void CountingAllocator::setCheckFrees(bool check)
{
    sCheckFrees = check;
}

void CountingAllocator::setFailAll(bool fail)
{
    sFailAll = fail;
}

ScopedLibrary::ScopedLibrary()
{
    swfcore::init_library(&host);
}

ScopedLibrary::~ScopedLibrary()
{
    // Turned off first, so that countingFree does not walk the unit heaps while the library shuts
    // down.
    CountingAllocator::setCheckFrees(false);
    swfcore::shutdown_library();
}

}  // namespace swftest
