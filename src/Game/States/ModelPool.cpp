/*
 * Keeps the instances of one model in a free and a used list and moves nodes between the two.
 * SetModel comes first, since Take loads by its name when nothing is free. Give and Reset bring
 * nodes back to the free list, where the next Take finds them.
 */
#include "Game/States/ModelPool.h"

#include <algorithm>

#include "Core/GameUtils.h"
#include "tessel/scene/ISceneNode.h"

namespace modelpool {

// A pool grows by at least this many instances at a time.
constexpr size_t kMinimumGrowth = 4;

}  // namespace modelpool

void ModelPool::SetModel(const std::string& name, tessel::scene::CSceneManager* sceneManager)
{
    m_Name = name;
    m_SceneManager = sceneManager;
    m_Free.clear();
    m_Used.clear();
}

boost::intrusive_ptr<tessel::scene::ISceneNode> ModelPool::Take()
{
    if (m_Free.empty()) {
        // One opening of the file builds the whole batch.
        const size_t growth = std::max(modelpool::kMinimumGrowth, m_Used.size() / 2);
        // With 6 instances lent the batch is 4; with 20 it is 10.
        GameUtils::LoadSceneInstances(m_Free, m_Name.c_str(), m_SceneManager, static_cast<int>(growth));
        if (m_Free.empty()) {
            return nullptr;
        }
    }
    boost::intrusive_ptr<tessel::scene::ISceneNode> node = std::move(m_Free.back());
    m_Free.pop_back();
    m_Used.push_back(node);
    return node;
}

bool ModelPool::Give(boost::intrusive_ptr<tessel::scene::ISceneNode>& node)
{
    if (!node) {
        return false;
    }
    const auto found = std::find(m_Used.begin(), m_Used.end(), node);
    if (found == m_Used.end()) {
        return false;
    }
    // `node` still holds a reference, so the instance outlives its removal from the used list.
    m_Used.erase(found);
    node->remove();
    m_Free.push_back(std::move(node));
    node = nullptr;
    return true;
}

void ModelPool::Reset()
{
    for (boost::intrusive_ptr<tessel::scene::ISceneNode>& node : m_Used) {
        m_Free.push_back(std::move(node));
    }
    m_Used.clear();
}
