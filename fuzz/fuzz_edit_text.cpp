// Edit text fields over hostile bytes. The input after the first byte is
// read as a DefineEditText tag body (after the character id) and a field is
// made of what was read, laying out its initial text (HTML when its flag
// says so). The same bytes, cut at the first zero byte, are then a style
// sheet and HTML text for a field using it: the CSS and HTML parsers and the
// layout behind them. The first byte's bits choose the field's multiline,
// word-wrap, password and alignment settings. Nothing read may make a reader
// crash, overread or loop without end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/EditTextCharacterDef.h"
#include "swfcore/text/Font.h"
#include "swfcore/text/StyleSheet.h"

namespace {

// Opens no files (image sources in the HTML are outside input) and prints
// nothing, so that the run is quick and touches nothing.
class QuietHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char*, const char*) override { return nullptr; }
    int print(int, const char*) override { return 0; }
};

QuietHost gHost;

bool start_library()
{
    zkfuzz::ContinueOnAssertions();
    swfcore::InitParams params;
    params.host = &gHost;
    swfcore::init_library(params);
    return true;
}

template <class T, class... Args>
swfcore::StrongRef<T> make(Args... args)
{
    void* memory = swfcore::swf_new(sizeof(T));
    return swfcore::StrongRef<T>(new (memory) T(args...));
}

// The body inside a DefineEditText tag (long header), read by a definition.
void read_definition(swfcore::EditTextCharacterDef& definition, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = {uint8_t((37 << 6) | 0x3F), uint8_t(37 >> 2)};
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(uint32_t(size) >> (8 * i)));
    }
    bytes.insert(bytes.end(), data, data + size);
    swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
    {
        swfcore::Stream in(&file, 0);
        in.openTag();
        definition.read(in, 37, nullptr);
        in.closeTag();
    }
    file.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start_library();
    (void)started;
    if (size < 1 || size > (1u << 14)) {
        return 0;
    }
    const uint8_t flags = data[0];
    const swfcore::StrongRef<swfcore::Font> font = make<swfcore::Font>(static_cast<swfcore::Player*>(nullptr), 1);
    font->setName("Sans");

    auto read = make<swfcore::EditTextCharacterDef>(static_cast<swfcore::Player*>(nullptr), 2,
                                                    static_cast<swfcore::MovieDefinition*>(nullptr));
    read_definition(*read, data + 1, size - 1);
    if (!read->font) {
        read->font = font;
    }
    {
        swfcore::StrongRef<swfcore::Character> field(read->createCharacterInstance(nullptr, 2));
        if (auto* f = static_cast<swfcore::EditTextCharacter*>(field.get())) {
            f->getCharBoundaries(int32_t(flags));
            f->preloadGlyphs();
        }
    }

    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = text.find('\0');
    const std::string css = text.substr(0, cut);
    const std::string html = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    auto sheet = make<swfcore::StyleSheet>(static_cast<swfcore::Player*>(nullptr));
    sheet->parse(css.c_str());
    auto definition = make<swfcore::EditTextCharacterDef>(static_cast<swfcore::Player*>(nullptr), 200.0f, 100.0f);
    definition->font = font;
    definition->multiline = (flags & 0x01) != 0;
    definition->wordWrap = (flags & 0x02) != 0;
    definition->password = (flags & 0x04) != 0;
    definition->alignment = (flags >> 3) & 0x03;
    definition->html = true;
    swfcore::StrongRef<swfcore::Character> field(definition->createCharacterInstance(nullptr, 3));
    auto* f = static_cast<swfcore::EditTextCharacter*>(field.get());
    if (f != nullptr) {
        f->styleSheet = sheet;
        f->setText(html.c_str(), true);
        f->getCharBoundaries(int32_t(flags));
        f->getHtmlText();
        // Plain text through the same layout.
        f->setText(html.c_str(), false);
    }
    return 0;
}
