// Writes the seeds of fuzz_collada_scene: bare resources made by our ".bdae"
// writer, each a small scene of some of the record kinds that scene
// construction turns into nodes (billboards, force fields and the particle
// system they act on, lights and cameras, animation packages, skin and morph
// controllers, level-of-detail and named mesh instances).
//
// Usage: fuzz_scene_seed_writer <folder>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bdae/MeshData.h"
#include "bdae/ParticleRecords.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/res/ResLayout.h"

namespace {

namespace lay = tessel::collada::res::layout;

std::string sFolder;

bool writeSeed(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = sFolder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bdae::Instance instance(int32_t type, const std::string& ref, int32_t layer = 0)
{
    bdae::Instance i;
    i.type = type;
    i.ref = ref;
    i.layer = layer;
    return i;
}

bdae::Node node(const std::string& id, std::vector<bdae::Instance> instances = {},
                std::vector<bdae::Node> children = {})
{
    bdae::Node n;
    n.id = id;
    n.name = id + "-name";
    n.instances = std::move(instances);
    n.children = std::move(children);
    return n;
}

bdae::Scene sceneOf(std::vector<bdae::Node> nodes)
{
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", std::move(nodes)}};
    scene.scenes = {{6, "#lib"}};
    return scene;
}

// A unit quad of four vertices and two triangles.
bdae::MeshData quad()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& corner : corners) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(corner);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof corner);
    }
    bdae::MeshGroup group;
    group.largest = 3;
    group.indexCount = 6;
    group.indices = bdae::indices16({0, 1, 2, 0, 2, 3});
    mesh.groups.push_back(group);
    mesh.box = {0, 0, 0, 1, 1, 0};
    return mesh;
}

// Channels on `targets` with keys over 0..1000 ms and one clip.
bdae::Animation moving(const std::vector<std::string>& targets)
{
    bdae::Animation animation;
    animation.channels = targets;
    for (size_t i = 0; i < targets.size(); ++i) {
        animation.targets.push_back({1, 0, ""});
    }
    animation.blocks = {{0, 1000, {0, 1000, 0x3f800000u, 0x40000000u}}};
    animation.range = {0, 1000};
    animation.clips = {{"all", 0, 1000}};
    return animation;
}

std::vector<uint8_t> billboards()
{
    bdae::Node board = node("board");
    board.billboard = true;
    board.billboardKind = 1;
    board.billboardFacing = 2;
    bdae::Node axis = node("axis");
    axis.billboard = true;
    axis.billboardKind = 2;
    bdae::Instance flare = instance(11, "#flare");
    flare.materials = {0};
    bdae::Scene scene = sceneOf({board, axis, node("lamp", {flare, instance(11, "#plain")})});
    scene.effects = {{"fx"}};
    scene.materials = {{"glow", 0}};
    bdae::ControllerSceneNode record("flare");
    record.name = "flare-name";
    record.width = 2;
    record.height = 3;
    record.rotationScale = 0.5f;
    record.rotationOffset = 1;
    scene.controllerSceneNodes = {record, "plain"};
    scene.animation = moving({"board"});
    return bdae::buildResource(scene);
}

std::vector<uint8_t> forces()
{
    bdae::Instance smoke = instance(9, "#smoke");
    smoke.forces = {"#fans", "#bare", "#missing"};
    smoke.parameters = {3, 1, 0};
    bdae::Scene scene =
        sceneOf({node("emitter", {smoke}),
                 node("fans", {instance(12, "#pull"), instance(12, "#gust"), instance(12, "#wall")}), node("bare")});
    bdae::ParticleSystem system;
    system.id = "smoke";
    system.name = "smoke-name";
    scene.particleSystems = {system};
    scene.blendedNodes = {
        {"pull", 0, "pull-uid", true, bdae::ForceBlock().f32(0.5f).f32(0.25f).s32(1).bytes},
        {"gust", 1, "", false, bdae::ForceBlock().f32(1).f32(2).s32(1).f32(3).f32(4).f32(5).bytes},
        {"wall", 2, "", false, bdae::ForceBlock().f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).bytes},
        {"other", 3, "", false, {}},
    };
    return bdae::buildResource(scene);
}

