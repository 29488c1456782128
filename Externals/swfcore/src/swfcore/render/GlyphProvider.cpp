/*
 * Finds and opens font faces through FreeType and supplies the metrics and texture needed to draw
 * a glyph. A request goes from name and style to a face in mFaces, asking the host for the file on
 * first use, and from there to a glyph record kept by the face. With a GlyphCache the records hold
 * only metrics, and the pixels are added by the cache's own getGlyph(); without one each glyph
 * gets a texture of its own. FreeType's memory and file access are routed through the library's
 * allocator and file stream, so the callbacks, the faces and the FreeType library must be torn
 * down in order.
 */
#include "swfcore/render/GlyphProvider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/MemBuf.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/RenderHandler.h"

namespace swfcore {

namespace {

void* ft_alloc(FT_Memory, long size)
{
    return swf_malloc(size_t(size));
}

void ft_free(FT_Memory, void* block)
{
    // FreeType does not tell a free callback how large the block was, hence the size of 0.
    swf_free(block, 0);
}

void* ft_realloc(FT_Memory, long oldSize, long newSize, void* block)
{
    // Allocates, copies and frees. If the allocation fails the old block is left untouched, since
    // FreeType still owns and uses it after a failed realloc. Only the smaller of the two sizes is
    // copied, so growing does not read past the old block and shrinking does not write past the
    // new one.
    void* fresh = swf_malloc(size_t(newSize));
    if (fresh == nullptr) {
        return nullptr;
    }
    if (block != nullptr) {
        std::memcpy(fresh, block, size_t(oldSize < newSize ? oldSize : newSize));
        swf_free(block, 0);
    }
    return fresh;
}

// FreeType reads face files through the host: the stream's descriptor holds
// our file stream.
unsigned long ft_stream_read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    auto* file = static_cast<FileStream*>(stream->descriptor.pointer);
    if (count == 0) {
        // A seek alone: 0 reports success.
        return file->seek(int32_t(offset)) == 0 ? 0 : 1;
    }
    if (buffer == nullptr || file->seek(int32_t(offset)) != 0) {
        return 0;
    }
    // FreeType compares the returned count with the one it asked for, so a short read, like the 0
    // above, reaches it as an error.
    return unsigned(file->readBytes(buffer, int32_t(count)));
}

// Releases both allocations made by open_file_face(). The stream record has to be freed here too,
// because FreeType does not free a record supplied by its caller. Neither pointer may be used
// after this call.
void ft_stream_close(FT_Stream stream)
{
    auto* file = static_cast<FileStream*>(stream->descriptor.pointer);
    if (file != nullptr) {
        file->close();
        file->~FileStream();
        swf_free(file, sizeof(FileStream));
    }
    swf_free(stream, sizeof(FT_StreamRec));
}

// Opens a face from a file the host opens and FreeType reads on demand.
FT_Face open_file_face(FT_Library library, const char* path)
{
    // Both blocks are obtained before the file is opened, so running out of memory needs no file
    // to be closed again.
    void* fileMemory = swf_malloc(sizeof(FileStream));
    void* streamMemory = swf_malloc(sizeof(FT_StreamRec));
    if (fileMemory == nullptr || streamMemory == nullptr) {
        swf_free(fileMemory, sizeof(FileStream));
        swf_free(streamMemory, sizeof(FT_StreamRec));
        return nullptr;
    }
    auto* file = new (fileMemory) FileStream();
    if (!file->open(path, "rb")) {
        file->~FileStream();
        swf_free(fileMemory, sizeof(FileStream));
        swf_free(streamMemory, sizeof(FT_StreamRec));
        return nullptr;
    }
    file->seekToEnd();
    const int32_t size = file->tell();
    file->seek(0);
    auto* stream = static_cast<FT_Stream>(streamMemory);
    // Fields not set below must be zero. FreeType takes a stream with a read callback as one to be
    // read on demand rather than as a block of memory.
    std::memset(stream, 0, sizeof(FT_StreamRec));
    stream->size = unsigned(size > 0 ? size : 0);
    stream->descriptor.pointer = file;
    stream->read = ft_stream_read;
    stream->close = ft_stream_close;
    FT_Open_Args args = {};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    // FreeType closes the stream (and so the file) itself, also on failure.
    if (FT_Open_Face(library, &args, 0, &face) != 0) {
        return nullptr;
    }
    return face;
}

uint32_t next_power_of_two(uint32_t n, uint32_t least)
{
    // The argument least must itself be a power of two and not 0, since doubling 0 would never
    // end. With least = 4, n = 5 gives 8, and n = 0 gives 4.
    uint32_t p = least;
    while (p < n) {
        p *= 2;
    }
    return p;
}

}  // namespace

