// Collada mesh nodes drawn by the OpenGL driver under Xvfb and read back:
// two nodes of one geometry side by side from one vertex buffer, and a
// group whose vertex range needs 32-bit indices.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "bdae/DefaultEffects.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "zktest/TempFolder.h"

#if defined(BDAE_EFFECTS_DIR)

namespace {

using namespace tessel;

constexpr u8 kClear[3] = {10, 20, 30};

// Both windings of each triangle, so that no face culling hides them.
std::vector<u32> bothWindings(const std::vector<u32>& triangles)
{
    std::vector<u32> out = triangles;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        out.insert(out.end(), {triangles[t], triangles[t + 2], triangles[t + 1]});
    }
    return out;
}

void appendPoint(bdae::MeshData& mesh, float x, float y)
{
    const float xyz[3] = {x, y, 0.0f};
    const auto* bytes = reinterpret_cast<const u8*>(xyz);
    mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof xyz);
}

// A square of side `size` around the origin as the last four of
// `vertexCount` vertices (the others sit at one corner, unused).
bdae::MeshData squareMesh(float size, u32 vertexCount)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float h = size / 2;
    for (u32 i = 0; i + 4 < vertexCount; ++i) {
        appendPoint(mesh, -h, -h);
    }
    appendPoint(mesh, -h, -h);
    appendPoint(mesh, h, -h);
    appendPoint(mesh, h, h);
    appendPoint(mesh, -h, h);
    const u32 b = vertexCount - 4;
    const std::vector<u32> indices = bothWindings({b, b + 1, b + 2, b, b + 2, b + 3});
    bdae::MeshGroup group;
    group.largest = vertexCount - 1;
    group.indexCount = static_cast<u32>(indices.size());
    group.indices = vertexCount > 65535 ? bdae::indices32(indices) : bdae::indices16(indices);
    mesh.groups = {group};
    mesh.box = {-h, -h, 0, h, h, 0};
    return mesh;
}

// A scene of one geometry shown by one node per x position, in a flat
// material of the engine's default effects.
bdae::Scene squaresScene(const bdae::MeshData& mesh, const std::vector<float>& xs, const float colour[4])
{
    bdae::Scene scene;
    scene.geometries = {{"square", mesh}};
    bdae::Material material("flat", -1, "./DefaultEffects.bdae",
                            std::string("#") + video::CMaterialRendererManager::getDefaultEffectName(0));
    std::vector<u32> words(4);
    std::memcpy(words.data(), colour, 16);
    material.parameters.push_back({"materialColor", collada::ECVT_FLOAT4, 1, words, {}});
    scene.materials = {material};
    std::vector<bdae::Node> nodes;
    for (size_t i = 0; i < xs.size(); ++i) {
        bdae::Instance geometry;
        geometry.type = 3;
        geometry.ref = "#square";
        geometry.materials = {0};
        bdae::Node node;
        node.id = "square" + std::to_string(i);
        node.position = {xs[i], 0, 0};
        node.instances = {geometry};
        nodes.push_back(node);
    }
    scene.nodeLibraries = {{"scene", "Scene", nodes}};
    scene.scenes = {{6, "#scene"}};
    return scene;
}

class ColladaMeshGLTest : public gltest::GLWindowTest {
protected:
    void write(const std::string& name, const std::vector<u8>& bytes)
    {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Draws the scene of `file` seen from (0, 0, -3) and reads it back.
    boost::intrusive_ptr<video::CImage> draw(const std::string& file,
                                             boost::intrusive_ptr<collada::CRootSceneNode>& root)
    {
        write("DefaultEffects.bdae", bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR))));
        scene::CSceneManager* scenes = device->getSceneManager();
        root = collada::CColladaDatabase::constructScene((folder / file).c_str(), driver);
        if (!root) {
            return nullptr;
        }
        scenes->getRootSceneNode()->addChild(root.get());
        boost::intrusive_ptr<scene::CCameraSceneNode> camera(
            new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -3), core::vector3df(0, 0, 0)));
        camera->setAspectRatio(1.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        if (!driver->beginScene()) {
            return nullptr;
        }
        driver->setClearColor(video::SColor(255, kClear[0], kClear[1], kClear[2]));
        driver->clearBuffers(3);
        scenes->update(scene::CSceneManager::kReadTimer);
        scenes->drawAll();
        boost::intrusive_ptr<video::CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        return image;
    }

    zktest::TempFolder folder{"collada_mesh_gl"};
};

