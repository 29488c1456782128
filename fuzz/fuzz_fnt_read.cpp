// ".fnt" bitmap fonts from the fuzzer: the file is served by a host from
// memory, opened as a bitmap font (read into memory or kept open, as the
// first byte says) and every glyph of a few codes decoded, placed and packed
// into a small cache. Header, offsets, cell sizes and runs are all hostile.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/BitmapFont.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/GlyphCache.h"
#include "zkf/io/MemoryStream.h"

namespace {

class FuzzHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char*, const char*) override
    {
        return new zkf::MemoryStream(bytes.data(), uint32_t(bytes.size()), false);
    }
    bool findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out) override
    {
        out.path = "fuzz.fnt";
        out.loadIntoMemory = inMemory;
        return true;
    }
    int print(int, const char*) override { return 0; }

    std::vector<uint8_t> bytes;
    bool inMemory = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    static FuzzHost host;
    static bool started = false;
    if (!started) {
        swfcore::init_library(&host);
        started = true;
    }
    host.bytes.assign(data + 1, data + size);
    host.inMemory = (data[0] & 1) == 0;
    swfcore::BitmapTextureCache cache(128, 128);
    swfcore::BitmapFont* font = swfcore::find_device_font(&cache, "Fuzz", false, false);
    if (font == nullptr) {
        return 0;
    }
    for (uint16_t code : {uint16_t(0), uint16_t(32), uint16_t(33), uint16_t(65), uint16_t(127), uint16_t(0xFFFF)}) {
        swfcore::BitmapGlyphImage image;
        swfcore::BitmapGlyphMetrics metrics;
        font->decodeGlyph(&image, code, 16, &metrics);
        float rect[4];
        float advance = 0.0f;
        font->getGlyph(code, 16, rect, advance);
        swfcore::Rect cell;
        if (cache.getGlyphCache() != nullptr) {
            cache.getGlyphCache()->getBitmapGlyph(code, font, 16, cell);
        }
    }
    return 0;
}