GlyphProvider::GlyphProvider(int32_t width, int32_t height, float scale) : mWidth(width), mHeight(height), mScale(scale)
{
    // A width or height of 0 or less means no shared cache; getGlyphInfo() then makes one texture
    // per glyph. The cache takes one byte per pixel, the alpha format its addGlyph() writes.
    if (width > 0 && height > 0) {
        void* cache = swf_malloc(sizeof(GlyphCache));
        if (cache != nullptr) {
            mCache = new (cache) GlyphCache(this, width, height, 1);
        }
    }
}

// FreeType starts with the first face asked for, so that a player that shows
// no device text never pays for it.
bool GlyphProvider::startFreeType()
{
    if (mLibrary != nullptr) {
        return true;
    }
    // FT_New_Library is used instead of FT_Init_FreeType because it accepts an allocator. The
    // record must outlive the library, so the destructor frees it last.
    mMemory = swf_malloc(sizeof(FT_MemoryRec_));
    FT_Memory ftMemory = static_cast<FT_Memory>(mMemory);
    FT_Error error = ftMemory != nullptr ? 0 : FT_Err_Out_Of_Memory;
    if (ftMemory != nullptr) {
        ftMemory->user = nullptr;
        ftMemory->alloc = ft_alloc;
        ftMemory->free = ft_free;
        ftMemory->realloc = ft_realloc;
        error = FT_New_Library(ftMemory, &mLibrary);
    }
    if (error != 0) {
        std::fprintf(stderr, "can't init FreeType!  error = %d\n", int(error));
        // A failed start ends the process, so callers may rely on mLibrary being set once this
        // method returns.
        std::exit(1);
    }
    // A library made by FT_New_Library has no font drivers or rasterisers until they are added;
    // without this no face could be opened.
    FT_Add_Default_Modules(mLibrary);
    return true;
}

GlyphProvider::~GlyphProvider()
{
    // Faces refer to FT_Face objects of mLibrary, so the references are dropped while the library
    // still exists.
    mFaces.clear();
    if (mCache != nullptr) {
        mCache->resetCache();
        mCache->~GlyphCache();
        swf_free(mCache, sizeof(GlyphCache));
        mCache = nullptr;
    }
    if (mLibrary == nullptr) {
        return;
    }
    const FT_Error error = FT_Done_Library(mLibrary);
    if (error != 0) {
        std::fprintf(stderr, "can't close FreeType!  error = %d\n", int(error));
    }
    swf_free(mMemory, sizeof(FT_MemoryRec_));
}

BitmapInfo* GlyphProvider::getBitmap() const
{
    return mCache != nullptr ? mCache->getTexture() : nullptr;
}

void GlyphProvider::resetCache()
{
    // Counts every reset, even when there is no cache to empty.
    ++mResets;
    if (mCache != nullptr) {
        mCache->resetCache();
    }
}

