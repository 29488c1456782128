// Resource bytes from the fuzzer, loaded as a binary Collada resource through
// the resource file manager and built into a scene with the default factory
// and the null driver: nodes and every instance kind, billboards, lights,
// cameras, force fields, animation packages, morph and skin controllers.
// The scene then sits in a scene manager for one frame of animation and
// drawing, and is dropped with the file.
//
// Then every record of the other block kinds is built on its own, whether a
// scene names it or not: the meshes of the geometries, the controllers (skin
// meshes over their blocks, morphs, shared data), the particle systems, and
// the file's animations played onto the root that holds them, again for a
// frame of animation and drawing. Odd inputs are read with every block
// preloaded first, so that the preload's reading of the same blocks runs too.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ISkinnedMesh.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace {

using namespace tessel;

// Formats every message, as a real logger would, and keeps none.
class DiscardLogger : public ILogger {
public:
    ELogLevel getLogLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELogLevel) override {}
    void log(const char*, const char*, ELogLevel) override {}
    void log(const char*, ELogLevel) override {}
    void logf(ELogLevel, const char* format, va_list args) override
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
    }
};

// The folder the input is written to, the file system over it and the
// managers, made once for the whole run.
struct Setup {
    Setup()
    {
        char pattern[] = "/tmp/fuzz-collada-scene-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        folder = pattern;
        if (!core::CSharedStringHeap::exists()) {
            core::CSharedStringHeap::create();
        }
        os::Printer::setLogger(&logger);
        fs.SetDataDir(folder.c_str());
        fileSystem = new io::CFileSystem(&fs);
        resources = new collada::CColladaResFileManager(fileSystem.get());
        driver = video::createNullDriver(nullptr);
    }

    std::string folder;
    DiscardLogger logger;
    zkf::Fs fs;
    zkf::FileStreamManager streams;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> resources;
    // Streamed and stored animation blocks are read through it.
    collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

// Records of one kind built per input, at most: enough for every seed, and
// a bound on the work a forged count can ask for.
constexpr u32 MaxRecords = 16;

// One frame of animation and drawing, then half a second more.
void playFrame(video::IVideoDriver* driver, scene::ISceneNode* root)
{
    boost::intrusive_ptr<scene::CSceneManager> manager(new scene::CSceneManager(driver, nullptr));
    manager->getRootSceneNode()->addChild(root);
    manager->update(16.0f);
    manager->drawAll();
    manager->update(500.0f);
    manager->drawAll();
    root->remove();
}

void buildEveryRecord(video::IVideoDriver* driver, u32 flags)
{
    namespace lay = collada::res::layout;
    const collada::CColladaDatabase db("scene.bdae", flags, nullptr);
    const u8* top = db.getResFile() ? db.getRoot() : nullptr;
    if (top == nullptr) {
        return;
    }
    collada::CColladaFactory& factory = db.getFactory();
    const boost::intrusive_ptr<collada::CRootSceneNode> root(new collada::CRootSceneNode(db));
    const auto show = [&](scene::IMesh* mesh, bool skinned) {
        if (mesh == nullptr) {
            return;
        }
        mesh->getBoundingBox();
        const boost::intrusive_ptr<scene::ISceneNode> node = skinned
                                                                 ? factory.createSkinnedMeshSceneNode(db, mesh, nullptr)
                                                                 : factory.createMeshSceneNode(db, mesh, nullptr);
        if (node) {
            root->addChild(node.get());
        }
    };
    const u32 geometries = static_cast<u32>(std::max(db.getGeometryCount(), 0));
    for (u32 i = 0; i < geometries && i < MaxRecords; ++i) {
        if (const u8* geometry = db.getGeometry(static_cast<s32>(i))) {
            const boost::intrusive_ptr<scene::IMesh> mesh = db.constructMesh(driver, geometry);
            show(mesh.get(), false);
        }
    }
    for (u32 i = 0; i < MaxRecords; ++i) {
        const u8* controller = db.getArrayElement(top + lay::RootControllers, lay::ControllerSize, i);
        if (controller == nullptr) {
            break;
        }
        const boost::intrusive_ptr<IReferenceCounted> made = db.constructController(driver, controller, root.get());
        auto* mesh = dynamic_cast<scene::IMesh*>(made.get());
        show(mesh, dynamic_cast<collada::ISkinnedMesh*>(mesh) != nullptr);
    }
    for (u32 i = 0; i < MaxRecords; ++i) {
        const u8* system = db.getArrayElement(top + lay::RootParticleSystems, lay::ParticleSystemSize, i);
        if (system == nullptr) {
            break;
        }
        if (const boost::intrusive_ptr<scene::ISceneNode> node =
                factory.createParticleSystemSceneNode(db, driver, system, nullptr, root.get())) {
            root->addChild(node.get());
        }
    }
    if (const boost::intrusive_ptr<collada::IColladaSceneNodeAnimator> animator = db.constructAnimator()) {
        root->addAnimator(animator.get());
    }
    root->finishConstruction();
    playFrame(driver, root.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Packages (zip archives) have fuzz targets of their own, and one of an
    // old version would be handed to the external converter.
    if (size > (1u << 20) || (size >= 2 && data[0] == 'P' && data[1] == 'K')) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    static Setup* setup = new Setup;
    const std::string path = setup->folder + "/scene.bdae";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        return 0;
    }
    {
        const boost::intrusive_ptr<collada::CRootSceneNode> root = collada::CColladaDatabase::constructScene(
            "scene.bdae", setup->driver.get(), collada::CColladaDatabase::SCENE_DEFAULT_FLAGS, nullptr);
        if (root) {
            playFrame(setup->driver.get(), root.get());
        }
    }
    setup->resources->unload("scene.bdae", true);
    // Every block kind preloaded: animations, meshes, skins and morphs.
    using Manager = collada::CColladaResFileManager;
    buildEveryRecord(setup->driver.get(), size % 2 != 0 ? Manager::LOAD_ANIMATION_BLOCKS | Manager::LOAD_MESH_BLOCKS |
                                                              Manager::LOAD_SKIN_BLOCKS | Manager::LOAD_MORPH_BLOCKS
                                                        : 0u);
    setup->resources->unload("scene.bdae", true);
    return 0;
}
