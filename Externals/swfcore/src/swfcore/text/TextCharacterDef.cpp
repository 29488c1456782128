/*
 * Reads static text tags into records of positioned glyphs and draws such records, for static text
 * and for other callers that supply their own. A record carries font, color, height and pen
 * position; drawing walks the records with one running pen and issues each glyph as a textured
 * quad, a vector shape or a missing-glyph box. Glyph images are looked up again in the glyph
 * caches at draw time to find their texture cell. ActionScript 3 text can add a script object per
 * glyph, which read_glyph_transform turns into matrices and an alpha.
 */
#include "swfcore/text/TextCharacterDef.h"

#include <bit>
#include <cmath>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/BitmapFont.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/FontFace.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/FillStyle.h"
#include "swfcore/swf/LineStyle.h"
#include "swfcore/swf/Matrix4x4.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace {

constexpr int32_t kTagDefineText = 11;
constexpr int32_t kEditTextId = 37;

// Glyph-space outlines of the underline (stretched to the advance) and of
// the missing-glyph box.
constexpr float kUnderline[4] = {0.0f, 60.0f, 1.0f, 60.0f};
// Five points, the last equal to the first, so that the line strip closes.
constexpr float kMissingBox[10] = {32.0f, 32.0f, 480.0f, 32.0f, 480.0f, -656.0f, 32.0f, -656.0f, 32.0f, 32.0f};

// Rounds to the nearest device pixel and converts back: with a pixel scale of 2, 3.3 becomes
// floor(7.1) / 2 = 3.5. A result that is not finite becomes 0, so it can't spread through the
// glyph matrices.
float snap(float v, const RenderHandler& handler)
{
    const float snapped = std::floor(v * handler.getPixelScale() + 0.5f) * handler.getInversePixelScale();
    return std::isfinite(snapped) ? snapped : 0.0f;
}

// Expects count x, y pairs and at least one of them, because the bounds start from the first
// point. The request carries the pointer to the points; the callers here pass namespace-scope
// arrays, which outlive any batch.
void draw_lines(RenderHandler& handler, const Matrix& matrix, const float* points, uint16_t count, const RGBA& color,
                Character* character)
{
    handler.setMatrix(matrix);
    handler.state().color = color;
    handler.state().lineWidth = 1.0f;
    DrawRequest request;
    request.kind = DrawRequest::kLineStrip;
    request.coordinates = points;
    request.vertexCount = count;
    request.character = character;
    request.xMin = request.xMax = points[0];
    request.yMin = request.yMax = points[1];
    for (uint16_t i = 1; i < count; ++i) {
        request.xMin = std::fmin(request.xMin, points[2 * i]);
        request.xMax = std::fmax(request.xMax, points[2 * i]);
        request.yMin = std::fmin(request.yMin, points[2 * i + 1]);
        request.yMax = std::fmax(request.yMax, points[2 * i + 1]);
    }
    handler.appendBatch(request);
}

}  // namespace

TextCharacterDef::TextCharacterDef(Player* player, int32_t id, MovieDefinition* definition)
    : CharacterDef(player, id), mDefinition(definition)
{
}