// Returns the face for a name and style, opening it on first request. The returned pointer is not
// the caller's to release; mFaces holds the reference. Failed searches are stored as null entries,
// so a repeated request ends at the lookup without asking the host again.
FontFace* GlyphProvider::getFace(const char* name, bool bold, bool italic)
{
    // The style is appended to the name: "Foo" in bold italic is stored under "FooBI".
    mKey = name;
    if (bold) {
        mKey.append("B");
    }
    if (italic) {
        mKey.append("I");
    }
    const int32_t at = mFaces.find(mKey);
    if (at >= 0) {
        return mFaces.entryAt(at).value.get();
    }
    const String key = mKey;
    startFreeType();
    HostInterface* host = get_host_interface();
    FontDescription description;
    description.name = name;
    description.bold = bold;
    description.italic = italic;
    FontFileInfo found;
    // Loading into memory is the preset; the host receives the record and its answer decides which
    // branch below opens the file.
    found.loadIntoMemory = true;
    if (host == nullptr || !host->findFontFile(description, found)) {
        log_error("can't find font file '%s'\n", name);
        mFaces.set(key, StrongRef<FontFace>());
        return nullptr;
    }
    // Several names or styles may lead to the same file. They then share one FontFace, which also
    // means they share its glyph records. Inserting during the walk is possible because the method
    // returns right afterwards.
    for (auto& entry : mFaces) {
        FontFace* face = entry.value.get();
        if (face != nullptr && face->getPath() == found.path) {
            StrongRef<FontFace> shared(face);
            mFaces.set(key, shared);
            return face;
        }
    }
    FT_Face ftFace = nullptr;
    MemBuf* bytes = nullptr;
    if (found.loadIntoMemory) {
        FileStream file;
        if (file.open(found.path.c_str(), "rb")) {
            file.seekToEnd();
            const int32_t size = file.tell();
            file.seek(0);
            void* memory = size > 0 ? swf_malloc(sizeof(MemBuf)) : nullptr;
            if (memory != nullptr) {
                bytes = new (memory) MemBuf();
                // FT_New_Memory_Face does not copy the data, so the buffer has to live as long as
                // the face. That is why it is handed to FontFace together with it.
                if (!bytes->resize(size) || file.readBytes(bytes->data(), size) != size ||
                    FT_New_Memory_Face(mLibrary, bytes->data(), size, 0, &ftFace) != 0) {
                    ftFace = nullptr;
                }
            }
            file.close();
        }
    } else {
        ftFace = open_file_face(mLibrary, found.path.c_str());
    }
    void* memory = ftFace != nullptr ? swf_new(sizeof(FontFace)) : nullptr;
    if (memory == nullptr) {
        if (ftFace != nullptr) {
            // The face is closed before its buffer is destroyed below, as FreeType may still read
            // from it while closing.
            FT_Done_Face(ftFace);
        }
        if (bytes != nullptr) {
            bytes->~MemBuf();
            swf_free(bytes, sizeof(MemBuf));
        }
        log_error("some error opening font '%s'\n", found.path.c_str());
        // An unreadable file stays unreadable: remembered, so that every
        // text change does not open it again.
        if (ftFace == nullptr) {
            mFaces.set(key, StrongRef<FontFace>());
        }
        return nullptr;
    }
    StrongRef<FontFace> face(new (memory) FontFace(found.path.c_str(), ftFace, bytes));
    mFaces.set(key, face);
    return face.get();
}

