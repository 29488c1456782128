/*
 * Checks what a text field draws by displaying it into a recording handler and reducing the
 * recorded calls to a short string. The fixture swaps the field's clock for a settable one, so
 * caret blinking can be tested at exact times. The meshes helper does the drawing and summarising;
 * the tests search its result for mesh shapes or count its glyph batches. The last part looks at
 * the glyph cache directly instead of at drawn calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditTextTestSupport.h"
#include "swfcore/display/EffectRecord.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/script/LibraryContext.h"

namespace {

using Def = swfcore::EditTextCharacterDef;

// The time in milliseconds that fake_clock reports. Nothing resets it between tests, so a test
// that depends on it sets it first.
uint64_t sNow = 0;
uint64_t fake_clock()
{
    return sNow;
}

class EditTextDisplay : public swftest::EditTextFixture {
protected:
    void SetUp() override
    {
        EditTextFixture::SetUp();
        swfcore::EditTextCharacter::setClock(fake_clock);
    }
    void TearDown() override
    {
        // The clock is set through a static function and would outlive the fixture, so the fake
        // one is removed here.
        swfcore::EditTextCharacter::setClock(nullptr);
        EditTextFixture::TearDown();
    }
    // What one display of the field draws: meshes as "kind:vertices" words,
    // glyph quads as "glyphs".
    std::string meshes(swfcore::EditTextCharacter* f)
    {
        // Calls from earlier displays are dropped, and pending batches are flushed before the list
        // is read, so the result covers exactly one display.
        handler.calls.clear();
        f->display();
        handler.flushPending();
        std::string out;
        for (const auto& call : handler.calls) {
            if (call.name == "drawMesh") {
                // The first two words of the arguments are kept: "2 5 ..." becomes "2:5".
                const std::string kind = call.args.substr(0, call.args.find(' '));
                const std::string rest = call.args.substr(call.args.find(' ') + 1);
                out += (out.empty() ? "" : " ") + kind + ":" + rest.substr(0, rest.find(' '));
            } else if (call.name == "drawBitmap") {
                out += out.empty() ? "glyphs" : " glyphs";
            }
        }
        return out;
    }
};

TEST_F(EditTextDisplay, BorderBackgroundAndABlinkingCaret)
{
    swfcore::EditTextCharacter* f = field(120.0f, 30.0f, [](Def& d) {
        d.border = true;
        d.readOnly = false;
    });
    f->setText("Hi", false);
    // Background strip and outline; no caret without the focus.
    sNow = 512;
    const std::string unfocused = meshes(f);
    // Position 0 means that the background is drawn before everything else.
    EXPECT_EQ(unfocused.find("1:4"), 0u) << unfocused;
    EXPECT_NE(unfocused.find("2:5"), std::string::npos) << unfocused;
    EXPECT_EQ(unfocused.find("2:2"), std::string::npos) << unfocused;

    f->onFocusIn();
    // 512 ms on, 512 ms off: bit 9 of the clock.
    const struct {
        uint64_t now;
        bool caret;
    } times[] = {{0, false}, {511, false}, {512, true}, {1023, true}, {1024, false}, {1536, true}};
    for (const auto& t : times) {
        sNow = t.now;
        const std::string drawn = meshes(f);
        EXPECT_EQ(drawn.find("2:2") != std::string::npos, t.caret) << t.now << ": " << drawn;
    }
}

TEST_F(EditTextDisplay, FilterPassesAndPreloading)
{
    swfcore::EditTextCharacter* f = field(200.0f, 40.0f);
    f->setText("Ab", false);
    const auto glyph_batches = [this, f]() {
        const std::string drawn = meshes(f);
        size_t n = 0;
        for (size_t at = drawn.find("glyphs"); at != std::string::npos; at = drawn.find("glyphs", at + 1)) {
            ++n;
        }
        return n;
    };
    const size_t plain = glyph_batches();
    // Without at least one plain batch the comparisons below would hold trivially, as 3 * 0 is 0.
    ASSERT_GE(plain, 1u);

    swfcore::EffectRecord effect;
    swfcore::FilterRecord shadow;
    shadow.type = swfcore::FilterRecord::kDropShadow;
    shadow.color = 0xFF000000u;
    shadow.blurX = shadow.blurY = 2.0f;
    shadow.distance = 3.0f;
    swfcore::FilterRecord glow;
    glow.type = swfcore::FilterRecord::kGlow;
    glow.color = 0xFF00FF00u;
    glow.strength = 2.0f;
    glow.blurX = glow.blurY = 2.0f;
    effect.filters.push_back(shadow);
    effect.filters.push_back(glow);
    f->setFilters(effect);
    // One pass each for the shadow, the glow and the plain text.
    EXPECT_EQ(glyph_batches(), 3 * plain);

    // A blur suppresses the plain pass.
    swfcore::EffectRecord blurred;
    swfcore::FilterRecord blur;
    blur.type = swfcore::FilterRecord::kBlur;
    blur.blurX = blur.blurY = 4.0f;
    blurred.filters.push_back(blur);
    f->setFilters(blurred);
    // One pass in all: the blurred glyphs take the place of the plain ones.
    EXPECT_EQ(glyph_batches(), plain);

    // Preloading: the glyphs of every filter's effects and the plain ones.
    swfcore::GlyphCache* cache = swfcore::get_library_context()->getGlyphProvider()->getGlyphCache();
    // The displays above already filled the cache. Emptying it leaves only what preloadGlyphs
    // adds.
    swfcore::get_library_context()->getGlyphProvider()->resetCache();
    f->setFilters(effect);
    f->preloadGlyphs();
    // Two letters, each as shadow, glow and plain, make 6. The shadow and the glow have equal blur
    // sizes but still get entries of their own.
    EXPECT_EQ(cache->getGlyphCount(), 3 * 2);
}

}  // namespace
