#include "Game/States/ModelPool.h"

#include "tessel/scene/ISceneNode.h"

void ModelPool::SetModel(const std::string& name, tessel::video::IVideoDriver* driver)
{
    m_Name = name;
    m_Driver = driver;
    m_Free.clear();
    m_Used.clear();
}

boost::intrusive_ptr<tessel::scene::ISceneNode> ModelPool::Take()
{
    return nullptr;
}

bool ModelPool::Give(boost::intrusive_ptr<tessel::scene::ISceneNode>& /*node*/)
{
    return false;
}

void ModelPool::Reset() {}
