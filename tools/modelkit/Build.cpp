// A model's scene: nodes, box meshes, skins, materials and clips, laid out
// for the ".bdae" writer. The model is checked whole first, so that what
// reaches the writer always refers to things that exist.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "Modelkit.h"
#include "tessel/collada/ColladaMaterialRenderers.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

namespace modelkit {

namespace {

using tessel::core::matrix4;
using tessel::core::quaternion;
using tessel::core::vector3df;

// The engine's default effects, which materials name, sit in this file
// beside the models.
constexpr const char* kEffectFile = "./DefaultEffects.bdae";
// Animation target types: a node's position and its rotation.
constexpr int32_t kPositionTarget = 1;
// Rotation channels carry quaternions, four floats a key in the order X, Y, Z, W; position
// channels carry three floats.
constexpr int32_t kRotationTarget = 5;
// Key times and event times in signed 32-bit milliseconds.
constexpr int32_t kMillisecondKeys = 4;
// Indices are 16-bit, so a mesh holds at most this many vertices.
constexpr size_t kMostVertices = 65535;
// The whole timeline stays far inside 32-bit milliseconds.
constexpr int64_t kLongestTimeline = 1000000000;

// Angles in a model are degrees, while the engine's quaternion takes radians: 90 degrees becomes
// about 1.5708.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// A node's instance of a particle system, and where a particle-system
// record's description keeps the values the kit sets.
constexpr int32_t kParticleInstance = 9;
// These offsets count bytes. A field of several floats is written at steps of 4 from its first, so
// the size takes 100, 104 and 108, and the two atlas counts are single bytes side by side.
constexpr uint32_t kColourField = 12;
constexpr uint32_t kMostParticlesField = 48;
constexpr uint32_t kShapeTypeField = 56;
constexpr uint32_t kRateField = 64;
constexpr uint32_t kLifeField = 80;
constexpr uint32_t kSizeField = 100;
constexpr uint32_t kSizeMultiplierField = 136;
constexpr uint32_t kSpeedField = 152;
constexpr uint32_t kDirectionField = 172;
constexpr uint32_t kAtlasColumnsField = 336;
constexpr uint32_t kAtlasRowsField = 337;
constexpr uint32_t kCustomAttributeField = 360;
constexpr uint32_t kInterpolateField = 400;

// Bind pose, node records, rest poses and keys all take their rotations from here, so a key with a
// node's own angles gives exactly that node's rest rotation.
quaternion RotationOf(const Vector& degrees)
{
    return quaternion(degrees[0] * kDegrees, degrees[1] * kDegrees, degrees[2] * kDegrees);
}

// The node's transform relative to its parent, as the engine builds it from
// the stored position, rotation and scale.
matrix4 RelativeTransform(const Node& node)
{
    // Scaling whole columns of the rotation makes the scale act first, along the node's own axes,
    // then the rotation and last the translation. A scale of {2, 1, 1} doubles elements 0, 1 and
    // 2, the image of the x axis, and leaves the rest.
    matrix4 m = RotationOf(node.rotation).getMatrix();
    for (uint32_t column = 0; column < 3; ++column) {
        for (uint32_t row = 0; row < 3; ++row) {
            m[4 * column + row] *= node.scale[column];
        }
    }
    m.setTranslation(vector3df(node.position[0], node.position[1], node.position[2]));
    return m;
}

// Walks the tree depth first, handing each node's model-space transform down to its children. The
// map keeps pointers into the caller's nodes, so the model must stay alive and unchanged while the
// index is in use.
void CollectNodes(const std::vector<Node>& nodes, const matrix4& parent, std::map<std::string, const Node*>& byName,
                  std::map<std::string, matrix4>& placement)
{
    for (const Node& node : nodes) {
        // Tracks, joints and particle systems refer to nodes by bare name, so a name must be
        // unique in the whole tree and not just among siblings.
        if (!byName.emplace(node.name, &node).second) {
            throw Failure("two nodes are named " + node.name);
        }
        // The parent stands on the left: a point goes through the node's own transform first and
        // then through its ancestors'.
        const matrix4 world = parent * RelativeTransform(node);
        placement.emplace(node.name, world);
        CollectNodes(node.children, world, byName, placement);
    }
}

// What the checks and the build share: nodes by name with their bind-pose
// transforms in model space, and materials by id.
struct Index {
    std::map<std::string, const Node*> nodes;
    std::map<std::string, matrix4> placement;
    // The number is the material's position in the model's list. BuildScene writes the materials
    // in that same order, so mesh instances can use it as it is.
    std::map<std::string, int32_t> materials;
    // The particle systems by the node they sit on.
    std::multimap<std::string, const Particles*> particles;
};

// Throws Failure at the first problem it meets. The build relies on what passes here: its lookups
// with at() find their entries, joint transforms can be inverted, and clip times fit in 32 bits.
Index Check(const Model& model)
{
    Index index;
    const char* const* effects = tessel::collada::getDefaultEffectNames();
    for (size_t i = 0; i < model.materials.size(); ++i) {
        const Material& material = model.materials[i];
        if (!index.materials.emplace(material.id, static_cast<int32_t>(i)).second) {
            throw Failure("two materials are named " + material.id);
        }
        // An effect of another file is that file's business: the engine
        // reports one it cannot find when the model loads.
        bool known = !material.file.empty();
        // The list of effect names ends with a null pointer, which is what stops this loop.
        for (size_t e = 0; effects[e] != nullptr; ++e) {
            known = known || material.effect == effects[e];
        }
        if (!known) {
            throw Failure("material " + material.id + ": \"" + material.effect +
                          "\" is none of the engine's default effects");
        }
    }
    // The whole tree is gathered before any skin is checked, because a joint may be a node that
    // comes later in the tree than the skin that follows it.
    matrix4 identity;
    identity.makeIdentity();
    CollectNodes(model.nodes, identity, index.nodes, index.placement);
    for (const auto& [name, node] : index.nodes) {
        for (const Box& box : node->boxes) {
            if (index.materials.count(box.material) == 0) {
                throw Failure("node " + name + ": no material " + box.material);
            }
        }
        for (const SkinBox& part : node->skin) {
            if (index.materials.count(part.box.material) == 0) {
                throw Failure("node " + name + ": no material " + part.box.material);
            }
            if (index.nodes.count(part.joint) == 0) {
                throw Failure("node " + name + ": the skin's joint " + part.joint + " is no node");
            }
            // The inverse itself is thrown away; only whether it exists matters here. SceneNode
            // computes it again and does not look at the result, which is right only because of
            // this check.
            matrix4 inverse;
            if (!index.placement.at(part.joint).getInverse(inverse)) {
                throw Failure("node " + name + ": the joint " + part.joint + " is scaled flat");
            }
        }
    }
    std::set<std::string> particleIds;
    for (const Particles& particles : model.particles) {
        if (!particleIds.insert(particles.id).second) {
            throw Failure("two particle systems are named " + particles.id);
        }
        if (index.nodes.count(particles.node) == 0) {
            throw Failure("particle system " + particles.id + ": no node " + particles.node);
        }
        // A node may carry several systems. The multimap keeps those of one node in the order of
        // the model, which is the order of their instances in the node record.
        index.particles.emplace(particles.node, &particles);
    }
    std::set<std::string> cameraIds;
    for (const Camera& camera : model.cameras) {
        if (!cameraIds.insert(camera.id).second) {
            throw Failure("two cameras are named " + camera.id);
        }
    }
    std::set<std::string> clipNames;
    bool animated = false;
    int64_t timeline = 0;
    for (const Clip& clip : model.clips) {
        if (!clipNames.insert(clip.name).second) {
            throw Failure("two clips are named " + clip.name);
        }
        if (clip.length <= 0) {
            throw Failure("clip " + clip.name + ": a clip lasts longer than 0 ms");
        }
        // The gap is counted after the last clip too, just as PutAnimation advances its start
        // time, so the limit below bounds each start and end it computes.
        timeline += clip.length + kClipGap;
        std::set<std::string> tracked;
        for (const Track& track : clip.tracks) {
            if (index.nodes.count(track.node) == 0) {
                throw Failure("clip " + clip.name + ": no node " + track.node);
            }
            // PutAnimation takes the first track it finds for a node in a clip, so the keys of a
            // second one would be lost without a word.
            if (!tracked.insert(track.node).second) {
                throw Failure("clip " + clip.name + ": two tracks of " + track.node);
            }
            if (track.keys.empty()) {
                throw Failure("clip " + clip.name + ": the track of " + track.node + " has no keys");
            }
            for (size_t k = 0; k < track.keys.size(); ++k) {
                const Key& key = track.keys[k];
                // Times must strictly rise, and a key may sit exactly on the clip's end. In a clip
                // of 1000 ms, keys at 0, 500 and 1000 pass, while 0, 500, 500 and 0, 1200 fail.
                if (key.time > clip.length || (k > 0 && key.time <= track.keys[k - 1].time)) {
                    throw Failure("clip " + clip.name + ": the keys of " + track.node +
                                  " must rise in time within the clip");
                }
                // A key may set a position, a rotation, both or neither. One value anywhere in the
                // model's clips is enough for the test after the loop.
                animated = animated || key.position || key.rotation;
            }
        }
        for (const Event& event : clip.events) {
            if (event.time > clip.length) {
                throw Failure("clip " + clip.name + ": an event at " + std::to_string(event.time) +
                              " ms lies past its end");
            }
        }
    }
    // A model with no clips at all is fine and simply gets no animation.
    if (!model.clips.empty() && !animated) {
        // The engine plays clips through an animator, which a file without
        // animated nodes does not get.
        throw Failure("the clips animate no node: give a key a position or a rotation");
    }
    if (timeline > kLongestTimeline) {
        throw Failure("the clips last longer than " + std::to_string(kLongestTimeline) + " ms together");
    }
    return index;
}

// Copies the values' memory as it stands, so T must be a plain type and the bytes come out in the
// byte order of the machine that runs the kit.
template <typename T>
void AppendBytes(std::vector<uint8_t>& out, const T* values, size_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + sizeof(T) * count);
}

// Boxes gathered into one mesh, each with the transform that places it and
// the joint it follows (skins only).
struct PlacedBox {
    // Borrowed from the model's node, not owned.
    const Box* box;
    matrix4 transform;
    // The joint's place in the skin's own joint list. Plain box meshes pass 0, and BoxMesh does
    // not read it.
    uint8_t joint;
};

// The eight corners of a box (bit 0: +x, bit 1: +y, bit 2: +z) and its
// twelve triangles, wound counter-clockwise seen from outside.
std::vector<uint32_t> BoxTriangles(uint32_t first)
{
    // Taking u and v as the next two axes in cyclic order makes u x v point along +axis, so base,
    // u, u+v, v runs counter-clockwise seen from the positive side. For +x, u is 2, v is 4 and
    // base is 1: the quad is 1, 3, 7, 5 and its triangles are 1, 3, 7 and 1, 7, 5.
    std::vector<uint32_t> triangles;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const uint32_t u = 1u << ((axis + 1) % 3);
        const uint32_t v = 1u << ((axis + 2) % 3);
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t base = side == 0 ? 0 : 1u << axis;
            uint32_t quad[4] = {base, base | u, base | u | v, base | v};
            if (side == 0) {
                // The negative face is seen from the other side, so its order must be reversed:
                // for -x, 0, 2, 6, 4 becomes 0, 4, 6, 2.
                std::swap(quad[1], quad[3]);
            }
            for (const uint32_t corner : {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]}) {
                triangles.push_back(first + corner);
            }
        }
    }
    return triangles;
}

