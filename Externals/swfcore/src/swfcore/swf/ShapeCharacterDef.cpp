/*
 * Reads the outline of a shape, draws it and tests points against it. Reading turns the bit-packed
 * records into paths, runs of edges that share one pair of fills and one line style, in twentieths
 * of a pixel. Drawing picks a triangulated mesh fine enough for the present scale, or makes one
 * and caches it in a list kept from coarse to fine. Point tests count how often a ray to the right
 * crosses a path. The meshes are owned by the shape and must be dropped whenever its paths change.
 */
#include "swfcore/swf/ShapeCharacterDef.h"

#include <cmath>

#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/core/Stream.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

constexpr int32_t kTagDefineShape = 2;

bool shape_inside_tag(Stream& in)
{
    // With no tag open there is no end to compare with, so reading is allowed.
    return in.openTagCount() == 0 || in.getPosition() < in.getTagEndPosition();
}

// The number of crossings of the quadratic edge from the pen with the ray
// from P to the right.
int32_t curve_crossings(float penX, float penY, const Edge& edge, float px, float py)
{
    // A quadratic curve stays within the triangle of its three points, so these cases can't meet
    // the ray. Points that are all to the right are not dismissed, because the ray runs that way.
    const bool allBelow = penY < py && edge.cy < py && edge.ay < py;
    const bool allAbove = penY > py && edge.cy > py && edge.ay > py;
    const bool allLeft = penX < px && edge.cx < px && edge.ax < px;
    if (allBelow || allAbove || allLeft) {
        return 0;
    }
    // The height along the curve is a*t*t + b*t + penY; setting it equal to py gives the quadratic
    // solved below.
    const double a = double(penY) - 2.0 * edge.cy + edge.ay;
    const double b = 2.0 * (double(edge.cy) - penY);
    const double d = b * b - 4.0 * a * (double(penY) - py);
    if (d < 0.0) {
        return 0;
    }
    const double root = std::sqrt(d);
    // Adding two terms of the same sign avoids the loss of digits a subtraction would bring. For
    // heights 0, 10, 0 and py 3.75, a is -20, b is 20 and d is 100, so q is -15. The roots are q /
    // a = 0.75 and -3.75 / q = 0.25.
    const double q = b >= 0.0 ? -0.5 * (b + root) : -0.5 * (b - root);
    const auto crosses = [&](double t) {
        // The end, t = 1, is left out because it is also the start, t = 0, of a curve that
        // follows.
        if (t < 0.0 || t >= 1.0) {
            return 0;
        }
        const double x = penX + 2.0 * (double(edge.cx) - penX) * t + (double(penX) - 2.0 * edge.cx + edge.ax) * t * t;
        return x > px ? 1 : 0;
    };
    int32_t count = 0;
    // When a is 0 the height changes evenly and there is only the second root. The test on q
    // likewise guards its division.
    if (a != 0.0) {
        count += crosses(q / a);
    }
    if (q != 0.0) {
        count += crosses((double(penY) - py) / q);
    }
    return count;
}

}  // namespace

Edge::Edge(float controlX, float controlY, float anchorX, float anchorY)
    : cx(set_finite_float(controlX)),
      cy(set_finite_float(controlY)),
      ax(set_finite_float(anchorX)),
      ay(set_finite_float(anchorY))
{
}

bool Path::pointTest(float x, float y) const
{
    if (edges.empty() || fill0 < 0) {
        return false;
    }
    // Callers pass pixels, while the edges are in twentieths of a pixel.
    const float px = 20.0f * x;
    const float py = 20.0f * y;
    float penX = ax;
    float penY = ay;
    int32_t count = 0;
    for (const Edge& edge : edges) {
        if (edge.isStraight()) {
            // One end is exclusive and the other inclusive, so a path rising through a corner at
            // py counts the edge that ends there and not the one that starts there. A level edge
            // satisfies neither condition.
            const bool up = penY < py && py <= edge.ay;
            const bool down = edge.ay <= py && py < penY;
            if (up || down) {
                const double dy = double(edge.ay) - penY;
                const double lhs = (double(edge.ax) - penX) * (double(py) - penY) + dy * penX;
                const double rhs = double(px) * dy;
                // Compares the crossing with px after multiplying by dy, which avoids a division
                // but turns the comparison round when dy is negative. From (100, 0) to (200, 100)
                // with py 50 and px 120, the sides are 15000 and 12000: the crossing at 150 lies
                // to the right and counts.
                if (up ? lhs > rhs : lhs < rhs) {
                    ++count;
                }
            }
        } else {
            count += curve_crossings(penX, penY, edge, px, py);
        }
        penX = edge.ax;
        penY = edge.ay;
    }
    // An odd number of crossings means inside.
    return (count & 1) != 0;
}

