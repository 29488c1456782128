#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SLODTreeNode.h"

namespace tessel::scene {

namespace {

// Memory for tree nodes in blocks that never move; freed slots stay on a
// free list sorted by address, so the lowest one is reused first.
class CLODTreeNodePool {
public:
    CLODTreeNodePool() = default;
    CLODTreeNodePool(const CLODTreeNodePool&) = delete;
    CLODTreeNodePool& operator=(const CLODTreeNodePool&) = delete;

    ~CLODTreeNodePool()
    {
        // Trees still alive at exit: their nodes are destroyed here, and a
        // late release after this finds the pool closed.
        for (const std::unique_ptr<Slot[]>& block : m_Blocks) {
            for (u32 i = 0; i < BlockSize; ++i) {
                Slot* slot = &block[i];
                if (slot->used) {
                    std::destroy_at(slot->node());
                    slot->used = false;
                }
            }
        }
        s_Closed = true;
    }

    SLODTreeNode* allocate()
    {
        if (m_Free.empty()) {
            m_Blocks.push_back(std::make_unique<Slot[]>(BlockSize));
            Slot* block = m_Blocks.back().get();
            for (u32 i = 0; i < BlockSize; ++i) {
                m_Free.push_back(&block[i]);
            }
            std::sort(m_Free.begin(), m_Free.end());
        }
        Slot* slot = m_Free.front();
        m_Free.erase(m_Free.begin());
        slot->used = true;
        ++m_Used;
        return ::new (static_cast<void*>(slot->storage)) SLODTreeNode();
    }

    void release(SLODTreeNode* node)
    {
        Slot* slot = reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(node) - offsetof(Slot, storage));
        std::destroy_at(node);
        slot->used = false;
        --m_Used;
        m_Free.insert(std::lower_bound(m_Free.begin(), m_Free.end(), slot), slot);
    }

    u32 used() const { return m_Used; }
    u32 free() const { return static_cast<u32>(m_Free.size()); }

    static bool isClosed() { return s_Closed; }

private:
    struct Slot {
        alignas(SLODTreeNode) unsigned char storage[sizeof(SLODTreeNode)];
        bool used = false;
        SLODTreeNode* node() { return std::launder(reinterpret_cast<SLODTreeNode*>(storage)); }
    };
    static constexpr u32 BlockSize = 64;

    std::vector<std::unique_ptr<Slot[]>> m_Blocks;
    std::vector<Slot*> m_Free;
    u32 m_Used = 0;
    // Trivially destroyed, so it stays readable after the pool is gone.
    static inline bool s_Closed = false;
};

// One of the engine's static pools: built before the first scene.
CLODTreeNodePool g_Pool;

}  // namespace

SLODTreeNode* SLODTreeNodePool::allocate()
{
    return g_Pool.allocate();
}

void SLODTreeNodePool::release(SLODTreeNode* node)
{
    if (node == nullptr || CLODTreeNodePool::isClosed()) {
        return;
    }
    g_Pool.release(node);
}

void SLODTreeNodePool::dismantle(SLODTreeNode& node)
{
    for (SLODTreeNode* child : node.Children) {
        dismantle(*child);
        release(child);
    }
    node.Children.clear();
    node.FurtherNodes.clear();
    node.Node.reset();
}

u32 SLODTreeNodePool::getUsedCount()
{
    return g_Pool.used();
}

u32 SLODTreeNodePool::getFreeCount()
{
    return g_Pool.free();
}

}  // namespace tessel::scene