// One primitive group per material, in the order the boxes first use them;
// `materials` receives the material of each group.
bdae::MeshData BoxMesh(const std::vector<PlacedBox>& boxes, const Index& index, std::vector<int32_t>& materials)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    // The map is sorted by material number, so the order of first use is kept apart in
    // `materials`. The groups are later built from that list, which keeps group and material at
    // the same position.
    std::map<int32_t, std::vector<uint32_t>> groups;
    materials.clear();
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    for (size_t b = 0; b < boxes.size(); ++b) {
        const Box& box = *boxes[b].box;
        for (uint32_t corner = 0; corner < 8; ++corner) {
            vector3df point;
            for (uint32_t axis = 0; axis < 3; ++axis) {
                // Each bit of the corner number picks a side of the centre: corner 5, binary 101,
                // is at +x, -y, +z. With a centre of 1 and a size of 2 along x, the corners lie at
                // x = 0 and x = 2.
                const float half = box.size[axis] / 2 * ((corner >> axis) & 1 ? 1.0f : -1.0f);
                (axis == 0 ? point.X : axis == 1 ? point.Y : point.Z) = box.centre[axis] + half;
            }
            boxes[b].transform.transformVect(point);
            const float xyz[3] = {point.X, point.Y, point.Z};
            // A vertex is its position alone, 12 bytes. Eight are written for each box in corner
            // order, so box b starts at vertex 8 * b, the first index handed to BoxTriangles
            // below.
            AppendBytes(mesh.vertices, xyz, 3);
            for (int c = 0; c < 3; ++c) {
                // The very first corner sets the bounds instead of being compared with them.
                // Starting from the zeros above would stretch the box of a mesh between x = 5 and
                // x = 7 back to the origin.
                low[c] = b == 0 && corner == 0 ? xyz[c] : std::min(low[c], xyz[c]);
                high[c] = b == 0 && corner == 0 ? xyz[c] : std::max(high[c], xyz[c]);
            }
        }
        const int32_t material = index.materials.at(box.material);
        // This must be asked before groups[material] below creates the entry, or the material
        // would never be listed.
        if (groups.count(material) == 0) {
            materials.push_back(material);
        }
        const std::vector<uint32_t> triangles = BoxTriangles(static_cast<uint32_t>(8 * b));
        groups[material].insert(groups[material].end(), triangles.begin(), triangles.end());
    }
    const auto vertexCount = static_cast<uint32_t>(8 * boxes.size());
    for (const int32_t material : materials) {
        bdae::MeshGroup group;
        // The groups share one vertex array, and each gives that array's last vertex here, not the
        // highest it uses itself. The subtraction needs at least one box; both callers ask for a
        // mesh only when they have some.
        group.largest = vertexCount - 1;
        group.indexCount = static_cast<uint32_t>(groups[material].size());
        group.indices = bdae::indices16(groups[material]);
        mesh.groups.push_back(group);
    }
    // The bounds are those of the placed corners: in the node's own space for plain boxes, in
    // model space at the bind pose for skins.
    mesh.box = {low[0], low[1], low[2], high[0], high[1], high[2]};
    return mesh;
}