Rect computePathBounds(const Array<Path>& paths)
{
    Rect box;
    // Starting inside out lets the first point set the limits. With no paths the box stays that
    // way, with minimums above its maximums, which a caller can test for.
    box.xMin = 1e10f;
    box.xMax = -1e10f;
    box.yMin = 1e10f;
    box.yMax = -1e10f;
    const auto add = [&box](float x, float y) {
        box.xMin = x < box.xMin ? x : box.xMin;
        box.xMax = x > box.xMax ? x : box.xMax;
        box.yMin = y < box.yMin ? y : box.yMin;
        box.yMax = y > box.yMax ? y : box.yMax;
    };
    for (const Path& path : paths) {
        add(path.ax, path.ay);
        for (const Edge& edge : path.edges) {
            // Path starts and anchors set the box; control points take no part.
            add(edge.ax, edge.ay);
        }
    }
    box.xMin /= 20.0f;
    box.xMax /= 20.0f;
    box.yMin /= 20.0f;
    box.yMax /= 20.0f;
    return box;
}

ShapeCharacterDef::ShapeCharacterDef(Player* player, int32_t id) : CharacterDef(player, id) {}

ShapeCharacterDef::~ShapeCharacterDef()
{
    clearMeshSets();
}

void ShapeCharacterDef::clearMeshSets()
{
    for (MeshSet* set : mMeshSets) {
        delete set;
    }
    mMeshSets.clear();
}

void ShapeCharacterDef::readFillStyles(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    int32_t count = in.readU8();
    // 255 announces a longer 16-bit count, except in the oldest shape tag, where it is the count
    // itself. The line styles below have no such exception.
    if (count == 0xFF && tagCode > kTagDefineShape) {
        count = in.readU16();
    }
    for (int32_t i = 0; i < count; ++i) {
        // A count beyond the tag's bytes stops at its end instead of making
        // styles (and gradient textures) out of nothing.
        if (!shape_inside_tag(in)) {
            log_message("ShapeCharacterDef::read: %d fill styles announced, %d in the tag\n", int(count), int(i));
            return;
        }
        // Added first and read in place, so it is the stored style that gets filled.
        mFillStyles.push_back(FillStyle());
        mFillStyles.back().read(in, tagCode, definition);
    }
}

void ShapeCharacterDef::readLineStyles(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    int32_t count = in.readU8();
    if (count == 0xFF) {
        count = in.readU16();
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!shape_inside_tag(in)) {
            log_message("ShapeCharacterDef::read: %d line styles announced, %d in the tag\n", int(count), int(i));
            return;
        }
        mLineStyles.push_back(LineStyle());
        mLineStyles.back().read(in, tagCode, definition);
    }
}

