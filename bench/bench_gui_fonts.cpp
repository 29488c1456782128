// The engine GUI's fonts on the null driver with its 2D drawer. A TrueType
// font (DejaVu Sans at 18 pixels) measures and draws a 64-character text
// with its glyphs cached beside the same work on a font whose cache is
// empty, which rasterises every glyph first. Its measuring stands beside
// FreeType used directly: warm, a table of the characters' advances made
// with FreeType once and summed per text; on first use, each character
// loaded and rendered by FreeType and its advance summed, also with each
// rendering copied into the square image the font makes. The built-in
// bitmap font draws 1,000 characters beside 1,000 plain draw2DImage calls of
// the same source rectangles at the same places.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "EngineThreadStateScope.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIFont.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/ITexture.h"

namespace bench_gui_fonts {

namespace {

using tessel::core::recti;
using tessel::core::vector2di;

// Debian's fonts-dejavu-core, which scripts/install-deps.sh installs.
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr tessel::u32 kPixelSize = 18;
const wchar_t* const kText = L"The quick brown fox jumps over the lazy dog; 0123456789 !?&%$#@+";
constexpr int kCharacters = 1000;
constexpr int kLineLength = 50;

// The engine objects of one run: string heap, null driver with a screen and
// a 2D drawer, and the GUI environment with its built-in font.
struct FontScene {
    zkbench::EngineThreadStateScope threadState;
    bool ownsHeap = !tessel::core::CSharedStringHeap::exists();
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
    boost::intrusive_ptr<tessel::video::C2DDrawer> drawer;
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face;

    FontScene()
    {
        if (ownsHeap) {
            tessel::core::CSharedStringHeap::create();
        }
        driver = new tessel::video::CNullDriver(nullptr);
        driver->pushRenderTarget(new tessel::video::CScreenRenderTarget(driver.get(), {1024, 768}));
        drawer = new tessel::video::C2DDrawer(driver.get());
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        face = new tessel::gui::CGUITTFontFace();
        if (!face->load(kFace)) {
            face = nullptr;
        }
    }
    ~FontScene()
    {
        face = nullptr;
        environment = nullptr;
        drawer = nullptr;
        driver = nullptr;
        if (ownsHeap) {
            tessel::core::CSharedStringHeap::destroy();
        }
    }

    boost::intrusive_ptr<tessel::gui::CGUITTFont> trueTypeFont() const
    {
        boost::intrusive_ptr<tessel::gui::CGUITTFont> font(new tessel::gui::CGUITTFont(driver.get()));
        font->attach(face.get(), kPixelSize);
        return font;
    }
};

// A font made anew for every iteration (outside the timing), so that each
// measures or draws with an empty glyph cache.
template <class Use>
void firstUse(benchmark::State& state, Use&& use)
{
    FontScene scene;
    if (!scene.face) {
        state.SkipWithError("DejaVuSans.ttf is missing (fonts-dejavu-core)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        boost::intrusive_ptr<tessel::gui::CGUITTFont> font = scene.trueTypeFont();
        state.ResumeTiming();
        use(*font);
        state.PauseTiming();
        font = nullptr;
        state.ResumeTiming();
    }
}

template <class Use>
void warm(benchmark::State& state, Use&& use)
{
    FontScene scene;
    if (!scene.face) {
        state.SkipWithError("DejaVuSans.ttf is missing (fonts-dejavu-core)");
        return;
    }
    const boost::intrusive_ptr<tessel::gui::CGUITTFont> font = scene.trueTypeFont();
    use(*font);
    for (auto _ : state) {
        use(*font);
    }
}

void measure(tessel::gui::CGUITTFont& font)
{
    benchmark::DoNotOptimize(font.getDimension(kText));
}

void drawText(tessel::gui::CGUITTFont& font)
{
    font.draw(kText, recti(10, 10, 1000, 40), tessel::video::SColor(0xFFFFFFFFu));
}

void BM_TrueTypeDimensionWarm(benchmark::State& state)
{
    warm(state, measure);
}
BENCHMARK(BM_TrueTypeDimensionWarm);

void BM_TrueTypeDimensionFirstUse(benchmark::State& state)
{
    firstUse(state, measure);
}
BENCHMARK(BM_TrueTypeDimensionFirstUse);

void BM_TrueTypeDrawWarm(benchmark::State& state)
{
    warm(state, drawText);
}
BENCHMARK(BM_TrueTypeDrawWarm);

void BM_TrueTypeDrawFirstUse(benchmark::State& state)
{
    firstUse(state, drawText);
}
BENCHMARK(BM_TrueTypeDrawFirstUse);

// The same face and size opened with FreeType itself.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    FreeTypeFace()
    {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        if (FT_New_Face(library, kFace, 0, &face) != 0) {
            face = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(face, 0, kPixelSize);
    }
    ~FreeTypeFace()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    // Loads (and with `render`, rasterises) the character; its advance in
    // pixels.
    int advance(wchar_t c, bool render) const
    {
        const FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (render ? FT_LOAD_RENDER : 0);
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), flags) != 0) {
            return 0;
        }
        return static_cast<int>(face->glyph->advance.x >> 6);
    }
};