std::array<float, 16> Elements(const matrix4& m)
{
    std::array<float, 16> out{};
    std::memcpy(out.data(), m.pointer(), sizeof out);
    return out;
}

void CheckVertexCount(size_t boxes, const std::string& node)
{
    // The limit comes to 8191 boxes: they take 65528 vertices, while 8192 would take 65536.
    // Without it the 16-bit indices of BoxMesh could not reach every vertex.
    if (8 * boxes > kMostVertices) {
        throw Failure("node " + node + ": more boxes than one mesh holds (" + std::to_string(kMostVertices / 8) + ")");
    }
}

// `materials` must be in the order of the mesh's groups, as BoxMesh fills it.
bdae::Instance Instance(int32_t type, const std::string& ref, const std::vector<int32_t>& materials)
{
    bdae::Instance instance;
    instance.type = type;
    instance.ref = "#" + ref;
    instance.materials = materials;
    return instance;
}

// The node record of `node` and its children; box meshes and skins go into
// the scene's geometries and skin controllers as they are met.
bdae::Node SceneNode(const Node& node, const Index& index, bdae::Scene& scene)
{
    // A node's own meshes are added to the scene before its children's. Geometry and skin ids are
    // the node's name with a suffix, and so rest on the names being unique.
    bdae::Node out;
    out.id = node.name;
    out.name = node.name;
    out.position = node.position;
    const quaternion rotation = RotationOf(node.rotation);
    out.rotation = {rotation.X, rotation.Y, rotation.Z, rotation.W};
    out.scale = node.scale;
    out.visible = node.visible;
    if (!node.boxes.empty()) {
        CheckVertexCount(node.boxes.size(), node.name);
        std::vector<PlacedBox> placed;
        matrix4 identity;
        identity.makeIdentity();
        for (const Box& box : node.boxes) {
            // Boxes are given in the node's own space and the node record already places them, so
            // placing them here as well would move them twice.
            placed.push_back({&box, identity, 0});
        }
        std::vector<int32_t> materials;
        const std::string id = node.name + "-boxes";
        scene.geometries.push_back({id, BoxMesh(placed, index, materials), 0});
        // BoxMesh has filled `materials` on the line before; the instance must be made after it.
        out.instances.push_back(Instance(3, id, materials));
    }
    if (!node.skin.empty()) {
        CheckVertexCount(node.skin.size(), node.name);
        bdae::SkinController skin;
        skin.id = node.name + "-skin";
        skin.source = "#" + node.name + "-skin-mesh";
        skin.influenceCount = 1;
        std::vector<PlacedBox> placed;
        for (const SkinBox& part : node.skin) {
            // Joints are numbered in the order the parts first name them, and later parts on the
            // same joint reuse its number.
            auto joint = std::find(skin.joints.begin(), skin.joints.end(), part.joint);
            if (joint == skin.joints.end()) {
                // With 255 joints stored, a new one is refused, so numbers run from 0 to 254 and
                // fit the byte that holds them.
                if (skin.joints.size() == 255) {
                    throw Failure("node " + node.name + ": a skin follows at most 255 joints");
                }
                const matrix4& bind = index.placement.at(part.joint);
                matrix4 inverse;
                bind.getInverse(inverse);
                skin.joints.push_back(part.joint);
                skin.inverseBindMatrices.push_back(Elements(inverse));
                // Each joint's box, in its own space, covers its boxes.
                std::array<float, 6> box{};
                // The box starts as the first part's extent, since zeros would make it take in the
                // joint's origin even where no part reaches it. Later parts widen it below.
                for (int c = 0; c < 3; ++c) {
                    box[c] = part.box.centre[c] - part.box.size[c] / 2;
                    box[c + 3] = part.box.centre[c] + part.box.size[c] / 2;
                }
                skin.jointBoxes.push_back(box);
                // push_back may have moved the list and left the iterator dangling, so it is set
                // anew to the entry just added.
                joint = skin.joints.end() - 1;
            }
            const auto number = static_cast<uint8_t>(joint - skin.joints.begin());
            // A part is given in its joint's space and goes into the mesh in model space at the
            // bind pose. The inverse bind matrix undoes exactly this transform, bringing the
            // vertex back to the joint's space before the joint's current pose is applied.
            placed.push_back({&part.box, index.placement.at(part.joint), number});
            std::array<float, 6>& jointBox = skin.jointBoxes[number];
            for (int c = 0; c < 3; ++c) {
                jointBox[c] = std::min(jointBox[c], part.box.centre[c] - part.box.size[c] / 2);
                jointBox[c + 3] = std::max(jointBox[c + 3], part.box.centre[c] + part.box.size[c] / 2);
            }
        }
        // One influence per vertex, in the order BoxMesh writes them: eight for each box, boxes in
        // the order of `placed`. Each vertex follows a single joint at full weight, so the boxes
        // stay rigid.
        for (const PlacedBox& box : placed) {
            for (int corner = 0; corner < 8; ++corner) {
                skin.influenceJoints.push_back({box.joint, 0, 0, 0});
                skin.influenceWeights.push_back({1.0f});
            }
        }
        std::vector<int32_t> materials;
        scene.geometries.push_back({node.name + "-skin-mesh", BoxMesh(placed, index, materials), 0});
        scene.skinControllers.push_back(skin);
        out.instances.push_back(Instance(2, skin.id, materials));
    }
    const auto [first, last] = index.particles.equal_range(node.name);
    for (auto at = first; at != last; ++at) {
        bdae::Instance instance;
        instance.type = kParticleInstance;
        instance.ref = "#" + at->second->id;
        out.instances.push_back(instance);
    }
    for (const Node& child : node.children) {
        out.children.push_back(SceneNode(child, index, scene));
    }
    return out;
}

