// Writes the seeds of fuzz_collada_scene: bare resources made by our ".bdae"
// writer, each a small scene of some of the record kinds that scene
// construction turns into nodes (billboards, force fields and the particle
// system they act on, lights and cameras, animation packages, skin and morph
// controllers, level-of-detail and named mesh instances), and files of the
// block kinds the target builds on their own: meshes of several layouts,
// skins with both blocks inside their data, animations of float and
// quantized keys in stored and packed blocks, and particle systems of each
// shape.
//
// Usage: fuzz_scene_seed_writer <folder>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bdae/AnimationRecords.h"
#include "bdae/MeshData.h"
#include "bdae/ParticleRecords.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/res/ResLayout.h"

namespace {

namespace lay = tessel::collada::res::layout;

// Set by main before the first writeSeed and only read after that. The folder has to exist
// already, because an ofstream creates files but no directories.
std::string sFolder;

// Replaces any file of that name. Binary mode keeps bytes with the value of a newline from being
// translated on platforms that do so. A failed open leaves the stream in a failed state in which
// the write does nothing, so the one test after the write catches both failures.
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

// The type number decides which table `ref` is looked up in. In the scenes below 1 goes with
// cameras, 2 with controllers, 3 with geometries, 4 with lights, 9 with particle systems, 10 with
// nodes, 11 with controller scene nodes and 12 with blended nodes. A reference is "#" and the id
// of the record; types 15 to 17 pass an empty one and carry their data in other members.
bdae::Instance instance(int32_t type, const std::string& ref, int32_t layer = 0)
{
    bdae::Instance i;
    i.type = type;
    i.ref = ref;
    i.layer = layer;
    return i;
}

// The name is derived from the id, "board" giving "board-name", so the two differ in every node
// and a lookup by one cannot pass for a lookup by the other.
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

// Puts the nodes in one library and adds one scene entry that refers to it by "#lib". The id and
// the reference have to stay equal; skin and skins repeat the same pair because they fill a Writer
// directly.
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
    // Stride, offset, component type and component count: three floats of 4 bytes make the stride
    // of 12. Type 6 stands for floats here and in meshes, type 2 for 16-bit integers.
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The corners are copied as raw floats in the byte order of the machine, 4 times 12 or 48
    // bytes in all.
    for (const auto& corner : corners) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(corner);
        mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof corner);
    }
    bdae::MeshGroup group;
    // The highest vertex index the group uses, so 3 for four vertices. It and indexCount are set
    // by hand and have to follow any change of the index list.
    group.largest = 3;
    group.indexCount = 6;
    group.indices = bdae::indices16({0, 1, 2, 0, 2, 3});
    mesh.groups.push_back(group);
    // The lowest corner, then the highest; the quad is flat, so both have z 0.
    mesh.box = {0, 0, 0, 1, 1, 0};
    return mesh;
}

// Channels on `targets` with keys over 0..1000 ms and one clip.
bdae::Animation moving(const std::vector<std::string>& targets)
{
    bdae::Animation animation;
    animation.channels = targets;
    // Targets line up with channels by position, so each name gets exactly one entry.
    for (size_t i = 0; i < targets.size(); ++i) {
        animation.targets.push_back({1, 0, ""});
    }
    // Block, range and clip all cover the same 0 to 1000; a change of the length has to be made in
    // all three.
    animation.blocks = {{0, 1000, {0, 1000, 0x3f800000u, 0x40000000u}}};
    animation.range = {0, 1000};
    animation.clips = {{"all", 0, 1000}};
    return animation;
}

// Two billboards of different kinds, only the first with a facing and an animation channel, and a
// lamp with two controller instances: one whose record has every member below filled in and one
// whose record is an id alone.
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
    // Has to be set before the next line, since the braces there copy `flare` into the node.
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
    // The bare string becomes a record through the constructor that takes an id, so "plain" keeps
    // the defaults for the rest. Both ids answer the "#flare" and "#plain" references of the lamp.
    scene.controllerSceneNodes = {record, "plain"};
    scene.animation = moving({"board"});
    return bdae::buildResource(scene);
}

