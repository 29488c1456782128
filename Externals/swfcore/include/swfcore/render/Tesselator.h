#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

class MeshSet;
class ShapeCharacterDef;

struct TessPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The points one style collected from one side of one path, twips.
struct Contour {
    // Reverses the point order.
    void reverse();

    // Collected for the first fill style of the path.
    bool firstFillSide = false;
    Array<TessPoint> points;
};

// One configured GLU tessellator and the output it gathers for one emit.
class Tesselator {
public:
    // OpenGL primitive types the tessellator delivers.
    enum : int32_t { kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kTriangleStrip = 5, kTriangleFan = 6 };

    Tesselator(bool outlineMode, bool fringe, bool nonzeroWinding, float fringeWidth);
    ~Tesselator();
    Tesselator(const Tesselator&) = delete;
    Tesselator& operator=(const Tesselator&) = delete;

    // Empties the vertex pool and every list.
    void reset();
    void beginPolygon();
    void beginContour();
    void endContour();
    // Hands one pool vertex to GLU, or in outline mode keeps its point.
    void addVertex(float x, float y);
    // Ends the polygon and hands its output to the mesh set's column.
    void emit(MeshSet* meshSet, int32_t column);

    bool isOutlineMode() const { return mOutlineMode; }
    void setFirstFillSide(bool first) { mFirstFillSide = first; }

    // GLU's callbacks; `polygon` is the tessellator.
    static void onBegin(uint32_t type, void* polygon);
    static void onVertex(void* vertex, void* polygon);
    static void onEndIndexed(void* polygon);
    static void onCombine(double coordinates[3], void* neighbours[4], float weights[4], void** out, void* polygon);
    static void onError(uint32_t code, void* polygon);

private:
    // The outer point of the fringe at ring point i.
    TessPoint fringePoint(const Array<TessPoint>& ring, int32_t i, bool& rectilinear) const;
    void emitFringe(MeshSet* meshSet, int32_t column);
    void emitLineStrip(MeshSet* meshSet, int32_t column);
    void emitTriangles(MeshSet* meshSet, int32_t column);
    void endPrimitive();

    int32_t mPrimitiveType = kTriangles;
    Array<TessPoint> mCurrentVertices;
    Array<TessPoint> mOutputVertices;
    // Indices into the output vertices; cut to 16 bits per part when handed
    // to the mesh.
    Array<uint32_t> mOutputIndices;
    bool mOutlineMode;
    bool mFringe;
    bool mFirstFillSide = false;
    float mFringeWidth;
    void* mTess = nullptr;
};

// The contour accumulator of one style during one tessellation.
class TesselateStyle {
public:
    TesselateStyle() = default;
    TesselateStyle(bool isLine, int32_t column, float curveTolerance)
        : mIsLine(isLine), mColumn(column), mCurveTolerance(curveTolerance)
    {
    }

    void begin(bool firstFillSide, float x, float y);
    void addPoint(float x, float y);
    // Flattens the quadratic curve from the pen to the anchor.
    void addCurve(float controlX, float controlY, float anchorX, float anchorY);
    // Keeps the points collected since begin as a contour.
    void endPath();
    // Joins E into a contour whose end matches one of E's (fills only); true
    // when E was taken in and is to be removed.
    bool joinContour(int32_t e);
    void tesselate(MeshSet* meshSet, Tesselator& tesselator);
    // Turns the last contour into the filled outline of a stroke of the
    // width (pixels).
    void makeStrokeOutline(float width);

    void clearContours() { mContours.clear(); }
    bool hasContours() const { return !mContours.empty(); }
    void setColumn(int32_t column) { mColumn = column; }
    float getCurveTolerance() const { return mCurveTolerance; }
    Array<Contour>& getContours() { return mContours; }

private:
    bool mIsLine = false;
    int32_t mColumn = 0;
    float mCurveTolerance = 1.0f;
    Array<Contour> mContours;
    bool mFirstFillSide = false;
    Array<TessPoint> mCurrentPoints;
    TessPoint mPen;
};

// Fills the mesh set with the shape's tessellation at the curve tolerance
// (twips); the fringe and outline flags of the library change the output.
void executeTesselate(MeshSet* meshSet, ShapeCharacterDef* shape, float tolerance);

}  // namespace swfcore