// The description fields of a particle-system record, as the engine reads
// them into the system's parameters; the rest stay 0.
bdae::ParticleSystem ParticleRecord(const Particles& particles)
{
    bdae::ParticleSystem record;
    record.id = particles.id;
    record.name = particles.id;
    // Any kind other than "strips" is written as 0, with no complaint about an unknown word.
    record.shapeKind = particles.kind == "strips" ? 2 : 0;
    record.u32(kMostParticlesField, static_cast<uint32_t>(particles.most));
    // A point emitter.
    record.u32(kShapeTypeField, 0);
    record.f32(kRateField, particles.rate);
    record.f32(kLifeField, particles.life);
    for (uint32_t c = 0; c < 3; ++c) {
        record.f32(kSizeField + 4 * c, particles.size[c]);
        record.f32(kSizeMultiplierField + 4 * c, 1.0f);
        record.f32(kDirectionField + 4 * c, particles.direction[c]);
    }
    record.f32(kSpeedField, particles.speed);
    // Opaque white, one atlas frame, and a neutral custom attribute.
    record.u32(kColourField, 0xFFFFFFFFu);
    record.u8(kAtlasColumnsField, 1);
    record.u8(kAtlasRowsField, 1);
    for (uint32_t c = 0; c < 4; ++c) {
        record.f32(kCustomAttributeField + 4 * c, 1.0f);
    }
    record.u8(kInterpolateField, particles.interpolate ? 1 : 0);
    return record;
}