void TextCharacterDef::read(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    mDefinition = definition;
    mBounds.read(in);
    mMatrix.read(in);
    const int32_t glyphBits = in.readU8();
    const int32_t advanceBits = in.readU8();
    const int32_t end = in.getTagEndPosition();
    // Lives across the loop because a record states only what changes: font, color and height
    // carry over from the record before, while an absent x or y is reset and flagged as absent.
    TextRecord style;
    for (;;) {
        if (in.getPosition() >= end) {
            return;
        }
        const uint8_t flags = in.readU8();
        if (flags == 0) {
            return;
        }
        if ((flags & 0x08) != 0) {
            style.fontId = in.readU16();
        }
        if ((flags & 0x04) != 0) {
            if (tagCode == kTagDefineText) {
                style.color.readRGB(in);
            } else {
                style.color.readRGBA(in);
            }
        }
        style.hasX = (flags & 0x01) != 0;
        style.x = style.hasX ? float(int16_t(in.readU16())) / kTwipsPerPixel : 0.0f;
        style.hasY = (flags & 0x02) != 0;
        style.y = style.hasY ? float(int16_t(in.readU16())) / kTwipsPerPixel : 0.0f;
        // Height belongs to the font flag but is stored behind the offsets, so it can't be read
        // together with the font id. Unlike the positions and advances it is not divided by
        // kTwipsPerPixel.
        if ((flags & 0x08) != 0) {
            style.height = float(in.readU16());
        }
        const int32_t count = in.readU8();
        if (count == 0) {
            return;
        }
        mRecords.push_back(style);
        // The glyphs go into the stored copy, so style itself stays without glyphs for the next
        // record.
        TextRecord& record = mRecords.back();
        record.glyphs.resize(count);
        for (int32_t i = 0; i < count; ++i) {
            TextGlyph& glyph = record.glyphs[i];
            // A 16-bit index with all bits set turns into -1, which drawing treats as a missing
            // glyph.
            glyph.glyphIndex = int16_t(in.readUInt(glyphBits));
            glyph.advance = float(in.readSInt(advanceBits)) / kTwipsPerPixel;
        }
        // Glyph entries are packed in bits, while the next record's flags start on a whole byte.
        in.align();
    }
}

// The bit fields of 2, 3 and 3 bits make up one byte, so the floats start on a byte boundary. The
// unused bits and the last byte are read to keep the stream in step.
void TextCharacterDef::readCSMTextSettings(Stream& in)
{
    mUseFlashType = in.readUInt(2) != 0;
    mGridFit = int32_t(in.readUInt(3));
    in.readUInt(3);
    mThickness = in.readFloat();
    mSharpness = in.readFloat();
    in.readU8();
}

void TextCharacterDef::display(Character* instance)
{
    if (instance == nullptr || !instance->isVisible()) {
        return;
    }
    display_glyph_records(mDefinition, 0.0f, 0.0f, instance, mRecords, nullptr, 0, 0, 0, nullptr, &mMatrix);
}

