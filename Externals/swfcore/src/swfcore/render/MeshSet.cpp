/*
 * Keeps the tesselated geometry of a shape and queues it for drawing. A MeshSet holds layers in
 * drawing order, and a layer holds filled meshes, slotted by style column, plus line strips.
 * Constructing the set runs the tesselator on it; newLayer starts a layer, while getMesh and
 * addLineStrip work on the last one. Meshes pack their vertices into parts of at most
 * kMaxPartVertices, addressed by 16-bit indices. On display the set writes its matrix and colour
 * transform to the render handler, then meshes and strips apply their style and append requests.
 * When memory runs out getMesh returns null, so its callers have to test for that.
 */
#include "swfcore/render/MeshSet.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/render/Tesselator.h"
#include "swfcore/swf/FillStyle.h"
#include "swfcore/swf/LineStyle.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// Non-throwing: a failed allocation makes the new-expression null.
void* mesh_allocate(size_t size) noexcept
{
    return swf_malloc(size);
}

// Points are x, y pairs, so count is half the number of floats. With no points the four outputs
// keep whatever the caller had in them.
void box_of_points(const float* points, int32_t count, float& xMin, float& xMax, float& yMin, float& yMax)
{
    if (count <= 0) {
        return;
    }
    // Seeding from the first point instead of zero keeps the origin out of the box: (5, 5) and (8,
    // 9) give 5..8 by 5..9.
    xMin = xMax = points[0];
    yMin = yMax = points[1];
    for (int32_t i = 1; i < count; ++i) {
        const float x = points[2 * i];
        const float y = points[2 * i + 1];
        xMin = x < xMin ? x : xMin;
        xMax = x > xMax ? x : xMax;
        yMin = y < yMin ? y : yMin;
        yMax = y > yMax ? y : yMax;
    }
}

}  // namespace

// Because this operator is noexcept, a null result makes the language skip the constructor, and
// getMesh passes that null on to its caller.
void* Mesh::operator new(size_t size) noexcept
{
    return mesh_allocate(size);
}

void Mesh::operator delete(void* p, size_t size)
{
    swf_free(p, size);
}

// Only the last part is considered, so earlier parts are never topped up. The caller must have
// checked that vertexCount alone fits the limit, since a fresh part is returned without another
// test. Use the reference before anything else is added to the array.
MeshPart& Mesh::partFor(Array<MeshPart>& parts, int32_t vertexCount)
{
    if (parts.empty() || parts.back().vertexCount() + vertexCount > kMaxPartVertices) {
        parts.push_back(MeshPart());
    }
    return parts.back();
}

void Mesh::addTriangles(const float* coordinates, int32_t floatCount, const uint16_t* indices, int32_t indexCount)
{
    const int32_t vertexCount = floatCount / 2;
    // A piece is never split over two parts, because its indices can reach only one part's
    // vertices. One that is too large for a part is therefore dropped whole.
    if (vertexCount <= 0 || vertexCount > kMaxPartVertices) {
        return;
    }
    MeshPart& part = partFor(mTriangles, vertexCount);
    // Incoming indices count from the piece's own first vertex. With 6 vertices already in the
    // part, base is 6 and the indices 0, 1, 2 are stored as 6, 7, 8. It has to be read before the
    // coordinates are appended.
    const int32_t base = part.vertexCount();
    part.coordinates.reserve(part.coordinates.size() + vertexCount * 2);
    for (int32_t i = 0; i < vertexCount * 2; ++i) {
        part.coordinates.push_back(coordinates[i]);
    }
    part.indices.reserve(part.indices.size() + indexCount);
    for (int32_t i = 0; i < indexCount; ++i) {
        part.indices.push_back(uint16_t(indices[i] + base));
    }
    // The mesh box is rebuilt over all triangle parts. The flag makes the first part with vertices
    // overwrite the old box, so neither a previous value nor an initial one can widen it.
    bool first = true;
    for (const MeshPart& p : mTriangles) {
        float x0 = 0.0f;
        float x1 = 0.0f;
        float y0 = 0.0f;
        float y1 = 0.0f;
        box_of_points(p.coordinates.data(), p.vertexCount(), x0, x1, y0, y1);
        if (p.vertexCount() == 0) {
            continue;
        }
        xMin = first || x0 < xMin ? x0 : xMin;
        xMax = first || x1 > xMax ? x1 : xMax;
        yMin = first || y0 < yMin ? y0 : yMin;
        yMax = first || y1 > yMax ? y1 : yMax;
        first = false;
    }
}

