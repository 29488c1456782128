/*
 * Finds or loads the block of animation data that covers a time in a clip, and hands it out
 * through counted handles. A request made from a database, clip and time goes to acquire, which
 * first walks the links of the block already held, then searches the sorted list, and loads a
 * block as a last resort. The list itself holds one use of each block, so a count of one means
 * idle. The first outside use prepares the following block, and dropping the last one may destroy
 * the block and its prepared successors. The lock is taken again inside calls that already hold
 * it, so it has to stay recursive.
 */
#include "tessel/collada/CColladaAnimationStreamingManager.h"

#include <algorithm>

#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/loadBytes.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada {

namespace lay = res::layout;

namespace {

// Made and deleted by the device on the main thread.
CColladaAnimationStreamingManager* sInstance = nullptr;

constexpr u32 StreamClipStart = 4;
constexpr u32 StreamClipEnd = 8;

s32 readS32(const u8* bytes)
{
    return core::loadBytes<s32>(bytes);
}

const CColladaResFile* fileOf(const CColladaDatabase* database)
{
    return database != nullptr ? database->getResFile().get() : nullptr;
}

// The list's order: blocks without a file first, then clip address, then
// last key time.
bool blockBefore(const CAnimationBlock* block, const SAnimationBlockRequest& request)
{
    const bool blockHasFile = block->getDatabase().getResFile() != nullptr;
    const bool requestHasFile = fileOf(request.Database) != nullptr;
    if (blockHasFile != requestHasFile) {
        return !blockHasFile;
    }
    if (block->getClip() != request.Clip) {
        // std::less gives a total order even for pointers into different files, which a plain <
        // does not promise.
        return std::less<const u8*>()(block->getClip(), request.Clip);
    }
    return block->getLastKeyTime() < request.Time;
}

// This has to rank blocks just as blockBefore does, because the one list is kept in order by this
// function and searched with both.
bool blockOrder(const CAnimationBlock* a, const CAnimationBlock* b)
{
    const bool aHasFile = a->getDatabase().getResFile() != nullptr;
    const bool bHasFile = b->getDatabase().getResFile() != nullptr;
    if (aHasFile != bHasFile) {
        return !aHasFile;
    }
    if (a->getClip() != b->getClip()) {
        return std::less<const u8*>()(a->getClip(), b->getClip());
    }
    return a->getLastKeyTime() < b->getLastKeyTime();
}

}  // namespace

SAnimationBlockRequest SAnimationBlockRequest::make(const CColladaDatabase& database, s32 clip, f32 timeMs)
{
    SAnimationBlockRequest request;
    request.Database = &database;
    u8* root = database.getRoot();
    if (root == nullptr) {
        return request;
    }
    // A negative clip is passed as the largest index; when the lookup gives null, the root's whole
    // range stands in for the clip.
    request.Clip =
        database.getArrayElement(root + lay::RootClips, lay::ClipSize, clip >= 0 ? static_cast<u32>(clip) : ~0u);
    if (request.Clip == nullptr) {
        request.Clip = root + lay::RootWholeRange;
    }
    const s32 start = readS32(request.Clip + StreamClipStart);
    const s32 end = readS32(request.Clip + StreamClipEnd);
    // Whole milliseconds, clamped into the clip (a NaN counts as the start).
    s32 time = start;
    // Comparing as floats before the cast keeps huge values out of the integer conversion. In a
    // clip from 0 to 1000, 1500 becomes 1000, 33.7 becomes 33 and -5 becomes 0.
    if (timeMs >= static_cast<f32>(end)) {
        time = end;
    } else if (timeMs > static_cast<f32>(start)) {
        time = static_cast<s32>(timeMs);
    }
    // std::clamp needs its lower bound first, so the bounds are sorted in case a clip's start lies
    // after its end.
    request.Time = std::clamp(time, std::min(start, end), std::max(start, end));
    return request;
}

// The request's database must not be null here. The descriptor and data are filled in by
// createBlock afterwards, and the key times cannot be read until then.
CAnimationBlock::CAnimationBlock(CColladaAnimationStreamingManager& manager, const SAnimationBlockRequest& request)
    : m_Manager(manager), m_Database(*request.Database), m_Clip(request.Clip)
{
}

