#include "tessel/video/CTextureMemoryBudget.h"

#include <algorithm>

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
    if (std::find(m_textures.begin(), m_textures.end(), texture) != m_textures.end()) {
        return false;
    }
    if (m_budget - m_bytesInUse < size) {
        return false;
    }
    texture->setLoadFrame(os::Timer::getTickCount());
    m_textures.push_back(texture);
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
        if (std::find(m_textures.begin(), m_textures.end(), texture) == m_textures.end()) {
            return false;
        }
    }
    zkf::ReadWriteMutexLock::ScopedWriteLock hold(m_lock);
    const auto found = std::find(m_textures.begin(), m_textures.end(), texture);
    // Another thread may have taken it out between the two holds.
    if (found == m_textures.end()) {
        return false;
    }
    m_bytesInUse -= getTextureSize(texture);
    m_textures.erase(found);
    return true;
}

void CTextureMemoryBudget::touchTexture(ITexture* texture)
{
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
    s64 needed = static_cast<s64>(bytes) + m_bytesInUse - static_cast<s64>(m_budget);
    const u32 now = os::Timer::getTickCount();
    while (needed > 0 && !m_textures.empty()) {
        // The first listed among equals: registration order breaks ties.
        auto oldest = m_textures.begin();
        for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
            if ((*it)->getLoadFrame() < (*oldest)->getLoadFrame()) {
                oldest = it;
            }
        }
        ITexture* victim = *oldest;
        if (now - victim->getLoadFrame() < PROTECTED_FRAMES) {
            return false;
        }
        m_textures.erase(oldest);
        const u32 size = getTextureSize(victim);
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
    return static_cast<u32>(m_textures.size());
}

}  // namespace tessel::video
