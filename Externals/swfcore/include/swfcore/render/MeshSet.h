#pragma once

#include <cstddef>
#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

struct ColorTransform;
class FillStyle;
class LineStyle;
class ShapeCharacterDef;
struct Matrix;

// Geometry a draw request can take at once: 16-bit indices relative to the
// first coordinate pair. Fringe parts keep one alpha byte per vertex and
// then the mesh's rectilinear byte, the record a draw request points at.
struct MeshPart {
    Array<float> coordinates;
    Array<uint16_t> indices;
    Array<uint8_t> alphas;

    int32_t vertexCount() const { return coordinates.size() / 2; }
};

// The triangles (and anti-aliasing fringe) of one style column. Geometry
// beyond what 16-bit indices reach continues in a further part.
class Mesh {
public:
    static constexpr int32_t kMaxPartVertices = 65535;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p, size_t size);

    // Indices relative to the first of these vertices; the count of floats
    // is twice the vertex count.
    void addTriangles(const float* coordinates, int32_t floatCount, const uint16_t* indices, int32_t indexCount);
    // One alpha per vertex; the mesh stays rectilinear only while every
    // fringe added is.
    void addFringe(const float* coordinates, const uint8_t* alphas, int32_t floatCount, const uint16_t* indices,
                   int32_t indexCount, bool rectilinear);
    // Queues the triangles, then the fringe, with the fill style applied.
    void display(FillStyle& fillStyle, float ratio);

    int32_t triangleVertexCount() const;
    int32_t triangleIndexCount() const;
    int32_t fringeVertexCount() const;
    int32_t fringeIndexCount() const;
    const Array<MeshPart>& getTriangleParts() const { return mTriangles; }
    const Array<MeshPart>& getFringeParts() const { return mFringes; }
    bool isRectilinear() const { return mRectilinear; }
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;

private:
    static MeshPart& partFor(Array<MeshPart>& parts, int32_t vertexCount);

    Array<MeshPart> mTriangles;
    Array<MeshPart> mFringes;
    bool mRectilinear = true;
};

// A stroke drawn as a line strip, in pixels.
class LineStrip {
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p, size_t size);

    LineStrip(int32_t column, const float* points, int32_t count);
    void display(LineStyle& lineStyle, float ratio);

    int32_t getColumn() const { return mColumn; }
    int32_t pointCount() const { return mPoints.size() / 2; }
    const Array<float>& getPoints() const { return mPoints; }
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;

private:
    int32_t mColumn;
    Array<float> mPoints;
};

// The meshes of one group of styles, indexed by style column (null until
// used), and its strokes.
struct MeshLayer {
    MeshLayer() = default;
    MeshLayer(const MeshLayer&) = delete;
    MeshLayer& operator=(const MeshLayer&) = delete;
    ~MeshLayer();

    Array<Mesh*> meshes;
    Array<LineStrip*> lineStrips;
};

// A shape tessellated for one curve tolerance.
class MeshSet {
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p, size_t size);

    // Tessellates the shape at once.
    MeshSet(ShapeCharacterDef* shape, float tolerance);
    // Empty, for tessellation driven by hand.
    explicit MeshSet(float tolerance) : mTolerance(tolerance) {}
    ~MeshSet();
    MeshSet(const MeshSet&) = delete;
    MeshSet& operator=(const MeshSet&) = delete;

    // Draws every layer: meshes in column order, then strokes. A mesh whose
    // column lies beyond the fill styles (a stroke outline) is filled with
    // the colour of its line style.
    void display(const Matrix& matrix, const ColorTransform& colorTransform, Array<FillStyle>& fillStyles,
                 Array<LineStyle>& lineStyles);

    void newLayer();
    // The mesh of the column in the last layer, made when missing.
    Mesh* getMesh(int32_t column);
    void addLineStrip(int32_t column, const float* points, int32_t count);

    float getTolerance() const { return mTolerance; }
    int32_t getLayerCount() const { return mLayers.size(); }
    const MeshLayer& getLayer(int32_t i) const { return *mLayers[i]; }

private:
    float mTolerance;
    Array<MeshLayer*> mLayers;
};

}  // namespace swfcore
