/*
 * Finds what a screen point or ray meets in the scene, and measures models by the boxes of their
 * visible mesh nodes. A pick starts in GetRayFromScreen, which makes a world ray; RayHitsNode and
 * RayHitsNodeBox then carry it into the node's space with the matrix from GetNodeMeshAndBox and
 * test the box, and for unskinned nodes the triangles too. The node's type code decides which way
 * it goes. The one piece of shared state is the replaceable function that reads a skinned mesh's
 * flags.
 */
#include "Game/Scene/SceneUtils.h"

#include <algorithm>
#include <cstring>

#include "Game/Game.h"
#include "tessel/collada/ISkinnedMesh.h"
#include "tessel/core/plane3d.h"
#include "tessel/core/triangle3d.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SMappedVertexStream.h"

namespace SceneUtils {

namespace {

using tessel::u32;
using tessel::core::vector3df;
using tessel::scene::makeSceneNodeType;

// Node types are compared as four-character codes, and case counts: 'daeM' is handled as skinned,
// while 'daem' below is a plain mesh. The two groups share no code, so a node is never both.
constexpr u32 kTypeSkinned = makeSceneNodeType('d', 'a', 'e', 's');
constexpr u32 kTypeModular = makeSceneNodeType('d', 'a', 'e', 'M');
constexpr u32 kMeshTypes[] = {makeSceneNodeType('m', 'e', 's', 'h'), makeSceneNodeType('d', 'a', 'e', 'm'),
                              makeSceneNodeType('b', 'a', 's', 'n'), makeSceneNodeType('b', 'g', 's', 'n')};

// A mesh that is not an ISkinnedMesh, or a null one, gets default flags instead of an error.
SkinnedMeshFlags skinnedMeshFlags(tessel::scene::IMesh* mesh)
{
    const auto* skinned = dynamic_cast<const tessel::collada::ISkinnedMesh*>(mesh);
    return skinned != nullptr ? SkinnedMeshFlags{skinned->getSkinFlags(), skinned->getCpuMask()} : SkinnedMeshFlags{};
}

// Never null, since SetSkinnedMeshFlagsReader puts the default back for a null argument;
// GetNodeMeshAndBox relies on this and calls it unchecked.
SkinnedMeshFlagsReader g_SkinnedMeshFlagsReader = &skinnedMeshFlags;

// The type code alone does not promise the class, so the cast is checked: a node that is no
// IMeshSceneNode gives null, and callers must expect that.
boost::intrusive_ptr<tessel::scene::IMesh> meshOf(tessel::scene::ISceneNode* node)
{
    auto* meshNode = dynamic_cast<tessel::scene::IMeshSceneNode*>(node);
    return meshNode != nullptr ? meshNode->getMesh() : nullptr;
}

// The buffer's positions as floats, and how many vertices they reach;
// false when they cannot be read.
struct PositionView {
    const tessel::u8* data = nullptr;
    u32 stride = 0;
    // The number of positions that can be read in full; an index passed to at() must be below it,
    // which lineCrossesTriangle checks first.
    u32 count = 0;

    vector3df at(u32 index) const
    {
        float xyz[3];
        // Copied bytewise because a stride or offset need not keep the floats aligned.
        std::memcpy(xyz, data + static_cast<size_t>(index) * stride, sizeof(xyz));
        return vector3df(xyz[0], xyz[1], xyz[2]);
    }
};

// The index of the buffer's index stream at `i`, or the running vertex
// for a stream without indices.
struct IndexView {
    const tessel::u8* data = nullptr;
    tessel::u16 type = tessel::video::EIT_NONE;
    // Used only without indices, when entry i stands for vertex first + i: with first = 4, entry 2
    // is vertex 6.
    u32 first = 0;

