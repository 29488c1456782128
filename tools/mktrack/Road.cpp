// The road model of a track: per list, a strip between the two road edges
// the race path walks, checkered in two colours, written as a ".bdae" scene
// through the writer library, with the start piece's two trigger nodes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Mktrack.h"
#include "TrackMath.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/ColladaParameterValues.h"

namespace mktrack {

namespace {

// The race path widens the sides of this template's lane points.
constexpr const char* kWideTemplate = "SRD_US_U_PRETZEL";
constexpr double kWideSideFactor = 1.5;
// The engine's default effects sit in this file beside the game's models.
constexpr const char* kEffectFile = "./DefaultEffects.bdae";
constexpr const char* kEffect = "#Unlit Non Textured";
// Asphalt in two shades, so that the road shows its motion.
constexpr std::array<float, 4> kLight{0.62f, 0.62f, 0.6f, 1.0f};
constexpr std::array<float, 4> kDark{0.27f, 0.27f, 0.29f, 1.0f};
// A mesh has 16-bit indices; three vertices per walked lane point.
constexpr size_t kMostPointsPerMesh = 21000;

Vector Add(const Vector& a, const Vector& b, double scale)
{
    return {a[0] + scale * b[0], a[1] + scale * b[1], a[2] + scale * b[2]};
}

// A walked lane point: its first edge, its centre and its second edge.
struct Cross3 {
    Vector edgeA;
    Vector centre;
    Vector edgeB;
};

// Appends the lane points of `element` as the race path walks them:
// backwards when `reversed`, the edges then changing sides.
void WalkElement(const ElementRecord& element, bool reversed, std::vector<Cross3>& out)
{
    const Quaternion orientation = Widen(element.orientation);
    const Vector origin{kTile * std::trunc(2.0 * element.grid[0]) / 2.0,
                        kTile * std::trunc(2.0 * element.grid[1]) / 2.0,
                        kTile * std::trunc(2.0 * element.grid[2]) / 2.0};
    const bool wide = element.templateName == kWideTemplate;
    const size_t count = element.lane.size();
    for (size_t step = 0; step < count; ++step) {
        const LaneRecord& lane = element.lane[reversed ? count - 1 - step : step];
        const Quaternion rotation = Widen(lane.rotation);
        const Vector up = Rotate(orientation, Rotate(rotation, {0.0, 1.0, 0.0}));
        const Vector forward = Rotate(orientation, Rotate(rotation, {0.0, 0.0, 1.0}));
        Vector side = Cross(forward, up);
        if (wide) {
            for (double& c : side) {
                c *= kWideSideFactor;
            }
        }
        const Vector centre = Add(origin, Rotate(orientation, Widen(lane.position)), kTile);
        const Vector first = Add(centre, side, lane.firstHalfWidth * kTile);
        const Vector second = Add(centre, side, -lane.secondHalfWidth * kTile);
        out.push_back(reversed ? Cross3{second, centre, first} : Cross3{first, centre, second});
    }
}

template <typename T>
void Append(std::vector<uint8_t>& out, const T* values, size_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + sizeof(T) * count);
}

// The strip over walked points [first, last]: each stretch between two of
// them split along the centre line into two quads, the shades alternating
// along and across. Triangles face the road's up.
bdae::MeshData StripMesh(const std::vector<Cross3>& walk, size_t first, size_t last, size_t stretchNumber)
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    std::array<float, 6> box{};
    for (size_t i = first; i <= last; ++i) {
        for (const Vector* point : {&walk[i].edgeA, &walk[i].centre, &walk[i].edgeB}) {
            const float xyz[3] = {static_cast<float>((*point)[0]), static_cast<float>((*point)[1]),
                                  static_cast<float>((*point)[2])};
            Append(mesh.vertices, xyz, 3);
            for (int c = 0; c < 3; ++c) {
                box[c] = i == first && point == &walk[i].edgeA ? xyz[c] : std::min(box[c], xyz[c]);
                box[c + 3] = i == first && point == &walk[i].edgeA ? xyz[c] : std::max(box[c + 3], xyz[c]);
            }
        }
    }
    std::array<std::vector<uint32_t>, 2> shades;
    for (size_t i = first; i < last; ++i) {
        const auto base = static_cast<uint32_t>(3 * (i - first));
        for (uint32_t half = 0; half < 2; ++half) {
            const uint32_t a0 = base + half, a1 = base + half + 1, b0 = base + half + 3, b1 = base + half + 4;
            const size_t at = i - first;
            const Cross3& here = walk[i];
            const Cross3& next = walk[i + 1];
            const Vector& p0 = half == 0 ? here.edgeA : here.centre;
            const Vector& p1 = half == 0 ? here.centre : here.edgeB;
            const Vector& p2 = half == 0 ? next.centre : next.edgeB;
            // Wound so that the first triangle's normal has the road's up
            // (+y) side; the second follows it.
            const Vector u{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const Vector v{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const bool upward = Cross(u, v)[1] >= 0.0;
            std::vector<uint32_t>& shade = shades[(stretchNumber + at + half) % 2];
            const std::array<uint32_t, 6> triangles = upward ? std::array<uint32_t, 6>{a0, a1, b1, a0, b1, b0}
                                                             : std::array<uint32_t, 6>{a0, b1, a1, a0, b0, b1};
            shade.insert(shade.end(), triangles.begin(), triangles.end());
        }
    }
    const auto vertexCount = static_cast<uint32_t>(3 * (last - first + 1));
    for (const std::vector<uint32_t>& indices : shades) {
        bdae::MeshGroup group;
        group.largest = vertexCount - 1;
        group.indexCount = static_cast<uint32_t>(indices.size());
        group.indices = bdae::indices16(indices);
        mesh.groups.push_back(group);
    }
    mesh.box = box;
    return mesh;
}

bdae::Material Shade(const std::string& id, const std::array<float, 4>& colour)
{
    bdae::Material material(id, -1, kEffectFile, kEffect);
    std::vector<uint32_t> words(4);
    std::memcpy(words.data(), colour.data(), 16);
    material.parameters.push_back({"materialColor", tessel::collada::ECVT_FLOAT4, 1, words, {}});
    return material;
}

// The walked points of a list, as the race path walks it: the first element
// as laid, then the others, then the first once more to close the lap.
std::vector<Cross3> WalkList(const std::vector<ElementRecord>& list)
{
    std::vector<Cross3> walk;
    if (list.empty()) {
        return walk;
    }
    WalkElement(list.front(), false, walk);
    for (size_t e = 1; e < list.size(); ++e) {
        WalkElement(list[e], !list[e].along, walk);
    }
    WalkElement(list.front(), false, walk);
    return walk;
}

// The race's start piece: the first element laid with this flag.
constexpr uint32_t kStartFlag = 2;

// Empty nodes at the start piece's entry and exit, on the road's centre as
// the race path walks it; the finish's confetti bursts between them. None
// when no element is the start piece.
void AddStartTriggers(const TrackRecord& track, bdae::NodeLibrary& library)
{
    for (const std::vector<ElementRecord>& list : track) {
        for (size_t e = 0; e < list.size(); ++e) {
            if ((list[e].flags & kStartFlag) == 0) {
                continue;
            }
            std::vector<Cross3> walk;
            WalkElement(list[e], e != 0 && !list[e].along, walk);
            if (walk.empty()) {
                continue;
            }
            for (const auto& [name, at] :
                 {std::pair{"trigger_start", walk.front().centre}, std::pair{"trigger_end", walk.back().centre}}) {
                bdae::Node node;
                node.id = name;
                node.name = name;
                node.position = {float(at[0]), float(at[1]), float(at[2])};
                library.nodes.push_back(node);
            }
            return;
        }
    }
}

}  // namespace

Bytes EncodeRoad(const TrackRecord& track)
{
    bdae::Scene scene;
    scene.materials = {Shade("road_light", kLight), Shade("road_dark", kDark)};
    bdae::NodeLibrary library{"road", "road", {}};
    for (size_t l = 0; l < track.size(); ++l) {
        const std::vector<Cross3> walk = WalkList(track[l]);
        if (walk.size() < 2) {
            continue;
        }
        // Long lists are cut into meshes that share their boundary point.
        for (size_t first = 0, part = 0; first + 1 < walk.size(); first += kMostPointsPerMesh - 1, ++part) {
            const size_t last = std::min(walk.size() - 1, first + kMostPointsPerMesh - 1);
            const std::string id = "road_" + std::to_string(l) + "_" + std::to_string(part);
            scene.geometries.push_back({id + "-mesh", StripMesh(walk, first, last, first), 0});
            bdae::Node node;
            node.id = id;
            node.name = id;
            bdae::Instance instance;
            instance.type = 3;
            instance.ref = "#" + id + "-mesh";
            instance.materials = {0, 1};
            node.instances.push_back(instance);
            library.nodes.push_back(node);
        }
    }
    if (library.nodes.empty()) {
        throw Failure("the track has no list of two lane points or more: no road to write");
    }
    AddStartTriggers(track, library);
    scene.nodeLibraries = {library};
    scene.scenes = {{6, "#road"}};
    return bdae::writePackage(bdae::buildResource(scene));
}

}  // namespace mktrack