// Reads bounds and style lists if asked to, then the records up to the end record. The pen is kept
// in absolute coordinates, while edges are stored in the stream as steps from it.
void ShapeCharacterDef::read(Stream& in, int32_t tagCode, bool withStyles, MovieDefinition* definition)
{
    if (withStyles) {
        mBounds.read(in);
        if (tagCode == LineStyle::kTagDefineShape4) {
            mEdgeBounds.read(in);
            const uint8_t flags = in.readU8();
            mUsesNonScalingStrokes = (flags & 0x02) != 0;
            mUsesScalingStrokes = (flags & 0x01) != 0;
        }
        readFillStyles(in, tagCode, definition);
        readLineStyles(in, tagCode, definition);
    }
    // The widths of the style numbers in the records that follow; a width of 0 means that no such
    // numbers are stored.
    int32_t fillBits = int32_t(in.readUInt(4));
    int32_t lineBits = int32_t(in.readUInt(4));
    int32_t fillBase = 0;
    int32_t lineBase = 0;
    float penX = 0.0f;
    float penY = 0.0f;
    Path current;
    // Stores the path if it has edges and reports whether it did. The styles stay in place, so a
    // change of one style carries the others over to the next path.
    const auto close = [&]() {
        if (current.edges.empty()) {
            return false;
        }
        mPaths.push_back(current);
        current.edges.clear();
        return true;
    };
    // Past the tag's end every read gives zeros, which is the end record: the
    // list always ends.
    for (;;) {
        if (in.readUInt(1) != 0) {
            const bool straight = in.readUInt(1) != 0;
            // The stored width is two less than the real one, so 0 means 2 bits and 15 means 17.
            const int32_t bits = int32_t(in.readUInt(4)) + 2;
            if (straight) {
                float dx = 0.0f;
                float dy = 0.0f;
                // A set first bit means both steps follow. Otherwise a second bit chooses a
                // vertical or a horizontal line, and it is read only in that case.
                if (in.readBit()) {
                    dx = float(in.readSInt(bits));
                    dy = float(in.readSInt(bits));
                } else if (in.readBit()) {
                    dy = float(in.readSInt(bits));
                } else {
                    dx = float(in.readSInt(bits));
                }
                penX += dx;
                penY += dy;
                current.edges.push_back(Edge(penX, penY, penX, penY));
            } else {
                // The anchor is relative to the control point, not to the pen: from x 100, steps
                // of 10 and 20 give a control at 110 and an anchor at 130.
                const float controlX = penX + float(in.readSInt(bits));
                const float controlY = penY + float(in.readSInt(bits));
                const float anchorX = controlX + float(in.readSInt(bits));
                const float anchorY = controlY + float(in.readSInt(bits));
                current.edges.push_back(Edge(controlX, controlY, anchorX, anchorY));
                penX = anchorX;
                penY = anchorY;
            }
            continue;
        }
        const uint32_t flags = in.readUInt(5);
        if (flags == 0) {
            break;
        }
        if ((flags & 0x01) != 0) {
            close();
            const int32_t moveBits = int32_t(in.readUInt(5));
            // A move is measured from the origin of the shape, not from the pen.
            penX = float(in.readSInt(moveBits));
            penY = float(in.readSInt(moveBits));
            current.ax = penX;
            current.ay = penY;
        }
        // A record may change several styles at once. Only the first change stores a path, because
        // the edge list is empty for the others, so no empty paths arise.
        const auto restart = [&]() {
            if (close()) {
                current.ax = penX;
                current.ay = penY;
            }
        };
        if ((flags & 0x02) != 0 && fillBits > 0) {
            restart();
            const int32_t style = int32_t(in.readUInt(fillBits));
            // Numbers count from 1 within the latest style list, and the base shifts them to the
            // joined list: with 3 fills read earlier, number 2 becomes 5. Zero means no style and
            // must not be shifted.
            current.fill0 = style != 0 ? style + fillBase : 0;
        }
        if ((flags & 0x04) != 0 && fillBits > 0) {
            restart();
            const int32_t style = int32_t(in.readUInt(fillBits));
            current.fill1 = style != 0 ? style + fillBase : 0;
        }
        if ((flags & 0x08) != 0 && lineBits > 0) {
            restart();
            const int32_t style = int32_t(in.readUInt(lineBits));
            current.line = style != 0 ? style + lineBase : 0;
        }
        if ((flags & 0x10) != 0) {
            if (close()) {
                current.fill0 = -1;
                current.fill1 = -1;
                current.line = -1;
            }
            // An empty path marks where new styles begin; it lies after the paths that use the old
            // lists and before those that use the new.
            Path marker;
            marker.newShape = true;
            mPaths.push_back(marker);
            // Taken before the new lists are appended, so that the base is the number of older
            // styles.
            fillBase = mFillStyles.size();
            lineBase = mLineStyles.size();
            readFillStyles(in, tagCode, definition);
            readLineStyles(in, tagCode, definition);
            // The new lists come with widths of their own, and using the old ones would misread
            // every later style number.
            fillBits = int32_t(in.readUInt(4));
            lineBits = int32_t(in.readUInt(4));
        }
    }
    // The end record does not store the path under way, so the last one is added here.
    close();
}

