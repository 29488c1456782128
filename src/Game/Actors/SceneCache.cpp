/*
 * Keeps scene subtrees that left the scene under one hidden node, by name and up to a set number.
 * Add is the way in: it detaches the node, drops it when its name is still in use elsewhere in the
 * scene, and otherwise stores it, evicting older subtrees for room. m_CachedNames holds an age per
 * name, and it should match the hidden node's children; Sync brings it back in line when the
 * counts differ. Clear empties the rest of the scene around the cache.
 */
#include "Game/Actors/SceneCache.h"

#include <cstring>
#include <vector>

#include "Game/Game.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"

namespace {

using tessel::scene::ISceneNode;
using NodePtr = boost::intrusive_ptr<ISceneNode>;

constexpr const char* kSceneCacheReportFile = "src/Game/Actors/SceneCache.cpp";

SceneCache* g_SceneCache = nullptr;

tessel::scene::CSceneManager* gameSceneManager()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

// Null without a game or a scene manager; the callers test for that.
ISceneNode* sceneRoot()
{
    tessel::scene::CSceneManager* manager = gameSceneManager();
    return manager != nullptr ? manager->getRootSceneNode().get() : nullptr;
}

// Counted under the caller's hold of the scene-graph lock.
uint32_t countChildren(ISceneNode* node)
{
    uint32_t count = 0;
    for (ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        ++count;
    }
    return count;
}

// The direct child of that exact name: the cache's children are named by
// their subtrees' roots.
NodePtr childNamed(ISceneNode* parent, const std::string& name)
{
    // The result takes its reference while the lock is held, so the node stays valid for the
    // caller after the lock is gone.
    const tessel::scene::SSceneGraphReadLock lock;
    for (ISceneNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getName() == name) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

SceneCache* SceneCache::GetInstance()
{
    if (g_SceneCache == nullptr) {
        g_SceneCache = new SceneCache();
    }
    return g_SceneCache;
}

void SceneCache::DeleteInstance()
{
    delete g_SceneCache;
    // Cleared so that the next GetInstance builds a new cache instead of returning the deleted
    // one.
    g_SceneCache = nullptr;
}

SceneCache::SceneCache() = default;

SceneCache::~SceneCache()
{
    // The cached subtrees go with the cache: a cache made later over the
    // same scene starts its own root.
    if (m_RootCacheSceneNode) {
        m_RootCacheSceneNode->remove();
    }
}

void SceneCache::CreateRootCacheNode()
{
    ISceneNode* root = sceneRoot();
    if (m_RootCacheSceneNode) {
        ZKLegacy::Api::AssertFail(kSceneCacheReportFile, __LINE__, "SceneCache::CreateRootCacheNode",
                                  "\"m_RootCacheSceneNode == NULL\"");
    }
    if (root != nullptr && root->getSceneNodeFromName(kRootNodeName)) {
        ZKLegacy::Api::AssertFail(kSceneCacheReportFile, __LINE__, "SceneCache::CreateRootCacheNode",
                                  "\"pSceneManager->getRootSceneNode()->getSceneNodeFromName( "
                                  "SCENE_CACHE_ROOT_NODE_NAME ) == NULL\"");
    }
    m_RootCacheSceneNode = new tessel::scene::CEmptySceneNode();
    m_RootCacheSceneNode->setName(kRootNodeName);
    // Without a scene root the node stays unattached, and subtrees can still be stored under it.
    if (root != nullptr) {
        root->addChild(m_RootCacheSceneNode.get());
    }
    m_RootCacheSceneNode->setVisible(false);
}

// Looks below the root's children except the cache, so a stored copy does not make its own name
// live.
bool SceneCache::IsNameLive(const std::string& name) const
{
    ISceneNode* root = sceneRoot();
    if (root == nullptr) {
        return false;
    }
    const tessel::scene::SSceneGraphReadLock lock;
    for (ISceneNode* child = root->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        // The cache's own root is skipped by its exact name.
        if (std::strcmp(child->getName().c_str(), kRootNodeName) == 0) {
            continue;
        }
        if (child->getSceneNodeFromName(name.c_str())) {
            return true;
        }
    }
    return false;
}

NodePtr SceneCache::FindCached(const std::string& name) const
{
    return m_RootCacheSceneNode ? childNamed(m_RootCacheSceneNode.get(), name) : nullptr;
}

uint32_t SceneCache::CachedCount() const
{
    if (!m_RootCacheSceneNode) {
        return 0;
    }
    const tessel::scene::SSceneGraphReadLock lock;
    return countChildren(m_RootCacheSceneNode.get());
}

// Ages count the calls that did work, not time. With a limit of 2, adding A and then B leaves A at
// 2 and B at 1; adding C evicts A and ends with B at 2 and C at 1.
void SceneCache::Add(NodePtr node)
{
    if (!node) {
        return;
    }
    if (!m_RootCacheSceneNode) {
        CreateRootCacheNode();
    }
    // Already stored: neither its own age nor that of the others changes.
    if (node->getParent() == m_RootCacheSceneNode.get()) {
        return;
    }
    const std::string name = node->getName();
    // Detached before the name check, or IsNameLive would find this very node. The parameter's
    // reference keeps it alive in between.
    node->remove();

    if (IsNameLive(name)) {
        // The node is released here, not cached; the call still did work,
        // so the other subtrees grow older.
        Remove(name);
        AgeAll();
        return;
    }
    // When the name is stored already, the older subtree stays and only its age starts again; the
    // node passed in is let go on return.
    if (!FindCached(name)) {
        // The limit counts nodes while Evict picks from the list, so the two are brought into line
        // before room is made.
        if (m_CachedNames.size() != CachedCount()) {
            ZKLegacy::Api::debug_out("Inconsistent cache, listed=%d, nodes=%d", static_cast<int>(m_CachedNames.size()),
                                     static_cast<int>(CachedCount()));
            Sync();
        }
        // A negative limit, compared unsigned, is never reached.
        const uint32_t limit = static_cast<uint32_t>(GameOptions::GetInt("SceneCache_Size"));
        bool room = true;
        while (CachedCount() >= limit) {
            ZKLegacy::Api::debug_out("Cache full, making room.\n");
            const uint32_t before = CachedCount();
            Evict();
            // Nothing listed is left to drop (a limit of 0, or children other
            // code put there): the node cannot be kept.
            if (CachedCount() >= before) {
                room = false;
                break;
            }
        }
        if (!room) {
            // Released, and not listed: the list names only cached subtrees.
            AgeAll();
            return;
        }
        m_RootCacheSceneNode->addChild(node.get());
    }
    // AgeAll raises this to 1 right away, so the newest entry is still younger than any entry that
    // was there before.
    m_CachedNames[name] = 0;
    AgeAll();
}

void SceneCache::Evict()
{
    if (m_CachedNames.empty()) {
        return;
    }
    auto oldest = m_CachedNames.begin();
    for (auto it = m_CachedNames.begin(); it != m_CachedNames.end(); ++it) {
        // Strictly greater, so among equal ages the entry met first goes.
        if (it->second > oldest->second) {
            oldest = it;
        }
    }
    if (NodePtr cached = FindCached(oldest->first)) {
        cached->remove();
    }
    // Erased even when no node was found, so each call shortens the list and a stale name cannot
    // be picked twice.
    m_CachedNames.erase(oldest);
}

// Works from the list only: names without a node are dropped, and names live elsewhere lose both
// entry and node. A child that is not listed stays where it is.
void SceneCache::Sync()
{
    for (auto it = m_CachedNames.begin(); it != m_CachedNames.end();) {
        NodePtr cached = FindCached(it->first);
        if (!cached) {
            it = m_CachedNames.erase(it);
            continue;
        }
        if (IsNameLive(it->first)) {
            it = m_CachedNames.erase(it);
            // The entry and its key are gone by now; the reference in `cached` is what still
            // reaches the node.
            cached->remove();
            continue;
        }
        ++it;
    }
}

void SceneCache::Remove(const std::string& name)
{
    if (NodePtr cached = FindCached(name)) {
        cached->remove();
    }
    m_CachedNames.erase(name);
}

void SceneCache::AgeAll()
{
    for (auto& entry : m_CachedNames) {
        ++entry.second;
    }
}

// Without a cache node the whole scene goes, the manager's own clear included. With one, the
// root's other children are removed and the stored subtrees stay for later use.
void SceneCache::Clear()
{
    tessel::scene::CSceneManager* manager = gameSceneManager();
    if (manager == nullptr) {
        return;
    }
    ISceneNode* root = manager->getRootSceneNode().get();
    if (!m_RootCacheSceneNode) {
        if (root != nullptr) {
            root->removeAll();
        }
        manager->clear();
        return;
    }
    if (root == nullptr) {
        return;
    }
    {
        const tessel::scene::SSceneGraphReadLock lock;
        ZKLegacy::Api::debug_out("Clearing Root, which has %d children.", static_cast<int>(countChildren(root)));
    }
    std::vector<NodePtr> leaving;
    {
        const tessel::scene::SSceneGraphReadLock lock;
        for (ISceneNode* child = root->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (child->getName() != kRootNodeName) {
                // The vector holds references, so a child outlives its removal and its name can
                // still be read for the log.
                leaving.push_back(child);
            }
        }
    }
    // Removed after the walk: a removal changes the list being walked.
    for (const NodePtr& child : leaving) {
        ZKLegacy::Api::debug_out("     Removing %s.", child->getName().c_str());
        child->remove();
    }
    // With the other children gone no name is live any more, so this drops only the names that
    // have lost their node.
    Sync();
}
