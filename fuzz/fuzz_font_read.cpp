// Font and static-text tag bodies from the fuzzer through the font readers
// (DefineFont, DefineFont2, DefineFont3), then the same bytes as font info,
// align zones and a DefineText body over the font just read. The first
// byte's low bits choose the font tag and the text tag. Reads stay inside
// the tag; nothing read may make a reader crash or overread.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/text/Font.h"
#include "swfcore/text/TextCharacterDef.h"

namespace {

constexpr int32_t kFontTags[3] = {10, 48, 75};

// One tag (long header) around the body, read by `read` inside it.
template <class Read>
void in_tag(int32_t code, const uint8_t* data, size_t size, Read read)
{
    std::vector<uint8_t> bytes = {uint8_t((code << 6) | 0x3F), uint8_t(code >> 2)};
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(uint32_t(size) >> (8 * i)));
    }
    bytes.insert(bytes.end(), data, data + size);
    swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
    {
        swfcore::Stream in(&file, 0);
        in.openTag();
        read(in);
        in.closeTag();
    }
    file.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16)) {
        return 0;
    }
    const int32_t fontTag = kFontTags[(data[0] & 0x03) % 3];
    const int32_t textTag = (data[0] & 0x04) != 0 ? 33 : 11;
    void* memory = swfcore::swf_new(sizeof(swfcore::Font));
    swfcore::StrongRef<swfcore::Font> font(new (memory) swfcore::Font(nullptr, 1));
    in_tag(fontTag, data + 1, size - 1, [&](swfcore::Stream& in) { font->read(in, fontTag, nullptr); });
    in_tag(62, data + 1, size - 1, [&](swfcore::Stream& in) { font->readInfo(in, 62); });
    in_tag(73, data + 1, size - 1, [&](swfcore::Stream& in) { font->readAlignZones(in, 73); });
    font->getGlyphIndex('a');
    font->getKerning('a', 'b');
    void* textMemory = swfcore::swf_new(sizeof(swfcore::TextCharacterDef));
    swfcore::StrongRef<swfcore::TextCharacterDef> text(new (textMemory) swfcore::TextCharacterDef(nullptr, 2, nullptr));
    in_tag(textTag, data + 1, size - 1, [&](swfcore::Stream& in) {
        text->read(in, textTag, nullptr);
        text->readCSMTextSettings(in);
    });
    for (const swfcore::TextRecord& record : text->getRecords()) {
        for (const swfcore::TextGlyph& glyph : record.glyphs) {
            font->getGlyphShape(glyph.glyphIndex);
        }
    }
    return 0;
}