// Reads one glyph's script object and returns flags for what differs from the identity. local is
// written only with a 2D or 3D flag and local4 only with the 3D flag. The alpha is passed on as
// read, so the caller has to limit it. s is the glyph scale already present in the caller's
// matrix, and pivot is the text origin in pixels.
int32_t read_glyph_transform(ASObject* entry, Matrix& local, Matrix4x4& local4, float& alpha, float s,
                             const float* pivot)
{
    if (entry == nullptr) {
        return 0;
    }
    float x = 0.0f;
    float y = 0.0f;
    float xScale = 1.0f;
    float yScale = 1.0f;
    float rotation = 0.0f;
    float z = 0.0f;
    float xRotation = 0.0f;
    float yRotation = 0.0f;
    int32_t flags = 0;
    // Walks the members the object really has, so one that is absent keeps its identity default.
    // The first switch drops unrelated members before their values are fetched.
    for (const auto& member : entry->members()) {
        const int32_t index = get_standard_member_index(*member.key);
        switch (index) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
        case 10:
        case 99:
        case 101:
        case 102:
            break;
        default:
            continue;
        }
        ASValue value;
        if (!entry->getMember(*member.key, value)) {
            continue;
        }
        const float n = float(value.toNumber());
        switch (index) {
        case 0:
            x = n;
            // A flag is set only for a value that changes something, so an object holding nothing
            // but defaults costs no extra matrix work.
            flags |= n != 0.0f ? kGlyphTransform2D : 0;
            break;
        case 1:
            y = n;
            flags |= n != 0.0f ? kGlyphTransform2D : 0;
            break;
        case 2:
            xScale = n;
            flags |= n != 1.0f ? kGlyphTransform2D : 0;
            break;
        case 3:
            yScale = n;
            flags |= n != 1.0f ? kGlyphTransform2D : 0;
            break;
        case 6:
            alpha = n;
            flags |= n != 1.0f ? kGlyphTransformAlpha : 0;
            break;
        case 10:
            // Degrees become radians for the 2D matrix, 90 giving about 1.5708. The x and y
            // rotations are handed on as read.
            rotation = n * 3.1415927f / 180.0f;
            flags |= rotation != 0.0f ? kGlyphTransform2D : 0;
            break;
        case 99:
            z = n;
            flags |= n != 0.0f ? kGlyphTransform3D : 0;
            break;
        case 101:
            xRotation = n;
            flags |= n != 0.0f ? kGlyphTransform3D : 0;
            break;
        // Only index 102 arrives here, since the first switch let through no other index without a
        // case of its own.
        default:
            yRotation = n;
            flags |= n != 0.0f ? kGlyphTransform3D : 0;
            break;
        }
    }
    // The pivot has not been applied on this path, even when the alpha flag is set. The caller
    // must move the glyph to the text origin itself.
    if ((flags & (kGlyphTransform2D | kGlyphTransform3D)) == 0) {
        return flags;
    }
    // Offsets are pixels; glyph space is pixels divided by the glyph scale.
    local.setScaleRotation(xScale, yScale, rotation);
    local.tx = set_finite_float(double(x) / s);
    local.ty = set_finite_float(double(y) / s);
    const float pivotX = pivot != nullptr ? set_finite_float(double(pivot[0]) / s) : 0.0f;
    const float pivotY = pivot != nullptr ? set_finite_float(double(pivot[1]) / s) : 0.0f;
    if ((flags & kGlyphTransform3D) != 0) {
        local4 = Matrix4x4::fromMatrix(local);
        // The caller's glyph matrix is 2D and scales x and y by s, so depth gets the same scale
        // here. For that reason z is not divided by s, as x and y are.
        local4.m[10] = s;
        local4.m[11] = z;
        if (yRotation != 0.0f) {
            local4.rotateY(yRotation);
        }
        if (xRotation != 0.0f) {
            local4.rotateX(xRotation);
        }
        // Concatenated last, so it acts on the glyph first: the glyph is moved to the text origin
        // and only then scaled and rotated.
        if (pivot != nullptr) {
            Matrix4x4 shift;
            shift.m[3] = pivotX;
            shift.m[7] = pivotY;
            local4.concatenate(shift);
        }
        return flags;
    }
    if (pivot != nullptr) {
        local.concatenateTranslation(pivotX, pivotY);
    }
    return flags;
}

namespace {

// Element n of a script array read through the plain object interface (its
// "length", and the member keyed by the index as scripts index it), so that
// any array object the scripts hand over will do; null unless the element
// is an object.
ASObject* glyph_transform_entry(ASObject* transforms, int32_t n, int32_t length)
{
    if (transforms == nullptr || n >= length) {
        return nullptr;
    }
    ASValue element;
    if (!transforms->getMemberByValue(ASValue(double(n)), element)) {
        return nullptr;
    }
    return element.toObject();
}

int32_t array_length(ASObject* array)
{
    ASValue length;
    if (array == nullptr || !array->getMemberByName(String("length"), length)) {
        return 0;
    }
    // Fractions are cut off, so 2.9 gives 2. NaN fails both comparisons and counts as 0, as do
    // negative and oversized lengths, which keeps the cast in range.
    const double n = length.toNumber();
    return n > 0.0 && n < 2147483647.0 ? int32_t(n) : 0;
}

// 1 / side, exactly, for a power-of-two side (the product with it is the
// quotient, bit for bit, and far cheaper); 0 for any other side.
float exact_reciprocal(int32_t side)
{
    if (side <= 0 || (side & (side - 1)) != 0) {
        return 0.0f;
    }
    // Builds the float from its exponent alone, which has a bias of 127 and starts at bit 23. For
    // 256 the exponent field is 127 - 8 = 119, which is 2^-8 = 0.00390625.
    return std::bit_cast<float>(uint32_t(127 - std::countr_zero(uint32_t(side))) << 23);
}

// The 3D transform pushed for one glyph, popped when the glyph is drawn,
// whichever way its drawing ends.
class GlyphTransformScope {
public:
    explicit GlyphTransformScope(RenderHandler& handler) : mHandler(handler) {}
    // Runs at the end of each glyph's loop pass, including the early continue for a glyph without
    // a cache cell, so the renderer's transform stack stays balanced.
    ~GlyphTransformScope()
    {
        if (!mPushed) {
            return;
        }
        mHandler.popTransform();
        if (mToggled) {
            mHandler.setIgnore3D(true);
        }
    }
    GlyphTransformScope(const GlyphTransformScope&) = delete;
    GlyphTransformScope& operator=(const GlyphTransformScope&) = delete;

