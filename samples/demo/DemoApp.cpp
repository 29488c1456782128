/*
 * Drives the demo from command line to exit. The constructor stores the options, Init brings up
 * the framework, the engine device, a small node scene, the cube and quad, and the optional GUI,
 * in that order because each stands on the one before. Update then steps the device and draws one
 * frame per call, and the shared frame counter turns the cube, picks the frame to capture and ends
 * a limited run. Escape asks for the same quit as the frame limit.
 */
#include "DemoApp.h"

#include "DemoGUI.h"

#include "tessel/IDevice.h"
#include "tessel/collada/CColladaDefaultEffectDatabase.h"
#include "tessel/createDevice.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/Main.h"
#include "zkf/core/StringUtils.h"
#include "zkf/input/InputEvents.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace zkf::demo {

namespace {

// The framework key code of Escape, which ends the demo.
constexpr int32_t ESCAPE_KEY_CODE = 52;

}  // namespace

DemoApp::DemoApp(int argc, char** argv)
{
    // Options come as name and value pairs, matched without regard to case. Stopping at argc - 1
    // means argv[i + 1] is a real argument, so a name in last place is ignored; when an option is
    // repeated, the later value wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (Stricmp(argv[i], "-frames") == 0)
            mFrameLimit = std::strtoll(argv[i + 1], nullptr, 10);
        else if (Stricmp(argv[i], "-capture") == 0)
            mCapturePath = argv[i + 1];
        else if (Stricmp(argv[i], "-gui") == 0)
            mGUIPath = argv[i + 1];
        else if (Stricmp(argv[i], "-effects") == 0)
            mEffectsPath = argv[i + 1];
    }
    // The framework has moved the working folder to the program's own by
    // now: files named relative to the shell's folder ($PWD) are held
    // absolute.
    const char* shellFolder = std::getenv("PWD");
    // The base is empty unless PWD holds an absolute path, and then relative names stay as given.
    // With PWD at /home/demo, "-gui menu.xml" becomes /home/demo/menu.xml.
    const std::filesystem::path base =
        shellFolder != nullptr && shellFolder[0] == '/' ? std::filesystem::path(shellFolder) : std::filesystem::path();
    for (std::string* path : {&mGUIPath, &mEffectsPath}) {
        if (!path->empty() && std::filesystem::path(*path).is_relative() && !base.empty())
            *path = (base / *path).string();
    }
}

DemoApp::~DemoApp()
{
    // The scene's objects go before the engine that made them, and the
    // engine before the framework application it stands on.
    mScene.Release();
    // Cleared together with the scene's objects, because DrawFrame takes this flag as leave to use
    // them.
    mSceneReady = false;
    m_DevicePtr = nullptr;
    std::printf("DemoApp: %llu frames\n", static_cast<unsigned long long>(mFramesDrawn));
}

bool DemoApp::Init(CreationSettings& settings)
{
    settings.createWindow = true;
    settings.presentFrames = true;
    settings.colorBits = 24;
    settings.depthBits = 24;
    // An OpenGL context: the engine draws through its OpenGL driver.
    settings.renderer = 8;
    settings.SetAppName("zkf demo");
    // The settings have to be filled in before this call, which takes them, and the device is
    // created after it because it is built on the initialised application.
    if (!App::Init(settings))
        return false;
    m_DevicePtr = tessel::createDevice(this);
    if (!m_DevicePtr) {
        std::printf("Application::Init ERROR: m_Driver is NULL!\n");
        std::fflush(stdout);
        return false;
    }
    // The scene: a camera looking at an empty node in front of it.
    if (tessel::scene::CSceneManager* scene = m_DevicePtr->getSceneManager()) {
        tessel::scene::ISceneNode* root = scene->getRootSceneNode().get();
        boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera(new tessel::scene::CCameraSceneNode(
            -1, tessel::core::vector3df(0, 0, 50), tessel::core::vector3df(0, 0, 0)));
        root->addChild(camera.get());
        scene->setActiveCamera(camera.get());
        boost::intrusive_ptr<tessel::scene::CEmptySceneNode> pivot(new tessel::scene::CEmptySceneNode(1));
        pivot->setName("pivot");
        root->addChild(pivot.get());
    }
    // The 2D drawer's effects come from "./DefaultEffects.bdae" in the
    // folder the application runs in, unless another file is named.
    if (!mEffectsPath.empty()) {
        // The opener keeps its own copy of the path, so it does not depend on this object's
        // member, and it ignores the file name it is called with.
        const std::string effects = mEffectsPath;
        m_DevicePtr->getVideoDriver()->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
            [effects](const char*, tessel::video::IMaterialRendererFactory* factory) {
                return tessel::collada::CColladaDefaultEffectDatabase::open(effects.c_str(), factory);
            });
    }
    // A scene that cannot be created does not stop the program: the flag stays false and DrawFrame
    // leaves the cube and quad out. A named GUI file that fails to load does make Init fail.
    mSceneReady = mScene.Create(m_DevicePtr->getVideoDriver());
    if (!LoadGUI())
        return false;
    int32_t width = 0;
    int32_t height = 0;
    GetRawWindowSize(width, height);
    std::printf("DemoApp: window %d x %d, profile %s\n", width, height, GetDeviceName());
    std::fflush(stdout);
    return true;
}

