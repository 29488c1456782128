// Drawing an edit text field: border and background, the filter passes and
// the plain pass of its records, and the blinking caret.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "swfcore/core/Library.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/render/BitmapFont.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/TextCharacterDef.h"
#include "zkf/core/Clock.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// The caret is on while bit 9 of the clock is set: 512 ms on, 512 off.
constexpr uint64_t kCaretBlinkBit = 1u << 9;
// How far the caret line reaches below the caret corner, beyond the text height.
constexpr float kCaretExtra = 10.0f;

// Shared by all fields. While it is null the caret follows the engine's millisecond clock;
// setClock replaces that source.
EditTextCharacter::Clock sClock = nullptr;

// Filter amounts are any finite floats a script sets: converted with
// saturation (NaN as 0), as a plain conversion past the integer range is
// undefined.
int32_t saturated_int(float value)
{
    // Written as a negated comparison so that NaN enters the branch too. NaN is not below zero and
    // gives 0, while values at or under -2^31 give INT32_MIN.
    if (!(value > -2147483648.0f)) {
        return value < 0.0f ? INT32_MIN : 0;
    }
    // 2147483648.0f is 2^31, the first float too large for the integer, so the test must include
    // equality.
    return value >= 2147483648.0f ? INT32_MAX : int32_t(value);
}

uint64_t now_milliseconds()
{
    return sClock != nullptr ? sClock() : zkf::GetMilliseconds();
}

// The points are x, y pairs and count is the number of pairs, not of floats. There must be at
// least one, because the bounds start from the first pair and grow over the rest.
void draw_points(RenderHandler& handler, DrawRequest::Kind kind, const float* points, uint16_t count)
{
    DrawRequest request;
    request.kind = kind;
    request.coordinates = points;
    request.vertexCount = count;
    request.xMin = request.xMax = points[0];
    request.yMin = request.yMax = points[1];
    for (uint16_t i = 1; i < count; ++i) {
        request.xMin = std::fmin(request.xMin, points[2 * i]);
        request.xMax = std::fmax(request.xMax, points[2 * i]);
        request.yMin = std::fmin(request.yMin, points[2 * i + 1]);
        request.yMax = std::fmax(request.yMax, points[2 * i + 1]);
    }
    // The field draws inside its own display-object request: at once.
    request.immediate = 1;
    handler.appendBatch(request);
}

}  // namespace

void EditTextCharacter::setClock(Clock clock)
{
    sClock = clock;
}