void ShapeCharacterDef::display(Character* instance)
{
    RootMovie* root = instance->getRootMovie();
    const float displayScale = root != nullptr ? root->getDisplayScale() : 1.0f;
    display(instance->getWorldMatrix(), instance->getWorldColorTransform(), displayScale, mFillStyles, mLineStyles);
}

void ShapeCharacterDef::display(const Matrix& matrix, const ColorTransform& colorTransform, float displayScale,
                                Array<FillStyle>& fillStyles, Array<LineStyle>& lineStyles)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] ShapeCharacterDef::display", nullptr,
                                             get_profiler_category(SPC_RENDER));
    const float scale = matrix.getMaxScale();
    // Written with negations so that a scale that is not a number is refused too, ahead of the
    // division below.
    if (!(std::fabs(scale) >= 1e-6f) || !(displayScale > 0.0f)) {
        return;
    }
    // The error allowed in shape units: at scale 2, with the other factors at 1, it is 0.5, so a
    // larger picture asks for a finer mesh.
    const float e = 1.0f / scale / displayScale * tesselation_tolerance_scale();
    MeshSet* chosen = nullptr;
    for (MeshSet* set : mMeshSets) {
        // The list runs from coarse to fine. With e at 0.5, a mesh of 0.6 is too coarse and passed
        // over and one of 0.375 is taken. One of 0.1 is needlessly fine and ends the search, since
        // those after it are finer still.
        if (set->getTolerance() * 3.0f < e) {
            break;
        }
        if (set->getTolerance() < e) {
            chosen = set;
            break;
        }
    }
    if (chosen == nullptr) {
        // Somewhat finer than needed, so the mesh still serves while the scale grows by up to a
        // third, or shrinks until e is 2.25 times as large.
        chosen = tessellate(e * 0.75f);
        if (chosen == nullptr) {
            return;
        }
        int32_t at = 0;
        while (at < mMeshSets.size() && mMeshSets[at]->getTolerance() > chosen->getTolerance()) {
            ++at;
        }
        // Makes room at the end and shifts the finer meshes up, because the search above relies on
        // the order by tolerance.
        mMeshSets.push_back(nullptr);
        for (int32_t i = mMeshSets.size() - 1; i > at; --i) {
            mMeshSets[i] = mMeshSets[i - 1];
        }
        mMeshSets[at] = chosen;
    }
    chosen->display(matrix, colorTransform, fillStyles, lineStyles);
}

bool ShapeCharacterDef::pointTest(float x, float y)
{
    // The cheap test against the bounds, in pixels like the point, spares the walk over the edges.
    if (x < mBounds.xMin || x > mBounds.xMax || y < mBounds.yMin || y > mBounds.yMax) {
        return false;
    }
    for (const Path& path : mPaths) {
        if (path.pointTest(x, y)) {
            return true;
        }
    }
    return false;
}

MeshSet* ShapeCharacterDef::tessellate(float tolerance)
{
    // The caller takes ownership; display puts the mesh in the list that the destructor frees.
    return new MeshSet(this, tolerance);
}

void ShapeCharacterDef::copyFrom(const ShapeCharacterDef& other)
{
    mFillStyles = other.mFillStyles;
    mLineStyles = other.mLineStyles;
    mPaths = other.mPaths;
    mBounds = other.mBounds;
    mEdgeBounds = other.mEdgeBounds;
    mUsesNonScalingStrokes = other.mUsesNonScalingStrokes;
    mUsesScalingStrokes = other.mUsesScalingStrokes;
    // The cached meshes were made from the old paths. Those of the other shape are not taken over,
    // as each shape deletes its own.
    clearMeshSets();
}

}  // namespace swfcore