std::vector<uint8_t> forces()
{
    bdae::Instance smoke = instance(9, "#smoke");
    // Three cases of a force reference: a node with three force instances, a node with none, and
    // an id that no node has.
    smoke.forces = {"#fans", "#bare", "#missing"};
    smoke.parameters = {3, 1, 0};
    bdae::Scene scene =
        sceneOf({node("emitter", {smoke}),
                 node("fans", {instance(12, "#pull"), instance(12, "#gust"), instance(12, "#wall")}), node("bare")});
    bdae::ParticleSystem system;
    system.id = "smoke";
    system.name = "smoke-name";
    scene.particleSystems = {system};
    // Each kind from 0 to 3 has a block of its own length: three values, six, seven and none. The
    // values have to be appended in this order because the block is plain bytes without names. The
    // type 12 instances under "fans" refer to the first three; nothing refers to "other".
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
    // The ambient light sits on layer 3 and the other instances on layer 0. The child "hidden"
    // refers to a light that does not exist and has a child of its own.
    bdae::Node top = node("top",
                          {instance(4, "#ambient", 3), instance(4, "#point"), instance(4, "#spot"), instance(4, "#sun"),
                           instance(1, "#eye"), instance(1, "#map")},
                          {node("hidden", {instance(4, "#missing")}, {node("leaf")})});
    // Index 0 is "hidden", the only child. This and the next line have to come before sceneOf,
    // which takes a copy of `top`.
    top.children[0].visible = false;
    top.extra = {1, 2, 3};
    bdae::Scene scene = sceneOf({top});
    bdae::Light ambient;
    ambient.id = "ambient";
    ambient.kind = 0;
    // The kind is left at its default, while the other three lights set theirs. The factor lists
    // differ in length too: three values here, six for the spot light, and none set for the
    // ambient light and the sun.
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
    // The last member refers to a node: "eye" names "#top", the very node that carries its
    // instance, and "map" names none.
    bdae::Camera eye{"eye", 45, 1, 1000, "#top"};
    bdae::Camera map{"map", 10, 1, 100, ""};
    map.projection = 1;
    scene.cameras = {eye, map};
    // One channel drives the root node and one drives "leaf", which lies below the invisible node.
    scene.animation = moving({"top", "leaf"});
    return bdae::buildResource(scene);
}

// One animation package with two clip maps and two parametric controllers. The scene has its own
// animation as well, because the package refers to the clip "all" that moving defines.
std::vector<uint8_t> package()
{
    bdae::Scene scene = sceneOf({node("walker")});
    scene.animation = moving({"walker"});
    bdae::AnimationPackage pack;
    pack.name = "moves";
    // "self" has no file name and stands for this resource; "walk" names a second file, which this
    // program does not write.
    pack.bdaes = {{"self", ""}, {"walk", "walk.bdae"}};
    bdae::ClipMap base;
    base.name = "base";
    // Each item is a name, an entry of the list above and a clip in it. So "idle" leads to "self"
    // and its clip "all", while "walk" leads to the clip "stride" in walk.bdae.
    base.items = {{"walk", "walk", "stride"}, {"idle", "self", "all"}};
    bdae::ClipMap left;
    left.name = "left";
    left.nullParent = true;
    // The name "walk" occurs in "base" too, but there it leads to the other file.
    left.items = {{"walk", "self", "all"}};
    pack.maps = {base, left};
    bdae::ParametricController speed;
    speed.name = "speed";
    speed.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}};
    bdae::ParametricController plane;
    plane.name = "plane";
    plane.type = 2;
    plane.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {0, {0, 1, 0}}};
    // The three numbers are positions in `points`, so they have to stay below its size of three.
    plane.triangles = {{0, 1, 2}};
    pack.controllers = {speed, plane};
    scene.packages = {pack};
    return bdae::buildResource(scene);
}

