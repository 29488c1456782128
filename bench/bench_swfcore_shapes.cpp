// Shape tessellation beside GLU alone: executeTesselate of 1,000 shapes of
// 100 curved edges each at the tolerances of display scales 1 and 2, against
// GLU's tessellator fed the very contours our flattening makes (so the ratio
// is the cost of everything around GLU). And a shape's display from its
// cached tessellation against its first display, which tessellates.
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/render/Tesselator.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/ShapeCharacterDef.h"

namespace bench_swfcore_shapes {

namespace {

constexpr int kShapes = 1000;
constexpr int kEdges = 100;

// A wavy ring of curves: every edge bulges out, every shape a little
// different.
swfcore::ShapeCharacterDef* makeShape(int seed)
{
    void* memory = swfcore::swf_new(sizeof(swfcore::ShapeCharacterDef));
    auto* shape = new (memory) swfcore::ShapeCharacterDef(nullptr, seed);
    // shapes() keeps plain pointers, so this reference is what holds the shape. Nothing here drops
    // it, and the shapes last as long as the process.
    shape->addRef();
    shape->getFillStyles().push_back(swfcore::FillStyle());
    swfcore::Path path;
    // Fill numbers in SWF shapes count from 1, with 0 for no fill, so 1 picks the single style
    // pushed above.
    path.fill0 = 1;
    // Radii run from 2000 to 2800 in steps of 50 and repeat after 17 seeds: seed 20 gives 20 % 17
    // = 3, so 2150.
    const float radius = 2000.0f + float(seed % 17) * 50.0f;
    path.ax = radius;
    for (int i = 1; i <= kEdges; ++i) {
        // An edge spans a hundredth of the turn, and the last one ends at angle 6.2831853, which
        // is angle 0 again but for rounding, so the ring closes.
        const float a0 = 6.2831853f * float(i - 1) / kEdges;
        const float a1 = 6.2831853f * float(i) / kEdges;
        const float am = (a0 + a1) / 2.0f;
        // The control point sits at the edge's middle angle, 1.15, 1.25 or 1.35 radii out in turn.
        // For seed 0 and edge 1, (1 + 0) % 3 = 1, so it lies at 1.25 * 2000 = 2500.
        const float bulge = radius * (1.15f + 0.1f * float((i + seed) % 3));
        path.edges.push_back(
            swfcore::Edge(bulge * std::cos(am), bulge * std::sin(am), radius * std::cos(a1), radius * std::sin(a1)));
    }
    shape->getPaths().push_back(path);
    return shape;
}

// Built on the first call and shared by the benchmarks below, so a tessellation cached in a shape
// outlives the benchmark that made it.
const std::vector<swfcore::ShapeCharacterDef*>& shapes()
{
    static const std::vector<swfcore::ShapeCharacterDef*> sShapes = [] {
        std::vector<swfcore::ShapeCharacterDef*> all;
        for (int i = 0; i < kShapes; ++i) {
            all.push_back(makeShape(i));
        }
        return all;
    }();
    return sShapes;
}

void BM_ExecuteTesselate(benchmark::State& state)
{
    // Benchmark arguments are integers, so the tolerance comes in thousandths: 750 means 0.75 and
    // 375 means 0.375.
    const float tolerance = float(state.range(0)) / 1000.0f;
    for (auto _ : state) {
        for (swfcore::ShapeCharacterDef* shape : shapes()) {
            // A new set for each shape keeps results from carrying over; its destruction is timed
            // too.
            swfcore::MeshSet set(tolerance);
            swfcore::executeTesselate(&set, shape, tolerance);
            benchmark::DoNotOptimize(set.getLayerCount());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}
BENCHMARK(BM_ExecuteTesselate)->Arg(750)->Arg(375)->Unit(benchmark::kMillisecond);

// The peer: our flattened contours handed straight to GLU, its output
// vertices only counted.
struct GluOnly {
    std::vector<std::vector<double>> contours;
    int64_t vertices = 0;
};

void gluBeginCount(GLenum, void*) {}
// GLU hands the pointer given to gluTessBeginPolygon to the _DATA callbacks as their last
// argument, which is how the count reaches its input.
void gluVertexCount(void*, void* polygon)
{
    ++static_cast<GluOnly*>(polygon)->vertices;
}
void gluEndCount(void*) {}
// GLU calls this where contour edges cross and a new vertex is needed. The coordinates array is
// GLU's own, so its values are copied.
void gluCombineKeep(GLdouble coordinates[3], void* [4], GLfloat[4], void** out, void*)
{
    static thread_local std::vector<std::vector<GLdouble>> sMade;
    sMade.emplace_back(coordinates, coordinates + 3);
    *out = sMade.back().data();
    if (sMade.size() > 100000) {
        sMade.clear();
    }
}

// Flattening is done before the timed loop, so only GLU's work on ready contours is measured.
void BM_GluAlone(benchmark::State& state)
{
    const float tolerance = float(state.range(0)) / 1000.0f;
    std::vector<GluOnly> inputs(kShapes);
    for (int s = 0; s < kShapes; ++s) {
        swfcore::TesselateStyle style(false, 0, tolerance);
        const swfcore::Path& path = shapes()[size_t(s)]->getPaths()[0];
        style.begin(true, path.ax, path.ay);
        for (const swfcore::Edge& edge : path.edges) {
            style.addCurve(edge.cx, edge.cy, edge.ax, edge.ay);
        }
        style.endPath();
        for (const swfcore::Contour& contour : style.getContours()) {
            std::vector<double> points;
            // The last point is left out because the ring ends where it began and GLU closes a
            // contour by itself. Five points give four vertices, or 12 doubles with z at 0.
            for (int32_t i = 0; i + 1 < contour.points.size(); ++i) {
                points.insert(points.end(), {double(contour.points[i].x), double(contour.points[i].y), 0.0});
            }
            inputs[size_t(s)].contours.push_back(points);
        }
    }
    GLUtesselator* tess = gluNewTess();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&gluBeginCount));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&gluVertexCount));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&gluEndCount));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&gluCombineKeep));
    for (auto _ : state) {
        for (GluOnly& input : inputs) {
            gluTessBeginPolygon(tess, &input);
            for (std::vector<double>& contour : input.contours) {
                gluTessBeginContour(tess);
                for (size_t i = 0; i < contour.size(); i += 3) {
                    // One pointer serves as both coordinates and vertex data. GLU holds the data
                    // pointer until gluTessEndPolygon, so the contour vectors must not grow or
                    // move before then.
                    gluTessVertex(tess, &contour[i], &contour[i]);
                }
                gluTessEndContour(tess);
            }
            gluTessEndPolygon(tess);
            benchmark::DoNotOptimize(input.vertices);
        }
    }
    gluDeleteTess(tess);
    state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}