std::vector<uint8_t> lightsAndCameras()
{
    bdae::Node top = node("top",
                          {instance(4, "#ambient", 3), instance(4, "#point"), instance(4, "#spot"), instance(4, "#sun"),
                           instance(1, "#eye"), instance(1, "#map")},
                          {node("hidden", {instance(4, "#missing")}, {node("leaf")})});
    top.children[0].visible = false;
    top.extra = {1, 2, 3};
    bdae::Scene scene = sceneOf({top});
    bdae::Light ambient;
    ambient.id = "ambient";
    ambient.kind = 0;
    bdae::Light point;
    point.id = "point";
    point.factors = {1, 0.5f, 0.25f};
    bdae::Light spot;
    spot.id = "spot";
    spot.kind = 2;
    spot.factors = {1, 0, 0, 30, 2, 0};
    bdae::Light sun;
    sun.id = "sun";
    sun.kind = 3;
    scene.lights = {ambient, point, spot, sun};
    bdae::Camera eye{"eye", 45, 1, 1000, "#top"};
    bdae::Camera map{"map", 10, 1, 100, ""};
    map.projection = 1;
    scene.cameras = {eye, map};
    scene.animation = moving({"top", "leaf"});
    return bdae::buildResource(scene);
}

std::vector<uint8_t> package()
{
    bdae::Scene scene = sceneOf({node("walker")});
    scene.animation = moving({"walker"});
    bdae::AnimationPackage pack;
    pack.name = "moves";
    pack.bdaes = {{"self", ""}, {"walk", "walk.bdae"}};
    bdae::ClipMap base;
    base.name = "base";
    base.items = {{"walk", "walk", "stride"}, {"idle", "self", "all"}};
    bdae::ClipMap left;
    left.name = "left";
    left.nullParent = true;
    left.items = {{"walk", "self", "all"}};
    pack.maps = {base, left};
    bdae::ParametricController speed;
    speed.name = "speed";
    speed.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}};
    bdae::ParametricController plane;
    plane.name = "plane";
    plane.type = 2;
    plane.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {0, {0, 1, 0}}};
    plane.triangles = {{0, 1, 2}};
    pack.controllers = {speed, plane};
    scene.packages = {pack};
    return bdae::buildResource(scene);
}

std::vector<uint8_t> morph()
{
    bdae::Instance blink = instance(2, "#blink", 6);
    bdae::Scene scene = sceneOf({node("face", {blink, instance(3, "#quad")})});
    scene.geometries = {bdae::Geometry{"quad", quad(), 0}, bdae::Geometry{"shut", quad(), 0}};
    bdae::MorphController controller;
    controller.id = "blink";
    controller.weights = {0.25f, 0.75f};
    controller.source = "#quad";
    controller.targets = {1, 1};
    scene.morphControllers = {controller};
    scene.animation = moving({"face"});
    return bdae::buildResource(scene);
}

// The scene writer keeps skins out of its controller library, so this one
// is laid out helper by helper.
std::vector<uint8_t> skin()
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    bdae::putGeometries(writer, {bdae::Geometry{"quad", quad(), 0}});
    bdae::SkinController controller;
    controller.id = "skin";
    controller.source = "#quad";
    controller.influenceCount = 2;
    for (const char* joint : {"j0", "j1"}) {
        controller.joints.push_back(joint);
        controller.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        controller.jointBoxes.push_back({0, 0, 0, 1, 1, 1});
    }
    for (int v = 0; v < 4; ++v) {
        controller.influenceJoints.push_back({0, 1, 0, 0});
        controller.influenceWeights.push_back({0.5f, 0.5f});
    }
    bdae::MorphController wink;
    wink.id = "wink";
    wink.weights = {0.5f};
    bdae::putControllers(writer, {controller}, {wink});
    bdae::putNodeLibraries(writer,
                           {{"lib", "Library", {node("j0", {}, {node("j1")}), node("body", {instance(2, "#skin")})}}});
    bdae::putSceneInstances(writer, {{6, "#lib"}});
    bdae::putAnimation(writer, moving({"j0", "j1"}));
    return writer.finish();
}

std::vector<uint8_t> levels()
{
    bdae::Instance lod = instance(17, "");
    lod.lodKind = 0;
    lod.thresholds = {10, 100};
    lod.hysteresis = {1, 1};
    lod.lodMeshes = {{instance(3, "#quad")}, {instance(3, "#quad")}};
    bdae::Instance named = instance(16, "");
    named.index = 0;
    bdae::Instance level = instance(15, "");
    level.levelNode = {node("near", {instance(3, "#quad")})};
    bdae::Scene scene = sceneOf({node("far", {lod, named, level, instance(10, "#far"), instance(10, "#near")})});
    scene.geometries = {bdae::Geometry{"quad", quad(), 0}};
    scene.namedMeshNodes = {{"named", "#quad", "first", "second"}};
    return bdae::buildResource(scene);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    sFolder = argv[1];
    const bool written = writeSeed("billboards", billboards()) && writeSeed("forces", forces()) &&
                         writeSeed("lights-cameras", lightsAndCameras()) && writeSeed("package", package()) &&
                         writeSeed("morph", morph()) && writeSeed("skin", skin()) && writeSeed("levels", levels());
    return written ? 0 : 1;
}
