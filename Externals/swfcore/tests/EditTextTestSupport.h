#pragma once

#include <string>

#include "ScriptTestSupport.h"
#include "TextTestSupport.h"
#include "support/PixelRenderHandler.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/text/EditTextCharacter.h"

namespace swftest {

// The library started over DejaVu Sans (served under the name "Sans", bold
// as "SansB"), with fields made of run-time definitions in that font.
class EditTextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = swfcore::set_render_handler(&handler);
        host.mapFile("Sans", dejavu_sans());
        host.mapFile("SansB", dejavu_sans_bold());
        swfcore::InitParams params;
        params.host = &host;
        swfcore::init_library(params);
        font = make_object<swfcore::Font>(static_cast<swfcore::Player*>(nullptr), 1);
        font->setName("Sans");
    }
    void TearDown() override
    {
        fields.clear();
        definitions.clear();
        font = nullptr;
        swfcore::shutdown_library();
        swfcore::set_render_handler(previous);
    }

    // A read-only field of `width` x `height` pixels; `change` adjusts the
    // definition before the field is made.
    template <class Change>
    swfcore::EditTextCharacter* field(float width, float height, Change change)
    {
        auto definition =
            make_object<swfcore::EditTextCharacterDef>(static_cast<swfcore::Player*>(nullptr), width, height);
        definition->font = font;
        definition->textHeight = 20.0f;
        change(*definition);
        definitions.push_back(definition);
        swfcore::StrongRef<swfcore::Character> made(definition->createCharacterInstance(nullptr, 1));
        fields.push_back(made);
        return static_cast<swfcore::EditTextCharacter*>(made.get());
    }
    swfcore::EditTextCharacter* field(float width, float height = 100.0f)
    {
        return field(width, height, [](swfcore::EditTextCharacterDef&) {});
    }

    // The advance the layout gives `code` at `size` in the field's font.
    float advance(uint16_t code, int32_t size = 20)
    {
        swfcore::TextGlyph glyph;
        font->getDeviceGlyph(glyph, code, size);
        return glyph.advance * float(size) / 1024.0f;
    }

    FontHost host;
    PixelRenderHandler handler;
    swfcore::RenderHandler* previous = nullptr;
    swfcore::StrongRef<swfcore::Font> font;
    std::vector<swfcore::StrongRef<swfcore::EditTextCharacterDef>> definitions;
    std::vector<swfcore::StrongRef<swfcore::Character>> fields;
};

// The lines of the laid-out text as the line table cuts the glyph entries:
// their codes, line feeds as '~', lines joined by '|'.
inline std::string line_dump(const swfcore::EditTextCharacter& f)
{
    std::string all;
    for (const swfcore::TextRecord& r : f.getRecords()) {
        for (const swfcore::TextGlyph& g : r.glyphs) {
            all += g.code == 10 ? '~' : char(g.code);
        }
    }
    std::string out;
    for (const swfcore::TextLine& line : f.getLines()) {
        if (!out.empty()) {
            out += '|';
        }
        out += all.substr(line.start, line.count);
    }
    return out;
}

}  // namespace swftest