// A morph between two copies of the quad. The node also has a direct instance of the source mesh,
// so the same geometry is reached in two ways.
std::vector<uint8_t> morph()
{
    bdae::Instance blink = instance(2, "#blink", 6);
    bdae::Scene scene = sceneOf({node("face", {blink, instance(3, "#quad")})});
    scene.geometries = {bdae::Geometry{"quad", quad(), 0}, bdae::Geometry{"shut", quad(), 0}};
    bdae::MorphController controller;
    controller.id = "blink";
    controller.weights = {0.25f, 0.75f};
    controller.source = "#quad";
    // Targets are positions in scene.geometries, not references: 1 is "shut", here used twice.
    // Each target has its weight at the same position in `weights`.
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
    // The version text goes in by hand, at the root's offset plus that of its version field, since
    // this resource does not pass through buildResource.
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    bdae::putGeometries(writer, {bdae::Geometry{"quad", quad(), 0}});
    bdae::SkinController controller;
    controller.id = "skin";
    controller.source = "#quad";
    controller.influenceCount = 2;
    // Joints, inverse bind matrices and boxes run in parallel, one of each per turn. The matrices
    // are identities.
    for (const char* joint : {"j0", "j1"}) {
        controller.joints.push_back(joint);
        controller.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        controller.jointBoxes.push_back({0, 0, 0, 1, 1, 1});
    }
    // One entry for each of the four vertices of the quad. The joint entry has four slots, of
    // which influenceCount uses two, and the weights have just those two, adding up to 1.
    for (int v = 0; v < 4; ++v) {
        controller.influenceJoints.push_back({0, 1, 0, 0});
        controller.influenceWeights.push_back({0.5f, 0.5f});
    }
    // A morph controller without source or targets, which no instance refers to.
    bdae::MorphController wink;
    wink.id = "wink";
    wink.weights = {0.5f};
    bdae::putControllers(writer, {controller}, {wink});
    // The ids "j0" and "j1" have to match the joint names above. The node "body" carries the skin
    // and stands beside the skeleton, not under it.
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
    // Thresholds, hysteresis and lodMeshes each have one entry per level, so a third level would
    // need a third entry in all of them.
    lod.thresholds = {10, 100};
    lod.hysteresis = {1, 1};
    lod.lodMeshes = {{instance(3, "#quad")}, {instance(3, "#quad")}};
    bdae::Instance named = instance(16, "");
    // The position in scene.namedMeshNodes, which has a single entry.
    named.index = 0;
    bdae::Instance level = instance(15, "");
    level.levelNode = {node("near", {instance(3, "#quad")})};
    // The two type 10 instances refer to nodes: "#far" is the node that holds the instance itself,
    // and "#near" is the one nested in the level instance beside it.
    bdae::Scene scene = sceneOf({node("far", {lod, named, level, instance(10, "#far"), instance(10, "#near")})});
    scene.geometries = {bdae::Geometry{"quad", quad(), 0}};
    scene.namedMeshNodes = {{"named", "#quad", "first", "second"}};
    return bdae::buildResource(scene);
}

// Geometries no scene names: float positions, normals and texture
// coordinates interleaved in packed vertex data with a triangle and a strip
// group; 16-bit positions decoded by scale and offset with 32-bit indices in
// a packed block; and a line list.
std::vector<uint8_t> meshes()
{
    bdae::MeshData lit;
    lit.inputs = {bdae::MeshInput{32, 0, 6, 3}, bdae::MeshInput{32, 12, 6, 3}, bdae::MeshInput{32, 24, 6, 2}};
    // The low bit of v gives x and the next bit y: 0 to 3 become (0,0), (1,0), (0,1) and (1,1). A
    // normal along z and a fixed texture coordinate follow, eight floats or 32 bytes, as the three
    // inputs describe with offsets 0, 12 and 24.
    for (int v = 0; v < 4; ++v) {
        const float vertex[8] = {static_cast<float>(v & 1), static_cast<float>(v >> 1), 0, 0, 0, 1, 0.5f, 0.25f};
        const auto* bytes = reinterpret_cast<const uint8_t*>(vertex);
        lit.vertices.insert(lit.vertices.end(), bytes, bytes + sizeof vertex);
    }
    lit.packedVertices = true;
    bdae::MeshGroup triangles;
    // Positions in lit.inputs: 1 is the normal and 2 the first texture coordinate set. The sets
    // not used are -1.
    triangles.normal = 1;
    triangles.texCoords = {2, -1, -1, -1};
    triangles.largest = 3;
    triangles.indexCount = 3;
    triangles.indices = bdae::indices16({0, 1, 2});
    // Starts as a copy to keep the input positions and then replaces what differs. Four strip
    // indices give two triangles, where the list above needs three for each.
    bdae::MeshGroup strip = triangles;
    strip.kind = 1;
    strip.indexCount = 4;
    strip.indices = bdae::indices16({0, 1, 2, 3});
    strip.packed = true;
    lit.groups = {triangles, strip};
    lit.box = {0, 0, 0, 1, 1, 0};

    bdae::MeshData small;
    bdae::MeshInput position{6, 0, 2, 3};
    position.decoded = true;
    // A stored value is multiplied by the scale and then moved by the offset: 2048 / 1024 - 1 is 1
    // and 0 / 1024 - 1 is -1, which gives the box set below.
    position.scale = {1.0f / 1024, 1.0f / 1024, 1.0f / 1024};
    position.decodeOffset = {-1, -1, 0};
    small.inputs = {position};
    const int16_t corners[4][3] = {{0, 0, 0}, {2048, 0, 0}, {2048, 2048, 0}, {0, 2048, 0}};
    const auto* bytes = reinterpret_cast<const uint8_t*>(corners);
    small.vertices.assign(bytes, bytes + sizeof corners);
    bdae::MeshGroup wide;
    wide.largest = 3;
    wide.indexCount = 6;
    wide.indices = bdae::indices32({0, 1, 2, 0, 2, 3});
    small.groups = {wide};
    small.box = {-1, -1, 0, 1, 1, 0};
    small.packed = true;

    // Reuses the vertices and box of the quad. As a line list the four indices make two separate
    // lines, 0-1 and 2-3.
    bdae::MeshData lines = quad();
    lines.groups[0].kind = 2;
    lines.groups[0].indexCount = 4;
    lines.groups[0].indices = bdae::indices16({0, 1, 2, 3});

    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    bdae::putGeometries(
        writer, {bdae::Geometry{"lit", lit, 0}, bdae::Geometry{"small", small, 0}, bdae::Geometry{"lines", lines, 1}});
    return writer.finish();
}