// Fills rect and advance for one glyph and returns the texture to draw it from, or null if there
// is no such glyph. The work is done once per face, code and size; later calls read the stored
// record. With a shared cache the returned texture need not contain the glyph yet, since only its
// metrics are loaded here.
BitmapInfo* GlyphProvider::getGlyphInfo(uint16_t code, const char* name, bool bold, bool italic, int32_t size,
                                        float rect[4], float& advance)
{
    FontFace* face = getFace(name, bold, italic);
    if (face == nullptr) {
        return nullptr;
    }
    // Sizes are 16 bits wide in the glyph keys; a size of 0 makes no glyph.
    if (size < 1 || size > 0xFFFF) {
        return nullptr;
    }
    // Size in the upper half, code in the lower: size 24 and code 65 give 1572929. The range check
    // above keeps different pairs from meeting in one key.
    const int32_t key = int32_t(uint32_t(size) << 16 | code);
    GlyphInfo* info = face->findGlyphInfo(key);
    if (info == nullptr) {
        FT_Face ft = face->getFace();
        const int32_t pixels = int32_t(mScale * float(size));
        if (pixels < 1 || FT_Set_Pixel_Sizes(ft, 0, FT_UInt(pixels)) != 0) {
            return nullptr;
        }
        if (FT_Get_Char_Index(ft, code) == 0) {
            return nullptr;
        }
        GlyphInfo record;
        if (mCache != nullptr) {
            if (FT_Load_Char(ft, code, FT_LOAD_DEFAULT) != 0) {
                return nullptr;
            }
            const FT_Glyph_Metrics& m = ft->glyph->metrics;
            // Must match the padding and rounding of GlyphCache::addGlyph() for a plain glyph.
            // Metrics are in 1/64 pixel, so a width of 640 is 10 pixels: 12 with the border, in a
            // block of 16, which makes uScale 12 / 16 = 0.75.
            const int32_t w = GlyphCache::roundToCell(int32_t(m.width / 64) + 2);
            const int32_t h = GlyphCache::roundToCell(int32_t(m.height / 64) + 2);
            record.uScale = float(int32_t((m.width + 128) / 64)) / float(w);
            record.vScale = float(int32_t((m.height + 128) / 64)) / float(h);
        } else {
            if (FT_Load_Char(ft, code, FT_LOAD_RENDER) != 0) {
                return nullptr;
            }
            const FT_Bitmap& bitmap = ft->glyph->bitmap;
            // The glyph sits in the top left corner of a texture with power-of-two sides, and the
            // scales below say which part it fills: 10 pixels in 16 give 0.625.
            const uint32_t w = next_power_of_two(bitmap.width, 4);
            const uint32_t h = next_power_of_two(bitmap.rows, 1);
            Array<uint8_t> alpha;
            alpha.resize(int32_t(w * h));
            std::memset(alpha.data(), 0, size_t(w) * h);
            for (uint32_t y = 0; y < bitmap.rows; ++y) {
                const uint8_t* row = bitmap.buffer + int64_t(y) * bitmap.pitch;
                for (uint32_t x = 0; x < bitmap.width; ++x) {
                    // One-bit rows store the leftmost pixel in the highest bit, so pixel 10 is bit
                    // 5 of byte 1. A set bit becomes 255, and grey values are taken as they are.
                    alpha[int32_t(y * w + x)] =
                        bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
                }
            }
            RenderHandler* handler = get_render_handler();
            if (handler != nullptr) {
                BitmapDescription d;
                d.kind = BitmapDescription::kAlpha;
                d.width = d.dataWidth = int32_t(w);
                d.height = d.dataHeight = int32_t(h);
                d.alphaData = alpha.data();
                d.name = "Alpha";
                record.texture = handler->createBitmapInfo(d);
            }
            record.uScale = float(bitmap.width) / float(w);
            record.vScale = float(bitmap.rows) / float(h);
        }
        const FT_Glyph_Metrics& m = ft->glyph->metrics;
        // Gives the pen origin in texture units, with the border of one pixel (64) included. For a
        // width of 640, a left bearing of 128 and uScale 0.75 this is -0.75 * 64 / 768 = -0.0625,
        // one texel left of a 16-pixel block. A glyph without extent, such as a space, gets 0 but
        // keeps its advance.
        record.x0 = m.width >= 1 ? -record.uScale * float(m.horiBearingX - 64) / float(m.width + 128) : 0.0f;
        record.y0 = m.height >= 1 ? record.vScale * float(m.horiBearingY + 64) / float(m.height + 128) : 0.0f;
        // Makes the advance independent of the size asked for, in 1024ths of the font size times
        // mScale. At size 32 and scale 1, an advance of 20 pixels is 1280, and 0.5 * 1280 = 640 =
        // 20 / 32 * 1024.
        record.advance = (16.0f / float(size)) * float(m.horiAdvance);
        info = &face->addGlyphInfo(key, record);
    }
    rect[0] = info->x0;
    rect[1] = info->uScale;
    rect[2] = info->y0;
    rect[3] = info->vScale;
    advance = info->advance;
    return mCache != nullptr ? mCache->getTexture() : info->texture.get();
}

}  // namespace swfcore
