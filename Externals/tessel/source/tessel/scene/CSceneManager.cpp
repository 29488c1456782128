#include "tessel/scene/CSceneManager.h"

#include "tessel/scene/ISceneNode.h"

namespace tessel::scene {

CSceneManager::CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem)
    : m_Driver(driver), m_FileSystem(fileSystem)
{
}

CSceneManager::~CSceneManager() = default;

}  // namespace tessel::scene
