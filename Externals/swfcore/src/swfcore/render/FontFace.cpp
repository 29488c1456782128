/*
 * Holds a FreeType face, the bytes behind it and a keyed cache of glyph records, and releases all
 * three on destruction.
 */
#include "swfcore/render/FontFace.h"

#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "swfcore/core/Alloc.h"
#include "swfcore/core/MemBuf.h"

namespace swfcore {

FontFace::FontFace(const char* path, FT_FaceRec_* face, MemBuf* bytes) : mPath(path), mFace(face), mBytes(bytes) {}

int32_t FontFace::getMemorySize() const
{
    // Counts the font bytes only, not the cached glyph records.
    return mBytes != nullptr ? mBytes->size() : 0;
}

FontFace::~FontFace()
{
    for (auto& entry : mGlyphs) {
        GlyphInfo* info = entry.value;
        // Records are built by placement new in swf_malloc memory, so destruction and freeing are
        // separate steps.
        info->~GlyphInfo();
        swf_free(info, sizeof(GlyphInfo));
    }
    mGlyphs.clear();
    if (mFace != nullptr) {
        FT_Done_Face(mFace);
    }
    // The face reads from the bytes until it is closed.
    if (mBytes != nullptr) {
        mBytes->~MemBuf();
        swf_free(mBytes, sizeof(MemBuf));
    }
}

int32_t FontFace::getUnitsPerEm() const
{
    // Without a face this gives 1, not 0, so dividing by it stays defined.
    return mFace != nullptr ? mFace->units_per_EM : 1;
}

int32_t FontFace::getAscender() const
{
    return mFace != nullptr ? mFace->ascender : 0;
}

int32_t FontFace::getDescender() const
{
    return mFace != nullptr ? mFace->descender : 0;
}

GlyphInfo* FontFace::findGlyphInfo(int32_t key)
{
    const int32_t at = mGlyphs.find(key);
    return at >= 0 ? mGlyphs.entryAt(at).value : nullptr;
}

GlyphInfo& FontFace::addGlyphInfo(int32_t key, const GlyphInfo& info)
{
    // Overwriting in place keeps pointers from earlier lookups valid.
    if (GlyphInfo* existing = findGlyphInfo(key)) {
        *existing = info;
        return *existing;
    }
    void* memory = swf_malloc(sizeof(GlyphInfo));
    if (memory == nullptr) {
        // When allocation fails, the caller still gets a usable reference, but the next failure
        // overwrites it and findGlyphInfo won't find the key.
        static GlyphInfo sLost;
        sLost = info;
        return sLost;
    }
    auto* record = new (memory) GlyphInfo(info);
    mGlyphs.add(key, record);
    return *record;
}

}  // namespace swfcore
