#pragma once

// The ".bdae" files of the 3D model tests, written with our resource writer:
// a box of two materials whose effect has the techniques "default" and
// "highlight", under a node tree deep enough to nest models, and two
// animation files with named clips that move the box's node.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bdae/AnimationRecords.h"
#include "bdae/MeshData.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace swftest {

inline bdae::Node model3d_node(const std::string& id, std::vector<bdae::Instance> instances = {},
                               std::vector<bdae::Node> children = {})
{
    bdae::Node n;
    n.id = id;
    n.name = id;
    n.instances = std::move(instances);
    n.children = std::move(children);
    return n;
}

// A cube of side 2 around the origin: the faces facing -z, +z and -x in the
// first group, the others in the second, each group with its own material.
inline bdae::MeshData model3d_box_mesh(float half = 1.0f)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {corner & 1 ? half : -half, corner & 2 ? half : -half, corner & 4 ? half : -half};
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
    mesh.box = {-half, -half, -half, half, half, half};
    return mesh;
}

// The box effect: one white colour parameter, the techniques "default" and
// "highlight" over the engine's unlit shaders in `shaderFolder`.
inline bdae::Effect model3d_box_effect(const std::string& shaderFolder)
{
    bdae::Effect effect("boxfx");
    effect.closeValue = 1;
    const float white[4] = {1, 1, 1, 1};
    std::vector<uint32_t> words(4);
    std::memcpy(words.data(), white, sizeof white);
    effect.parameters.push_back(
        {"materialColor", tessel::collada::ECVT_FLOAT4, tessel::video::ESPT_FLOAT4, 1, 1, words});
    for (const char* name : {"default", "highlight"}) {
        bdae::EffectPass pass;
        pass.vertex.file = shaderFolder + "/Unlit.vsh";
        pass.fragment.file = shaderFolder + "/Unlit.fsh";
        effect.techniques.push_back({name, {pass}, 0});
    }
    return effect;
}

// "body" holds the box; "arm" below it and "hand" below that are the places
// nested models are hung from.
inline bdae::Scene model3d_box_scene(const std::string& shaderFolder, float half = 1.0f)
{
    bdae::Scene scene;
    bdae::Instance box;
    box.type = 3;
    box.ref = "#box";
    box.materials = {0, 1};
    scene.nodeLibraries = {
        {"lib", "Library", {model3d_node("body", {box}, {model3d_node("arm", {}, {model3d_node("hand")})})}}};
    scene.scenes = {{6, "#lib"}};
    scene.effects = {model3d_box_effect(shaderFolder)};
    scene.materials = {bdae::Material("matA", 0, "", "#boxfx"), bdae::Material("matB", 0, "", "#boxfx")};
    scene.geometries = {{"box", model3d_box_mesh(half)}};
    return scene;
}

// An animation of the node "body" (its position moving along x over
// `length` ms) with the clips given.
inline bdae::Scene model3d_animation_scene(int32_t length, const std::vector<bdae::AnimationClipRange>& clips)
{
    bdae::Scene scene;
    bdae::Animation& animation = scene.animation;
    animation.channels = {"body"};
    animation.targets = {{1, 0, ""}};
    animation.range = {0, length};
    animation.blocks = {{0, length, {}}};
    animation.keyBuffers = {bdae::encodeKeyTimes(4, {0, length}), bdae::packKeyValues({0, 0, 0, 4, 0, 0}, 3, 0, 12)};
    animation.samplers = {{1, 4, 0, 0, 6, 3, 1, 0, 12}};
    animation.clips = clips;
    return scene;
}

inline void write_bdae(const std::string& path, const bdae::Scene& scene)
{
    const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(scene));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The fixture files into `folder`: "box.bdae", "walk.bdae" (clips "idle"
// 0-1000 ms and "wave" 0-500 ms) and "run.bdae" (clip "run" 0-800 ms).
inline void write_model3d_files(const std::string& folder, const std::string& shaderFolder)
{
    write_bdae(folder + "/box.bdae", model3d_box_scene(shaderFolder));
    write_bdae(folder + "/walk.bdae", model3d_animation_scene(1000, {{"idle", 0, 1000}, {"wave", 0, 500}}));
    write_bdae(folder + "/run.bdae", model3d_animation_scene(800, {{"run", 0, 800}}));
}

}  // namespace swftest