// Works in two ways, by the state of the handler. When it is not immediate, the field only queues
// a request that names itself and its bounds. When it is immediate, it draws border, filter
// passes, plain text and caret in that order, each over the one before.
void EditTextCharacter::display()
{
    const uint64_t start = zkf::GetMicroseconds();
    if (!isVisible()) {
        setLastDisplayTime(int32_t(uint32_t(zkf::GetMicroseconds() - start)));
        return;
    }
    refreshWorldTransforms();
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr) {
        return;
    }
    const float textWidth = mTextBounds.xMax - mTextBounds.xMin;
    if (!handler->isImmediate()) {
        handler->setMatrix(getWorldMatrix());
        handler->state().matrix = getWorldMatrix();
        DrawRequest request;
        request.kind = DrawRequest::kDisplayObject;
        request.character = this;
        // Places the text's width inside the field by alignment. With bounds from 0 to 100 and
        // text 30 wide, right alignment gives 70 to 100 and centring gives 35 to 65.
        if (alignment == EditTextCharacterDef::kAlignRight) {
            request.xMin = bounds.xMax - textWidth;
        } else if (alignment == EditTextCharacterDef::kAlignCenter) {
            request.xMin = bounds.xMin + ((bounds.xMax - bounds.xMin) - textWidth) / 2.0f;
        } else {
            request.xMin = mTextBounds.xMin;
        }
        request.xMax = request.xMin + textWidth;
        request.yMin = mTextBounds.yMin;
        // The deepest descent is added so that the bounds take in the parts of letters below the
        // baseline.
        request.yMax = mTextBounds.yMax + mMaxDescent;
        // The border can reach past the text and long text past the border, so the request covers
        // both.
        if (mDefinition && mDefinition->border) {
            request.xMin = std::min(request.xMin, bounds.xMin);
            request.xMax = std::max(request.xMax, bounds.xMax);
            request.yMin = std::min(request.yMin, bounds.yMin);
            request.yMax = std::max(request.yMax, bounds.yMax);
        }
        handler->appendBatch(request);
        setLastDisplayTime(int32_t(uint32_t(zkf::GetMicroseconds() - start)));
        return;
    }
    const Matrix& world = getWorldMatrix();
    handler->setMatrix(world);
    // Meshes are placed by the batching state's matrix.
    handler->state().matrix = world;
    if (mDefinition && mDefinition->border) {
        // Strip order, not outline order: top left, top right, bottom left, bottom right. Going
        // round the corners instead would not fill the rectangle.
        const float fill[8] = {bounds.xMin, bounds.yMin, bounds.xMax, bounds.yMin,
                               bounds.xMin, bounds.yMax, bounds.xMax, bounds.yMax};
        handler->state().color = backgroundColor;
        draw_points(*handler, DrawRequest::kTriangleStrip, fill, 4);
        // Five points for four corners, as a line strip closes only when the first corner is
        // repeated.
        const float outline[10] = {bounds.xMin, bounds.yMin, bounds.xMax, bounds.yMin, bounds.xMax,
                                   bounds.yMax, bounds.xMin, bounds.yMax, bounds.xMin, bounds.yMin};
        handler->state().color = RGBA{0, 0, 0, 255};
        handler->state().lineWidth = 0.0f;
        draw_points(*handler, DrawRequest::kLineStrip, outline, 5);
    }
    // Snapping is asked for only when the definition wants grid fitting and the world matrix has
    // practically no rotation or skew, which is what b and c near zero mean.
    handler->setPixelSnap(mDefinition && mDefinition->gridFit != 0 && std::fabs(world.b) < 0.001f &&
                          std::fabs(world.c) < 0.001f);
    {
        const zkf::debugger::ProfilerScope scope("[SwfCore] Textfield::display", nullptr,
                                                 get_profiler_category(SPC_RENDER));
        // Text starts two units inside the top left corner of the field, and the filter passes are
        // offset from this same origin.
        const float ox = bounds.xMin + 2.0f;
        const float oy = bounds.yMin + 2.0f;
        MovieDefinition* movie = mDefinition ? mDefinition->getOwningDefinition() : nullptr;
        ASObject* transforms = glyphTransforms.get();
        bool plain = true;
        const Array<FilterRecord>& filters = getEffect().filters;
        // Runs from the last filter to the first, so the first one in the list is drawn later and
        // lies on top of the others. The plain text follows them all.
        for (int32_t i = filters.size() - 1; i >= 0; --i) {
            const FilterRecord& f = filters[i];
            // The filter colour is packed with alpha in the top byte: 0x80FF0000 is red 255 with
            // alpha 128.
            const RGBA filterColor{uint8_t(f.color >> 16), uint8_t(f.color >> 8), uint8_t(f.color),
                                   uint8_t(f.color >> 24)};
            if (f.type == FilterRecord::kDropShadow) {
                const int32_t bx = saturated_int(f.blurX);
                const int32_t by = saturated_int(f.blurY);
                // The shadow is moved along its angle, in radians, and then back by the blur on
                // each axis. Angle 0, distance 4 and blur 2 give an offset of 2 across and -2
                // down.
                display_glyph_records(movie, ox + std::cos(f.angle) * f.distance - float(bx),
                                      oy + std::sin(f.angle) * f.distance - float(by), this, mRecords, &filterColor, 0,
                                      uint8_t(bx), uint8_t(by), transforms);
            } else if (f.type == FilterRecord::kBlur) {
                const int32_t bx = saturated_int(f.blurX) % 256;
                const int32_t by = saturated_int(f.blurY) % 256;
                // A blur takes the place of the plain text, so the sharp pass is switched off. If
                // both amounts come out as zero nothing is drawn here and the plain pass must stay
                // on.
                if (bx != 0 || by != 0) {
                    display_glyph_records(movie, ox - float(bx), oy - float(by), this, mRecords, nullptr, 0,
                                          uint8_t(bx), uint8_t(by), transforms);
                    plain = false;
                }
            } else if (f.type == FilterRecord::kGlow) {
                // Strength scales the alpha in tenths and is capped at 255. With alpha 255,
                // strength 5 gives 127, 10 gives 255, and 20 would give 510 and is cut to 255.
                const int32_t n = saturated_int(f.strength) % 32;
                const int32_t alpha = std::min(int32_t(float(filterColor.a) * float(n) / 10.0f), 255);
                if (alpha != 0) {
                    RGBA glow = filterColor;
                    glow.a = uint8_t(alpha);
                    // The glyph variants take a single stroke width, so the larger of the two
                    // blurs is used; the offset still follows each axis.
                    const int32_t stroke = std::max(saturated_int(f.blurX), saturated_int(f.blurY));
                    display_glyph_records(movie, ox - float(saturated_int(f.blurX)), oy - float(saturated_int(f.blurY)),
                                          this, mRecords, &glow, uint8_t(stroke), 0, 0, transforms);
                }
            }
        }
        if (plain && !mRecords.empty()) {
            display_glyph_records(movie, ox, oy, this, mRecords, nullptr, 0, 0, 0, transforms);
        }
    }
    // At clock 1000 the tested bit is set and the caret shows; at 1100 it is clear and the caret
    // is hidden.
    if (focused && (now_milliseconds() & kCaretBlinkBit) != 0) {
        // The matrix is set again so that the caret does not depend on what the glyph passes left
        // in the handler.
        handler->setMatrix(world);
        handler->state().matrix = world;
        const float caret[4] = {mCaretX, mCaretY, mCaretX, mCaretY + textHeight + kCaretExtra};
        handler->state().color = textColor;
        handler->state().lineWidth = 2.0f;
        draw_points(*handler, DrawRequest::kLineStrip, caret, 2);
    }
    // The callback runs after the field has been drawn and before the time is taken, so its cost
    // counts towards the display time.
    runDisplayCallback();
    setLastDisplayTime(int32_t(uint32_t(zkf::GetMicroseconds() - start)));
}

