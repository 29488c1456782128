#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/FillStyle.h"
#include "swfcore/swf/LineStyle.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

class Character;
struct ColorTransform;
class MeshSet;
class MovieDefinition;
class Stream;
struct Matrix;

// One quadratic edge in twips; a straight edge has its control point on its
// anchor.
struct Edge {
    Edge() = default;
    // Coordinates that are not finite are stored as 0.
    Edge(float controlX, float controlY, float anchorX, float anchorY);
    bool isStraight() const { return cx == ax && cy == ay; }

    float cx = 0.0f;
    float cy = 0.0f;
    float ax = 0.0f;
    float ay = 0.0f;
};

// A run of edges drawn with one set of styles. Style indices are 1-based
// into the shape's arrays; 0 is none and -1 is none after a style change.
struct Path {
    // The even-odd crossing test of the point (pixels) against this path
    // alone.
    bool pointTest(float x, float y) const;

    int32_t fill0 = 0;
    int32_t fill1 = 0;
    int32_t line = 0;
    // The start point, twips.
    float ax = 0.0f;
    float ay = 0.0f;
    Array<Edge> edges;
    // This path opens a further group of styles (DefineShape2 and later).
    bool newShape = false;
};

// The box of every start point and anchor (control points left out), in
// pixels.
Rect computePathBounds(const Array<Path>& paths);

// A vector shape: DefineShape 1 to 4, glyph outlines, morph forms and
// drawings. It draws itself from tessellations cached per tolerance band.
class ShapeCharacterDef : public CharacterDef {
public:
    ShapeCharacterDef(Player* player, int32_t id);

    // SHAPEWITHSTYLE (or, without styles, SHAPE) from the stream. Counts and
    // deltas rest on the stream's tag bounds.
    void read(Stream& in, int32_t tagCode, bool withStyles, MovieDefinition* definition);

    // The instance with its world transforms at the root's display scale.
    void display(Character* instance) override;
    // Draws from the cached tessellation serving the scale, made when none
    // does; a matrix of zero scale draws nothing.
    void display(const Matrix& matrix, const ColorTransform& colorTransform, float displayScale,
                 Array<FillStyle>& fillStyles, Array<LineStyle>& lineStyles);
    bool pointTest(float x, float y) override;
    void getBounds(Rect& out) override { out = mBounds; }
    // A new tessellation for the tolerance; the caller owns it.
    virtual MeshSet* tessellate(float tolerance);
    void copyFrom(const ShapeCharacterDef& other);

    const Rect& getBounds() const { return mBounds; }
    void setBounds(const Rect& bounds) { mBounds = bounds; }
    const Rect& getEdgeBounds() const { return mEdgeBounds; }
    bool usesNonScalingStrokes() const { return mUsesNonScalingStrokes; }
    bool usesScalingStrokes() const { return mUsesScalingStrokes; }
    Array<FillStyle>& getFillStyles() { return mFillStyles; }
    Array<LineStyle>& getLineStyles() { return mLineStyles; }
    Array<Path>& getPaths() { return mPaths; }
    const Array<FillStyle>& getFillStyles() const { return mFillStyles; }
    const Array<LineStyle>& getLineStyles() const { return mLineStyles; }
    const Array<Path>& getPaths() const { return mPaths; }
    // The cached tessellations, largest tolerance first.
    int32_t getMeshSetCount() const { return mMeshSets.size(); }
    MeshSet* getMeshSet(int32_t i) const { return mMeshSets[i]; }
    // Drops every cached tessellation (the drawing changed).
    void clearMeshSets();

protected:
    ~ShapeCharacterDef() override;

    Rect mBounds;
    Rect mEdgeBounds;
    bool mUsesNonScalingStrokes = false;
    bool mUsesScalingStrokes = false;
    Array<FillStyle> mFillStyles;
    Array<LineStyle> mLineStyles;
    Array<Path> mPaths;
    Array<MeshSet*> mMeshSets;

private:
    void readFillStyles(Stream& in, int32_t tagCode, MovieDefinition* definition);
    void readLineStyles(Stream& in, int32_t tagCode, MovieDefinition* definition);
};

}  // namespace swfcore