// Skins built on their own: one over the quad with joint boxes and both
// blocks inside its data, a packed one over a morph of the quad, and the
// skeleton's nodes for the root to bind.
std::vector<uint8_t> skins()
{
    bdae::SkinController boxed;
    boxed.id = "boxed";
    boxed.source = "#quad";
    boxed.influenceCount = 2;
    for (const char* joint : {"j0", "j1"}) {
        boxed.joints.push_back(joint);
        boxed.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        boxed.jointBoxes.push_back({-1, -1, -1, 1, 1, 1});
    }
    for (int v = 0; v < 4; ++v) {
        boxed.influenceJoints.push_back({0, 1, 0, 0});
        boxed.influenceWeights.push_back({0.75f, 0.25f});
    }
    boxed.jointBlock = {1, 2, 3, 4, 5, 6, 7, 8};
    // Copied only after `boxed` is complete, so the joints, matrices and influences are the same
    // in both; the lines below change only what sets this skin apart.
    bdae::SkinController packed = boxed;
    packed.id = "packed";
    // The source is the morph controller below, whose own source is the quad, so building this
    // skin means following two references.
    packed.source = "#face";
    packed.jointBoxes.clear();
    packed.packed = true;
    bdae::MorphController face;
    face.id = "face";
    face.source = "#quad";
    face.weights = {0.5f};
    // Position 0 is the quad, the only geometry, so the morph's target is its own source.
    face.targets = {0};
    face.packed = true;

    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    bdae::putGeometries(writer, {bdae::Geometry{"quad", quad(), 0}});
    bdae::putControllers(writer, {boxed, packed}, {face});
    // Only the skeleton is placed in the scene; no instance refers to the skins.
    bdae::putNodeLibraries(writer, {{"lib", "Library", {node("j0", {}, {node("j1")})}}});
    bdae::putSceneInstances(writer, {{6, "#lib"}});
    return writer.finish();
}

