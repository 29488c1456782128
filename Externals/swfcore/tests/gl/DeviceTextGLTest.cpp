/*
 * Draws one line of text through swfcore's engine render handler into a GL window and compares the
 * capture, pixel by pixel, with a picture put together from FreeType's bitmaps. The fixture writes
 * the effect package into a temporary folder, makes that the working directory, then brings up
 * globals, app, device, driver and library, each step using the ones before it. The test walks the
 * string once, filling the text record and the expected picture from the same advances. render()
 * draws the records and hands back one byte per pixel for the comparison.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../TextTestSupport.h"
#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/TextCharacterDef.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/CImage.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

namespace {

// The stage and the viewport passed to beginDisplay are both this size, so one text unit is one
// pixel and these numbers serve FreeType and the record alike.
constexpr int kCanvasWidth = 256;
constexpr int kCanvasHeight = 64;
constexpr int kPixelSize = 24;
constexpr int kBaseline = 40;
constexpr int kPenStart = 8;

class TextWindowApp : public zkf::App {
public:
    TextWindowApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = kCanvasWidth;
        settings.height = kCanvasHeight;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.presentFrames = false;
        settings.startDebugger = false;
        settings.stencil = true;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// Device text drawn by the engine handler out of the glyph cache, against
// FreeType's own bitmaps of the same glyphs put at the same pen positions.
class DeviceTextGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        const std::vector<uint8_t> bytes =
            bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)));
        // The stream is a temporary, closed at the end of this statement, so the whole package is
        // on disk before init_library runs.
        std::ofstream(folder / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        app = std::make_unique<TextWindowApp>();
        ASSERT_TRUE(app->Prepare());
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        // The cast gives null for any other kind of driver, and the check below then ends the
        // setup. The pointer is borrowed from the device.
        driver = dynamic_cast<tessel::video::CWin32GLDriver*>(device->getVideoDriver());
        ASSERT_NE(driver, nullptr);
        // "Sans" maps to the same font file that FreeType opens below; with two different files
        // the pictures could not match.
        host.mapFile("Sans", swftest::dejavu_sans());
        swfcore::InitParams params;
        params.driver = driver;
        params.host = &host;
        swfcore::init_library(params);
        handler = static_cast<swfcore::EngineRenderHandler*>(swfcore::get_render_handler());
        ASSERT_NE(handler, nullptr);
        FT_Init_FreeType(&library);
        FT_New_Face(library, swftest::dejavu_sans().c_str(), 0, &face);
        // A width of 0 tells FreeType to use the height for both directions.
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(kPixelSize));
    }
    void TearDown() override
    {
        // The face goes first: FT_Done_FreeType also destroys the faces of its library, so the
        // handle would be dangling afterwards.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        // The library was given the raw driver pointer, so it shuts down while the device that
        // owns the driver still exists.
        swfcore::shutdown_library();
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
        std::filesystem::current_path(previous);
    }

    // Grey levels of the drawn records on black.
    std::vector<uint8_t> render(swfcore::Character& character, const swfcore::Array<swfcore::TextRecord>& records)
    {
        std::vector<uint8_t> out;
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        handler->setPerspective(90, kCanvasWidth, kCanvasHeight);
        handler->beginDisplay(swfcore::RGBA(), 0, 0, kCanvasWidth, kCanvasHeight, 0, kCanvasWidth, 0, kCanvasHeight);
        swfcore::Rect visible;
        visible.xMax = float(kCanvasWidth);
        visible.yMax = float(kCanvasHeight);
        handler->setVisibleRect(visible);
        swfcore::display_glyph_records(nullptr, 0.0f, 0.0f, &character, records, nullptr, 0, 0, 0, nullptr);
        handler->endDisplay();
        boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
        driver->endScene();
        // An empty result makes the caller's size check stop the test before it compares pixels.
        if (!image) {
            ADD_FAILURE() << "no capture";
            return out;
        }
        for (int y = 0; y < kCanvasHeight; ++y) {
            // Rows are stepped by the pitch, which may be larger than the width times four.
            const uint8_t* row = image->getData() + size_t(y) * image->getPitch();
            for (int x = 0; x < kCanvasWidth; ++x) {
                // Pixels take four bytes. White text on black has equal colour channels, so one
                // colour byte gives the grey level.
                out.push_back(row[x * 4 + 1]);
            }
        }
        return out;
    }

    // Declared first and so destroyed last, after TearDown has moved the working directory back
    // out of it.
    zktest::TempFolder folder{"swfcore_device_text_gl"};
    std::filesystem::path previous;
    char name[32] = "swfcore_gl_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<TextWindowApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::CWin32GLDriver* driver = nullptr;
    swftest::FontHost host;
    swfcore::EngineRenderHandler* handler = nullptr;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

TEST_F(DeviceTextGL, GlyphQuadsMatchFreeTypeAtThePenPositions)
{
    // The 'e' comes twice, so one glyph is asked for again at another position; 'g' reaches below
    // the baseline.
    const std::u16string line = u"Device gl 42";
    swfcore::Player player;
    auto font = swftest::make_object<swfcore::Font>(&player, 1);
    font->setName(swfcore::String("Sans"));
    auto character = swftest::make_object<swfcore::GenericCharacter>(&player, nullptr, nullptr, 1);

    swfcore::TextRecord record;
    record.font = font.get();
    record.height = float(kPixelSize);
    record.color = swfcore::RGBA(255, 255, 255, 255);
    record.hasX = record.hasY = true;
    record.x = float(kPenStart);
    record.y = float(kBaseline);
    // The expected picture: each FreeType bitmap at its pen position.
    std::vector<uint8_t> expected(size_t(kCanvasWidth) * kCanvasHeight, 0);
    int pen = kPenStart;
    for (char16_t c : line) {
        swfcore::TextGlyph glyph;
        // A space has no ink and asks for no device glyph, but it still joins the record below so
        // that its advance moves the pen.
        if (c != u' ') {
            ASSERT_TRUE(font->getDeviceGlyph(glyph, uint16_t(c), kPixelSize)) << char(c);
        }
        glyph.code = uint16_t(c);
        glyph.size = uint16_t(kPixelSize);
        // Each load overwrites the face's single glyph slot, so the advance and the bitmap are
        // used before the next character.
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        const FT_GlyphSlot slot = face->glyph;
        // The record advances in pixels, as laid-out text does.
        glyph.advance = float(slot->advance.x / 64);
        record.glyphs.push_back(glyph);
        const FT_Bitmap& b = slot->bitmap;
        for (uint32_t y = 0; y < b.rows; ++y) {
            for (uint32_t x = 0; x < b.width; ++x) {
                const int px = pen + slot->bitmap_left + int(x);
                // bitmap_top counts upwards from the baseline while rows count downwards: with
                // baseline 40 and a top of 18, the first bitmap row lands on row 22.
                const int py = kBaseline - slot->bitmap_top + int(y);
                if (px >= 0 && py >= 0 && px < kCanvasWidth && py < kCanvasHeight) {
                    expected[size_t(py) * kCanvasWidth + size_t(px)] = b.buffer[y * uint32_t(b.pitch) + x];
                }
            }
        }
        // FreeType advances are in 64ths of a pixel, so 832 moves the pen by 13. The record gets
        // the same whole number, which keeps both pens together.
        pen += int(slot->advance.x / 64);
    }
    swfcore::Array<swfcore::TextRecord> records;
    records.push_back(record);

    const std::vector<uint8_t> ours = render(*character, records);
    ASSERT_EQ(ours.size(), expected.size());
    int inked = 0;
    int wrong = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Counts solid pixels of the expected picture; without this, two blank pictures would pass
        // as equal.
        inked += expected[i] > 128 ? 1 : 0;
        // A difference of 16 levels still passes, 17 counts as wrong.
        wrong += std::abs(int(ours[i]) - int(expected[i])) > 16 ? 1 : 0;
    }
    EXPECT_GT(inked, 200);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