void BM_FreeTypeAdvanceTableSum(benchmark::State& state)
{
    FreeTypeFace freeType;
    if (freeType.face == nullptr) {
        state.SkipWithError("DejaVuSans.ttf is missing (fonts-dejavu-core)");
        return;
    }
    std::unordered_map<wchar_t, int> advances;
    for (const wchar_t* c = kText; *c != L'\0'; ++c) {
        advances.emplace(*c, freeType.advance(*c, false));
    }
    const wchar_t* volatile text = kText;
    for (auto _ : state) {
        int width = 0;
        for (const wchar_t* c = text; *c != L'\0'; ++c) {
            const auto found = advances.find(*c);
            width += found != advances.end() ? found->second : 0;
        }
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_FreeTypeAdvanceTableSum);

void BM_FreeTypeRenderEachCharacter(benchmark::State& state)
{
    FreeTypeFace freeType;
    if (freeType.face == nullptr) {
        state.SkipWithError("DejaVuSans.ttf is missing (fonts-dejavu-core)");
        return;
    }
    const wchar_t* volatile text = kText;
    for (auto _ : state) {
        int width = 0;
        for (const wchar_t* c = text; *c != L'\0'; ++c) {
            width += freeType.advance(*c, true);
        }
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_FreeTypeRenderEachCharacter);

// As above, and each rendered character copied into the image the font makes
// of it: square, a power of two above the bitmap's sides, white with the
// coverage as alpha. Only the engine's texture object is left out.
void BM_FreeTypeRenderEachCharacterIntoItsImage(benchmark::State& state)
{
    FreeTypeFace freeType;
    if (freeType.face == nullptr) {
        state.SkipWithError("DejaVuSans.ttf is missing (fonts-dejavu-core)");
        return;
    }
    auto above = [](unsigned extent) {
        unsigned side = 1;
        while (side <= extent) {
            side <<= 1;
        }
        return side;
    };
    const wchar_t* volatile text = kText;
    for (auto _ : state) {
        int width = 0;
        for (const wchar_t* c = text; *c != L'\0'; ++c) {
            width += freeType.advance(*c, true);
            const FT_Bitmap& bitmap = freeType.face->glyph->bitmap;
            const unsigned side = std::max(above(bitmap.width), above(bitmap.rows));
            std::vector<tessel::u32> image(static_cast<size_t>(side) * side, 0x00FFFFFFu);
            for (unsigned r = 0; r < bitmap.rows; ++r) {
                const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
                for (unsigned x = 0; x < bitmap.width; ++x) {
                    image[static_cast<size_t>(r) * side + x] = static_cast<tessel::u32>(row[x]) << 24 | 0x00FFFFFFu;
                }
            }
            benchmark::DoNotOptimize(image.data());
        }
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_FreeTypeRenderEachCharacterIntoItsImage);

// 20 lines of 50 printable characters, with line feeds between them.
std::wstring thousandCharacters()
{
    std::wstring text;
    for (int i = 0; i < kCharacters; ++i) {
        if (i > 0 && i % kLineLength == 0) {
            text += L'\n';
        }
        text += static_cast<wchar_t>(L'!' + i % 94);
    }
    return text;
}

void BM_BitmapFontDraw1000Characters(benchmark::State& state)
{
    FontScene scene;
    const boost::intrusive_ptr<tessel::gui::IGUIFont> font = scene.environment->getBuiltInFont();
    if (!font) {
        state.SkipWithError("no built-in font");
        return;
    }
    const std::wstring text = thousandCharacters();
    for (auto _ : state) {
        font->draw(text.c_str(), recti(0, 0, 1024, 768), tessel::video::SColor(0xFFFFFFFFu));
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_BitmapFontDraw1000Characters);

void BM_Plain2DImages1000(benchmark::State& state)
{
    FontScene scene;
    const boost::intrusive_ptr<tessel::gui::IGUIFont> font = scene.environment->getBuiltInFont();
    if (!font) {
        state.SkipWithError("no built-in font");
        return;
    }
    // The glyphs' rectangles and places as the font draws them.
    auto& bitmapFont = dynamic_cast<tessel::gui::CGUIFont&>(*font);
    const boost::intrusive_ptr<tessel::gui::IGUISpriteBank> bank = bitmapFont.getSpriteBank();
    const boost::intrusive_ptr<tessel::video::ITexture> texture = bank->getTexture(0);
    const std::wstring text = thousandCharacters();
    std::vector<std::pair<vector2di, recti>> draws;
    vector2di pen(0, 0);
    for (const wchar_t c : text) {
        if (c == L'\n') {
            pen = vector2di(0, pen.Y + bitmapFont.getMaxHeight());
            continue;
        }
        const tessel::u32 sprite = bitmapFont.getSpriteIndexForChar(&c);
        const recti& source = bank->getPositions()[bank->getSprites()[sprite].Frames[0].rectNumber];
        draws.emplace_back(pen, source);
        pen.X += source.getWidth();
    }
    const tessel::video::SColor white(0xFFFFFFFFu);
    for (auto _ : state) {
        for (const auto& [at, source] : draws) {
            scene.driver->draw2DImage(texture.get(), at, source, nullptr, white, true);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(draws.size()));
}
BENCHMARK(BM_Plain2DImages1000);

}  // namespace

}  // namespace bench_gui_fonts