// One channel of the timeline: a node's position or rotation.
struct Channel {
    // `times` and `values` run in step: each time, in milliseconds on the whole timeline, has
    // three values for a position or four for a rotation.
    std::string node;
    bool rotation;
    std::vector<int32_t> times;
    std::vector<float> values;
};

// Gives the same layout as KeyValue, so that rest poses and keys can follow each other in one
// channel.
std::vector<float> RestValue(const Node& node, bool rotation)
{
    if (!rotation) {
        return {node.position.begin(), node.position.end()};
    }
    const quaternion q = RotationOf(node.rotation);
    return {q.X, q.Y, q.Z, q.W};
}

// The key must hold the value asked for, as it is read without a test; PutAnimation skips keys
// that lack it.
std::vector<float> KeyValue(const Key& key, bool rotation)
{
    if (!rotation) {
        return {key.position->begin(), key.position->end()};
    }
    const quaternion q = RotationOf(*key.rotation);
    return {q.X, q.Y, q.Z, q.W};
}

// Lays the clips one after another on a single timeline, kClipGap apart. The first pass finds
// which nodes are moved or turned in any clip; the second gives each of those channels keys in
// every clip. As clips are taken in order, the times of a channel keep rising, as they do within
// each clip.
void PutAnimation(const Model& model, const Index& index, bdae::Animation& animation)
{
    std::vector<Channel> channels;
    for (const Clip& clip : model.clips) {
        for (const Track& track : clip.tracks) {
            for (const bool rotation : {false, true}) {
                const bool keyed = std::any_of(track.keys.begin(), track.keys.end(), [rotation](const Key& k) {
                    return rotation ? !!k.rotation : !!k.position;
                });
                // A node keyed in several clips still gets one channel for its position and one
                // for its rotation.
                const bool known = std::any_of(channels.begin(), channels.end(), [&](const Channel& c) {
                    return c.node == track.node && c.rotation == rotation;
                });
                if (keyed && !known) {
                    channels.push_back({track.node, rotation, {}, {}});
                }
            }
        }
    }
    // Sorted by time, whatever order a clip lists its events in. Events at the same moment become
    // one entry that holds all their names.
    std::map<int32_t, std::vector<std::string>> events;
    int32_t start = 0;
    for (const Clip& clip : model.clips) {
        for (Channel& channel : channels) {
            const auto track = std::find_if(clip.tracks.begin(), clip.tracks.end(),
                                            [&channel](const Track& t) { return t.node == channel.node; });
            // Kept per channel, not per track: a track that only turns its node leaves the
            // position channel unkeyed in this clip, and that channel then gets the rest pose.
            bool keyed = false;
            if (track != clip.tracks.end()) {
                for (const Key& key : track->keys) {
                    if (channel.rotation ? !key.rotation : !key.position) {
                        continue;
                    }
                    const std::vector<float> value = KeyValue(key, channel.rotation);
                    channel.times.push_back(start + key.time);
                    channel.values.insert(channel.values.end(), value.begin(), value.end());
                    keyed = true;
                }
            }
            if (keyed) {
                continue;
            }
            // A node this clip leaves alone holds its rest pose throughout.
            const std::vector<float> rest = RestValue(*index.nodes.at(channel.node), channel.rotation);
            // Two equal keys, at the clip's start and end, hold the value still. Without them the
            // channel would have no key in this clip and its value would come from the keys of
            // neighbouring clips.
            for (const int32_t time : {start, start + clip.length}) {
                channel.times.push_back(time);
                channel.values.insert(channel.values.end(), rest.begin(), rest.end());
            }
        }
        for (const Event& event : clip.events) {
            std::vector<std::string>& names = events[start + event.time];
            names.insert(names.end(), event.names.begin(), event.names.end());
        }
        animation.clips.push_back({clip.name, start, start + clip.length});
        start += clip.length + kClipGap;
    }
    // After Check this happens only for a model without clips, so no clip or event is dropped
    // here.
    if (channels.empty()) {
        return;
    }
    // `start` stands one gap past the last clip. Clips of 1000 and 500 ms leave it at 1500 plus
    // two gaps, so the timeline ends at 1500 plus one gap.
    const int32_t end = start - kClipGap;
    animation.range = {0, end};
    animation.blocks = {{0, end, {}}};
    for (size_t c = 0; c < channels.size(); ++c) {
        const Channel& channel = channels[c];
        const uint32_t components = channel.rotation ? 4 : 3;
        // Taken before the two buffers are added, this is the number the time buffer is about to
        // get; the values follow directly behind it.
        const auto timeBuffer = static_cast<int32_t>(animation.keyBuffers.size());
        animation.keyBuffers.push_back(bdae::encodeKeyTimes(kMillisecondKeys, channel.times));
        animation.keyBuffers.push_back(
            bdae::packKeyValues(channel.values, components, 0, static_cast<uint16_t>(4 * components)));
        // Channels, targets and samplers are parallel lists: one entry goes into each per turn, so
        // the same position in all three describes one channel.
        animation.channels.push_back(channel.node);
        animation.targets.push_back({channel.rotation ? kRotationTarget : kPositionTarget, 0, ""});
        bdae::AnimationSampler sampler;
        sampler.timeEncoding = kMillisecondKeys;
        sampler.timeBuffer = timeBuffer;
        sampler.components = static_cast<int32_t>(components);
        sampler.valueBuffer = timeBuffer + 1;
        sampler.valueStride = static_cast<uint16_t>(4 * components);
        animation.samplers.push_back(sampler);
    }
    for (const auto& [time, names] : events) {
        animation.events.push_back({time, names});
    }
    animation.eventEncoding = kMillisecondKeys;
}

}  // namespace