    u32 at(u32 i) const
    {
        switch (type) {
        case tessel::video::EIT_8BIT:
            return data[i];
        case tessel::video::EIT_16BIT: {
            tessel::u16 value;
            std::memcpy(&value, data + 2 * static_cast<size_t>(i), sizeof(value));
            return value;
        }
        case tessel::video::EIT_32BIT: {
            u32 value;
            std::memcpy(&value, data + 4 * static_cast<size_t>(i), sizeof(value));
            return value;
        }
        default:
            return first + i;
        }
    }
};

// Bytes per index. Zero doubles as the sign of a stream without indices, and lineHitsBuffer
// branches on it before dividing by the size.
u32 indexSize(tessel::u16 type)
{
    switch (type) {
    case tessel::video::EIT_8BIT:
        return 1;
    case tessel::video::EIT_16BIT:
        return 2;
    case tessel::video::EIT_32BIT:
        return 4;
    default:
        return 0;
    }
}

bool lineCrossesTriangle(const PositionView& positions, u32 firstVertex, u32 i0, u32 i1, u32 i2, const vector3df& start,
                         const vector3df& direction)
{
    // Indices count from the stream's first vertex; one past the positions
    // read is not a triangle of this buffer.
    const u32 a = i0 - firstVertex;
    const u32 b = i1 - firstVertex;
    const u32 c = i2 - firstVertex;
    // The subtractions above may wrap round, as unsigned 8 - 10 gives 4294967294, so each index is
    // also compared with firstVertex itself. No position is read until all three have passed.
    if (i0 < firstVertex || i1 < firstVertex || i2 < firstVertex || a >= positions.count || b >= positions.count ||
        c >= positions.count) {
        return false;
    }
    const tessel::core::triangle3df triangle(positions.at(a), positions.at(b), positions.at(c));
    vector3df hit;
    return triangle.getIntersectionWithLine(start, direction, hit);
}

// Triangle lists and strips of one buffer; other primitives are skipped.
bool lineHitsBuffer(tessel::scene::CMeshBuffer& buffer, const vector3df& start, const vector3df& direction)
{
    tessel::video::CVertexStreams* streams = buffer.getVertexStreams();
    if (streams == nullptr) {
        return false;
    }
    const tessel::video::SVertexStream* position = streams->getStream(tessel::video::EVA_POSITION);
    // A missing position stream can show as the end marker or as an entry of another attribute, so
    // the end is tested before the entry is read. Only float positions with at least three
    // components fit PositionView.
    if (position == streams->getStreamsEnd() || position->Attribute != tessel::video::EVA_POSITION ||
        !position->hasStream() || position->ComponentType != tessel::video::ECT_FLOAT || position->ComponentCount < 3) {
        return false;
    }
    const tessel::video::SIndexStream& primitives = buffer.getIndexStream();
    const tessel::u16 primitive = primitives.PrimitiveType;
    if (primitive != tessel::video::EPT_TRIANGLES && primitive != tessel::video::EPT_TRIANGLE_STRIP) {
        return false;
    }

    const tessel::video::SMappedVertexStream mappedPositions(*position, 0);
    if (mappedPositions.getData() == nullptr) {
        return false;
    }
    PositionView positions;
    positions.data = mappedPositions.getData();
    // A stride of 0 is taken as tightly packed positions of three floats, 12 bytes each.
    positions.stride = position->Stride != 0 ? position->Stride : 12;
    const u32 bufferSize = position->Buffer->getSize();
    if (position->Offset + 12 > bufferSize) {
        return false;
    }
    // The last vertex needs only its 12 position bytes, not a whole stride. For 240 bytes, offset
    // 0 and stride 24 this gives 228 / 24 + 1 = 10. The check above keeps the subtraction from
    // wrapping.
    positions.count = (bufferSize - position->Offset - 12) / positions.stride + 1;

    IndexView indices;
    indices.type = primitives.IndexType;
    const tessel::u8* indexData = nullptr;
    void* mappedIndices = nullptr;
    u32 count = primitives.IndexCount;
    if (indexSize(indices.type) != 0) {
        if (!primitives.Buffer) {
            return false;
        }
        const u32 size = primitives.Buffer->getSize();
        const u32 bytes = indexSize(indices.type);
        if (primitives.Offset > size) {
            return false;
        }
        // Never past the buffer, whatever the stream claims.
        count = std::min(count, (size - primitives.Offset) / bytes);
        // The whole buffer is mapped and the byte offset added afterwards. From here on there must
        // be no early return, or the buffer would stay mapped.
        mappedIndices = primitives.Buffer->map(0, 0, size, 0);
        if (mappedIndices == nullptr) {
            return false;
        }
        indexData = static_cast<const tessel::u8*>(mappedIndices) + primitives.Offset;
    } else {
        indices.type = tessel::video::EIT_NONE;
        indices.first = primitives.FirstVertex;
        // EndVertex is exclusive: 4 to 10 gives the six vertices 4 to 9. An empty or reversed
        // range becomes 0 instead of wrapping to a huge count.
        count = primitives.EndVertex > primitives.FirstVertex ? primitives.EndVertex - primitives.FirstVertex : 0;
    }
    indices.data = indexData;

    // Index values count from the streams' first element, as the draw reads
    // them.
    const u32 base = 0;
    // Ends the loops through their conditions, so that a hit still reaches the unmap below.
    bool hit = false;
    // Lists advance by whole triangles and drop leftovers: 8 entries give two triangles. Writing i
    // + 2 < count, not i < count - 2, keeps a count below 2 from wrapping.
    if (primitive == tessel::video::EPT_TRIANGLES) {
        for (u32 i = 0; i + 2 < count && !hit; i += 3) {
            hit = lineCrossesTriangle(positions, base, indices.at(i), indices.at(i + 1), indices.at(i + 2), start,
                                      direction);
        }
    } else {
        // Strips advance by one entry, each triangle sharing two with the one before: 8 entries
        // give six triangles. The order of odd triangles is not flipped.
        for (u32 i = 0; i + 2 < count && !hit; ++i) {
            hit = lineCrossesTriangle(positions, base, indices.at(i), indices.at(i + 1), indices.at(i + 2), start,
                                      direction);
        }
    }
    if (mappedIndices != nullptr) {
        primitives.Buffer->unmap();
    }
    return hit;
}

}  // namespace

void SetSkinnedMeshFlagsReader(SkinnedMeshFlagsReader reader)
{
    g_SkinnedMeshFlagsReader = reader != nullptr ? reader : &skinnedMeshFlags;
}

bool IsSkinnedMeshNode(const tessel::scene::ISceneNode* node)
{
    if (node == nullptr) {
        return false;
    }
    const u32 type = node->getType();
    return type == kTypeSkinned || type == kTypeModular;
}

bool IsMeshNode(const tessel::scene::ISceneNode* node)
{
    if (node == nullptr) {
        return false;
    }
    const u32 type = node->getType();
    for (const u32 meshType : kMeshTypes) {
        if (type == meshType) {
            return true;
        }
    }
    return false;
}

namespace modelbox {

// Walks the subtree depth first. Nodes that are no meshes add no box, but their children are still
// visited; a hidden child drops out with everything below it. The starting node's own visibility
// is not tested.
void AddModelBoxes(tessel::core::aabbox3df& box, bool& found, tessel::scene::ISceneNode* node)
{
    if (IsMeshNode(node) || IsSkinnedMeshNode(node)) {
        const tessel::core::aabbox3df& own = node->getTransformedBoundingBox();
        if (found) {
            box.addInternalBox(own);
        } else {
            // The first box replaces the old content instead of extending it, so the initial value
            // of the box never widens the result.
            box = own;
            found = true;
        }
    }
    for (tessel::scene::ISceneNode& child : node->getChildren()) {
        // A hidden part is not where the model shows, and its world
        // transformation is not kept up to date while it is hidden: left
        // in, a stale one stretched the box out to the world's origin.
        if (child.isVisible()) {
            AddModelBoxes(box, found, &child);
        }
    }
}

}  // namespace modelbox

bool GetModelWorldBox(tessel::core::aabbox3df& box, tessel::scene::ISceneNode* node)
{
    if (node == nullptr) {
        return false;
    }
    // Held for the whole walk, so that the children and their boxes are read under one lock.
    const tessel::scene::SSceneGraphReadLock lock;
    bool found = false;
    // Gathered in a local box, so the caller's stays untouched when no mesh node is found.
    tessel::core::aabbox3df result;
    modelbox::AddModelBoxes(result, found, node);
    if (found) {
        box = result;
    }
    return found;
}

// Gives the node's mesh, its box and the matrix that takes world points into the space of that
// box. True means the node is of a mesh type, not that there is a mesh: it can still be null. For
// other nodes the box and matrix are filled in although the answer is false.
bool GetNodeMeshAndBox(boost::intrusive_ptr<tessel::scene::IMesh>& mesh, tessel::core::aabbox3df& box,
                       tessel::core::matrix4& matrix, tessel::scene::ISceneNode* node)
{
    mesh = nullptr;
    if (node == nullptr) {
        return false;
    }
    box = node->getBoundingBox();
    // The inverse, because rays come in world space and are brought to the node; the box then
    // stays aligned to its axes.
    node->getAbsoluteTransformation().getInverse(matrix);
    if (IsSkinnedMeshNode(node)) {
        mesh = meshOf(node);
        const SkinnedMeshFlags flags = mesh ? g_SkinnedMeshFlagsReader(mesh.get()) : SkinnedMeshFlags{};
        if ((flags.skinFlags & 1u) != 0) {
            // Skinned on the processor: its vertices are in world space.
            matrix = tessel::core::matrix4();
            box = node->getTransformedBoundingBox();
            // Without this bit the mesh is withheld, and only the world-space box is left to test.
            if ((flags.cpuMask & 1u) == 0) {
                mesh = nullptr;
            }
        }
        return true;
    }
    if (IsMeshNode(node)) {
        mesh = meshOf(node);
        return true;
    }
    return false;
}

bool GetRayFromScreen(tessel::core::line3df& ray, const tessel::core::vector2di& screen,
                      tessel::scene::ICameraSceneNode* camera)
{
    if (camera == nullptr) {
        return false;
    }
    tessel::scene::CSceneManager* manager = camera->getSceneManager();
    // A camera without a scene manager of its own falls back to the game's. The ray is written
    // only on success, which PickOnHorizontalPlaneFromScreen depends on.
    if (manager == nullptr) {
        Game* game = Game::GetInstance();
        manager = game != nullptr ? game->GetSceneManager() : nullptr;
    }
    if (manager == nullptr || manager->getCollisionManager() == nullptr) {
        return false;
    }
    ray = manager->getCollisionManager()->getRayFromScreenPoint(screen, camera);
    return true;
}

bool RayHitsNodeBox(const tessel::core::line3df& ray, tessel::scene::ISceneNode* node)
{
    boost::intrusive_ptr<tessel::scene::IMesh> mesh;
    tessel::core::aabbox3df box;
    tessel::core::matrix4 matrix;
    if (!GetNodeMeshAndBox(mesh, box, matrix, node)) {
        return false;
    }
    // A copy, because the transformation works in place and the caller's ray must stay in world
    // space.
    tessel::core::line3df local = ray;
    matrix.transformVect(local.start);
    matrix.transformVect(local.end);
    return box.intersectsWithLine(local);
}

bool RayHitsNode(const tessel::core::line3df& ray, tessel::scene::ISceneNode* node)
{
    // Skinned nodes are decided by their box alone; their triangles are not tested.
    if (IsSkinnedMeshNode(node)) {
        return RayHitsNodeBox(ray, node);
    }
    boost::intrusive_ptr<tessel::scene::IMesh> mesh;
    tessel::core::aabbox3df box;
    tessel::core::matrix4 matrix;
    if (!GetNodeMeshAndBox(mesh, box, matrix, node) || !mesh) {
        return false;
    }
    tessel::core::line3df local = ray;
    matrix.transformVect(local.start);
    matrix.transformVect(local.end);
    // The box rejects most misses cheaply, before any buffer has to be mapped.
    if (!box.intersectsWithLine(local)) {
        return false;
    }
    vector3df direction = local.end - local.start;
    direction.normalize();
    for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        tessel::scene::CMeshBuffer* buffer = mesh->getMeshBuffer(i);
        if (buffer == nullptr) {
            continue;
        }
        // Transparent geometry is not pickable.
        const boost::intrusive_ptr<tessel::video::CMaterial> material = mesh->getMaterial(i);
        // The mesh's material for this buffer goes before the buffer's own. A buffer with neither
        // counts as opaque and is tested.
        tessel::video::CMaterial* used = material ? material.get() : buffer->getMaterial();
        if (used != nullptr && used->isBlendEnabled()) {
            continue;
        }
        if (lineHitsBuffer(*buffer, local.start, direction)) {
            return true;
        }
    }
    return false;
}

vector3df& PickOnHorizontalPlane(vector3df& out, const tessel::core::line3df& ray, float height)
{
    tessel::core::plane3df plane;
    plane.setPlane(vector3df(0, height, 0), vector3df(0, 1, 0));
    // A ray that does not cross the plane, such as a level one, gives the world's origin; there is
    // no separate sign of a miss.
    if (!plane.getIntersectionWithLine(ray.start, ray.end - ray.start, out)) {
        out = vector3df(0, 0, 0);
    }
    return out;
}

vector3df& PickOnHorizontalPlaneFromScreen(vector3df& out, const tessel::core::vector2di& screen, float height)
{
    // The ray that stands if GetRayFromScreen fails, for example without a game or an active
    // camera. Its result is deliberately unused, and the plane is then met along this diagonal: at
    // height 5 in the point (5, 5, 5).
    tessel::core::line3df ray(vector3df(0, 0, 0), vector3df(1, 1, 1));
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* manager = game != nullptr ? game->GetSceneManager() : nullptr;
    tessel::scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera().get() : nullptr;
    GetRayFromScreen(ray, screen, camera);
    return PickOnHorizontalPlane(out, ray, height);
}

}  // namespace SceneUtils
