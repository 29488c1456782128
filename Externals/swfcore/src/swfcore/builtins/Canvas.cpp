#include "swfcore/builtins/Canvas.h"

#include "swfcore/core/Library.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/RGBA.h"

namespace swfcore {

Canvas::Canvas(Player* player) : ShapeCharacterDef(player, 0)
{
    recomputeBounds();
}

void Canvas::recomputeBounds()
{
    setBounds(computePathBounds(mCanvasPaths));
}

void Canvas::beginPath(bool newShape)
{
    // A filled path is closed when the next one starts; a stroke-only one
    // stays open even when the new path starts a fill.
    if (mCurrentPath >= 0 && mCurrentPath < mCanvasPaths.size() && mCanvasPaths[mCurrentPath].fill0 > 0) {
        closePath();
    }
    Path path;
    path.fill0 = mCurrentFill;
    path.fill1 = 0;
    path.line = mCurrentLine;
    path.ax = mPenX;
    path.ay = mPenY;
    path.newShape = newShape;
    mCanvasPaths.push_back(path);
    mCurrentPath = mCanvasPaths.size() - 1;
    clearMeshSets();
}

void Canvas::closePath()
{
    if (mCurrentPath < 0 || mCurrentPath >= mCanvasPaths.size()) {
        return;
    }
    Path& path = mCanvasPaths[mCurrentPath];
    if (path.edges.empty()) {
        return;
    }
    const Edge& last = path.edges.back();
    if (last.ax != path.ax || last.ay != path.ay) {
        path.edges.push_back(Edge(path.ax, path.ay, path.ax, path.ay));
    }
}

void Canvas::beginFill(const RGBA& color)
{
    FillStyle fill;
    fill.type = FillStyle::kSolid;
    fill.color = color;
    mCanvasFills.push_back(fill);
    mCurrentFill = mCanvasFills.size();
    beginPath(true);
}

void Canvas::beginBitmapFill(CharacterDef* bitmap, const Matrix& matrix, bool repeat)
{
    FillStyle fill;
    fill.type = repeat ? FillStyle::kRepeatingHardBitmap : FillStyle::kClippedHardBitmap;
    fill.bitmapCharacter = bitmap;
    fill.bitmapMatrix.setInverse(matrix);
    mCanvasFills.push_back(fill);
    mCurrentFill = mCanvasFills.size();
    beginPath(true);
}

void Canvas::lineStyle(uint16_t width, const RGBA& color)
{
    LineStyle line;
    line.width = float(width);
    line.color = color;
    mCanvasLines.push_back(line);
    mCurrentLine = mCanvasLines.size();
    beginPath(true);
}

void Canvas::endLineStyle()
{
    mCurrentLine = 0;
    beginPath(false);
}

void Canvas::moveTo(float x, float y)
{
    if (x == mPenX && y == mPenY) {
        return;
    }
    mPenX = x;
    mPenY = y;
    beginPath(false);
}

void Canvas::appendEdge(const Edge& edge, float penX, float penY)
{
    if (mCurrentPath < 0) {
        beginPath(true);
    }
    Path& path = mCanvasPaths[mCurrentPath];
    // The first edge of a path starts with a point at the pen, so that a
    // path always shows where it began.
    if (path.edges.empty()) {
        path.edges.push_back(Edge(mPenX, mPenY, mPenX, mPenY));
    }
    mPenX = penX;
    mPenY = penY;
    path.edges.push_back(edge);
    clearMeshSets();
    recomputeBounds();
}

void Canvas::lineTo(float x, float y)
{
    appendEdge(Edge(x, y, x, y), x, y);
}

void Canvas::curveTo(float controlX, float controlY, float anchorX, float anchorY)
{
    appendEdge(Edge(controlX, controlY, anchorX, anchorY), anchorX, anchorY);
}

void Canvas::endFill()
{
    if (mCurrentPath >= 0) {
        closePath();
    }
    mCurrentPath = -1;
    mCurrentFill = 0;
    recomputeBounds();
}

void Canvas::clear()
{
    mCanvasFills.clear();
    mCanvasLines.clear();
    mCanvasPaths.clear();
    mPenX = 0.0f;
    mPenY = 0.0f;
    mCurrentFill = 0;
    mCurrentLine = 0;
    mCurrentPath = -1;
    clearMeshSets();
    recomputeBounds();
}

void Canvas::copyDrawing(const Canvas& other)
{
    mCanvasFills = other.mCanvasFills;
    mCanvasLines = other.mCanvasLines;
    mCanvasPaths = other.mCanvasPaths;
    mPenX = other.mPenX;
    mPenY = other.mPenY;
    mCurrentFill = other.mCurrentFill;
    mCurrentLine = other.mCurrentLine;
    mCurrentPath = other.mCurrentPath;
    mAntiAliasing = other.mAntiAliasing;
    clearMeshSets();
    recomputeBounds();
}

void Canvas::setAntiAliasing(bool on)
{
    if (mAntiAliasing != on) {
        mAntiAliasing = on;
        clearMeshSets();
    }
}

bool Canvas::pointTest(float x, float y)
{
    const Rect& box = getBounds();
    if (x < box.xMin || x > box.xMax || y < box.yMin || y > box.yMax) {
        return false;
    }
    for (const Path& path : mCanvasPaths) {
        if (path.fill0 > 0 && path.pointTest(x, y)) {
            return true;
        }
    }
    return false;
}

MeshSet* Canvas::tessellate(float tolerance)
{
    mFillStyles = mCanvasFills;
    mLineStyles = mCanvasLines;
    mPaths = mCanvasPaths;
    if (!mAntiAliasing) {
        return ShapeCharacterDef::tessellate(tolerance);
    }
    const bool fringe = get_fringe_flag();
    const bool outline = get_outline_flag();
    set_fringe_flag(true);
    set_outline_flag(true);
    MeshSet* meshSet = ShapeCharacterDef::tessellate(tolerance);
    set_fringe_flag(fringe);
    set_outline_flag(outline);
    // With both flags the outline of line style j lands in style column
    // F + j (F fills copied above), which the display fills with fill style
    // F + j. One fill per line style, in line-style order and of its
    // colour, keeps every outline in its own colour even when several
    // new-shape paths carry one line style (a lineStyle, then a beginFill)
    // or a line style has none; the stroked paths are rewritten to fill
    // their outline.
    const int32_t fillCount = mCanvasFills.size();
    for (const LineStyle& line : mLineStyles) {
        FillStyle fill;
        fill.color = line.color;
        mFillStyles.push_back(fill);
    }
    for (Path& path : mPaths) {
        if (path.line == 0) {
            continue;
        }
        path.fill0 = path.line > 0 && path.line <= mLineStyles.size() ? fillCount + path.line : 0;
        path.line = 0;
    }
    return meshSet;
}

}  // namespace swfcore