void Mesh::addFringe(const float* coordinates, const uint8_t* alphas, int32_t floatCount, const uint16_t* indices,
                     int32_t indexCount, bool rectilinear)
{
    const int32_t vertexCount = floatCount / 2;
    if (vertexCount <= 0 || vertexCount > kMaxPartVertices) {
        return;
    }
    // One fringe that is not rectilinear clears the flag for the whole mesh, and no later call can
    // set it again.
    mRectilinear = mRectilinear && rectilinear;
    MeshPart& part = partFor(mFringes, vertexCount);
    const int32_t base = part.vertexCount();
    // The alphas end with the rectilinear byte that a draw request reads.
    if (!part.alphas.empty()) {
        part.alphas.resize(part.alphas.size() - 1);
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        part.alphas.push_back(alphas[i]);
    }
    for (int32_t i = 0; i < vertexCount * 2; ++i) {
        part.coordinates.push_back(coordinates[i]);
    }
    for (int32_t i = 0; i < indexCount; ++i) {
        part.indices.push_back(uint16_t(indices[i] + base));
    }
    // The flag may just have changed for parts filled earlier, so the closing byte is rewritten in
    // all of them. A part of 4 vertices holds 5 alpha bytes; adding 4 more cuts it to 4, grows it
    // to 8, and this loop closes it with a ninth.
    for (MeshPart& p : mFringes) {
        if (!p.alphas.empty()) {
            p.alphas.resize(p.vertexCount());
            p.alphas.push_back(mRectilinear ? 1 : 0);
        }
    }
}

int32_t Mesh::triangleVertexCount() const
{
    int32_t n = 0;
    for (const MeshPart& p : mTriangles) {
        n += p.vertexCount();
    }
    return n;
}

int32_t Mesh::triangleIndexCount() const
{
    int32_t n = 0;
    for (const MeshPart& p : mTriangles) {
        n += p.indices.size();
    }
    return n;
}

int32_t Mesh::fringeVertexCount() const
{
    int32_t n = 0;
    for (const MeshPart& p : mFringes) {
        n += p.vertexCount();
    }
    return n;
}

int32_t Mesh::fringeIndexCount() const
{
    int32_t n = 0;
    for (const MeshPart& p : mFringes) {
        n += p.indices.size();
    }
    return n;
}

// Triangles are queued before fringes, and a fringe request differs only in carrying its part's
// alphas. Each request gets the box of the whole mesh, which addTriangles alone maintains, so a
// fringe does not enlarge it.
void Mesh::display(FillStyle& fillStyle, float ratio)
{
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr) {
        return;
    }
    const auto queue = [&](const MeshPart& part, const void* fringe) {
        DrawRequest request;
        request.kind = DrawRequest::kTriangles;
        request.coordinates = part.coordinates.data();
        request.indices = part.indices.data();
        request.vertexCount = uint16_t(part.vertexCount());
        request.indexCount = uint16_t(part.indices.size());
        request.fringe = fringe;
        request.xMin = xMin;
        request.xMax = xMax;
        request.yMin = yMin;
        request.yMax = yMax;
        handler->appendBatch(request);
    };
    if (!mTriangles.empty()) {
        fillStyle.apply(0, ratio);
        for (const MeshPart& part : mTriangles) {
            queue(part, nullptr);
        }
    }
    if (!mFringes.empty()) {
        fillStyle.apply(0, ratio);
        for (const MeshPart& part : mFringes) {
            queue(part, part.alphas.data());
        }
    }
}

void* LineStrip::operator new(size_t size) noexcept
{
    return mesh_allocate(size);
}

void LineStrip::operator delete(void* p, size_t size)
{
    swf_free(p, size);
}

// Copies the points, so the caller's buffer may go away afterwards. The column is kept unchecked;
// MeshSet::display tests it against the line styles.
LineStrip::LineStrip(int32_t column, const float* points, int32_t count) : mColumn(column)
{
    mPoints.reserve(count * 2);
    for (int32_t i = 0; i < count * 2; ++i) {
        mPoints.push_back(points[i]);
    }
    box_of_points(points, count, xMin, xMax, yMin, yMax);
}

