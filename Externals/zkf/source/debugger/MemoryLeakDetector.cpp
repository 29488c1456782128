/*
 * Finds allocated blocks that no pointer chain from the main program's writable static data
 * reaches. Scan copies the monitor's names and contexts, marks every block it can reach from the
 * static ranges, and enters the unmarked ones in mLeaks. A second pass over the leaks alone counts
 * the references among them, so that the heads of leaked structures stand out with a mark of 0.
 * The search is conservative: any word that looks like an address near a block's start counts as a
 * reference.
 */
#include "zkf/debugger/MemoryLeakDetector.h"

#include "zkf/core/Clock.h"
#include "zkf/core/Console.h"
#include "zkf/debugger/DebuggerLock.h"

#include <link.h>

#include <algorithm>

namespace zkf::debugger {

MemoryLeakDetector::MemoryLeakDetector(MemoryMonitor& monitor) : mMonitor(monitor) {}

void MemoryLeakDetector::CopyStructure()
{
    // Names and contexts keep their order, so indices stored in the live records are valid in the
    // copy too. Their statistics are not copied: the report counts leaks only.
    const MemoryMonitor::Structure& live = mMonitor.GetStructure();
    mLeaks.tags.clear();
    mLeaks.tags.emplace_back().name = "SYSTEM";
    mLeaks.names.clear();
    for (const MemoryMonitor::Name& name : live.names)
        mLeaks.names.emplace_back().name = name.name;
    mLeaks.contexts.clear();
    for (const MemoryMonitor::Context& context : live.contexts) {
        MemoryMonitor::Context& copy = mLeaks.contexts.emplace_back();
        copy.index = context.index;
        copy.name = context.name;
        copy.children = context.children;
    }
}

void MemoryLeakDetector::FindStaticData()
{
    // The main program comes first; its writable segments hold the
    // initialised statics and, past their file size, the zeroed ones.
    mStaticRanges.clear();
    mStaticBytes = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* user) {
            auto* self = static_cast<MemoryLeakDetector*>(user);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0)
                    continue;
                // Segment addresses are relative to where the program was loaded: with a load
                // address of 0x10000, a segment at 0x4000 of 0x800 bytes covers 0x14000 to
                // 0x14800.
                const uintptr_t start = info->dlpi_addr + header.p_vaddr;
                self->mStaticRanges.emplace_back(start, start + header.p_memsz);
                self->mStaticBytes += header.p_memsz;
            }
            // A nonzero result ends the iteration, so shared libraries are not searched. A block
            // held only by their data, or by a stack, counts as leaked.
            return 1;
        },
        this);
}

// The blocks must be sorted by start. Returns the index of the block that the value points into,
// or -1. For a 10-byte block at 0x1000, 0x1008 is accepted and 0x100C is not.
ptrdiff_t MemoryLeakDetector::Find(const DebugVector<Block>& blocks, uintptr_t value)
{
    if (value % 4 != 0 || blocks.empty() || value < blocks.front().start)
        return -1;
    auto after = std::upper_bound(blocks.begin(), blocks.end(), value,
                                  [](uintptr_t v, const Block& block) { return v < block.start; });
    // The last block starting at or before the value; the test against the first block above makes
    // sure that there is one.
    const Block& block = *(after - 1);
    const uintptr_t offset = value - block.start;
    // Words of the block's first 64 bytes that lie inside it.
    if (offset >= kReachBytes || (offset & ~uintptr_t(3)) >= uintptr_t(block.size))
        return -1;
    return after - 1 - blocks.begin();
}

// Reads statics and blocks as raw words: the sanitizers' guard zones
// between statics and a block's bytes past what was written are part of it.
__attribute__((no_sanitize("address", "thread"))) void MemoryLeakDetector::MarkRange(DebugVector<Block>& blocks,
                                                                                     uintptr_t from, uintptr_t to,
                                                                                     ptrdiff_t root)
{
    // An explicit work list: leaked lists can be long.
    DebugVector<std::pair<uintptr_t, uintptr_t>> work;
    work.emplace_back(from, to);
    while (!work.empty()) {
        auto [begin, end] = work.back();
        work.pop_back();
        constexpr uintptr_t kWord = sizeof(uintptr_t);
        // Only aligned whole words are read: with 8-byte words, a range from 0x1003 begins at
        // 0x1008, and a partial word at the end is left out.
        for (uintptr_t at = (begin + kWord - 1) & ~(kWord - 1); at + kWord <= end; at += kWord) {
            const uintptr_t value = *reinterpret_cast<const uintptr_t*>(at);
            const ptrdiff_t found = Find(blocks, value);
            // A block's pointers to itself, direct or through others, must not hide that it is the
            // root.
            if (found < 0 || found == root)
                continue;
            Block& block = blocks[size_t(found)];
            // Every reference is counted, but a block's content is queued only once, which is what
            // ends the walk on circular structures.
            block.record->mark += 1;
            if (!block.scanned) {
                block.scanned = true;
                if (uintptr_t(block.size) >= kWord)
                    work.emplace_back(block.start, block.start + uintptr_t(block.size));
            }
        }
    }
}

void MemoryLeakDetector::Scan()
{
    ScopedLock lock;
    Console::PrintLn("MemoryLeakDetector::Scan");
    CopyStructure();
    MemoryMonitor::Structure& live = mMonitor.GetStructure();
    DebugVector<Block> blocks;
    if (!live.tags.empty()) {
        for (auto& [address, record] : live.tags[0].blocks) {
            if (address == 0)
                continue;
            // An earlier scan leaves its counts in the live records.
            record.mark = 0;
            blocks.push_back({address, record.size, &record, false});
        }
    }
    FindStaticData();
    Console::PrintLn("   Static Data: %d bytes", int(mStaticBytes));

    const uint64_t t0 = GetMicroseconds();
    for (const auto& [from, to] : mStaticRanges)
        MarkRange(blocks, from, to, -1);
    Console::PrintLn("Time=%d ms", int((GetMicroseconds() - t0) / 1000));

    MemoryMonitor::Tag& leakTag = mLeaks.tags[0];
    for (const Block& block : blocks) {
        // Covers blocks held only by other leaked blocks as well, since the walk never came to
        // their holders.
        if (block.record->mark != 0)
            continue;
        MemoryMonitor::Context& context = mLeaks.contexts[size_t(block.record->context)];
        // Each leak is counted twice on purpose, once for its context and once for the name that
        // contexts may share.
        for (MemoryMonitor::TagStats* stats : {&context.stats, &mLeaks.names[size_t(context.name)].stats}) {
            if (stats->empty())
                stats->resize(1);
            MemoryMonitor::Stat& stat = (*stats)[0];
            stat.count += 1;
            stat.bytes += block.size;
            stat.peak = std::max(stat.peak, stat.bytes);
        }
        leakTag.blocks.emplace(block.start, *block.record);
    }

    // References among the leaks: the roots of leaked structures stay at 0.
    DebugVector<Block> leaks;
    for (auto& [address, record] : leakTag.blocks)
        leaks.push_back({address, record.size, &record, false});
    for (size_t i = 0; i < leaks.size(); ++i) {
        if (leaks[i].record->mark != 0 || leaks[i].scanned)
            continue;
        // Keeps MarkRange from queueing the root again. In a ring of A and B, A is scanned first
        // and marks B, while B's pointer back is ignored, so A stays at 0 and the ring still shows
        // one root.
        leaks[i].scanned = true;
        MarkRange(leaks, leaks[i].start, leaks[i].start + uintptr_t(leaks[i].size), ptrdiff_t(i));
    }
    Console::PrintLn("Done.");
}

}  // namespace zkf::debugger
