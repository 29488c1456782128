#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene

// Instances of one ".bdae" model, lent out and taken back, so that markers
// and icons that come and go every frame never build a scene again. The
// pool grows in batches and keeps its instances for its own life.
class ModelPool {
public:
    // Names the model and the scene manager (with its driver) its instances
    // are built with; both lists start empty.
    void SetModel(const std::string& name, tessel::scene::CSceneManager* sceneManager);
    // A free instance, moved to the used list; when none is free the pool
    // first grows by max(4, used / 2) instances. Null when the model cannot
    // be built.
    boost::intrusive_ptr<tessel::scene::ISceneNode> Take();
    // Takes back an instance this pool handed out: it leaves its parent,
    // becomes free again and `node` is cleared. False (and nothing changed)
    // for null or for a node the pool never lent.
    bool Give(boost::intrusive_ptr<tessel::scene::ISceneNode>& node);
    // Every lent instance becomes free again, without being destroyed.
    void Reset();

    const std::string& GetName() const { return m_Name; }
    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetUsedCount() const { return m_Used.size(); }

private:
    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    std::string m_Name;
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> m_Free;
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> m_Used;
};