s32 CAnimationBlock::getFirstKeyTime() const
{
    return readS32(m_Descriptor + lay::BlockTableFirst);
}

s32 CAnimationBlock::getLastKeyTime() const
{
    return readS32(m_Descriptor + lay::BlockTableLast);
}

s32 CAnimationBlock::getClipStart() const
{
    return readS32(m_Clip + StreamClipStart);
}

s32 CAnimationBlock::getClipEnd() const
{
    return readS32(m_Clip + StreamClipEnd);
}

bool CAnimationBlock::serves(const SAnimationBlockRequest& request) const
{
    if (m_Database.getResFile().get() != fileOf(request.Database) || m_Clip != request.Clip) {
        return false;
    }
    const bool inBlock = request.Time >= getFirstKeyTime() && request.Time <= getLastKeyTime();
    // A time outside the clip is accepted by whichever of its blocks is asked. With keys 0 to 499
    // in a clip from 0 to 1000, a block serves 300 and 1200 but not 700.
    const bool outsideClip = request.Time < getClipStart() || request.Time > getClipEnd();
    return inBlock || outsideClip;
}

void CAnimationBlock::prepareNextBlock()
{
    // Times are whole milliseconds, so a block ending at 499 is followed by the one that covers
    // 500.
    s32 time = getLastKeyTime() + 1;
    if (getLastKeyTime() >= getClipEnd()) {
        if (getFirstKeyTime() <= getClipStart()) {
            // One block spans the whole clip, so it follows itself. Code that walks or cuts the
            // links has to allow for this.
            m_Next = this;
            return;
        }
        // Looping plays on from the clip's first block.
        time = getClipStart();
    }
    zkf::debugger::ProfilerScope scope("[Tessel] CAnimationBlock::prepareNextBlock()", nullptr,
                                       debugger::getProfilerCategory(debugger::EPC_SCENE_STREAMING));
    SAnimationBlockRequest request;
    request.Database = &m_Database;
    request.Clip = m_Clip;
    request.Time = std::clamp(time, getClipStart(), std::max(getClipStart(), getClipEnd()));
    // A block made here gets just the list's use, which is too few to trigger preparation in turn,
    // so loading runs one block ahead and stops.
    CAnimationBlock* next = m_Manager.getBlock(request);
    if (next == nullptr || next == this) {
        // m_Next stays null here, so the next time the count rises to two the preparation is tried
        // again.
        return;
    }
    m_Next = next;
    next->m_Previous = this;
}

CColladaAnimationStreamingManager::CColladaAnimationStreamingManager()
{
    sInstance = this;
}