    // Meant to be called at most once per scope, because the destructor pops a single transform.
    void push(const Matrix4x4& transform, bool toggle3D)
    {
        mHandler.pushTransform(transform, nullptr);
        mPushed = true;
        if (toggle3D) {
            mHandler.setIgnore3D(false);
            mToggled = true;
        }
    }

private:
    RenderHandler& mHandler;
    bool mPushed = false;
    bool mToggled = false;
};

}  // namespace

// Draws records in order with one pen shared by all of them. Without a render handler or character
// nothing happens. A font comes from the record itself or, if it asks for one, from the definition
// by id. The origin is an offset of the whole text, colorOverride replaces the records' colors for
// images, underlines and boxes, and stroke and blur choose effect variants of cached glyphs.
// glyphTransforms is an array indexed by glyph number over all records.
void display_glyph_records(MovieDefinition* definition, float originX, float originY, Character* character,
                           const Array<TextRecord>& records, const RGBA* colorOverride, uint8_t stroke, uint8_t blurX,
                           uint8_t blurY, ASObject* glyphTransforms, const Matrix* localMatrix)
{
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr || character == nullptr) {
        return;
    }
    Matrix base = character->getWorldMatrix();
    if (localMatrix != nullptr) {
        base.concatenate(*localMatrix);
    }
    // Per-glyph transforms belong to ActionScript 3 text; with them each
    // glyph places itself at the origin.
    Player* owner = character->getPlayer();
    // A null here switches off the per-glyph path altogether: array_length then gives 0 and the
    // origin goes into the base matrix.
    ASObject* transforms = glyphTransforms != nullptr && owner != nullptr && owner->isAS3() ? glyphTransforms : nullptr;
    const int32_t transformCount = array_length(transforms);
    const bool hasOrigin = originX != 0.0f || originY != 0.0f;
    const float origin[2] = {originX, originY};
    // Decides whether a glyph with a 3D transform also lifts the renderer's ignore-3D state while
    // it is drawn. It is settled before the loop, while no glyph transform is on the stack.
    const bool toggle3D = handler->ignore3D() || handler->getTransformDepth() == 0;
    int32_t glyphNumber = 0;
    // With per-glyph transforms the origin is left out here, because each glyph adds it as its
    // pivot or as a plain translation; doing both would shift the text twice.
    if (hasOrigin && transforms == nullptr) {
        base.concatenateTranslation(originX, originY);
    }
    if (handler->getPixelSnap()) {
        base.tx = snap(base.tx, *handler);
        base.ty = snap(base.ty, *handler);
    }
    Player* player = owner;
    LibraryContext* context = get_library_context(player);
    GlyphProvider* provider = context != nullptr ? context->getGlyphProvider() : nullptr;
    GlyphCache* glyphCache = provider != nullptr ? provider->getGlyphCache() : nullptr;
    GlyphCache* bitmapCache = context != nullptr && context->getBitmapFontCache() != nullptr
                                  ? context->getBitmapFontCache()->getGlyphCache()
                                  : nullptr;
    const float u = provider != nullptr ? provider->getScale() : 1.0f;
    const float unitsPerEm = 1024.0f * u;
    // The margins an effect adds to a cached glyph, in texels. The radius counts on both sides, so
    // a blur of 3 at a provider scale of 1 adds 6.
    const float mb = float(blurX) * 2.0f * u;
    const float mc = float(blurY) * 2.0f * u;
    const float ms = float(stroke) * 2.0f * u;
    const bool editText = character->is(kEditTextId);
    // Static text outlines are in twips (the shape machinery divides them by
    // 20); its underline and box follow them.
    const float lineUnit = editText ? 1.0f : 1.0f / kTwipsPerPixel;
    float availableWidth = 0.0f;
    const ColorTransform& cxform = character->getWorldColorTransform();
    RootMovie* root = character->getRootMovie();
    const float displayScale = root != nullptr ? root->getDisplayScale() : 1.0f;
    float penX = 0.0f;
    float penY = 0.0f;
    // Zero can't match a glyph, since only sizes above 0 reach the comparison, so the first image
    // computes its factor.
    int32_t factorSize = 0;
    float sizeFactor = 0.0f;
    for (const TextRecord& record : records) {
        Font* font = record.font.get();
        // A record that needs no font may go on with a null one, and its images are still drawn.
        // If a needed font can't be found, the record is skipped whole: the pen stays put and its
        // glyphs take no numbers.
        if (font == nullptr && record.needsFont) {
            CharacterDef* found = definition != nullptr ? definition->getFont(record.fontId) : nullptr;
            font = found != nullptr && found->is(Font::kFontId) ? static_cast<Font*>(found) : nullptr;
            if (font == nullptr) {
                log_error("error: text style with undefined font; font_id = %d\n", int(record.fontId));
                continue;
            }
        }
        // Converts from the 1024-unit glyph space to the text's units: a height of 240 at a
        // provider scale of 1 gives 240 / 1024 = 0.234375.
        float s = record.height / unitsPerEm;
        if (font != nullptr && font->hasAlignZones()) {
            s /= 20.0f;
        }
        // A record without its own x goes on where the previous one left the pen, and the same
        // holds for y.
        if (record.hasX) {
            penX = record.x;
        }
        if (record.hasY) {
            penY = record.y;
        }
        const RGBA recordColor = cxform.apply(colorOverride != nullptr ? *colorOverride : record.color);
        // Each glyph's matrix is the base moved to the pen and scaled by the
        // record's height: the scaled part is the same for the whole record.
        const float scaledA = base.a * s;
        const float scaledB = base.b * s;
        const float scaledC = base.c * s;
        const float scaledD = base.d * s;
        for (const TextGlyph& glyph : record.glyphs) {
            // Every entry takes a number, spaces and line feeds too.
            const int32_t n = glyphNumber++;
            if (glyph.code == 32 || glyph.code == 10) {
                penX += glyph.advance;
                continue;
            }
            // In right-to-left text the pen measures the distance from the right edge, so the
            // advance is subtracted as well to get the glyph's left side. With a width of 0, a pen
            // at 10 and an advance of 5, the glyph starts at -15.
            const float glyphX = record.leftToRight ? penX : availableWidth - penX - glyph.advance;
            Matrix m = base;
            m.concatenateTranslation(glyphX, penY);
            if (handler->getPixelSnap()) {
                // Only the baseline is snapped for each glyph. The x position keeps its fraction,
                // so the spacing between letters does not jump by whole pixels.
                m.ty = snap(m.ty, *handler);
            }
            // Replaced only after the move to the pen, because the pen is in text units and must
            // not be scaled by s.
            m.a = scaledA;
            m.b = scaledB;
            m.c = scaledC;
            m.d = scaledD;
            RGBA color = recordColor;
            GlyphTransformScope pushed(*handler);
            if (transforms != nullptr) {
                ASObject* entry = glyph_transform_entry(transforms, n, transformCount);
                Matrix local;
                Matrix4x4 local4;
                float alpha = 1.0f;
                const int32_t flags =
                    read_glyph_transform(entry, local, local4, alpha, s, hasOrigin ? origin : nullptr);
                if ((flags & kGlyphTransform3D) != 0) {
                    const Matrix4x4* top = handler->getTopTransform();
                    Matrix4x4 t = top != nullptr ? *top : Matrix4x4();
                    t.concatenate(Matrix4x4::fromMatrix(m));
                    t.concatenate(local4);
                    pushed.push(t, toggle3D);
                    // The pushed transform already holds the glyph's whole placement, so the
                    // matrix passed along with the drawing has to be the identity or it would
                    // apply twice.
                    m = Matrix();
                } else if ((flags & kGlyphTransform2D) != 0) {
                    m.concatenate(local);
                } else if (s != 0.0f) {
                    // No transform applied the pivot, so the origin is added here. It is divided
                    // by s because the matrix already scales by s: an origin of 10 with s = 0.25
                    // is 40 units, which land at 10 again.
                    m.concatenateTranslation(originX / s, originY / s);
                }
                if ((flags & kGlyphTransformAlpha) != 0) {
                    // NaN counts as 0.
                    alpha = !(alpha > 0.0f) ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
                    // The alpha was limited to 0..1 first, so the product fits the byte: 200 at
                    // 0.5 gives 100. Converting an out-of-range float to an integer would be
                    // undefined.
                    color.a = uint8_t(float(color.a) * alpha);
                }
            }
            // A missing glyph has neither image nor index; it gets the box but no underline.
            const bool drawable = glyph.image || glyph.glyphIndex != -1;
            if (drawable && record.underline && s != 0.0f) {
                Matrix line = m;
                // a and c act on x, where the underline outline runs from 0 to 1. They already
                // contain s, so multiplying by advance / s makes the line exactly one advance
                // long. b and d act on y and only need the unit of the outline.
                line.a *= glyph.advance / s;
                line.c *= glyph.advance / s;
                line.b *= lineUnit;
                line.d *= lineUnit;
                draw_lines(*handler, line, kUnderline, 2, color, character);
            }
            if (glyph.image) {
                const float* r = glyph.imageRect;
                // For an inline image the rectangle is the quad itself and the whole texture is
                // shown. For a font glyph elements 0 and 2 place the glyph's origin and elements 1
                // and 3 give the used part, as fractions of the cache cell.
                if (glyph.kind == TextGlyph::kInlineImage) {
                    Rect quad{r[0], r[1], r[2], r[3]};
                    handler->drawBitmap(m, glyph.image.get(), quad, Rect{0.0f, 1.0f, 0.0f, 1.0f}, color);
                } else if (r[1] > 0.0f && r[3] > 0.0f && glyph.size > 0) {
                    // Glyphs of a record mostly share one size: its factor is
                    // divided out once.
                    if (glyph.size != factorSize) {
                        factorSize = glyph.size;
                        // Glyph units per texel: a glyph rasterized at size 32 gives 1024 / 32 =
                        // 32.
                        sizeFactor = 1024.0f / float(glyph.size);
                    }
                    float k = sizeFactor;
                    if (font != nullptr && font->hasAlignZones()) {
                        // Undoes the division of s by 20 for such fonts, so images keep their
                        // size.
                        k *= 20.0f;
                    }
                    Rect cell{0.0f, 1.0f, 0.0f, 1.0f};
                    bool haveCell = false;
                    // The texture tells which cache holds the glyph, and with it the type that
                    // face must be cast to.
                    const bool fromFreeType = glyphCache != nullptr && glyph.image.get() == glyphCache->getTexture();
                    auto* face = const_cast<void*>(glyph.face);
                    if (fromFreeType) {
                        haveCell =
                            glyphCache->getGlyph(glyph.code, static_cast<FontFace*>(face), glyph.size, 0, 0, 0, cell);
                    } else if (bitmapCache != nullptr) {
                        haveCell =
                            bitmapCache->getBitmapGlyph(glyph.code, static_cast<BitmapFont*>(face), glyph.size, cell);
                    }
                    // With a cache present but no cell for this glyph, its place in the texture is
                    // unknown. The glyph is left out, yet the pen still advances so the following
                    // ones keep their positions.
                    if (!haveCell && (glyphCache != nullptr || bitmapCache != nullptr)) {
                        penX += glyph.advance;
                        continue;
                    }
                    const int32_t imageWidth = glyph.image->getWidth();
                    const int32_t imageHeight = glyph.image->getHeight();
                    float texW = float(imageWidth);
                    float texH = float(imageHeight);
                    if (!haveCell) {
                        cell = Rect{0.0f, r[1] * texW, 0.0f, r[3] * texH};
                    }
                    const float w = cell.xMax - cell.xMin;
                    const float h = cell.yMax - cell.yMin;
                    // Puts the glyph's origin at the pen. With a cell 64 texels wide, r[0] =
                    // 0.125, r[1] = 0.75 and k = 32, x runs from -256 to 1280, which is 48 texels
                    // of 32 units each.
                    Rect quad{-r[0] * w * k, (r[1] - r[0]) * w * k, -r[2] * h * k, (r[3] - r[2]) * h * k};
                    Rect uv{cell.xMin, cell.xMin + w * r[1], cell.yMin, cell.yMin + h * r[3]};
                    const bool blurred = blurX != 0 || blurY != 0;
                    // Only the FreeType cache is asked for effect variants, and blur wins when
                    // both are set. If the variant is not available, the plain quad and cell
                    // computed above are drawn.
                    if (fromFreeType && (blurred || stroke != 0)) {
                        Rect effect;
                        const bool got = blurred ? glyphCache->getGlyph(glyph.code, static_cast<FontFace*>(face),
                                                                        glyph.size, 0, blurX, blurY, effect)
                                                 : glyphCache->getGlyph(glyph.code, static_cast<FontFace*>(face),
                                                                        glyph.size, stroke, 0, 0, effect);
                        if (got) {
                            const float mx = blurred ? mb : ms;
                            const float my = blurred ? mc : ms;
                            // The size still comes from the plain cell, with only the start taken
                            // from the effect cell and the margin added at the far end. The quad
                            // grows by that margin times k, 6 texels at k = 32 adding 192 units,
                            // so the texels keep their size on screen.
                            uv = Rect{effect.xMin, effect.xMin + w * r[1] + mx, effect.yMin,
                                      effect.yMin + h * r[3] + my};
                            quad.xMax += mx * k;
                            quad.yMax += my * k;
                        }
                    }
                    if (texW > 0.0f && texH > 0.0f) {
                        const float inverseW = exact_reciprocal(imageWidth);
                        const float inverseH = exact_reciprocal(imageHeight);
                        // Turns texels into texture coordinates, 64 of 256 becoming 0.25. The
                        // multiplication is used only when both sides are powers of two; otherwise
                        // both axes are divided.
                        if (inverseW != 0.0f && inverseH != 0.0f) {
                            uv.xMin *= inverseW;
                            uv.xMax *= inverseW;
                            uv.yMin *= inverseH;
                            uv.yMax *= inverseH;
                        } else {
                            uv.xMin /= texW;
                            uv.xMax /= texW;
                            uv.yMin /= texH;
                            uv.yMax /= texH;
                        }
                    }
                    handler->drawBitmap(m, glyph.image.get(), quad, uv, color);
                }
            } else if (glyph.glyphIndex >= 0) {
                // Without a font or an outline for this index nothing is drawn, but the pen
                // advances all the same.
                ShapeCharacterDef* shape = font != nullptr ? font->getGlyphShape(glyph.glyphIndex) : nullptr;
                if (shape != nullptr) {
                    Array<FillStyle> fills;
                    fills.resize(1);
                    fills[0].type = FillStyle::kSolid;
                    // The untransformed color is used on purpose: display receives the color
                    // transform as well, and recordColor already has it applied.
                    fills[0].color = record.color;
                    Array<LineStyle> lines;
                    shape->display(m, cxform, displayScale, fills, lines);
                }
            } else {
                Matrix box = m;
                box.a *= lineUnit;
                box.b *= lineUnit;
                box.c *= lineUnit;
                box.d *= lineUnit;
                draw_lines(*handler, box, kMissingBox, 5, color, character);
            }
            penX += glyph.advance;
        }
    }
}

// Handles one text tag: the character id comes first, and the rest is left to read. The definition
// must not be null. If memory runs out, nothing is registered under the id; otherwise the text is
// added after reading, complete with its records.
void define_text_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    void* memory = swf_new(sizeof(TextCharacterDef));
    if (memory == nullptr) {
        return;
    }
    StrongRef<TextCharacterDef> text(new (memory) TextCharacterDef(definition->getPlayer(), id, definition));
    text->read(in, tagCode, definition);
    definition->addCharacter(id, text.get());
}

}  // namespace swfcore
