/*
 * Assembles a complete scene in memory: a mesh, a material and a node, put into the scene's lists
 * by value. The parts refer to each other by id ("#cube", "#scene") and by place in the material
 * list, so those must change together.
 */
#include "zktest/tessel/CubeScene.h"

#include <cstring>
#include <string>
#include <vector>

#include "bdae/MeshData.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/CMaterialRendererManager.h"

namespace zktest::tessel {

bdae::Scene CubeScene(float half, const float colour[4])
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the signs of x, y and z: corner 5 (binary 101) is (half, -half,
        // half).
        const float corner[3] = {(i & 4) != 0 ? half : -half, (i & 2) != 0 ? half : -half, (i & 1) != 0 ? half : -half};
        const auto* bytes = reinterpret_cast<const ::tessel::u8*>(corner);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof corner);
    }
    // Two triangles a face, starting with the one at x = -half. The corners run counterclockwise
    // seen from outside, so (0, 1, 3) faces along -x; another order would turn a face inwards.
    const std::vector<::tessel::u32> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    bdae::MeshGroup group;
    // The highest index used, which must follow the number of corners.
    group.largest = 7;
    group.indexCount = static_cast<::tessel::u32>(indices.size());
    group.indices = bdae::indices16(indices);
    mesh.groups = {group};
    mesh.box = {-half, -half, -half, half, half, half};

    bdae::Scene scene;
    scene.geometries = {{"cube", mesh}};
    bdae::Material material("paint", -1, "./DefaultEffects.bdae",
                            std::string("#") + ::tessel::video::CMaterialRendererManager::getDefaultEffectName(0));
    std::vector<::tessel::u32> words(4);
    // Copies the bits of the four floats, not their values: 1.0f is stored as 0x3F800000.
    std::memcpy(words.data(), colour, 16);
    material.parameters.push_back({"materialColor", ::tessel::collada::ECVT_FLOAT4, 1, words, {}});
    scene.materials = {material};
    bdae::Instance geometry;
    geometry.type = 3;
    geometry.ref = "#cube";
    // The place of "paint" in scene.materials.
    geometry.materials = {0};
    bdae::Node node;
    node.id = "box";
    node.instances = {geometry};
    scene.nodeLibraries = {{"scene", "Scene", {node}}};
    scene.scenes = {{6, "#scene"}};
    return scene;
}

}  // namespace zktest::tessel
