/*
 * Reads a morph shape as two forms, start and end, and draws the blend between them. read() fills
 * both forms and sizes this shape's own styles, paths and edges after the start form. On each
 * display(), interpolate() writes the blend for the instance's ratio into those arrays, which are
 * then tessellated and drawn. The mesh is kept for as long as the ratio stays the same.
 */
#include "swfcore/swf/MorphCharacterDef.h"

#include <cmath>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/display/Character.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace {

constexpr int32_t kTagDefineMorphShape2 = 84;

StrongRef<ShapeCharacterDef> make_morph_form(Player* player)
{
    void* memory = swf_new(sizeof(ShapeCharacterDef));
    // An empty reference reports failed allocation; read() and interpolate() do nothing unless
    // both forms exist.
    return memory != nullptr ? StrongRef<ShapeCharacterDef>(new (memory) ShapeCharacterDef(player, 0))
                             : StrongRef<ShapeCharacterDef>();
}

bool morph_inside_tag(Stream& in)
{
    // Stops the style loops at the end of the tag, so a count larger than the data does not run on
    // into what follows. With no tag open there is no limit to test.
    return in.openTagCount() == 0 || in.getPosition() < in.getTagEndPosition();
}

int32_t read_morph_count(Stream& in)
{
    // A byte of 255 announces a 16-bit count, so 254 takes one byte while 255 and 300 take three.
    int32_t count = in.readU8();
    if (count == 0xFF) {
        count = in.readU16();
    }
    return count;
}

float morph_lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

}  // namespace

MorphCharacterDef::MorphCharacterDef(Player* player, int32_t id)
    : ShapeCharacterDef(player, id), mStartShape(make_morph_form(player)), mEndShape(make_morph_form(player))
{
}

MorphCharacterDef::~MorphCharacterDef()
{
    delete mCachedMesh;
}

// Start and end values alternate in the stream, so both styles are filled in one pass. Returns
// false for an unknown type: its length is not known, and nothing after it could be located.
bool MorphCharacterDef::readMorphFillStyle(Stream& in, MovieDefinition* definition, FillStyle& start, FillStyle& end)
{
    const int32_t type = in.readU8();
    // The type is set first because isGradientFill() and isBitmapFill() are asked on start.
    start.type = type;
    end.type = type;
    if (type == FillStyle::kSolid) {
        start.color.readRGBA(in);
        end.color.readRGBA(in);
        return true;
    }
    if (start.isGradientFill()) {
        // Focal gradients are laid out as the others and drawn as radial
        // ones.
        Matrix startMatrix;
        Matrix endMatrix;
        startMatrix.read(in);
        endMatrix.read(in);
        const int32_t count = in.readU8();
        start.gradients.resize(count);
        end.gradients.resize(count);
        for (int32_t i = 0; i < count; ++i) {
            start.gradients[i].ratio = in.readU8();
            start.gradients[i].color.readRGBA(in);
            end.gradients[i].ratio = in.readU8();
            end.gradients[i].color.readRGBA(in);
        }
        if (count > 0) {
            start.color = start.gradients[0].color;
            end.color = end.gradients[0].color;
        }
        // The ramp is not baked here; only the blended style is drawn, and FillStyle::apply()
        // bakes that one.
        start.gradientMatrix = FillStyle::gradientMatrixFor(type, startMatrix);
        end.gradientMatrix = FillStyle::gradientMatrixFor(type, endMatrix);
        return true;
    }
    if (start.isBitmapFill()) {
        const int32_t id = in.readU16();
        Matrix startMatrix;
        Matrix endMatrix;
        startMatrix.read(in);
        endMatrix.read(in);
        start.bitmapCharacter = definition != nullptr ? definition->getBitmapCharacter(id) : nullptr;
        // Both forms share one bitmap; only its matrix changes during the morph.
        end.bitmapCharacter = start.bitmapCharacter;
        start.bitmapMatrix = FillStyle::bitmapMatrixFor(startMatrix);
        end.bitmapMatrix = FillStyle::bitmapMatrixFor(endMatrix);
        return true;
    }
    log_message("MorphCharacterDef::read: unknown morph fill style type 0x%x\n", unsigned(type));
    return false;
}