CColladaAnimationStreamingManager::~CColladaAnimationStreamingManager()
{
    {
        zkf::RecursiveMutex::ScopedLock lock(m_Lock);
        // Blocks are deleted directly, as going through dropUse would erase from the list during
        // this loop.
        for (CAnimationBlock* block : m_Blocks) {
            delete block;
        }
        m_Blocks.clear();
        m_Cache.clear();
    }
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

CColladaAnimationStreamingManager* CColladaAnimationStreamingManager::getInstance()
{
    return sInstance;
}

size_t CColladaAnimationStreamingManager::getBlockCount() const
{
    zkf::RecursiveMutex::ScopedLock lock(m_Lock);
    return m_Blocks.size();
}

// Returns a block without taking a use for the caller, which has to take one under the same lock
// if it keeps the pointer. A null result also covers a file that has no channels.
CAnimationBlock* CColladaAnimationStreamingManager::getBlock(const SAnimationBlockRequest& request)
{
    zkf::RecursiveMutex::ScopedLock lock(m_Lock);
    if (request.Database == nullptr || request.Clip == nullptr) {
        return nullptr;
    }
    const u8* root = request.Database->getRoot();
    if (root == nullptr || core::loadBytes<u32>(root + lay::RootChannels) == 0) {
        return nullptr;
    }
    // The search lands on the first block whose last key is not before the time: with blocks
    // ending at 499 and 999, 600 finds the second. serves then checks that this block also starts
    // early enough.
    auto at = std::lower_bound(m_Blocks.begin(), m_Blocks.end(), request, blockBefore);
    if (at != m_Blocks.end() && (*at)->serves(request)) {
        return *at;
    }
    return createBlock(request);
}

CAnimationBlock* CColladaAnimationStreamingManager::createBlock(const SAnimationBlockRequest& request)
{
    const CColladaDatabase& database = *request.Database;
    u8* descriptor = database.findAnimationBlock(request.Time);
    if (descriptor == nullptr || !database.contains(descriptor, lay::BlockTableEntrySize)) {
        return nullptr;
    }
    CColladaResFile& file = *database.getResFile();
    const u32 record = database.getOffset(descriptor) + lay::BlockTableRecord;
    boost::intrusive_ptr<CAnimationBlockData> data;
    // Data already published for this record is wrapped as it is. Otherwise a copy is read, and a
    // failed read returns before a block exists, leaving the list unchanged.
    if (const u32* published = res::onDemandBlock::get(file, record)) {
        data = new CAnimationBlockData(published, res::onDemandBlock::unpackedSize(file.blockFields(record)));
    } else {
        const u32 flags = core::loadBytes<u32>(database.getRoot() + lay::RootFlags);
        ZKF_ASSERT_MSG((flags & lay::RootFlagStreamedAnimations) != 0,
                       "animation data on demand pointers when not exported with -stream_animations shouldhave "
                       "been already set up in post load processs");
        zkf::debugger::ProfilerScope scope("[Tessel] Read animation block", nullptr,
                                           debugger::getProfilerCategory(debugger::EPC_SCENE));
        CColladaOnDemandReader reader(&file);
        u32 size = 0;
        std::unique_ptr<u8[]> words = res::onDemandBlock::readCopy(file, file.blockFields(record), reader, size);
        if (!words) {
            return nullptr;
        }
        data = new CAnimationBlockData(std::move(words), size);
    }
    auto* block = new CAnimationBlock(*this, request);
    // Both fields have to be set before insert, which sorts by the last key time in the descriptor
    // and may offer the data to the cache.
    block->m_Descriptor = descriptor;
    block->m_Data = std::move(data);
    ++m_BlocksMade;
    insert(block);
    return block;
}

void CColladaAnimationStreamingManager::insert(CAnimationBlock* block)
{
    zkf::RecursiveMutex::ScopedLock lock(m_Lock);
    m_Blocks.insert(std::upper_bound(m_Blocks.begin(), m_Blocks.end(), block, blockOrder), block);
    // This is the list's own use, which keeps the count at one while nobody else holds the block.
    takeUse(block);
    if (block->m_Descriptor[lay::BlockTableRecord + lay::BlockKept] == 1) {
        offerToCache(block);
    }
}

void CColladaAnimationStreamingManager::takeUse(CAnimationBlock* block)
{
    const s32 count = block->m_UseCount.fetch_add(1, std::memory_order_acq_rel) + 1;
    // A count of two means the first user besides the list has arrived.
    if (count == 2 && block->m_Next == nullptr) {
        block->prepareNextBlock();
    }
}

void CColladaAnimationStreamingManager::offerToCache(CAnimationBlock* block)
{
    // Nothing is kept beyond the blocks while the limit allows nothing.
    if (m_CacheLimit <= 0 || !block->m_Data) {
        return;
    }
    const u32 size = block->m_Data->getSize();
    // The sum is made in 64 bits so that it cannot overflow. With a limit of 1000 and 900 in use,
    // a block of 200 is turned away; older entries are not evicted for it.
    if (static_cast<s64>(m_CacheUsage) + size > m_CacheLimit) {
        return;
    }
    // The entry holds its own reference to the data, which therefore outlives the block.
    m_Cache.push_back({size, block->m_Data, block->m_Database.getFileName()});
    m_CacheUsage += static_cast<s32>(size);
}

void CColladaAnimationStreamingManager::remove(CAnimationBlock* block)
{
    zkf::RecursiveMutex::ScopedLock lock(m_Lock);
    auto at = std::lower_bound(m_Blocks.begin(), m_Blocks.end(), block, blockOrder);
    // Blocks of equal keys sit side by side: find this one among them.
    while (at != m_Blocks.end() && *at != block && !blockOrder(block, *at)) {
        ++at;
    }
    if (at != m_Blocks.end() && *at == block) {
        m_Blocks.erase(at);
    }
}

void CColladaAnimationStreamingManager::purge(const CColladaDatabase& database)
{
    zkf::RecursiveMutex::ScopedLock lock(m_Lock);
    // Entries are matched by the address of the file name, not by its characters.
    const void* owner = database.getFileName();
    for (auto entry = m_Cache.begin(); entry != m_Cache.end();) {
        if (entry->Owner != owner) {
            ++entry;
            continue;
        }
        m_CacheUsage -= static_cast<s32>(entry->Size);
        entry = m_Cache.erase(entry);
    }
}

void CColladaAnimationStreamingManager::acquire(const SAnimationBlockRequest& request, CAnimationBlock*& handle)
{
    zkf::RecursiveMutex::ScopedLock lock(m_Lock);
    // The held block still fits, so the use count stays as it is.
    if (handle != nullptr && handle->serves(request)) {
        return;
    }
    CAnimationBlock* found = nullptr;
    if (handle != nullptr && handle->m_Database.getResFile().get() == fileOf(request.Database) &&
        handle->m_Clip == request.Clip) {
        // A chain may loop back to its start (a looping clip): at most one
        // visit per listed block.
        CAnimationBlock* block = handle;
        for (size_t steps = 0; block != nullptr && steps <= m_Blocks.size(); ++steps) {
            // The links are followed towards the time: from a block covering 0 to 499, a request
            // for 600 takes one step to the block covering 500 to 999. A missing link ends the
            // walk and leaves the search to getBlock.
            if (request.Time < block->getFirstKeyTime()) {
                block = block->m_Previous;
            } else if (request.Time > block->getLastKeyTime()) {
                block = block->m_Next;
            } else {
                found = block;
                break;
            }
            if (block == handle) {
                break;
            }
        }
    }
    if (found == nullptr) {
        found = getBlock(request);
    }
    CAnimationBlock* previous = handle;
    handle = found;
    if (found != nullptr) {
        // The new use is taken before the old one is dropped, because dropping the old block can
        // destroy its idle successor, which may be the very block just found. If nothing was
        // found, the handle becomes null and the old use is still dropped.
        takeUse(found);
    }
    if (previous != nullptr) {
        dropUse(previous);
    }
}

void CColladaAnimationStreamingManager::release(CAnimationBlock*& handle)
{
    zkf::RecursiveMutex::ScopedLock lock(m_Lock);
    if (handle != nullptr) {
        dropUse(handle);
    }
    handle = nullptr;
}

void CColladaAnimationStreamingManager::dropUse(CAnimationBlock* block)
{
    // fetch_sub returns the count before the change, so this goes on only when the list's use is
    // the one left.
    if (block->m_UseCount.fetch_sub(1, std::memory_order_acq_rel) - 1 != 1) {
        return;
    }
    CAnimationBlock* previous = block->m_Previous;
    if (previous != nullptr && previous != block && previous->getUseCount() != 1) {
        // The prepared successor of a block in use stays; its own successor
        // goes when idle.
        CAnimationBlock* next = block->m_Next;
        // In a loop of two blocks the successor is also the predecessor, which is in use here and
        // must not be considered.
        if (next != nullptr && next != block && next != previous) {
            destroyIfIdle(next);
        }
        return;
    }
    // remove has to come before unlink: it finds the block by its file and clip order, and unlink
    // clears the database that the order reads.
    remove(block);
    unlink(block);
    delete block;
}

void CColladaAnimationStreamingManager::destroyIfIdle(CAnimationBlock* block)
{
    if (block->getUseCount() != 1) {
        return;
    }
    remove(block);
    unlink(block);
    delete block;
}

void CColladaAnimationStreamingManager::unlink(CAnimationBlock* block)
{
    CAnimationBlock* next = block->m_Next;
    CAnimationBlock* previous = block->m_Previous;
    // The block's own links are cleared before any successor is destroyed. In a looping chain the
    // recursion can come back to this block, and with the links still set it would be deleted
    // twice.
    block->m_Next = nullptr;
    block->m_Previous = nullptr;
    if (previous != nullptr && previous != block && previous->m_Next == block) {
        previous->m_Next = nullptr;
    }
    if (next != nullptr && next != block && next->m_Previous == block) {
        next->m_Previous = nullptr;
        // Prepared successors go with their predecessor.
        destroyIfIdle(next);
    }
    block->m_Data = nullptr;
    block->m_Database = CColladaDatabase(boost::intrusive_ptr<CColladaResFile>());
}

}  // namespace tessel::collada
