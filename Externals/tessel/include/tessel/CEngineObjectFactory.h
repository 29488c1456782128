#pragma once

#include <boost/intrusive_ptr.hpp>

namespace zkf {
class Fs;
}

namespace tessel {

class CDriverCompanion;
class COSOperator;
namespace gui {
class CGUIEnvironment;
}
namespace io {
class IFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}

// Makes the engine-wide objects the device holds. Each result holds one
// reference for the caller. One factory serves the process; another can be
// installed in its place (a tool or a test that wants its own kinds).
class CEngineObjectFactory {
public:
    virtual ~CEngineObjectFactory() = default;

    // The installed factory; the engine's own when none was installed.
    static CEngineObjectFactory& getInstance();
    // Installs `factory` (null restores the engine's own); returns the one
    // it replaces, or null when that was the engine's own. The caller keeps
    // ownership of what it installs.
    static CEngineObjectFactory* setInstance(CEngineObjectFactory* factory);

    virtual boost::intrusive_ptr<io::IFileSystem> createFileSystem(zkf::Fs* fs);
    virtual boost::intrusive_ptr<scene::CSceneManager> createSceneManager(video::IVideoDriver* driver,
                                                                          io::IFileSystem* fileSystem);
    virtual boost::intrusive_ptr<gui::CGUIEnvironment> createGUIEnvironment(io::IFileSystem* fileSystem,
                                                                            video::IVideoDriver* driver,
                                                                            COSOperator* osOperator);
    virtual boost::intrusive_ptr<CDriverCompanion> createDriverCompanion(video::IVideoDriver* driver);
};

}  // namespace tessel
