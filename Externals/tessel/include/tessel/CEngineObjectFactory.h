#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace zkf {
class Fs;
}

namespace tessel {

class COSOperator;
namespace collada {
class ISkinTechnique;
class ITimeline;
struct SSkinJointState;
}  // namespace collada
namespace gui {
class CGUIEnvironment;
}
class IReferenceCounted;
namespace io {
class IFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace video {
class C2DDrawer;
class IVideoDriver;
}  // namespace video

// Makes the engine-wide objects the device holds and a few smaller engine
// objects. Each result holds one reference for the caller. One factory
// serves the process; another can be installed in its place (a tool or a
// test that wants its own kinds).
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
    // Both forms give the new manager a new default scene processor; the
    // full form also hands it two services it only holds.
    virtual boost::intrusive_ptr<scene::CSceneManager> createSceneManager(video::IVideoDriver* driver,
                                                                          io::IFileSystem* fileSystem,
                                                                          IReferenceCounted* firstService,
                                                                          IReferenceCounted* secondService);
    virtual boost::intrusive_ptr<scene::CSceneManager> createSceneManager(video::IVideoDriver* driver,
                                                                          io::IFileSystem* fileSystem);
    virtual boost::intrusive_ptr<gui::CGUIEnvironment> createGUIEnvironment(io::IFileSystem* fileSystem,
                                                                            video::IVideoDriver* driver,
                                                                            COSOperator* osOperator);
    // Reserved: always null.
    virtual boost::intrusive_ptr<IReferenceCounted> createReserved() { return nullptr; }
    // A skinned mesh's two skinning techniques, over its skin block and its
    // joint state: on the processor (collada::CColladaSoftwareSkinTechnique)
    // and in the vertex shader (collada::CColladaHardwareSkinTechnique). The
    // skinned mesh owns what they return.
    virtual collada::ISkinTechnique* createSoftwareSkinningTechnique(const u8* skin, collada::SSkinJointState* joints);
    virtual collada::ISkinTechnique* createSkinningTechnique(const u8* skin, collada::SSkinJointState* joints);
    // The animator blender's clip handler: null until that class exists.
    virtual boost::intrusive_ptr<IReferenceCounted> createAnimationClipHandler() { return nullptr; }
    virtual boost::intrusive_ptr<video::C2DDrawer> create2DDrawer(video::IVideoDriver* driver);
    // An animator's clock: a collada::CTimeline at time 0 over [0, 0].
    virtual boost::intrusive_ptr<collada::ITimeline> createTimeline();
};

}  // namespace tessel
