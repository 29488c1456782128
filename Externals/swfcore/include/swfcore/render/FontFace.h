#pragma once

#include <cstdint>

#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/MemBuf.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"

struct FT_FaceRec_;

namespace swfcore {

// One glyph of one face at one size: its own texture only when the provider
// has no glyph cache; the advance in 1/1024 of the size; the image's
// placement in its cell (x0, uScale, y0, vScale).
struct GlyphInfo {
    StrongRef<BitmapInfo> texture;
    float advance = 0.0f;
    float x0 = 0.0f;
    float uScale = 0.0f;
    float y0 = 0.0f;
    float vScale = 0.0f;
};

// An open FreeType face with its glyph metrics by size and code. Faces read
// into memory keep their file's bytes for the face's life.
class FontFace : public RefCounted {
public:
    // Takes over the face and the bytes (null for a face read from its file).
    FontFace(const char* path, FT_FaceRec_* face, MemBuf* bytes);

    const String& getPath() const { return mPath; }
    FT_FaceRec_* getFace() const { return mFace; }
    bool inMemory() const { return mBytes != nullptr; }
    // The file's bytes held in memory (0 for a face read from its file).
    int32_t getMemorySize() const;
    int32_t getGlyphInfoCount() const { return mGlyphs.count(); }
    int32_t getUnitsPerEm() const;
    int32_t getAscender() const;
    int32_t getDescender() const;

    // The record under size << 16 | code, or null.
    GlyphInfo* findGlyphInfo(int32_t key);
    GlyphInfo& addGlyphInfo(int32_t key, const GlyphInfo& info);

protected:
    ~FontFace() override;

private:
    String mPath;
    FT_FaceRec_* mFace;
    MemBuf* mBytes;
    Hash<int32_t, GlyphInfo*, IntegerHash, IntegerEqual> mGlyphs;
};

}  // namespace swfcore
