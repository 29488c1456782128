/*
 * Keeps the byte total of listed textures within a budget by dropping the data of those unused for
 * longest. m_order files each texture under its stamp and listing number, m_listed finds that key
 * again, and both change together with m_bytesInUse under the write lock. Registering evicts
 * nothing, so a caller that needs space calls makeRoom first.
 */
#include "tessel/video/CTextureMemoryBudget.h"

#include <utility>

#include "tessel/os/Timer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

CTextureMemoryBudget::CTextureMemoryBudget(u32 budget, CTextureManager* manager) : m_budget(budget), m_manager(manager)
{
}

CTextureMemoryBudget::~CTextureMemoryBudget() = default;

boost::intrusive_ptr<ITexture> CTextureMemoryBudget::findProxy(const ITexture* /*texture*/) const
{
    return nullptr;
}

u32 CTextureMemoryBudget::getTextureSize(const ITexture* texture)
{
    const core::dimension2di size = texture->getSize();
    // Despite its name, levels holds the size of one face's mip chain, so a texture with six faces
    // counts six times that.
    const u32 levels =
        computeMipChainSize3D(texture->getPixelFormat(), static_cast<u32>(size.Width), static_cast<u32>(size.Height),
                              static_cast<u32>(texture->getDepth()), texture->getLevelCount(), false);
    return levels * texture->getFaceCount();
}

bool CTextureMemoryBudget::registerTexture(ITexture* texture)
{
    if (!texture) {
        return false;
    }
    const u32 size = getTextureSize(texture);
    zkf::ReadWriteMutexLock::ScopedWriteLock hold(m_lock);
    if (m_listed.count(texture) != 0) {
        return false;
    }
    // Comparing with what is left avoids a sum that could wrap: with a budget of 100 and 70 in
    // use, 30 fits and 31 is refused.
    if (m_budget - m_bytesInUse < size) {
        return false;
    }
    const u32 now = os::Timer::getTickCount();
    texture->setLoadFrame(now);
    // The listing number orders textures that were stamped in the same tick.
    const SKey key(now, m_nextListing++);
    m_order.emplace(key, texture);
    m_listed.emplace(texture, key);
    m_bytesInUse += size;
    return true;
}

bool CTextureMemoryBudget::unregisterTexture(ITexture* texture)
{
    return unlist(texture);
}

bool CTextureMemoryBudget::unlist(ITexture* texture)
{
    {
        zkf::ReadWriteMutexLock::ScopedReadLock hold(m_lock);
        if (m_listed.count(texture) == 0) {
            return false;
        }
    }
    zkf::ReadWriteMutexLock::ScopedWriteLock hold(m_lock);
    const auto found = m_listed.find(texture);
    // Another thread may have taken it out between the two holds.
    if (found == m_listed.end()) {
        return false;
    }
    m_bytesInUse -= getTextureSize(texture);
    m_order.erase(found->second);
    m_listed.erase(found);
    return true;
}

void CTextureMemoryBudget::touchTexture(ITexture* texture)
{
    // Only the stamp changes here; m_order keeps the old key until makeRoom meets the texture and
    // refiles it.
    texture->setLoadFrame(os::Timer::getTickCount());
}

bool CTextureMemoryBudget::makeRoom(u32 bytes)
{
    {
        zkf::ReadWriteMutexLock::ScopedReadLock hold(m_lock);
        if (static_cast<s64>(bytes) + m_bytesInUse <= static_cast<s64>(m_budget)) {
            return true;
        }
    }
    zkf::ReadWriteMutexLock::ScopedWriteLock hold(m_lock);
    // Signed, because another thread may have freed space between the two holds; a negative value
    // skips the loop and reports success.
    s64 needed = static_cast<s64>(bytes) + m_bytesInUse - static_cast<s64>(m_budget);
    const u32 now = os::Timer::getTickCount();
    while (needed > 0 && !m_order.empty()) {
        const auto oldest = m_order.begin();
        ITexture* victim = oldest->second;
        const u32 frame = victim->getLoadFrame();
        if (frame != oldest->first.first) {
            // Used since it was placed: it moves to the place of its new
            // stamp (keeping its listing number) and the next is looked at.
            auto node = m_order.extract(oldest);
            node.key().first = frame;
            m_listed[victim] = node.key();
            m_order.insert(std::move(node));
            continue;
        }
        // The front entry has the lowest filed stamp, so once it is too recent to evict the search
        // ends and the call returns false. Textures evicted before that stay evicted.
        if (now - frame < PROTECTED_FRAMES) {
            break;
        }
        const u32 size = getTextureSize(victim);
        m_order.erase(oldest);
        m_listed.erase(victim);
        // The manager drops the data without calling back into the budget,
        // which is locked here.
        if (m_manager && victim->getMemoryProvider().get() == this) {
            m_manager->dropTextureData(victim, true);
        }
        m_bytesInUse -= size;
        needed -= size;
    }
    return needed <= 0;
}

u32 CTextureMemoryBudget::getBytesInUse()
{
    zkf::ReadWriteMutexLock::ScopedReadLock hold(m_lock);
    return m_bytesInUse;
}

u32 CTextureMemoryBudget::getTextureCount()
{
    zkf::ReadWriteMutexLock::ScopedReadLock hold(m_lock);
    return static_cast<u32>(m_listed.size());
}

}  // namespace tessel::video