void MorphCharacterDef::read(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    if (!mStartShape || !mEndShape) {
        return;
    }
    Rect startBounds;
    Rect endBounds;
    startBounds.read(in);
    endBounds.read(in);
    mStartShape->setBounds(startBounds);
    mEndShape->setBounds(endBounds);
    if (tagCode == kTagDefineMorphShape2) {
        Rect edgeBounds;
        // Both edge bounds are read just to move past them.
        edgeBounds.read(in);
        edgeBounds.read(in);
        in.align();
        in.readUInt(6);
        mUsesNonScalingStrokes = in.readUInt(1) == 1;
        mUsesScalingStrokes = in.readUInt(1) == 1;
    }
    mEdgesOffset = in.readU32();

    Array<FillStyle>& startFills = mStartShape->getFillStyles();
    Array<FillStyle>& endFills = mEndShape->getFillStyles();
    const int32_t fillCount = read_morph_count(in);
    for (int32_t i = 0; i < fillCount && morph_inside_tag(in); ++i) {
        FillStyle start;
        FillStyle end;
        if (!readMorphFillStyle(in, definition, start, end)) {
            break;
        }
        // Both lists grow together and only after a complete record, so they stay equal in length
        // when the loop stops early.
        startFills.push_back(start);
        endFills.push_back(end);
    }
    mFillStyleCount = startFills.size();

    Array<LineStyle>& startLines = mStartShape->getLineStyles();
    Array<LineStyle>& endLines = mEndShape->getLineStyles();
    const int32_t lineCount = read_morph_count(in);
    for (int32_t i = 0; i < lineCount && morph_inside_tag(in); ++i) {
        LineStyle start;
        LineStyle end;
        // Widths stay in twips here, unlike in LineStyle::read(); interpolate() divides by 20
        // after blending.
        start.width = float(in.readU16());
        end.width = float(in.readU16());
        bool hasFill = false;
        if (tagCode == kTagDefineMorphShape2) {
            // The flags take 16 bits in all (2 + 2 + 1 + 3 + 5 + 1 + 2). Only the join and the
            // fill flag matter, as they decide which fields follow.
            in.readUInt(2);
            const uint32_t join = in.readUInt(2);
            hasFill = in.readBit();
            in.readUInt(3);
            in.readUInt(5);
            in.readBit();
            in.readUInt(2);
            if (join == LineStyle::kMiterJoin) {
                in.readU16();
            }
        }
        if (hasFill) {
            // The stroke's own fill is read past; the stroke stays opaque
            // white.
            FillStyle startFill;
            FillStyle endFill;
            if (!readMorphFillStyle(in, definition, startFill, endFill)) {
                break;
            }
        } else {
            start.color.readRGBA(in);
            end.color.readRGBA(in);
        }
        startLines.push_back(start);
        endLines.push_back(end);
    }
    mLineStyleCount = startLines.size();

    mStartShape->read(in, tagCode, false, definition);
    // The end form's records start on a byte boundary, so bits left over from the start form are
    // dropped.
    in.align();
    mEndShape->read(in, tagCode, false, definition);

    // The own arrays are sized once, after the start form. interpolate() then writes into them
    // without adding elements, and its loops also check the sizes of the forms.
    mFillStyles.resize(startFills.size());
    mLineStyles.resize(startLines.size());
    const Array<Path>& startPaths = mStartShape->getPaths();
    mPaths.resize(startPaths.size());
    for (int32_t i = 0; i < startPaths.size(); ++i) {
        mPaths[i].edges.resize(startPaths[i].edges.size());
    }
    for (int32_t i = 0; i < startFills.size(); ++i) {
        mFillStyles[i].gradients.resize(startFills[i].gradients.size());
    }
    // Until the first interpolate() the bounds are those of the start form.
    mBounds = startBounds;
}

