#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"

namespace tessel::io {
class IFileSystem;
}
namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {

class ISceneNode;

// The scene graph's owner. So far it holds the driver, the file system, the
// root of the node tree and the active camera; both nodes stay empty until
// the scene graph builds them.
class CSceneManager : public IReferenceCounted {
public:
    CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem);
    ~CSceneManager() override;

    boost::intrusive_ptr<ISceneNode>& getRootSceneNode() { return m_RootSceneNode; }
    boost::intrusive_ptr<ISceneNode>& getActiveCamera() { return m_ActiveCamera; }
    video::IVideoDriver* getVideoDriver() const { return m_Driver; }
    io::IFileSystem* getFileSystem() const { return m_FileSystem; }

private:
    // The device holds both for longer than the scene manager.
    video::IVideoDriver* m_Driver;
    io::IFileSystem* m_FileSystem;
    boost::intrusive_ptr<ISceneNode> m_RootSceneNode;
    boost::intrusive_ptr<ISceneNode> m_ActiveCamera;
};

}  // namespace tessel::scene
