#include "tessel/scene/CDefaultSceneNodeFactory.h"

#include "tessel/io/IFileSystem.h"
#include "tessel/scene/ISceneNode.h"

namespace tessel::scene {

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(CSceneManager* manager, io::IFileSystem* fileSystem)
    : m_manager(manager), m_fileSystem(fileSystem)
{
}

CDefaultSceneNodeFactory::~CDefaultSceneNodeFactory() = default;

boost::intrusive_ptr<ISceneNode> CDefaultSceneNodeFactory::addSceneNode(const char* /*typeName*/,
                                                                        ISceneNode* /*parent*/)
{
    return nullptr;
}

const char* CDefaultSceneNodeFactory::getTypeName(u32 /*type*/) const
{
    return nullptr;
}

}  // namespace tessel::scene
