/*
 * Runs the engine's render handler on a null driver and inspects what it would have drawn. The
 * fixture writes an effect file, starts the library over it and opens a frame; the tests then set
 * fills, transforms and masks and submit meshes. The handler gathers these into batches, and an
 * observer copies each batch as it is drawn, so tests usually have to flush before they look. The
 * last tests need no frame and check how the library starts and stops and how the default host
 * behaves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SwfTestSupport.h"
#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/GlobalNatives.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/swf/Image.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/core/Console.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/Stream.h"
#include "zktest/TempFolder.h"

namespace {

using swfcore::EngineRenderHandler;

// Writes an effect file into a fresh data folder of the engine's file
// system, where the handler opens "swfcore_effects.bdae" by that name.
class EngineFolder {
public:
    // The order matters: the effect file is written first, then the data folder is set, and the
    // file system and resource manager are built on top of it.
    explicit EngineFolder(const bdae::Scene& effects)
    {
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(effects));
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before anything opens it.
        std::ofstream(folder / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        fs->SetDataDir(folder.Path().c_str());
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
    }

    // Declared first: the file systems go before the folder.
    zktest::TempFolder folder{"swfcore_engine"};
    std::unique_ptr<zkf::Fs> fs = std::make_unique<zkf::Fs>();
    std::unique_ptr<zkf::FileStreamManager> streams = std::make_unique<zkf::FileStreamManager>();
    // Built on a plain pointer to fs, so it has to be declared after fs in order to be destroyed
    // before it.
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
};

// Every draw the handler makes on the null driver.
struct SeenDraw {
    swfcore::PrimitiveBatch batch;
    int32_t slot = 0;
    tessel::video::ITexture* texture = nullptr;
    // A copy, because the observer is given a pointer into the handler's own index buffer, whose
    // content need not last beyond the draw.
    std::vector<uint16_t> indices;
    float additive[4] = {0, 0, 0, 0};
};

class EngineHandler : public ::testing::Test {
protected:
    void SetUp() override { start(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)); }
    // Runs before the fixture's members are destroyed, so the host and the engine's files still
    // exist while the library closes.
    void TearDown() override { swfcore::shutdown_library(); }

    // Brings the library up in the order it needs: effect files first, since the handler loads
    // them when it starts, then the library with a driver, from which it makes its own handler. A
    // frame of 100 x 100 is left open for the test.
    void start(const bdae::Scene& effects)
    {
        files = std::make_unique<EngineFolder>(effects);
        swfcore::InitParams params;
        params.driver = tessel::video::createNullDriver(nullptr);
        params.host = &host;
        swfcore::init_library(params);
        handler = static_cast<EngineRenderHandler*>(swfcore::get_render_handler());
        ASSERT_NE(handler, nullptr);
        // Set before the first draw, so that no batch goes unseen.
        handler->setDrawObserver(&EngineHandler::observe, this);
        handler->beginDisplay(swfcore::RGBA(), 0, 0, 100, 100, 0, 100, 0, 100);
        // Cleared last, so the counters hold just what the test itself draws.
        swfcore::render_counters() = swfcore::RenderCounters();
    }

    // Static, because the handler takes a plain function and passes the fixture back through the
    // user pointer. It runs once for each batch, during the draw.
    static void observe(void* user, const swfcore::PrimitiveBatch& batch, int32_t slot,
                        tessel::video::ITexture* texture, const swfcore::EngineVertex*, const uint16_t* indices)
    {
        auto* self = static_cast<EngineHandler*>(user);
        SeenDraw draw;
        draw.batch = batch;
        draw.slot = slot;
        draw.texture = texture;
        // The pointer is to the start of the index buffer, so the batch's own indices begin
        // firstIndex entries in.
        draw.indices.assign(indices + batch.firstIndex, indices + batch.firstIndex + batch.indexCount);
        // What the flush hands the effect as the additive colour.
        const swfcore::EngineRenderHandler* h = self->handler;
        // Read during the draw, because the handler's additive colour may have changed by the time
        // a test looks. With the white texture the copy stays at zero.
        if (h->isAdditiveEnabled() && texture != h->getWhiteTexture()) {
            std::memcpy(draw.additive, h->getAdditiveColor(), sizeof draw.additive);
        }
        self->draws.push_back(draw);
    }

    // A quad fill from (x, y) with side `size`.
    void fillQuad(float x, float y, float size, uint8_t kind = swfcore::DrawRequest::kTriangleStrip)
    {
        // The corners are in strip order: top left, top right, bottom left, bottom right. As a
        // strip they give two triangles, 0 1 2 and 1 2 3, the same two that the index list names
        // for the other kind.
        const float points[8] = {x, y, x + size, y, x, y + size, x + size, y + size};
        static constexpr uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
        swfcore::DrawRequest request;
        request.kind = kind;
        request.coordinates = points;
        request.vertexCount = 4;
        if (kind == swfcore::DrawRequest::kTriangles) {
            request.indices = kIndices;
            request.indexCount = 6;
        }
        // The points are local to this function, while the draw may come at a later flush. The
        // handler must therefore have taken its copy of the vertices by the time this call
        // returns.
        handler->drawMesh(request);
    }

    swftest::RecordingHost host;
    std::unique_ptr<EngineFolder> files;
    EngineRenderHandler* handler = nullptr;
    std::vector<SeenDraw> draws;
};

// Two strips with one texture join into one draw through degenerate
// triangles; a line strip is drawn at once, alone, as wide as the matrix
// scales it.
TEST_F(EngineHandler, StripsJoinAndLineStripsDrawAlone)
{
    handler->fillColor(0, swfcore::RGBA());
    fillQuad(0, 0, 10);
    fillQuad(20, 0, 10);
    handler->flush();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].batch.primitive, 4);
    // Two strips of 4 vertices make 8, and 3 more join them. A strip of n vertices has n - 2
    // triangles, so the counter shows 11 - 2 = 9: the degenerate triangles of the join are counted
    // as well.
    EXPECT_EQ(draws[0].batch.vertexCount, 11);
    EXPECT_EQ(swfcore::render_counters().triangles, 9);

    swfcore::Matrix m;
    m.a = 2;
    m.d = 3;
    handler->setMatrix(m);
    handler->lineColor(swfcore::RGBA());
    handler->lineWidth(4);
    const float points[6] = {0, 0, 10, 0, 10, 10};
    swfcore::DrawRequest line;
    line.kind = swfcore::DrawRequest::kLineStrip;
    line.coordinates = points;
    line.vertexCount = 3;
    // There is no flush after this call, yet the second draw is already seen below: a line strip
    // does not wait in the batch.
    handler->drawMesh(line);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].batch.primitive, 1);
    EXPECT_EQ(draws[1].batch.vertexCount, 3);
    // The width is scaled by the mean of the two axis scales: (2 + 3) / 2 times 4 gives 10.
    EXPECT_FLOAT_EQ(handler->getRendererLineWidth(), (2.0f + 3.0f) * 4.0f / 2.0f);
    // Three points form two segments but add one to the counter, so it counts the strip and not
    // its segments.
    EXPECT_EQ(swfcore::render_counters().lines, 1);
}

// The handler's rules, each on a fresh frame.
TEST_F(EngineHandler, FillAndBlendRules)
{
    // A bitmap fill with an additive term, then a solid fill: the change
    // flushes and turns the additive colour off; the white texture is never
    // drawn with it.
    swfcore::Image pixels(swfcore::Image::kRGB, 2, 2);
    // The pitch is the length of a row in bytes, which may be more than width times 3, so two rows
    // are filled by pitch.
    std::memset(pixels.data(), 128, size_t(pixels.pitch()) * 2);
    swfcore::BitmapDescription d;
    d.kind = swfcore::BitmapDescription::kRGB;
    d.width = d.height = 2;
    d.rgbImage = &pixels;
    swfcore::BitmapInfo* bitmap = handler->createBitmapInfo(d);
    // The test holds the bitmap by a plain pointer, so it takes a reference of its own and gives
    // it back after the last draw that uses the bitmap.
    bitmap->addRef();
    swfcore::ColorTransform additive;
    // Out of 255, 51 is 0.2, the value expected in the first draw's additive colour.
    additive.channels[0].add = 51;
    // Set before the fill, so that the bitmap fill is made with the additive term in force.
    handler->setColorTransform(additive);
    handler->fillBitmap(0, bitmap, swfcore::Matrix(), 0);
    fillQuad(0, 0, 10);
    EXPECT_TRUE(handler->isAdditiveEnabled());
    handler->fillColor(0, swfcore::RGBA());
    handler->setColorTransform(swfcore::ColorTransform());
    // The fill is set once more under the plain transform, so the quad that follows is drawn
    // without the additive term.
    handler->fillColor(0, swfcore::RGBA());
    fillQuad(20, 0, 10);
    EXPECT_FALSE(handler->isAdditiveEnabled());
    handler->flush();
    // Two draws from a single flush call: the switch from the bitmap to the plain fill had already
    // sent the first quad.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NEAR(draws[0].additive[0], 0.2f, 1e-6);
    EXPECT_EQ(draws[1].texture, handler->getWhiteTexture());
    EXPECT_EQ(draws[1].additive[0], 0.0f);
    bitmap->dropRef();

    // Multiply-alpha 0 with add-alpha 0 draws nothing.
    swfcore::ColorTransform hidden;
    hidden.channels[3].mul = 0;
    handler->setColorTransform(hidden);
    handler->fillColor(0, swfcore::RGBA());
    fillQuad(0, 0, 10);
    // Looks at the open batch and not at the draws: the flush above left it empty, and the hidden
    // quad must add no vertex to it.
    EXPECT_EQ(handler->getCurrentBatch().vertexCount, 0);
    handler->setColorTransform(swfcore::ColorTransform());

    // A mode without a slot of its own draws with slot 0's "default".
    handler->setBlendMode(2);
    handler->fillColor(0, swfcore::RGBA());
    fillQuad(0, 0, 10);
    handler->flush();
    EXPECT_EQ(draws.back().slot, 0);
}

// Kind 2 bitmaps keep their pixels as A, R, G, B bytes (A opaque), kind 3
// moves the alpha first.
TEST_F(EngineHandler, BitmapPixelsAreWrittenAlphaFirst)
{
    struct Case {
        int32_t kind;
        // A kRGB row uses the first three bytes alone; its fourth is never copied into the image.
        // The alpha of 255 in its output is supplied by the handler.
        uint8_t in[4];
        uint8_t out[4];
    };
    const Case cases[] = {
        {swfcore::BitmapDescription::kRGB, {10, 20, 30, 0}, {255, 10, 20, 30}},
        {swfcore::BitmapDescription::kRGBA, {10, 20, 30, 40}, {40, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const bool rgb = c.kind == swfcore::BitmapDescription::kRGB;
        swfcore::Image image(rgb ? swfcore::Image::kRGB : swfcore::Image::kRGBA, 1, 1);
        std::memcpy(image.data(), c.in, rgb ? 3 : 4);
        // The kind says which image the handler reads, so just the matching pointer is set.
        swfcore::BitmapDescription d;
        d.kind = c.kind;
        d.width = d.height = 1;
        (rgb ? d.rgbImage : d.rgbaImage) = &image;
        swfcore::BitmapInfo* made = handler->createBitmapInfo(d);
        made->addRef();
        auto* engine = static_cast<swfcore::EngineBitmapInfo*>(made);
        // The converted pixels wait in the pending image. The test reads them here, before the
        // bitmap is used in any draw.
        ASSERT_NE(engine->getPendingImage(), nullptr);
        // Compares byte by byte, so the check concerns the order in memory and does not depend on
        // how the machine orders the bytes of a number.
        EXPECT_EQ(std::memcmp(engine->getPendingImage()->getData(), c.out, 4), 0);
        made->dropRef();
    }
}

// Nested masks: the first clears the stencil; writing the second tests
// EQUAL 1 and increments; the content tests EQUAL 2. Disabling keeps the
// outer mask's test until the last.
TEST_F(EngineHandler, NestedMasksCountInTheStencil)
{
    // One call and what the handler must report straight after it. The state is 1 while a mask is
    // being written, 2 while content is tested against it and 0 when no mask is left.
    struct Step {
        void (EngineRenderHandler::*call)();
        int32_t state;
        int32_t reference;
        int32_t depth;
    };
    // The rows build on each other and cannot be reordered. Beginning the outer mask gives
    // reference 0 and depth 1, and ending it raises the reference to 1. The nested mask is written
    // against that 1 at depth 2, and ending it raises the reference to 2.
    const Step steps[] = {
        {&EngineRenderHandler::beginSubmitMask, 1, 0, 1}, {&EngineRenderHandler::endSubmitMask, 2, 1, 1},
        {&EngineRenderHandler::beginSubmitMask, 1, 1, 2}, {&EngineRenderHandler::endSubmitMask, 2, 2, 2},
        {&EngineRenderHandler::disableMask, 2, 2, 1},     {&EngineRenderHandler::disableMask, 0, 0, 0},
    };
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        (handler->*step.call)();
        EXPECT_EQ(handler->getMaskState(), step.state);
        EXPECT_EQ(handler->getStencilReference(), step.reference);
        EXPECT_EQ(handler->getMaskDepth(), step.depth);
    }
    // The mask-writing pass: EQUAL against the reference, INCR on pass.
    handler->beginSubmitMask();
    handler->fillColor(0, swfcore::RGBA());
    fillQuad(0, 0, 10);
    handler->flush();
    const swfcore::EffectSlot& maskSlot = handler->getSlot(EngineRenderHandler::kModeMask);
    // The stencil settings are read back from the mask material's own technique, after the flush
    // has drawn with it.
    const tessel::video::SRenderState& rs = maskSlot.renderer->getRenderState(maskSlot.material->getTechnique(), 0);
    EXPECT_TRUE(rs.getStencilTestEnable());
    EXPECT_EQ(rs.getStencilFunc(), tessel::video::ECFN_EQUAL);
    EXPECT_EQ(rs.getStencilOpZPass(), tessel::video::ESO_INCR);
    EXPECT_EQ(draws.back().slot, EngineRenderHandler::kModeMask);
    // Ends and disables the mask, so the frame is closed with no mask in force.
    handler->endSubmitMask();
    handler->disableMask();
}

// 16-bit indices never wrap: past 65535 vertices the batch starts again at
// vertex 0, in both buffer modes.
TEST_F(EngineHandler, IndicesNeverPassSixteenBits)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Draws of the first mode would otherwise be checked again in the second.
        draws.clear();
        handler->setBufferMode(mode, 2048);
        handler->fillColor(0, swfcore::RGBA());
        std::vector<float> points;
        // Each turn adds two points, one above the other, so the strip has 2000 vertices.
        for (int i = 0; i < 1000; ++i) {
            points.insert(points.end(), {float(i), 0.0f, float(i), 1.0f});
        }
        swfcore::DrawRequest strip;
        strip.kind = swfcore::DrawRequest::kTriangleStrip;
        strip.coordinates = points.data();
        strip.vertexCount = 2000;
        // 80 strips of 2000 vertices make 160000 before any joins. That is more than twice 65536,
        // so the batch has to start again at least twice.
        for (int k = 0; k < 80; ++k) {
            handler->drawMesh(strip);
        }
        handler->flush();
        // With no draws the loops below would check nothing and still pass.
        ASSERT_FALSE(draws.empty());
        for (const SeenDraw& draw : draws) {
            // One past the last vertex. The highest 16-bit index is 65535, so 65536 is still
            // allowed here.
            const int32_t end = draw.batch.firstVertex + draw.batch.vertexCount;
            EXPECT_LE(end, 65536);
            for (uint16_t index : draw.indices) {
                // An index that had wrapped would be small and fall below the first vertex of its
                // own draw, which this bound catches.
                ASSERT_GE(index, draw.batch.firstVertex);
                ASSERT_LT(index, end);
            }
        }
    }
}

// The frame bracket gives back the engine's transforms, dynamic batching and
// clear values exactly; restoreEngineTransforms puts the handler's back.
TEST_F(EngineHandler, FrameBracketRestoresTheEngine)
{
    // Closes the frame opened in the setup, because the engine's state has to be changed outside
    // the bracket for the next beginDisplay to save it.
    handler->endDisplay();
    tessel::video::IVideoDriver* driver = handler->getDriver();
    tessel::core::matrix4 projection;
    // A marker value, easy to tell from the handler's own projection.
    projection[0] = 3;
    driver->setTransform(tessel::video::ETS_PROJECTION, projection);
    driver->setOption(2, true);
    // Read back instead of taken as true, so the last comparison is with what the driver really
    // held.
    const bool batching = driver->getOption(2);
    driver->setClearColor(tessel::video::SColor(1, 2, 3, 4));
    const tessel::video::SClearValues clear = driver->getClearValues();
    handler->beginDisplay(swfcore::RGBA(), 0, 0, 64, 64, 0, 64, 0, 64);
    EXPECT_FALSE(driver->getOption(2));
    // A copy, since the driver's transform is overwritten in the next step.
    const tessel::core::matrix4 own = driver->getTransform(tessel::video::ETS_PROJECTION);
    EXPECT_NE(own[0], 3.0f);
    // Stands for engine code that changes the projection in the middle of a frame. The handler
    // must bring its own back from memory, and the engine's 3 must still return when the frame
    // ends.
    driver->setTransform(tessel::video::ETS_PROJECTION, projection);
    handler->restoreEngineTransforms();
    EXPECT_EQ(driver->getTransform(tessel::video::ETS_PROJECTION)[0], own[0]);
    handler->endDisplay();
    EXPECT_EQ(driver->getTransform(tessel::video::ETS_PROJECTION)[0], 3.0f);
    EXPECT_EQ(driver->getOption(2), batching);
    EXPECT_TRUE(driver->getClearValues() == clear);
    // Leaves a frame open, as the setup did, so the shutdown meets the same state as in the other
    // tests.
    handler->beginDisplay(swfcore::RGBA(), 0, 0, 100, 100, 0, 100, 0, 100);
}

// Library setup: a second initialisation is ignored; shutdown takes the
// context, the handler and the debugger module down.
TEST(LibrarySetup, InitialisesOnceAndShutsEverythingDown)
{
    swftest::RecordingHost first;
    swftest::RecordingHost second;
    swfcore::InitParams params;
    params.host = &first;
    // With a size of zero the bitmap font cache gets no texture, which is checked below. The glyph
    // provider's width is not set here and comes out as 1024.
    params.bitmapFontCacheWidth = 0;
    params.bitmapFontCacheHeight = 0;
    swfcore::init_library(params);
    swfcore::LibraryContext* context = swfcore::get_library_context();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(swfcore::DebuggerModule::exists());
    EXPECT_EQ(context->getGlyphProvider()->getWidth(), 1024);
    EXPECT_FALSE(context->getBitmapFontCache()->hasGlyphTexture());
    // A different host makes the ignored call visible: had it taken effect, the host interface
    // would now be the second one.
    swfcore::init_library(&second);
    EXPECT_EQ(swfcore::get_host_interface(), &first);
    EXPECT_EQ(swfcore::get_library_context(), context);
    swfcore::reset_text_caches(nullptr);
    EXPECT_EQ(context->getGlyphProvider()->getResetCount(), 1);
    EXPECT_EQ(context->getBitmapFontCache()->getResetCount(), 1);
    EXPECT_STREQ(swfcore::get_platform_name(), "WIN");
    // The context pointer taken above must not be used after this call, so the checks below ask
    // the library again.
    swfcore::shutdown_library();
    EXPECT_EQ(swfcore::get_library_context(), nullptr);
    EXPECT_EQ(swfcore::get_render_handler(), nullptr);
    EXPECT_EQ(swfcore::get_host_interface(), nullptr);
    EXPECT_FALSE(swfcore::DebuggerModule::exists());
}

// The host's defaults: files open for reading whatever the mode, and
// printed text is never read as a format.
class PlainHost : public swfcore::HostInterface {};

TEST(LibrarySetup, DefaultHostOpensReadOnlyAndPrintsTextAsIs)
{
    zktest::TempFolder folder("swfcore_host");
    folder.Write("movie.swf", "FWS");
    PlainHost host;
    // Asking for "wb" would normally empty the file. The three bytes read below show that its
    // content survived.
    zkf::Stream* stream = host.openFile((folder / "movie.swf").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->CanWrite());
    char bytes[3] = {};
    EXPECT_EQ(stream->Read(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "FWS");
    // The caller owns the opened stream and has to delete it. A missing file gives null and leaves
    // nothing to free.
    delete stream;
    EXPECT_EQ(host.openFile((folder / "missing.swf").c_str(), "rb"), nullptr);

    std::string printed;
    // A lambda without captures can serve as the plain function the console takes, so the string
    // travels as the user pointer. Pieces are appended because one print may arrive in several
    // parts.
    zkf::Console::SetSink([](const char* piece, void* user) { *static_cast<std::string*>(user) += piece; }, &printed);
    const bool was = zkf::Console::SetEnabled(true);
    // Were the text used as a format, "%s" and "%d" would look for arguments that nobody passed.
    host.print(1, "100% %s %d\n");
    zkf::Console::SetEnabled(was);
    // The sink refers to a local string, so it must be removed before the test returns. The
    // console's former enabled state is restored just before.
    zkf::Console::SetSink(nullptr, nullptr);
    EXPECT_EQ(printed, "100% %s %d\n");
}

}  // namespace
