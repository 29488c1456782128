// Edit text fields: a full layout of an HTML field against summing the same
// cached glyph advances in a plain loop, and one key edit of an input field.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "SwfcoreTextBench.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASKeyboardEvent.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/text/EditTextCharacter.h"

namespace bench_swfcore_edit_text {

namespace {

using swfbench::Library;

// A field of a run-time definition in the device font "Sans".
swfcore::StrongRef<swfcore::EditTextCharacter> make_field(bool input)
{
    void* memory = swfcore::swf_new(sizeof(swfcore::EditTextCharacterDef));
    swfcore::StrongRef<swfcore::EditTextCharacterDef> definition(
        new (memory) swfcore::EditTextCharacterDef(nullptr, 2000.0f, 2000.0f));
    definition->font->setName("Sans");
    definition->textHeight = 16.0f;
    definition->multiline = true;
    definition->readOnly = !input;
    swfcore::StrongRef<swfcore::Character> made(definition->createCharacterInstance(nullptr, 1));
    return swfcore::StrongRef<swfcore::EditTextCharacter>(static_cast<swfcore::EditTextCharacter*>(made.get()));
}

// About 2,000 characters of HTML: styled words and paragraphs.
std::string html_text()
{
    std::string html;
    while (html.size() < 2000) {
        html += "<p>Lorem <b>ipsum</b> dolor <font color=\"#ff0000\">sit</font> amet &amp; more</p>";
    }
    return html;
}

void BM_FormatHtmlField(benchmark::State& state)
{
    Library library;
    auto field = make_field(false);
    field->setText(html_text().c_str(), true);
    for (auto _ : state) {
        field->formatText();
        benchmark::DoNotOptimize(field->getRecords().size());
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FormatHtmlField);

// The peer: the same glyphs' cached advances summed in a plain loop.
void BM_SumCachedAdvances(benchmark::State& state)
{
    Library library;
    auto field = make_field(false);
    field->setText(html_text().c_str(), true);
    std::vector<uint16_t> codes;
    for (const swfcore::TextRecord& r : field->getRecords()) {
        for (const swfcore::TextGlyph& g : r.glyphs) {
            codes.push_back(g.code);
        }
    }
    swfcore::StrongRef<swfcore::Font> font = field->font;
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint16_t code : codes) {
            swfcore::TextGlyph glyph;
            font->getDeviceGlyph(glyph, code, 16);
            sum += glyph.advance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SumCachedAdvances);

// One typed character and its Backspace in a 500-character input field.
void BM_InputFieldKeyEdit(benchmark::State& state)
{
    Library library;
    auto field = make_field(true);
    field->setText(std::string(500, 'a').c_str(), false);
    field->onFocusIn();
    void* memory = swfcore::swf_new(sizeof(swfcore::ASKeyboardEvent));
    swfcore::StrongRef<swfcore::ASKeyboardEvent> type(new (memory) swfcore::ASKeyboardEvent(nullptr));
    type->setType("keyDown");
    type->charCode = 'b';
    memory = swfcore::swf_new(sizeof(swfcore::ASKeyboardEvent));
    swfcore::StrongRef<swfcore::ASKeyboardEvent> erase(new (memory) swfcore::ASKeyboardEvent(nullptr));
    erase->setType("keyDown");
    erase->keyCode = 54;
    for (auto _ : state) {
        field->onKeyDown(type.get());
        field->onKeyDown(erase.get());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InputFieldKeyEdit);

}  // namespace

}  // namespace bench_swfcore_edit_text
