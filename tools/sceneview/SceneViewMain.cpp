// sceneview: loads a ".bdae" scene into a scene manager, looks at it from a
// camera on the -Z axis and writes the last frame as a PNG.
//
//   sceneview file.bdae [--frames N] [--shot out.png] [--size S] [--distance D] [--step MS] [--describe]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaLODSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CRotatingBillboardSceneNode.h"
#include "tessel/createDevice.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/ImageFormats.h"
#include "zkf/app/App.h"
#include "zkf/app/Main.h"
#include "zkf/event/EventReceiver.h"

namespace {

// A viewer that runs for a set number of frames and then quits. The constructor reads the command
// line, Init opens the window and engine, loads the scene and places the camera, and each Update
// advances and draws one frame. The last frame is also where the picture is written and the node
// tree printed, so both show the scene after the same number of steps.
class SceneViewApp : public zkf::App {
public:
    // An option that needs a value is taken only when another argument follows, and the value is
    // then skipped by the ++i. A trailing "--frames" matches no branch and leaves the default of
    // 1. The first argument without a leading dash becomes the file; later ones are ignored, as
    // are unknown options.
    SceneViewApp(int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i) {
            const bool hasValue = i + 1 < argc;
            if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
                m_Frames = std::strtol(argv[++i], nullptr, 10);
            } else if (std::strcmp(argv[i], "--shot") == 0 && hasValue) {
                m_Shot = argv[++i];
            } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
                m_Size = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
            } else if (std::strcmp(argv[i], "--describe") == 0) {
                m_Describe = true;
            } else if (std::strcmp(argv[i], "--distance") == 0 && hasValue) {
                m_Distance = std::strtof(argv[++i], nullptr);
            } else if (std::strcmp(argv[i], "--step") == 0 && hasValue) {
                m_Step = std::strtof(argv[++i], nullptr);
            } else if (argv[i][0] != '-' && m_File.empty()) {
                m_File = argv[i];
            }
        }
    }

    ~SceneViewApp() override
    {
        // The scene goes before the engine that made it.
        m_Scene = nullptr;
        m_Device = nullptr;
    }

    // Each step needs the one before it: the settings are filled in before App::Init receives
    // them, the device is created from the initialised app, and the scene is built with the
    // device's video driver. The first failure returns false.
    bool Init(zkf::CreationSettings& settings) override
    {
        if (m_File.empty()) {
            std::fprintf(stderr, "usage: sceneview file.bdae [--frames N] [--shot out.png] [--size S]\n");
            return false;
        }
        settings.createWindow = true;
        settings.presentFrames = true;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.renderer = 8;
        settings.width = m_Size;
        settings.height = m_Size;
        settings.SetAppName("sceneview");
        if (!App::Init(settings)) {
            return false;
        }
        m_Device = tessel::createDevice(this);
        if (!m_Device || m_Device->getSceneManager() == nullptr) {
            std::fprintf(stderr, "sceneview: no engine device\n");
            return false;
        }
        tessel::scene::CSceneManager* scenes = m_Device->getSceneManager();
        m_Scene = tessel::collada::CColladaDatabase::constructScene(m_File.c_str(), m_Device->getVideoDriver());
        if (!m_Scene) {
            std::fprintf(stderr, "sceneview: cannot load %s\n", m_File.c_str());
            return false;
        }
        // The scene hangs below the manager's root so that updating and drawing the manager
        // reaches it; m_Scene keeps a reference for describe.
        scenes->getRootSceneNode()->addChild(m_Scene.get());
        boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera(new tessel::scene::CCameraSceneNode(
            -1, tessel::core::vector3df(0, 0, -m_Distance), tessel::core::vector3df(0, 0, 0)));
        // The window is m_Size by m_Size, so a ratio of 1 keeps the picture undistorted. It would
        // have to change if width and height ever differed.
        camera->setAspectRatio(1.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        return true;
    }

    void Update() override
    {
        App::Update();
        // The base update can end the run, and then no further frame is drawn or counted.
        if (!mRunning) {
            return;
        }
        m_Device->run();
        tessel::video::IVideoDriver* driver = m_Device->getVideoDriver();
        if (driver != nullptr && driver->beginScene()) {
            driver->setClearColor(tessel::video::SColor(255, 10, 20, 30));
            driver->clearBuffers(3);
            // A fixed step makes the scene's time after frame n exactly n
            // steps, whatever the machine's speed.
            m_Device->getSceneManager()->update(m_Step >= 0.0f ? m_Step : tessel::scene::CSceneManager::kReadTimer);
            m_Device->getSceneManager()->drawAll();
            // m_Drawn is raised only after the frame, so m_Drawn + 1 is the number of the frame
            // being drawn: with --frames 3 the shot is taken when m_Drawn is 2. It comes after
            // drawAll and before the buffers are swapped, while this frame is still the one being
            // drawn.
            if (m_Drawn + 1 >= m_Frames && !m_Shot.empty()) {
                writeShot(driver);
            }
            driver->endScene();
            driver->swapBuffers();
            driver->onEndFrame();
        }
        // Counts the update even when beginScene failed, so the run still ends. A frame count of
        // zero or less gives one update, since 1 already reaches it.
        if (++m_Drawn >= m_Frames) {
            // The tree as the last frame drew it (levels of detail chosen).
            if (m_Describe) {
                describe(*m_Scene, 0);
            }
            RequestQuit();
        }
    }

    bool OnEvent(const zkf::CoreEvent& /*event*/) override { return false; }

private:
    // The tree on standard output: type code, name, visibility; for
    // level-of-detail nodes their levels and the one shown, for rotating
    // billboards their size; for mesh nodes the buffers and materials they
    // draw.
    static void describe(tessel::scene::ISceneNode& node, int depth)
    {
        const tessel::u32 type = node.getType();
        // The type's four bytes are printed as characters in memory order; %.4s stops after them
        // because the number has no terminating zero. The empty string padded to depth * 2 makes
        // the indent, four spaces at depth 2.
        std::printf("%*s%.4s %s%s", depth * 2, "", reinterpret_cast<const char*>(&type), node.getName().c_str(),
                    node.isVisible() ? "" : " (hidden)");
        // The three casts are tested separately, not as alternatives, so a node that is more than
        // one of these kinds prints the details of each.
        if (auto* lod = dynamic_cast<tessel::collada::CColladaLODSceneNode*>(&node)) {
            std::printf(" levels %u level %d", lod->getLevelCount(), lod->getCurrentLevel());
        }
        if (auto* billboard = dynamic_cast<tessel::collada::CRotatingBillboardSceneNode*>(&node)) {
            std::printf(" size %g x %g material %s", static_cast<double>(billboard->getWidth()),
                        static_cast<double>(billboard->getHeight()), billboard->getMaterial(0) ? "yes" : "none");
        }
        if (auto* meshNode = dynamic_cast<tessel::scene::IMeshSceneNode*>(&node);
            meshNode != nullptr && meshNode->getMesh() != nullptr) {
            const boost::intrusive_ptr<tessel::scene::IMesh> mesh = meshNode->getMesh();
            std::printf(" buffers %u", mesh->getMeshBufferCount());
            for (tessel::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
                const tessel::video::CMaterial* material = mesh->getMaterial(i).get();
                const char* name = material != nullptr ? material->getName() : nullptr;
                // Tells a missing material ("none") from one that exists but has no name ("yes").
                std::printf(" material%u %s", i,
                            material == nullptr                  ? "none"
                            : name != nullptr && name[0] != '\0' ? name
                                                                 : "yes");
            }
        }
        std::printf("\n");
        // Held while the children are walked, so the list cannot change under the loop. Each
        // recursive call takes its own while the callers' are still held, so the lock has to allow
        // nested reads on one thread.
        tessel::scene::SSceneGraphReadLock lock;
        for (tessel::scene::ISceneNode& child : node.getChildren()) {
            describe(child, depth + 1);
        }
    }

    // A failure at any stage ends in the "cannot write" line; it does not stop the program or
    // change its result.
    void writeShot(tessel::video::IVideoDriver* driver)
    {
        boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
        tessel::io::IFileSystem* files = m_Device->getFileSystem();
        // The file is created only once there is an image, so a failed capture does not leave an
        // empty file behind.
        boost::intrusive_ptr<tessel::io::IWriteFile> out =
            image && files != nullptr ? files->createAndWriteFile(m_Shot.c_str()) : nullptr;
        const boost::intrusive_ptr<tessel::video::IImageWriter> writer(tessel::video::createPNGImageWriter());
        // The test of out comes first, so the writer is never handed a null file.
        const bool written = out && writer->writeImage(out.get(), image, 0);
        std::printf("sceneview: %s %s\n", written ? "wrote" : "cannot write", m_Shot.c_str());
        // Output to a pipe is buffered in blocks; flushing lets a reading program see the line at
        // once.
        std::fflush(stdout);
    }

    std::string m_File;
    std::string m_Shot;
    long m_Frames = 1;
    long m_Drawn = 0;
    // Used for both the width and the height of the window, in pixels.
    int32_t m_Size = 64;
    float m_Distance = 3.0f;
    // Milliseconds a frame; negative: the engine's timer.
    float m_Step = -1.0f;
    bool m_Describe = false;
    // Declared before m_Scene, so member destruction would also release the scene first, the order
    // the destructor sets out.
    boost::intrusive_ptr<tessel::IDevice> m_Device;
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> m_Scene;
};

}  // namespace

// The caller receives a plain pointer to a new object and with it the duty to delete it.
zkf::App* NewApp(int argc, char** argv)
{
    return new SceneViewApp(argc, argv);
}

int main(int argc, char** argv)
{
    return zkf::RunProcess(argc, argv);
}
