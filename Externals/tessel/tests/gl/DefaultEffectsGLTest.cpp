/*
 * Draws with the engine's default effects into a small OpenGL window and compares the captured
 * pixels with colours worked out by hand. SetUp opens the window and then installs the effects, so
 * that materials, 2D drawing, TrueType text and the GUI can use them. Each drawing test clears to
 * (10, 20, 30), draws, and captures the screen before endScene. The 2D tests also keep their
 * drawing between begin2DMode and end2DMode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "bdae/DefaultEffects.h"
#include "bdae/Writer.h"
#include "tessel/collada/ColladaMaterialRenderers.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "zktest/SystemFont.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// The rectangles and sample points in the tests are chosen for this size, so changing it means
// working them out again.
constexpr int kEffectWindowSize = 64;

// The engine's default effects, written by our tools with the repository's
// shader files, opened by the device's renderer manager.
class DefaultEffectsGLTest : public gltest::GLWindowTest {
protected:
    // The size is set in the constructor because the base SetUp, which runs later, needs it.
    DefaultEffectsGLTest() { window.size = kEffectWindowSize; }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the next line would go on with a driver that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
    }

    // Row `y` from the top, as the screen capture holds it.
    static const u8* pixelAt(const CImage& image, u32 x, u32 y)
    {
        // Rows are stepped by the pitch and pixels by 4 bytes, so the capture has to hold four
        // bytes per pixel with red, green and blue first.
        return image.getData() + y * image.getPitch() + x * 4;
    }
    static void expectRgb(const CImage& image, u32 x, u32 y, u8 r, u8 g, u8 b)
    {
        // A difference of 1 is allowed for rounding, and the fourth byte is not compared.
        const u8* p = pixelAt(image, x, y);
        EXPECT_NEAR(p[0], r, 1) << "at " << x << ", " << y;
        EXPECT_NEAR(p[1], g, 1) << "at " << x << ", " << y;
        EXPECT_NEAR(p[2], b, 1) << "at " << x << ", " << y;
    }
    void beginFrame()
    {
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 10, 20, 30));
        driver->clearBuffers(3);
    }

    zktest::TempFolder folder{"default_effects_gl"};
    // The initializer uses the folder, so this member has to stay declared after it.
    std::string effects = folder / "DefaultEffects.bdae";
};

// Three sources must agree on the name at each index: the renderer itself, the Collada table and
// the renderer manager. Of each technique only the first pass is checked for a linked program.
TEST_F(DefaultEffectsGLTest, EveryDefaultEffectCompilesUnderItsName)
{
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    for (u32 i = 0; i < CMaterialRendererManager::DEFAULT_EFFECT_COUNT; ++i) {
        SCOPED_TRACE(i);
        boost::intrusive_ptr<CMaterialRenderer> renderer = manager.getDefaultRenderer(driver, i, nullptr);
        ASSERT_TRUE(renderer);
        EXPECT_STREQ(renderer->getName(), collada::getDefaultEffectNames()[i]);
        EXPECT_STREQ(renderer->getName(), CMaterialRendererManager::getDefaultEffectName(i));
        for (u8 t = 0; t < renderer->getTechniqueCount(); ++t) {
            auto* program = dynamic_cast<const CGLSLProgram*>(renderer->getTechnique(t)->passes[0].program);
            ASSERT_NE(program, nullptr) << renderer->getTechnique(t)->text;
            EXPECT_TRUE(program->isLinked());
        }
    }
    EXPECT_EQ(manager.getDefaultRenderer(driver, 7, nullptr)->getBaseTechniqueCount(), 2);
}

TEST_F(DefaultEffectsGLTest, AnUnlitNonTexturedTriangleHasItsMaterialColour)
{
    boost::intrusive_ptr<CMaterial> material =
        driver->getMaterialRendererManager()->createDefaultMaterial(driver, 0, nullptr, nullptr);
    ASSERT_TRUE(material);
    const u16 colour = material->getParameterID("materialColor");
    // The lookup goes by name, so a renamed parameter stops the test here and not with a wrong
    // colour later.
    ASSERT_NE(colour, CMaterialRenderer::INVALID_ID);
    ASSERT_TRUE(material->setParameterColor(colour, 0, core::vector4df(0.2f, 0.6f, 0.8f, 1.0f)));

    // With the identity transforms set below, these are already normalized device coordinates.
    // From -0.5 to 0.5 is columns 16 to 48 of the 64-pixel window.
    const std::vector<f32> triangle = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
    const u32 size = static_cast<u32>(triangle.size() * sizeof(f32));
    // The array goes to the buffer through its description, and the test neither touches nor frees
    // it afterwards.
    auto* data = new u8[size];
    std::memcpy(data, triangle.data(), size);
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
    boost::intrusive_ptr<CVertexStreams> streams;
    ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
    streams->setVertexCount(3);
    // Three floats per vertex give a stride of 12 bytes, and three vertices fill the 36 bytes of
    // the array.
    streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);

    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(SColor(255, 10, 20, 30));
    driver->clearBuffers(3);
    // All three matrices are reset, because any other one would move the triangle off the sample
    // points.
    for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
        driver->setTransform(slot, core::matrix4());
    }
    driver->setMaterial(material);
    EXPECT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES)));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    const u32 centre = kEffectWindowSize / 2;
    // Four rows below the centre is row 36, about -0.14 in device coordinates, where the triangle
    // reaches roughly 0.32 to either side. The sample is well away from its edges.
    const u8* inside = image->getData() + (centre + 4) * image->getPitch() + centre * 4;
    // The colour scaled to bytes: 0.2 * 255 = 51, 0.6 * 255 = 153 and 0.8 * 255 = 204.
    EXPECT_NEAR(inside[0], 51, 1);
    EXPECT_NEAR(inside[1], 153, 1);
    EXPECT_NEAR(inside[2], 204, 1);
    const u8* corner = image->getData() + 1 * image->getPitch() + 1 * 4;
    EXPECT_EQ(corner[0], 10);
    EXPECT_EQ(corner[1], 20);
    EXPECT_EQ(corner[2], 30);
    driver->endScene();
}

// The 2D drawer's rectangles and images, through the default effects.
TEST_F(DefaultEffectsGLTest, TwoDimensionalRectanglesAndImagesPutTheirPixels)
{
    beginFrame();
    driver->begin2DMode();
    driver->draw2DRectangle(SColor(255, 200, 100, 50), core::recti(8, 8, 24, 24));
    driver->end2DMode();
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    expectRgb(*image, 16, 16, 200, 100, 50);
    // The upper left corner belongs to the rectangle and the lower right does not: pixel 8 and
    // pixel 23 are filled, while pixel 24 keeps the clear colour.
    expectRgb(*image, 8, 8, 200, 100, 50);
    expectRgb(*image, 23, 23, 200, 100, 50);
    expectRgb(*image, 24, 24, 10, 20, 30);
    expectRgb(*image, 40, 16, 10, 20, 30);
    driver->endScene();

    // 2 x 2 texels drawn onto 32 x 32 pixels, read with nearest filtering.
    STextureDesc desc;
    desc.width = 2;
    desc.height = 2;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("2d pattern", desc);
    ASSERT_TRUE(texture);
    auto* glTexture = static_cast<CCommonGLDriver::CTexture*>(texture.get());
    const SColor texels[4] = {SColor(255, 250, 0, 0), SColor(255, 0, 250, 0), SColor(255, 0, 0, 250),
                              SColor(255, 250, 250, 250)};
    // The texture states how many bytes it needs. The loop fills the first 16 with rows of two
    // texels and no padding.
    auto* data = new u8[glTexture->getDataSize()];
    for (u32 i = 0; i < 4; ++i) {
        // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
        const u8 bytes[4] = {static_cast<u8>(texels[i].getAlpha()), static_cast<u8>(texels[i].getRed()),
                             static_cast<u8>(texels[i].getGreen()), static_cast<u8>(texels[i].getBlue())};
        std::memcpy(data + i * 4, bytes, 4);
    }
    glTexture->setData(data, true, false);
    // The level is marked only once its texels are in place, and before the draw that reads them.
    glTexture->markLevelDirty(0, false);
    // Nearest filtering keeps each texel a flat block of 16 x 16 pixels. Linear filtering would
    // mix colours across the block borders.
    texture->setMinFilter(ETF_NEAREST);
    texture->setMagFilter(ETF_NEAREST);

    beginFrame();
    driver->begin2DMode();
    driver->draw2DImage(texture.get(), core::recti(16, 16, 48, 48), core::recti(0, 0, 2, 2));
    driver->end2DMode();
    image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    // One sample for each texel, in the order of the array. The second colour is at the right and
    // the third at the bottom, so a flipped or transposed image would fail.
    expectRgb(*image, 20, 20, 250, 0, 0);
    expectRgb(*image, 44, 20, 0, 250, 0);
    expectRgb(*image, 20, 44, 0, 0, 250);
    expectRgb(*image, 44, 44, 250, 250, 250);
    // This pixel was filled in the first frame, so it also shows that the new frame was cleared.
    expectRgb(*image, 8, 8, 10, 20, 30);
    driver->endScene();
}

// A TrueType glyph drawn white: its coverage is the texture's alpha, so the
// glyph's square texture shows nothing where the glyph is not.
TEST_F(DefaultEffectsGLTest, TrueTypeGlyphsBlendTheirCoverageOnly)
{
    std::ifstream in(zktest::SystemFont("DejaVuSans-BoldOblique.ttf"), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A font file that cannot be opened leaves the vector empty and is caught here, before the
    // face is built.
    ASSERT_FALSE(bytes.empty());
    // The bytes are declared before the file and the face, so they stay alive longer than these
    // local pointers.
    boost::intrusive_ptr<io::IReadFile> file(
        new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "face.ttf", false));
    boost::intrusive_ptr<gui::CGUITTFontFace> face(new gui::CGUITTFontFace(file.get()));
    boost::intrusive_ptr<gui::CGUITTFont> font(new gui::CGUITTFont(driver, face.get(), 40));
    ASSERT_TRUE(font->isValid());

    beginFrame();
    driver->begin2DMode();
    font->draw(L"l", core::recti(4, 4, 60, 60), SColor(255, 255, 255, 255));
    driver->end2DMode();
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    // Every pixel is white blended over (10, 20, 30) by one coverage.
    u32 white = 0;
    u32 notABlend = 0;
    for (u32 y = 0; y < kEffectWindowSize; ++y) {
        for (u32 x = 0; x < kEffectWindowSize; ++x) {
            const u8* p = pixelAt(*image, x, y);
            // Red climbs from 10 to 255, so its distance from 10 over 245 is the coverage, and
            // green and blue have to follow it. With red at 132 the coverage is about 0.498, which
            // asks for green near 137 and blue near 142.
            const double coverage = (p[0] - 10) / 245.0;
            white += p[0] >= 250 && p[1] >= 250 && p[2] >= 250 ? 1 : 0;
            // Each comparison adds 0 or 1. The margin of 3 covers the rounding of the three
            // channels.
            notABlend += std::abs(p[1] - (20 + coverage * 235)) > 3 || std::abs(p[2] - (30 + coverage * 225)) > 3;
        }
    }
    // An empty picture would pass the blend check with zero coverage throughout, so some fully
    // covered pixels are required too.
    EXPECT_GT(white, 20u);
    EXPECT_EQ(notABlend, 0u);
    driver->endScene();
}

}  // namespace

// The game's debug overlay as the device's GUI draws it with the built-in
// font: its text colour lights pixels inside its rectangle only, and a hidden
// text draws nothing.
TEST_F(DefaultEffectsGLTest, StaticTextsDrawTheBuiltInFontInsideTheirRectangles)
{
    gui::CGUIEnvironment* environment = device->getGUIEnvironment();
    ASSERT_NE(environment, nullptr);
    ASSERT_TRUE(environment->getBuiltInFont());
    // The arguments are alpha, red, green and blue, so this is yellow. Its blue of 0 differs from
    // the 30 of the clear colour.
    const SColor textColour(255, 255, 255, 0);
    const core::recti shownRect(4, 6, 60, 30);
    // The two rectangles do not overlap, so pixels drawn by the hidden text in its own rectangle
    // would be counted as outside.
    const core::recti hiddenRect(4, 40, 60, 60);
    const auto shown = environment->addStaticText(L"FPS: \nRAM: ", shownRect, false, false);
    const auto hidden = environment->addStaticText(L"LOAD STEP: ", hiddenRect, false, false);
    shown->setOverrideColor(textColour);
    hidden->setOverrideColor(textColour);
    hidden->setVisible(false);

    beginFrame();
    driver->begin2DMode();
    environment->drawAll();
    driver->end2DMode();
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    driver->endScene();
    ASSERT_TRUE(image);
    // Every pixel that is not the clear colour lands in exactly one of these counters.
    int inside = 0;
    int outside = 0;
    int other = 0;
    for (u32 y = 0; y < kEffectWindowSize; ++y) {
        for (u32 x = 0; x < kEffectWindowSize; ++x) {
            const u8* p = pixelAt(*image, x, y);
            if (p[0] == 10 && p[1] == 20 && p[2] == 30) {
                continue;  // the clear colour
            }
            // The match is exact, so a pixel blended between the text and the background counts as
            // other and fails the test.
            const bool text = p[0] == textColour.getRed() && p[1] == textColour.getGreen() && p[2] == 0;
            if (!text) {
                ++other;
            } else if (shownRect.isPointInside(core::vector2di(static_cast<s32>(x), static_cast<s32>(y)))) {
                ++inside;
            } else {
                ++outside;
            }
        }
    }
    // "FPS:" and "RAM:" light a few dozen pixels each.
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(other, 0);
    // The texts were added to the environment of the device, so they are removed from it once the
    // checks are done.
    environment->clear();
}
