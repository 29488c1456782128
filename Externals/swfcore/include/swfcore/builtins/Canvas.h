#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/swf/FillStyle.h"
#include "swfcore/swf/LineStyle.h"
#include "swfcore/swf/ShapeCharacterDef.h"

namespace swfcore {

class CharacterDef;
struct Matrix;
struct RGBA;

// The run-time shape behind the drawing API of both script versions. It
// keeps its own styles and paths, built edge by edge; each tessellation
// copies them into the shape's arrays first, so the drawing is displayed,
// hit-tested and bounded like a shape read from a tag. Coordinates are
// stored as the caller gives them (twips from the AS3 Graphics object).
class Canvas : public ShapeCharacterDef {
public:
    static constexpr int32_t kCanvasId = 24;

    explicit Canvas(Player* player);

    bool is(int32_t classId) const override { return classId == kCanvasId || ShapeCharacterDef::is(classId); }

    void beginFill(const RGBA& color);
    // The fill holds the bitmap character and, as its bitmap matrix, the
    // inverse of `matrix`.
    void beginBitmapFill(CharacterDef* bitmap, const Matrix& matrix, bool repeat);
    void lineStyle(uint16_t width, const RGBA& color);
    // No line style for new paths (the existing styles stay).
    void endLineStyle();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void curveTo(float controlX, float controlY, float anchorX, float anchorY);
    void endFill();
    void clear();
    // Another canvas's drawing, pen and current styles (a duplicated clip
    // draws the same).
    void copyDrawing(const Canvas& other);

    // The tessellation of the copied styles and paths; with anti-aliasing
    // the strokes become fringed outlines, filled by one appended fill per
    // line style in its colour.
    MeshSet* tessellate(float tolerance) override;
    // The canvas's own paths, whether tessellated yet or not.
    bool pointTest(float x, float y) override;

    void setAntiAliasing(bool on);
    bool getAntiAliasing() const { return mAntiAliasing; }
    float getPenX() const { return mPenX; }
    float getPenY() const { return mPenY; }
    int32_t getCurrentFill() const { return mCurrentFill; }
    int32_t getCurrentLine() const { return mCurrentLine; }
    int32_t getCurrentPath() const { return mCurrentPath; }
    const Array<FillStyle>& getCanvasFillStyles() const { return mCanvasFills; }
    const Array<LineStyle>& getCanvasLineStyles() const { return mCanvasLines; }
    const Array<Path>& getCanvasPaths() const { return mCanvasPaths; }

protected:
    ~Canvas() override = default;

private:
    void beginPath(bool newShape);
    void closePath();
    void appendEdge(const Edge& edge, float penX, float penY);
    void recomputeBounds();

    float mPenX = 0.0f;
    float mPenY = 0.0f;
    int32_t mCurrentFill = 0;
    int32_t mCurrentLine = 0;
    int32_t mCurrentPath = -1;
    bool mAntiAliasing = false;
    Array<FillStyle> mCanvasFills;
    Array<LineStyle> mCanvasLines;
    Array<Path> mCanvasPaths;
};

}  // namespace swfcore