BENCHMARK(BM_GluAlone)->Arg(750)->Arg(375)->Unit(benchmark::kMillisecond);

// A display that finds its tessellation in the cache, against the first
// one, which makes it (no render handler: only the shape's own work).
void BM_ShapeDisplayCached(benchmark::State& state)
{
    swfcore::ShapeCharacterDef* shape = shapes()[0];
    const swfcore::Matrix identity;
    const swfcore::ColorTransform plain;
    // This untimed display fills the cache. The timed ones repeat its arguments, scale included,
    // so they find the same tessellation.
    shape->display(identity, plain, 1.0f, shape->getFillStyles(), shape->getLineStyles());
    for (auto _ : state) {
        shape->display(identity, plain, 1.0f, shape->getFillStyles(), shape->getLineStyles());
    }
}
BENCHMARK(BM_ShapeDisplayCached);

void BM_ShapeDisplayFirst(benchmark::State& state)
{
    // Shape 1 rather than shape 0, so that clearing it leaves the cached benchmark's tessellation
    // alone.
    swfcore::ShapeCharacterDef* shape = shapes()[1];
    const swfcore::Matrix identity;
    const swfcore::ColorTransform plain;
    for (auto _ : state) {
        shape->clearMeshSets();
        shape->display(identity, plain, 1.0f, shape->getFillStyles(), shape->getLineStyles());
    }
}
BENCHMARK(BM_ShapeDisplayFirst);

}  // namespace

}  // namespace bench_swfcore_shapes