// A node moved by float positions, 16-bit rotation keys and 8-bit scale
// keys, with clips and events, its key data in the file's tail (`storage`).
std::vector<uint8_t> keyed(bdae::BlockStorage storage)
{
    bdae::Scene scene = sceneOf({node("cube")});
    // A reference, so that the lines below fill the animation inside `scene`, the one that is
    // built.
    bdae::Animation& animation = scene.animation;
    // Three channels on one node. Targets, samplers and quantizations follow the same order:
    // position, rotation, scale.
    animation.channels = {"cube", "cube", "cube"};
    animation.targets = {{1, 0, ""}, {5, 0, ""}, {10, 0, ""}};
    animation.storage = storage;
    animation.range = {0, 1000};
    // The block has no words of its own; the keys come from keyBuffers.
    animation.blocks = {{0, 1000, {}}};
    animation.clips = {{"first", 0, 500}, {"second", 500, 1000}};
    // 15 is the middle of the key times 0, 15 and 30 below, and the encoding 3 is the one
    // encodeKeyTimes is given.
    animation.events = {{15, {"half"}}};
    animation.eventEncoding = 3;
    // Three keys of four components, turns of 0, 90 and 180 degrees about y with w last. The final
    // 8 is the size of a key: four 16-bit values.
    const bdae::QuantizedKeys turns =
        bdae::quantizeKeyValues({0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 1, 0, 0}, 4, 1, 0, 8);
    const bdae::QuantizedKeys sizes = bdae::quantizeKeyValues({1, 1, 1, 2, 2, 2, 0.5f, 1, 3}, 3, 0, 0, 3);
    // Buffer 0 holds the times that all three samplers share; buffers 1, 2 and 3 hold positions,
    // rotations and scales.
    animation.keyBuffers = {bdae::encodeKeyTimes(3, {0, 15, 30}),
                            bdae::packKeyValues({0, 0, 0, 1, 2, 3, 4, 4, 2}, 3, 0, 12), turns.bytes, sizes.bytes};
    // The last five numbers describe the values: type, components, buffer, start and bytes per
    // key. So 6, 3, 1, 0, 12 is three floats from buffer 1, and the closing 12, 8 and 3 have to
    // equal the sizes given when the keys were packed.
    animation.samplers = {{1, 3, 0, 0, 6, 3, 1, 0, 12}, {1, 3, 0, 0, 2, 4, 2, 0, 8}, {0, 3, 0, 0, 0, 3, 3, 0, 3}};
    // Float positions need no quantization, but the empty entry keeps the other two at their
    // channels' positions.
    animation.quantizations = {{}, turns.quantization, sizes.quantization};
    return bdae::buildResource(scene);
}

// Particle systems of each shape kind, none named by a scene: billboards
// with normals and emission values, mesh particles of a node's geometry,
// strips, and a kind without a shape block.
std::vector<uint8_t> particles()
{
    // Built without sceneOf, so there is a node library but no scene entry that refers to it.
    bdae::Scene scene;
    scene.geometries = {bdae::Geometry{"quad", quad(), 0}};
    scene.nodeLibraries = {{"lib", "Library", {node("shape", {instance(3, "#quad")})}}};
    bdae::ParticleSystem boards;
    boards.id = "boards";
    boards.name = "boards-name";
    boards.normals = true;
    boards.emission = {10, 0.5f, 2};
    boards.shape = {0, 0, 1, 0};
    bdae::ParticleSystem meshes;
    meshes.id = "meshes";
    meshes.shapeKind = 1;
    // Refers to the node, not to the geometry; the mesh is found through the node's instance of
    // "#quad".
    meshes.shapeNode = "#shape";
    bdae::ParticleSystem strips;
    strips.id = "strips";
    strips.shapeKind = 2;
    bdae::ParticleSystem bare;
    bare.id = "bare";
    bare.shapeKind = 7;
    bare.shapeBlock = false;
    scene.particleSystems = {boards, meshes, strips, bare};
    return bdae::buildResource(scene);
}

}  // namespace

// Exit status 2 means wrong usage, 1 a seed that could not be written and 0 success.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    sFolder = argv[1];
    // The chain stops at the first failure. Seeds written before it stay in the folder, and a new
    // run replaces them.
    const bool written = writeSeed("billboards", billboards()) && writeSeed("forces", forces()) &&
                         writeSeed("lights-cameras", lightsAndCameras()) && writeSeed("package", package()) &&
                         writeSeed("morph", morph()) && writeSeed("skin", skin()) && writeSeed("levels", levels()) &&
                         writeSeed("meshes", meshes()) && writeSeed("skins", skins()) &&
                         writeSeed("animation-stored", keyed(bdae::BlockStorage::Stored)) &&
                         writeSeed("animation-packed", keyed(bdae::BlockStorage::Packed)) &&
                         writeSeed("particles", particles());
    return written ? 0 : 1;
}
