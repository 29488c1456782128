// A segmented model drawn by the OpenGL driver under Xvfb and read back:
// three segments with a red and a green variant each draw with one call
// per material group, and switching one segment's variant recolours only
// that segment's part of the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "bdae/DefaultEffects.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaModularMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CSegmentedMesh.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IBuffer.h"
#include "zktest/TempFolder.h"

#if defined(BDAE_EFFECTS_DIR)

namespace {

using namespace tessel;

constexpr u8 kClear[3] = {10, 20, 30};
constexpr float kXs[3] = {-0.8f, 0.0f, 0.8f};

// A square of side 0.6 around (x, 0), both windings.
bdae::MeshData square(float x)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[4][3] = {{x - 0.3f, -0.3f, 0}, {x + 0.3f, -0.3f, 0}, {x + 0.3f, 0.3f, 0}, {x - 0.3f, 0.3f, 0}};
    for (const auto& corner : corners) {
        const auto* bytes = reinterpret_cast<const u8*>(corner);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof corner);
    }
    const std::vector<u32> indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    bdae::MeshGroup group;
    group.largest = 3;
    group.indexCount = static_cast<u32>(indices.size());
    group.indices = bdae::indices16(indices);
    mesh.groups = {group};
    mesh.box = {x - 0.3f, -0.3f, 0, x + 0.3f, 0.3f, 0};
    return mesh;
}

bdae::Material flat(const std::string& id, const float colour[4])
{
    bdae::Material material(id, -1, "./DefaultEffects.bdae",
                            std::string("#") + video::CMaterialRendererManager::getDefaultEffectName(0));
    std::vector<u32> words(4);
    std::memcpy(words.data(), colour, 16);
    material.parameters.push_back({"materialColor", collada::ECVT_FLOAT4, 1, words, {}});
    return material;
}

// Segment i shows square i; its variants are the square in material 0
// (red, the one named like the segment) and in material 1 (green).
bdae::Scene modelScene()
{
    bdae::Scene scene;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    scene.materials = {flat("red", red), flat("green", green)};
    bdae::Instance model;
    model.type = 13;
    for (int s = 0; s < 3; ++s) {
        const std::string id = "part" + std::to_string(s);
        scene.geometries.push_back({id, square(kXs[s])});
        bdae::MeshSegment segment;
        segment.key = s;
        segment.name = "#" + id;
        for (const int material : {0, 1}) {
            bdae::Instance variant;
            variant.type = 3;
            variant.ref = "#" + id;
            variant.materials = {material};
            segment.variants.push_back(variant);
        }
        model.meshSegments.push_back(segment);
    }
    bdae::Node node;
    node.id = "model";
    node.instances = {model};
    scene.nodeLibraries = {{"scene", "Scene", {node}}};
    scene.scenes = {{6, "#scene"}};
    return scene;
}

class SegmentedMeshGLTest : public gltest::GLWindowTest {
protected:
    void write(const std::string& name, const std::vector<u8>& bytes)
    {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    boost::intrusive_ptr<video::CImage> drawFrame()
    {
        scene::CSceneManager* scenes = device->getSceneManager();
        if (!driver->beginScene()) {
            return nullptr;
        }
        driver->setClearColor(video::SColor(255, kClear[0], kClear[1], kClear[2]));
        driver->clearBuffers(3);
        scenes->update(scene::CSceneManager::kReadTimer);
        scenes->drawAll();
        boost::intrusive_ptr<video::CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        drawCalls = driver->getDrawCallCount();
        return image;
    }

    // The model under a camera in the scene; answers its segmented mesh.
    collada::CSegmentedMesh* loadModel()
    {
        write("DefaultEffects.bdae", bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR))));
        write("model.bdae", bdae::writePackage(bdae::buildResource(modelScene())));
        scene::CSceneManager* scenes = device->getSceneManager();
        root = collada::CColladaDatabase::constructScene((folder / "model.bdae").c_str(), driver);
        if (!root) {
            return nullptr;
        }
        scenes->getRootSceneNode()->addChild(root.get());
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -3), core::vector3df(0, 0, 0));
        camera->setAspectRatio(1.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
        root->getSceneNodesFromType(collada::ESNT_COLLADA_MODULAR_MESH, nodes);
        return nodes.size() == 1 ? dynamic_cast<collada::CSegmentedMesh*>(
                                       dynamic_cast<collada::CColladaMeshSceneNode&>(*nodes[0]).getMesh().get())
                                 : nullptr;
    }

    zktest::TempFolder folder{"segmented_mesh_gl"};
    u32 drawCalls = 0;
    boost::intrusive_ptr<collada::CRootSceneNode> root;
    boost::intrusive_ptr<scene::CCameraSceneNode> camera;
};

// Both buffers of every combined group are bound (or not) and hold client
// copies (or not).
void expectCombinedBuffers(const collada::CSegmentedMesh& mesh, bool bound, bool clientCopies)
{
    ASSERT_FALSE(mesh.getCombinedBuffers().empty());
    for (const collada::SCombinedBuffer& group : mesh.getCombinedBuffers()) {
        for (const video::IBuffer* buffer : {group.vertexBuffer.get(), group.indexBuffer.get()}) {
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->isBound(), bound);
            EXPECT_EQ(buffer->getClientData() != nullptr, clientCopies);
        }
    }
}