// Turns a checked model into the scene the writer takes, or throws Failure before any of it is
// built if Check finds a fault. The materials go in first, in the model's order, since meshes
// refer to them by number; the nodes then add their geometries and skins to the scene as they are
// visited, and the clips come last.
bdae::Scene BuildScene(const Model& model)
{
    const Index index = Check(model);
    bdae::Scene scene;
    for (const Material& material : model.materials) {
        bdae::Material out(material.id, -1, material.file.empty() ? kEffectFile : material.file, "#" + material.effect);
        std::vector<uint32_t> words(4);
        // The colour's four floats are copied bit for bit into the parameter's 32-bit words;
        // converting them to integers would lose the fractions.
        std::memcpy(words.data(), material.colour.data(), 16);
        out.parameters.push_back({"materialColor", tessel::collada::ECVT_FLOAT4, 1, words, {}});
        scene.materials.push_back(out);
    }
    bdae::NodeLibrary library{model.library, model.library, {}};
    for (const Node& node : model.nodes) {
        library.nodes.push_back(SceneNode(node, index, scene));
    }
    // The library is added as a copy, so it has to wait until its nodes are complete.
    scene.nodeLibraries = {library};
    scene.scenes = {{6, "#" + model.library}};
    for (const Particles& particles : model.particles) {
        scene.particleSystems.push_back(ParticleRecord(particles));
    }
    for (const Camera& camera : model.cameras) {
        bdae::Camera out;
        out.id = camera.id;
        out.fov = camera.fov;
        out.nearPlane = camera.nearPlane;
        out.farPlane = camera.farPlane;
        scene.cameras.push_back(out);
    }
    PutAnimation(model, index, scene.animation);
    return scene;
}

}  // namespace modelkit