bool isClearAt(const video::CImage& image, u32 x, u32 y)
{
    const u32 bytesPerPixel = image.getPitch() / image.getWidth();
    const u8* p = image.getData() + y * image.getPitch() + x * bytesPerPixel;
    return p[0] == kClear[0] && p[1] == kClear[1] && p[2] == kClear[2];
}

const u8* pixelAt(const video::CImage& image, u32 x, u32 y)
{
    return image.getData() + y * image.getPitch() + x * (image.getPitch() / image.getWidth());
}

// Two nodes of one geometry, left and right of the centre: both draw in the
// material's colour from the same vertex buffer, the gap and the corners
// keep the clear colour.
TEST_F(ColladaMeshGLTest, TwoNodesOfOneGeometryDrawSideBySideFromOneVertexBuffer)
{
    const float colour[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    write("pair.bdae",
          bdae::writePackage(bdae::buildResource(squaresScene(squareMesh(0.6f, 4), {-0.8f, 0.8f}, colour))));
    boost::intrusive_ptr<collada::CRootSceneNode> root;
    boost::intrusive_ptr<video::CImage> image = draw("pair.bdae", root);
    ASSERT_TRUE(image);
    std::vector<boost::intrusive_ptr<scene::ISceneNode>> nodes;
    root->getSceneNodesFromType(collada::ESNT_COLLADA_MESH, nodes);
    ASSERT_EQ(nodes.size(), 2u);
    const auto vertexBuffer = [](scene::ISceneNode& node) {
        auto& meshNode = dynamic_cast<collada::CColladaMeshSceneNode&>(node);
        return meshNode.getMesh()->getMeshBuffer(0)->getVertexStreams()->getStreams()[0].Buffer;
    };
    EXPECT_TRUE(vertexBuffer(*nodes[0]));
    EXPECT_EQ(vertexBuffer(*nodes[0]), vertexBuffer(*nodes[1]));
    EXPECT_EQ(driver->getDrawCallCount(), 2u);

    const u32 size = image->getWidth();
    for (const u32 x : {0u, size - 1}) {
        for (const u32 y : {0u, size - 1}) {
            EXPECT_TRUE(isClearAt(*image, x, y)) << x << ", " << y;
        }
    }
    EXPECT_TRUE(isClearAt(*image, size / 2, size / 2));
    // 0.8 to the side at distance 3 with a 72-degree field of view: about
    // 12 pixels from the centre of a 64-pixel window.
    for (const u32 x : {size / 2 - 12, size / 2 + 12}) {
        const u8* p = pixelAt(*image, x, size / 2);
        EXPECT_NEAR(p[0], 204, 1) << x;
        EXPECT_NEAR(p[1], 102, 1) << x;
        EXPECT_NEAR(p[2], 51, 1) << x;
    }
}

// A group of 70,000 vertices draws through 32-bit indices: its square, made
// of the last four vertices, covers the centre.
TEST_F(ColladaMeshGLTest, AGroupPast65535VerticesDrawsWith32BitIndices)
{
    const float colour[4] = {0.2f, 0.8f, 0.4f, 1.0f};
    write("large.bdae", bdae::writePackage(bdae::buildResource(squaresScene(squareMesh(1.0f, 70000), {0.0f}, colour))));
    boost::intrusive_ptr<collada::CRootSceneNode> root;
    boost::intrusive_ptr<video::CImage> image = draw("large.bdae", root);
    ASSERT_TRUE(image);
    const u32 size = image->getWidth();
    const u8* centre = pixelAt(*image, size / 2, size / 2);
    EXPECT_NEAR(centre[0], 51, 1);
    EXPECT_NEAR(centre[1], 204, 1);
    EXPECT_NEAR(centre[2], 102, 1);
    EXPECT_TRUE(isClearAt(*image, 0, 0));
}

}  // namespace

#endif