const u8* pixelAt(const video::CImage& image, u32 x, u32 y)
{
    return image.getData() + y * image.getPitch() + x * (image.getPitch() / image.getWidth());
}

// 0 red, 1 green, -1 anything else.
int colourAt(const video::CImage& image, u32 x, u32 y)
{
    const u8* p = pixelAt(image, x, y);
    if (p[0] > 200 && p[1] < 50 && p[2] < 50) {
        return 0;
    }
    if (p[0] < 50 && p[1] > 200 && p[2] < 50) {
        return 1;
    }
    return -1;
}

TEST_F(SegmentedMeshGLTest, SegmentsDrawPerMaterialGroupAndSwitchAlone)
{
    write("DefaultEffects.bdae", bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR))));
    write("model.bdae", bdae::writePackage(bdae::buildResource(modelScene())));
    scene::CSceneManager* scenes = device->getSceneManager();
    boost::intrusive_ptr<collada::CRootSceneNode> root =
        collada::CColladaDatabase::constructScene((folder / "model.bdae").c_str(), driver);
    ASSERT_TRUE(root);
    scenes->getRootSceneNode()->addChild(root.get());
    boost::intrusive_ptr<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -3), core::vector3df(0, 0, 0)));
    camera->setAspectRatio(1.0f);
    scenes->getRootSceneNode()->addChild(camera.get());
    scenes->setActiveCamera(camera.get());

    std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
    root->getSceneNodesFromType(collada::ESNT_COLLADA_MODULAR_MESH, nodes);
    ASSERT_EQ(nodes.size(), 1u);
    auto* mesh = dynamic_cast<collada::CSegmentedMesh*>(
        dynamic_cast<collada::CColladaMeshSceneNode&>(*nodes[0]).getMesh().get());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);

    boost::intrusive_ptr<video::CImage> image = drawFrame();
    ASSERT_TRUE(image);
    // One material group: one draw for all three parts.
    EXPECT_EQ(drawCalls, 1u);
    const u32 size = image->getWidth();
    // 0.8 to the side at distance 3 with a 72-degree field of view: about
    // 12 pixels from the centre of a 64-pixel window.
    const u32 columns[3] = {size / 2 + 12, size / 2, size / 2 - 12};
    for (const u32 x : columns) {
        EXPECT_EQ(colourAt(*image, x, size / 2), 0) << x;
    }

    // The middle segment turns green: two groups, two draws, and only the
    // middle part changes.
    mesh->setSegmentVariant(1, 1, true);
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    image = drawFrame();
    ASSERT_TRUE(image);
    EXPECT_EQ(drawCalls, 2u);
    EXPECT_EQ(colourAt(*image, columns[0], size / 2), 0);
    EXPECT_EQ(colourAt(*image, columns[1], size / 2), 1);
    EXPECT_EQ(colourAt(*image, columns[2], size / 2), 0);
    const u8* corner = pixelAt(*image, 0, 0);
    EXPECT_EQ(corner[0], kClear[0]);
    EXPECT_EQ(corner[1], kClear[1]);
    EXPECT_EQ(corner[2], kClear[2]);
}

TEST_F(SegmentedMeshGLTest, RebuildsWithoutAContextKeepClientCopiesUntilDrawn)
{
    collada::CSegmentedMesh* mesh = loadModel();
    ASSERT_NE(mesh, nullptr);
    // Built where the context is current: uploaded, nothing kept.
    expectCombinedBuffers(*mesh, true, false);

    // The middle segment turns green on a thread without a context: the new
    // groups keep their content in client copies and nothing is bound.
    mesh->setSegmentVariant(1, 1, false);
    bool rebuilt = false;
    std::thread worker([&] { rebuilt = mesh->rebuild(false); });
    worker.join();
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    expectCombinedBuffers(*mesh, false, true);

    // The first draw on the rendering thread binds the kept copies.
    boost::intrusive_ptr<video::CImage> image = drawFrame();
    ASSERT_TRUE(image);
    EXPECT_EQ(drawCalls, 2u);
    const u32 size = image->getWidth();
    EXPECT_EQ(colourAt(*image, size / 2 + 12, size / 2), 0);
    EXPECT_EQ(colourAt(*image, size / 2, size / 2), 1);
    expectCombinedBuffers(*mesh, true, true);

    // Back on the rendering thread the same rebuild binds at once.
    mesh->setSegmentVariant(1, 0, true);
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    expectCombinedBuffers(*mesh, true, false);

    // A process descriptor with its flag keeps the copies beside the bound
    // buffers; usage None keeps the content in client memory only, never
    // bound. Each model is the only holder of its layout, so that it builds
    // its own buffers.
    mesh->setSegmentVariant(1, 1, true);
    const struct {
        collada::SStreamDescriptor streams;
        bool bound;
    } keeping[] = {{{video::EBU_NONE, 2, false}, false}, {{2, 2, true}, true}};
    for (const auto& k : keeping) {
        const boost::intrusive_ptr<collada::CSegmentedMesh> other(
            new collada::CSegmentedMesh(mesh->getDatabase(), driver, mesh->getInstance(), root.get(), true, k.streams));
        ASSERT_TRUE(other->isValid());
        ASSERT_EQ(other->getMeshBufferCount(), 1u);
        expectCombinedBuffers(*other, k.bound, true);
    }
}

}  // namespace

#endif