void MorphCharacterDef::interpolate(float t)
{
    if (!mStartShape || !mEndShape) {
        return;
    }
    mBounds.lerp(mStartShape->getBounds(), mEndShape->getBounds(), t);

    const Array<FillStyle>& startFills = mStartShape->getFillStyles();
    const Array<FillStyle>& endFills = mEndShape->getFillStyles();
    for (int32_t i = 0; i < mFillStyles.size() && i < startFills.size() && i < endFills.size(); ++i) {
        mFillStyles[i].lerp(startFills[i], endFills[i], t);
    }

    const Array<LineStyle>& startLines = mStartShape->getLineStyles();
    const Array<LineStyle>& endLines = mEndShape->getLineStyles();
    for (int32_t i = 0; i < mLineStyles.size() && i < startLines.size() && i < endLines.size(); ++i) {
        const float ws = float(uint16_t(int32_t(startLines[i].width)));
        const float we = float(uint16_t(int32_t(endLines[i].width)));
        // The width is rounded to whole twips before it becomes pixels: 20 and 60 at t = 0.25 give
        // 30 twips, or 1.5 pixels.
        const int32_t w = int32_t(morph_lerp(ws, we, t) + 0.5f);
        mLineStyles[i].width = float(w) / 20.0f;
        mLineStyles[i].color.lerp(startLines[i].color, endLines[i].color, t);
    }

    // The end form's edges are walked as one run across its paths, so an
    // end form may group its edges into paths differently.
    const Array<Path>& startPaths = mStartShape->getPaths();
    const Array<Path>& endPaths = mEndShape->getPaths();
    // k and j mark the next unused edge of the end form and are not reset between start paths.
    // With start paths of 3 and 2 edges and a single end path of 5, the second start path begins
    // at j = 3.
    int32_t k = 0;
    int32_t j = 0;
    bool shortEnd = false;
    const auto skipEmpty = [&]() {
        // Moves on past finished and empty paths, so that afterwards k and j name a real edge or k
        // is past the last path.
        while (k < endPaths.size() && j >= endPaths[k].edges.size()) {
            ++k;
            j = 0;
        }
    };
    for (int32_t i = 0; i < mPaths.size() && i < startPaths.size(); ++i) {
        const Path& start = startPaths[i];
        Path& own = mPaths[i];
        own.fill0 = start.fill1;
        own.fill1 = start.fill0;
        own.line = start.line;
        own.newShape = start.newShape;
        skipEmpty();
        if (k < endPaths.size()) {
            own.ax = morph_lerp(start.ax, endPaths[k].ax, t);
            own.ay = morph_lerp(start.ay, endPaths[k].ay, t);
        } else {
            own.ax = start.ax;
            own.ay = start.ay;
        }
        for (int32_t l = 0; l < own.edges.size() && l < start.edges.size(); ++l) {
            const Edge& a = start.edges[l];
            skipEmpty();
            if (k >= endPaths.size()) {
                // An end form shorter than the start form keeps the start
                // edge for every one it lacks.
                own.edges[l] = a;
                shortEnd = true;
                continue;
            }
            const Edge& b = endPaths[k].edges[j];
            own.edges[l] = Edge(morph_lerp(a.cx, b.cx, t), morph_lerp(a.cy, b.cy, t), morph_lerp(a.ax, b.ax, t),
                                morph_lerp(a.ay, b.ay, t));
            ++j;
        }
    }
    // interpolate() runs on every display, so the flag limits the message to one for each
    // definition.
    if (shortEnd && !mLoggedShortEnd) {
        mLoggedShortEnd = true;
        log_message("MorphCharacterDef: the end form has fewer edges than the start form\n");
    }
}

void MorphCharacterDef::display(Character* instance)
{
    const float t = instance->getRatio();
    // The blended styles belong to the definition, not the instance, so they are refilled for each
    // instance before drawing, even when the mesh can be reused.
    interpolate(t);
    const Matrix& matrix = instance->getWorldMatrix();
    const float scale = matrix.getMaxScale();
    // Written as a negated test so that a NaN scale is rejected too. A scale of zero would make
    // the division below blow up.
    if (!(scale >= 1e-6f)) {
        return;
    }
    RenderHandler* handler = get_render_handler();
    const float handlerScale =
        handler != nullptr && handler->getDisplayScale() > 0.0f ? handler->getDisplayScale() : 1.0f;
    // The same band as a shape's: the fringe width is the tolerance in
    // pixels, so a tolerance in twips would draw fringes twenty times wide.
    const float tolerance = 1.0f / scale / handlerScale * 0.75f * tesselation_tolerance_scale();
    // There is one cached mesh for the definition, owned here, so instances at different ratios
    // replace each other's. A null mesh is tried again on the next display.
    if (mCachedRatio != t || mCachedMesh == nullptr) {
        delete mCachedMesh;
        mCachedRatio = t;
        mCachedMesh = tessellate(tolerance);
        ++mMeshBuildCount;
    }
    if (mCachedMesh != nullptr) {
        mCachedMesh->display(matrix, instance->getWorldColorTransform(), mFillStyles, mLineStyles);
    }
}

}  // namespace swfcore