// Asks the caches for the glyphs display() will want, with the same stroke and blur, so that they
// can be made ahead of drawing. The returned rectangles are not used. It reads mRecords, so the
// text must have been laid out first.
void EditTextCharacter::preloadGlyphs()
{
    LibraryContext* context = get_library_context(getPlayer());
    if (context == nullptr) {
        return;
    }
    GlyphProvider* provider = context->getGlyphProvider();
    GlyphCache* glyphCache = provider != nullptr ? provider->getGlyphCache() : nullptr;
    BitmapTextureCache* bitmapFonts = context->getBitmapFontCache();
    GlyphCache* bitmapCache = bitmapFonts != nullptr ? bitmapFonts->getGlyphCache() : nullptr;
    const Array<FilterRecord>& filters = getEffect().filters;
    // Each filter draws its own glyph variants; then the plain pass.
    for (int32_t pass = 0; pass <= filters.size(); ++pass) {
        uint8_t stroke = 0;
        uint8_t blurX = 0;
        uint8_t blurY = 0;
        if (pass < filters.size()) {
            const FilterRecord& f = filters[pass];
            if (f.type == FilterRecord::kGlow) {
                stroke = uint8_t(std::max(saturated_int(f.blurX), saturated_int(f.blurY)));
            } else if (f.type == FilterRecord::kDropShadow || f.type == FilterRecord::kBlur) {
                // Keeps the low eight bits, as display() does when it passes the blur on; a
                // different conversion here would prepare variants that are not drawn.
                blurX = uint8_t(saturated_int(f.blurX));
                blurY = uint8_t(saturated_int(f.blurY));
            }
        }
        for (const TextRecord& r : mRecords) {
            if (r.glyphs.empty() || !r.font) {
                continue;
            }
            const int32_t size = int32_t(r.height);
            for (const TextGlyph& g : r.glyphs) {
                TextGlyph glyph;
                if (!r.font->getDeviceGlyph(glyph, g.code, size) || !glyph.image) {
                    continue;
                }
                Rect out;
                // The face tells which source the glyph came from. If it is the provider's face
                // for this font name and style, the glyph belongs to the outline cache; any other
                // face is taken as a bitmap font below.
                if (provider != nullptr && glyphCache != nullptr &&
                    glyph.face == provider->getFace(r.font->getName().c_str(), r.font->isBold(), r.font->isItalic())) {
                    glyphCache->getGlyph(
                        g.code, provider->getFace(r.font->getName().c_str(), r.font->isBold(), r.font->isItalic()),
                        size, stroke, blurX, blurY, out);
                } else if (bitmapCache != nullptr && glyph.face != nullptr) {
                    // Bitmap glyphs are requested by code and size alone, without stroke or blur,
                    // so each pass asks for the same ones.
                    bitmapCache->getBitmapGlyph(
                        g.code, const_cast<BitmapFont*>(static_cast<const BitmapFont*>(glyph.face)), size, out);
                }
            }
        }
    }
}

Character* EditTextCharacter::findTopmostAt(float x, float y)
{
    if (!isVisible()) {
        return nullptr;
    }
    // The point is taken into the field's own space, where the bounds are an upright rectangle
    // even if the field is rotated. Points on the edge count as inside.
    getInverseMatrix().transformPoint(x, y, x, y);
    return x >= bounds.xMin && x <= bounds.xMax && y >= bounds.yMin && y <= bounds.yMax ? this : nullptr;
}

void EditTextCharacter::getBoundsInParent(Rect& rect)
{
    rect = bounds;
    getMatrix().transformRect(rect);
}

// In an ActionScript 3 movie a field takes the mouse even when it is read-only; elsewhere only an
// editable field does.
bool EditTextCharacter::isMouseTarget()
{
    Player* player = getPlayer();
    if (player != nullptr && player->isAS3()) {
        return true;
    }
    return !readOnly;
}

}  // namespace swfcore
