/*
 * Creates the engine's default objects through one replaceable factory. Callers go through
 * getInstance, which gives the installed factory or else the built-in one, so a replacement
 * affects only objects requested after setInstance. Apart from the two skinning techniques, new
 * objects come back in an intrusive_ptr that already holds a reference.
 */
#include "tessel/CEngineObjectFactory.h"

#include "tessel/collada/CColladaHardwareSkinTechnique.h"
#include "tessel/collada/CColladaSoftwareSkinTechnique.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CDefaultSceneProcessor.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/C2DDrawer.h"

namespace tessel {

namespace {

CEngineObjectFactory sEngineFactory;
// Installed and read on the main thread only.
CEngineObjectFactory* sInstalled = nullptr;

}  // namespace

CEngineObjectFactory& CEngineObjectFactory::getInstance()
{
    return sInstalled != nullptr ? *sInstalled : sEngineFactory;
}

// Returns the factory installed before, or null if the built-in one was active, so handing the
// result back restores the earlier state. The factory is not owned and must stay alive while
// installed.
CEngineObjectFactory* CEngineObjectFactory::setInstance(CEngineObjectFactory* factory)
{
    CEngineObjectFactory* previous = sInstalled;
    // The built-in factory is stored as null, so a null result has one meaning whether it was
    // passed explicitly or never replaced.
    sInstalled = factory == &sEngineFactory ? nullptr : factory;
    return previous;
}

boost::intrusive_ptr<io::IFileSystem> CEngineObjectFactory::createFileSystem(zkf::Fs* fs)
{
    return new io::CFileSystem(fs);
}

boost::intrusive_ptr<scene::CSceneManager> CEngineObjectFactory::createSceneManager(video::IVideoDriver* driver,
                                                                                    io::IFileSystem* fileSystem,
                                                                                    IReferenceCounted* firstService,
                                                                                    IReferenceCounted* secondService)
{
    // The local pointer keeps the processor alive while the manager's constructor runs, and drops
    // its reference on return.
    boost::intrusive_ptr<scene::ISceneProcessor> processor(new scene::CDefaultSceneProcessor);
    return new scene::CSceneManager(driver, fileSystem, processor.get(), firstService, secondService);
}

boost::intrusive_ptr<scene::CSceneManager> CEngineObjectFactory::createSceneManager(video::IVideoDriver* driver,
                                                                                    io::IFileSystem* fileSystem)
{
    boost::intrusive_ptr<scene::ISceneProcessor> processor(new scene::CDefaultSceneProcessor);
    return new scene::CSceneManager(driver, fileSystem, processor.get());
}

boost::intrusive_ptr<gui::CGUIEnvironment> CEngineObjectFactory::createGUIEnvironment(io::IFileSystem* fileSystem,
                                                                                      video::IVideoDriver* driver,
                                                                                      COSOperator* osOperator)
{
    return new gui::CGUIEnvironment(fileSystem, driver, osOperator);
}

boost::intrusive_ptr<video::C2DDrawer> CEngineObjectFactory::create2DDrawer(video::IVideoDriver* driver)
{
    return new video::C2DDrawer(driver);
}

boost::intrusive_ptr<collada::ITimeline> CEngineObjectFactory::createTimeline()
{
    return new collada::CTimeline;
}

// Comes back as a bare pointer from new, so the caller has to take it over; the same holds for
// createSkinningTechnique.
collada::ISkinTechnique* CEngineObjectFactory::createSoftwareSkinningTechnique(const u8* skin,
                                                                               collada::SSkinJointState* joints)
{
    return new collada::CColladaSoftwareSkinTechnique(skin, joints);
}

collada::ISkinTechnique* CEngineObjectFactory::createSkinningTechnique(const u8* skin, collada::SSkinJointState* joints)
{
    return new collada::CColladaHardwareSkinTechnique(skin, joints);
}

}  // namespace tessel