void LineStrip::display(LineStyle& lineStyle, float ratio)
{
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr) {
        return;
    }
    lineStyle.apply(ratio);
    DrawRequest request;
    request.kind = DrawRequest::kLineStrip;
    request.coordinates = mPoints.data();
    request.vertexCount = uint16_t(pointCount());
    request.xMin = xMin;
    request.xMax = xMax;
    request.yMin = yMin;
    request.yMax = yMax;
    handler->appendBatch(request);
}

MeshLayer::~MeshLayer()
{
    // Slots that getMesh padded with null need no test here, as deleting null does nothing.
    for (Mesh* mesh : meshes) {
        delete mesh;
    }
    for (LineStrip* strip : lineStrips) {
        delete strip;
    }
}

void* MeshSet::operator new(size_t size) noexcept
{
    return mesh_allocate(size);
}

void MeshSet::operator delete(void* p, size_t size)
{
    swf_free(p, size);
}

// The members are already initialised when the body runs, so the tesselator can add layers and
// geometry to this set from inside the constructor.
MeshSet::MeshSet(ShapeCharacterDef* shape, float tolerance) : mTolerance(tolerance)
{
    executeTesselate(this, shape, tolerance);
}

MeshSet::~MeshSet()
{
    for (MeshLayer* layer : mLayers) {
        // Layers are built by placement new in swf_malloc memory, so they need an explicit
        // destructor call and a swf_free of the same size; a plain delete would not match.
        layer->~MeshLayer();
        swf_free(layer, sizeof(MeshLayer));
    }
}

void MeshSet::newLayer()
{
    void* memory = swf_malloc(sizeof(MeshLayer));
    if (memory == nullptr) {
        return;
    }
    mLayers.push_back(new (memory) MeshLayer());
}

// Creates the mesh on first use and returns the same one for later calls with that column in the
// same layer. The result is null for a negative column or a failed allocation; a slot left null is
// tried again on the next call.
Mesh* MeshSet::getMesh(int32_t column)
{
    if (column < 0) {
        return nullptr;
    }
    if (mLayers.empty()) {
        newLayer();
        if (mLayers.empty()) {
            return nullptr;
        }
    }
    MeshLayer& layer = *mLayers.back();
    // Asking an empty layer for column 3 grows it to 4 slots, with 0 to 2 left null; display skips
    // those.
    while (layer.meshes.size() <= column) {
        layer.meshes.push_back(nullptr);
    }
    if (layer.meshes[column] == nullptr) {
        layer.meshes[column] = new Mesh();
    }
    return layer.meshes[column];
}

// Here the column counts line styles from zero, unlike a mesh column, where the line styles follow
// the fill styles.
void MeshSet::addLineStrip(int32_t column, const float* points, int32_t count)
{
    if (mLayers.empty()) {
        newLayer();
        if (mLayers.empty()) {
            return;
        }
    }
    LineStrip* strip = new LineStrip(column, points, count);
    if (strip != nullptr) {
        mLayers.back()->lineStrips.push_back(strip);
    }
}

void MeshSet::display(const Matrix& matrix, const ColorTransform& colorTransform, Array<FillStyle>& fillStyles,
                      Array<LineStyle>& lineStyles)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] MeshSet::display", nullptr, get_profiler_category(SPC_RENDER));
    RenderHandler* handler = get_render_handler();
    // Set before anything is queued, because appendBatch computes a request's stage box from the
    // handler's current matrix and records the state with it.
    if (handler != nullptr) {
        handler->state().matrix = matrix;
        handler->state().colorTransform = colorTransform;
    }
    const int32_t fillCount = fillStyles.size();
    for (MeshLayer* layer : mLayers) {
        for (int32_t column = 0; column < layer->meshes.size(); ++column) {
            Mesh* mesh = layer->meshes[column];
            if (mesh == nullptr) {
                continue;
            }
            if (column < fillCount) {
                mesh->display(fillStyles[column], 1.0f);
                continue;
            }
            // A stroke outline: filled in its line style's colour.
            const int32_t line = column - fillCount;
            // With 2 fill styles, column 3 is line style 1. A column beyond both lists draws
            // nothing.
            if (line < lineStyles.size()) {
                FillStyle outline;
                outline.color = lineStyles[line].color;
                mesh->display(outline, 1.0f);
            }
        }
        // Strips come after all meshes of their own layer but before the next layer, so a later
        // layer can cover them.
        for (LineStrip* strip : layer->lineStrips) {
            const int32_t column = strip->getColumn();
            if (column >= 0 && column < lineStyles.size()) {
                strip->display(lineStyles[column], 1.0f);
            }
        }
    }
}

}  // namespace swfcore
