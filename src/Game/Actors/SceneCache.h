#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/intrusive_ptr.hpp>

namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene

// Scene subtrees the game no longer shows, kept hidden under one node named
// "cache_root" below the scene root so that the next request for the same
// model takes them back instead of loading the file again. Callers find a
// cached subtree by name under the cache root and move it back themselves.
// When the option "SceneCache_Size" is reached the oldest one is dropped.
// Main thread only.
class SceneCache {
public:
    static constexpr const char* kRootNodeName = "cache_root";

    // The process-wide cache, made on first use and deleted at shutdown. It
    // works in the game's scene manager.
    static SceneCache* GetInstance();
    static void DeleteInstance();

    SceneCache();
    // The subtrees stay under the scene root until the scene is cleared.
    ~SceneCache();

    SceneCache(const SceneCache&) = delete;
    SceneCache& operator=(const SceneCache&) = delete;

    void CreateRootCacheNode();
    // Takes the subtree over, detaching it; the caller's reference is used up.
    void Add(boost::intrusive_ptr<tessel::scene::ISceneNode> node);
    // Drops the oldest subtree (on equal ages the first name).
    void Evict();
    // Rebuilds the name list from the cache root's children, dropping the
    // names that are live in the scene again.
    void Sync();
    void Remove(const std::string& name);
    void AgeAll();
    // Empties the scene when the game leaves a map: everything but the
    // cache root goes, and cached copies of names still live are dropped.
    void Clear();

    tessel::scene::ISceneNode* GetCacheRoot() const { return m_RootCacheSceneNode.get(); }
    const std::map<std::string, int32_t>& GetCachedNames() const { return m_CachedNames; }

private:
    // The node of that name among the scene root's children other than the
    // cache root, searched depth-first; the first hit.
    bool IsNameLive(const std::string& name) const;
    boost::intrusive_ptr<tessel::scene::ISceneNode> FindCached(const std::string& name) const;
    uint32_t CachedCount() const;

    boost::intrusive_ptr<tessel::scene::ISceneNode> m_RootCacheSceneNode;
    std::map<std::string, int32_t> m_CachedNames;
};
