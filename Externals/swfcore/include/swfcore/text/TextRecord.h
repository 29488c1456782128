#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/swf/RGBA.h"
#include "swfcore/text/Font.h"

namespace swfcore {

// One laid-out glyph: an embedded outline by index, or a device glyph image
// out of one of the glyph caches (or an inline picture).
struct TextGlyph {
    enum : uint8_t { kFontGlyph = 0, kInlineImage = 2 };

    float advance = 512.0f;
    StrongRef<BitmapInfo> image;
    // x0, x1, y0, y1: where the image sits in its cell (for device glyphs
    // the placement the glyph sources hand out).
    float imageRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The bitmap font or FreeType face the image came from.
    const void* face = nullptr;
    uint16_t size = 0;
    int16_t glyphIndex = -1;
    uint16_t code = 0;
    uint8_t kind = kFontGlyph;
};

// A run of glyphs in one style.
struct TextRecord {
    int32_t fontId = -1;
    StrongRef<Font> font;
    RGBA color;
    bool underline = false;
    float x = 0.0f;
    float y = 0.0f;
    float height = 1.0f;
    float extent = 1.0f;
    bool hasX = false;
    bool hasY = false;
    bool needsFont = true;
    bool leftToRight = true;
    int32_t verticalAlignment = 0;
    Array<TextGlyph> glyphs;
};

}  // namespace swfcore
