#include "tessel/video/CTextureMemoryBudget.h"

#include <algorithm>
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
    // Least recently used first, the earlier listed among equals: a heap
    // over (frame, position) gives each next victim without a scan of the
    // whole list per eviction.
    std::vector<std::pair<u32, std::size_t>> order;
    order.reserve(m_textures.size());
    for (std::size_t i = 0; i < m_textures.size(); ++i) {
        order.emplace_back(m_textures[i]->getLoadFrame(), i);
    }
    const auto later = [](const std::pair<u32, std::size_t>& a, const std::pair<u32, std::size_t>& b) { return a > b; };
    std::make_heap(order.begin(), order.end(), later);
    std::vector<bool> evicted(m_textures.size(), false);
    bool anyEvicted = false;
    while (needed > 0 && !order.empty()) {
        std::pop_heap(order.begin(), order.end(), later);
        const std::pair<u32, std::size_t> oldest = order.back();
        order.pop_back();
        if (now - oldest.first < PROTECTED_FRAMES) {
            break;
        }
        ITexture* victim = m_textures[oldest.second];
        evicted[oldest.second] = true;
        anyEvicted = true;
        const u32 size = getTextureSize(victim);
        // The manager drops the data without calling back into the budget,
        // which is locked here.
        if (m_manager && victim->getMemoryProvider().get() == this) {
            m_manager->dropTextureData(victim, true);
        }
        m_bytesInUse -= size;
        needed -= size;
    }
    if (anyEvicted) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_textures.size(); ++i) {
            if (!evicted[i]) {
                m_textures[kept++] = m_textures[i];
            }
        }
        m_textures.resize(kept);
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