void DemoApp::Update()
{
    App::Update();
    // Tested after the base update, so once the application has stopped running no further frame
    // is drawn or counted.
    if (!mRunning)
        return;
    m_DevicePtr->run();
    DrawFrame();
    ++mFramesDrawn;
    // The counter already includes this frame: with -frames 3 the quit is requested when it
    // reaches 3. A limit of 0 still lets one frame through, and a negative limit, the default,
    // means no limit.
    if (mFrameLimit >= 0 && static_cast<int64_t>(mFramesDrawn) >= mFrameLimit)
        RequestQuit();
}

void DemoApp::DrawFrame()
{
    tessel::video::IVideoDriver* driver = m_DevicePtr->getVideoDriver();
    if (driver == nullptr || !driver->beginScene())
        return;
    // Adding a half rounds to the nearest step instead of cutting off: 0.2, 0.4 and 0.8 become 51,
    // 102 and 204.
    auto byte = [](float channel) { return static_cast<uint32_t>(channel * 255.0f + 0.5f); };
    driver->setClearColor(
        tessel::video::SColor(255, byte(CLEAR_COLOUR[0]), byte(CLEAR_COLOUR[1]), byte(CLEAR_COLOUR[2])));
    driver->clearBuffers(3);
    if (tessel::scene::CSceneManager* scene = m_DevicePtr->getSceneManager()) {
        scene->update(tessel::scene::CSceneManager::kReadTimer);
        scene->drawAll();
    }
    if (mSceneReady)
        mScene.Draw(driver, mFramesDrawn);
    DrawGUI(driver);
    // Update raises the counter after this method returns, hence the + 1: with -frames 3 the last
    // frame is drawn while the counter is 2. Without a limit no frame counts as the last, so
    // nothing is captured.
    const bool lastFrame = mFrameLimit >= 0 && static_cast<int64_t>(mFramesDrawn) + 1 >= mFrameLimit;
    // The capture has to come after all drawing and before swapBuffers, since a swap may leave the
    // back buffer's contents undefined.
    if (lastFrame && !mCapturePath.empty())
        WriteCapture();
    driver->endScene();
    driver->swapBuffers();
    driver->onEndFrame();
}

bool DemoApp::LoadGUI()
{
    // Having no GUI file is a success; mGUIReady stays false and DrawGUI does nothing.
    if (mGUIPath.empty())
        return true;
    tessel::gui::CGUIEnvironment* environment = m_DevicePtr->getGUIEnvironment();
    if (environment == nullptr || !environment->loadGUI(mGUIPath.c_str())) {
        std::printf("DemoApp: cannot load the GUI file %s\n", mGUIPath.c_str());
        std::fflush(stdout);
        return false;
    }
    LiftModalScreens(environment);
    mGUIReady = true;
    std::printf("DemoApp: GUI %s\n", mGUIPath.c_str());
    return true;
}

void DemoApp::DrawGUI(tessel::video::IVideoDriver* driver)
{
    if (!mGUIReady)
        return;
    // The environment takes the window's input from the device itself; here
    // it only draws, over the scene.
    driver->begin2DMode();
    m_DevicePtr->getGUIEnvironment()->drawAll();
    driver->end2DMode();
}

void DemoApp::WriteCapture() const
{
    tessel::video::IVideoDriver* driver = m_DevicePtr->getVideoDriver();
    boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
    // The file is opened only once there is an image, so a failed capture does not truncate an
    // existing file.
    FILE* file = image ? std::fopen(mCapturePath.c_str(), "wb") : nullptr;
    if (file == nullptr) {
        std::printf("DemoApp: cannot capture to %s\n", mCapturePath.c_str());
        return;
    }
    // R8G8B8A8 rows, top row first, written as the PPM's RGB rows.
    const uint32_t width = image->getWidth();
    const uint32_t height = image->getHeight();
    std::fprintf(file, "P6\n%u %u\n255\n", width, height);
    bool written = true;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stepped by the pitch, which may be larger than width * 4 when rows are padded.
        const uint8_t* row = image->getData() + y * image->getPitch();
        // Writes the first three of each pixel's four bytes, which drops alpha, and stops at the
        // first failed write.
        for (uint32_t x = 0; x < width && written; ++x)
            written = std::fwrite(row + 4 * x, 1, 3, file) == 3;
    }
    written = std::fclose(file) == 0 && written;
    std::printf("DemoApp: %s %s\n", written ? "captured" : "cannot capture to", mCapturePath.c_str());
}

bool DemoApp::OnEvent(const CoreEvent& event)
{
    // The type test must precede the cast, because only a key event may be read as KeyEvent.
    if (event.mType != IET_KEY_PRESSED)
        return false;
    const auto& key = static_cast<const KeyEvent&>(event);
    std::printf("DemoApp: key %d\n", key.mKeyCode);
    std::fflush(stdout);
    if (key.mKeyCode == ESCAPE_KEY_CODE)
        RequestQuit();
    // Returns false for Escape as well, so the result is the same for all events.
    return false;
}

}  // namespace zkf::demo

// Returns a heap object that nothing here deletes, so it passes to the caller.
zkf::App* NewApp(int argc, char** argv)
{
    std::printf("NewApp(%d)\n", argc);
    zkf::App* app = new zkf::demo::DemoApp(argc, argv);
    std::printf("NewApp OK.\n");
    return app;
}
