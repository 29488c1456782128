// A Model3D showing the box scene beside the engine drawing the same scene
// straight through a scene manager of its own: the model's display adds the
// flush of the Flash drawing, the node placement from the display tree, the
// projection and the restore of the engine's transforms around the same
// scene draw. Both draw on the engine's null driver; the box file comes from
// our ".bdae" writer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SwfWriter.h"
#include "SwfcoreLibraryRun.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "swfcore/builtins/ASModel3D.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/TagLoaders.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace bench_swfcore_model3d {

namespace {

// A cube of two material groups under a short node tree.
bdae::Scene boxScene()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof p);
    }
    const std::vector<uint32_t> faces[2] = {
        {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 4, 6, 0, 6, 2},
        {1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3},
    };
    for (const std::vector<uint32_t>& face : faces) {
        bdae::MeshGroup group;
        group.largest = 7;
        group.indexCount = uint32_t(face.size());
        group.indices = bdae::indices16(face);
        mesh.groups.push_back(group);
    }
    mesh.box = {-1, -1, -1, 1, 1, 1};
    bdae::Scene scene;
    bdae::Instance box;
    box.type = 3;
    box.ref = "#box";
    box.materials = {0, 1};
    bdae::Node hand;
    hand.id = hand.name = "hand";
    bdae::Node arm;
    arm.id = arm.name = "arm";
    arm.children = {hand};
    bdae::Node body;
    body.id = body.name = "body";
    body.instances = {box};
    body.children = {arm};
    scene.nodeLibraries = {{"lib", "Library", {body}}};
    scene.scenes = {{6, "#lib"}};
    bdae::EffectTechnique technique{"default", {bdae::EffectPass{}}, 0};
    bdae::Effect effect("boxfx");
    effect.techniques = {technique};
    scene.effects = {effect};
    scene.materials = {bdae::Material("matA", 0, "", "#boxfx"), bdae::Material("matB", 0, "", "#boxfx")};
    scene.geometries = {{"box", mesh}};
    return scene;
}

// The engine's files over a folder holding "box.bdae", and the player
// library on the null driver, made for each run: the framework's file system
// and stream manager and the library are one per process.
struct ModelBench {
    ModelBench()
    {
        folder = std::filesystem::temp_directory_path() / ("bench_model3d_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(boxScene()));
        std::ofstream(folder / "box.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        fs->SetDataDir(folder.c_str());
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = tessel::video::createNullDriver(nullptr);
        swfcore::InitParams params;
        params.driver = driver;
        library.emplace(params);
        player = std::make_unique<swfcore::Player>();
    }
    ~ModelBench() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::unique_ptr<zkf::Fs> fs = std::make_unique<zkf::Fs>();
    std::unique_ptr<zkf::FileStreamManager> streams = std::make_unique<zkf::FileStreamManager>();
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
    std::optional<swfbench::LibraryRun> library;
    std::unique_ptr<swfcore::Player> player;
};

// The model with the box at the centre of a 550 x 400 stage.
struct StagedModel {
    explicit StagedModel(ModelBench& b)
    {
        swfcore::register_all_tag_loaders();
        swfwrite::SwfWriter writer;
        writer.showFrame();
        std::vector<uint8_t> bytes = writer.finish(false);
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        definition = new (swfcore::swf_new(sizeof(swfcore::MovieDefImpl)))
            swfcore::MovieDefImpl(b.player.get(), 0, 0, "stage.swf");
        definition->read(&file);
        file.close();
        movie = definition->createInstance();
        swfcore::StrongRef<swfcore::ASObject> object(b.player->getClassRegistry().createInstance(
            swfcore::String("zkuic.extensions"), swfcore::String("Model3D")));
        model = swfcore::as_cast<swfcore::ASModel3D::kModel3DId, swfcore::ASModel3D>(object.get());
        if (!model || !movie || !model->load("box.bdae", nullptr)) {
            model = nullptr;
            return;
        }
        swfcore::Matrix place;
        place.tx = 275.0f;
        place.ty = 200.0f;
        model->setMatrix(place);
        model->setScale(50.0f);
        movie->getRootSpriteInstance()->addChild(model.get());
        model->display();
    }

    swfcore::StrongRef<swfcore::MovieDefImpl> definition;
    swfcore::StrongRef<swfcore::RootMovie> movie;
    swfcore::StrongRef<swfcore::ASModel3D> model;
};

void BM_Model3DDisplay(benchmark::State& state)
{
    ModelBench b;
    StagedModel staged(b);
    swfcore::ASModel3D* model = staged.model.get();
    if (model == nullptr) {
        state.SkipWithError("no model");
        return;
    }
    for (auto _ : state) {
        model->display();
    }
}
BENCHMARK(BM_Model3DDisplay);

// The peer: the same file's scene in a scene manager of its own, with the
// camera, projection and placement the model's display computed, drawn
// directly.
void BM_SceneManagerDrawsTheSameScene(benchmark::State& state)
{
    ModelBench b;
    StagedModel staged(b);
    swfcore::ASModel3D* model = staged.model.get();
    const boost::intrusive_ptr<tessel::scene::CSceneManager> scenes(
        new tessel::scene::CSceneManager(b.driver.get(), nullptr));
    const tessel::collada::CColladaDatabase database("box.bdae");
    const boost::intrusive_ptr<tessel::collada::CRootSceneNode> root = database.constructScene(b.driver.get(), 64);
    if (!root || model == nullptr) {
        state.SkipWithError("no scene");
        return;
    }
    scenes->getRootSceneNode()->addChild(root.get());
    tessel::scene::CCameraSceneNode* seen = model->getCamera();
    const boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera(new tessel::scene::CCameraSceneNode());
    camera->setPosition(seen->getPosition());
    camera->setTarget(seen->getTarget());
    camera->setUpVector(seen->getUpVector());
    camera->setProjectionMatrix(seen->getProjectionMatrix(), false);
    scenes->getRootSceneNode()->addChild(camera.get());
    scenes->setActiveCamera(camera.get());
    const tessel::core::matrix4 place = model->getRootNode()->getAbsoluteTransformation();
    for (auto _ : state) {
        root->setAbsoluteTransformation(place);
        scenes->getRootSceneNode()->updateAbsolutePositionRecursive(true, true);
        scenes->drawAll();
    }
    scenes->getRootSceneNode()->removeAll();
}
BENCHMARK(BM_SceneManagerDrawsTheSameScene);

}  // namespace

}  // namespace bench_swfcore_model3d
