/*
 * Draws into textures through render targets and reads the pixels back, to check where the picture
 * lands, how samples are resolved and how a target follows a resized texture. Most pictures are a
 * red quarter in the upper left on a blue ground, so a picture that is upside down, mirrored or
 * wrongly sized gives wrong pixels that can be counted. Targets are pushed before drawing and
 * popped afterwards, and the pixels of a pushed target are read before its pop. A last test writes
 * pixels straight into the window and reads them again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/opengl/CGLFrameBufferRenderTarget.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/tessel/OnePassRenderer.h"

using namespace tessel;
using namespace tessel::video;

namespace {

constexpr s32 kTargetWindowSize = 128;
// The target is twice as wide as high, so width and height taken for each other would show in the
// pixel checks.
constexpr s32 kTargetWidth = 128;
constexpr s32 kTargetHeight = 64;

constexpr char kFlatVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kFlatFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";
constexpr char kCopyVertex[] =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    uv = TexCoord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kCopyFragment[] =
    "uniform sampler2D texture0;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    gl_FragColor = texture2D(texture0, uv);\n}\n";

// Bytes in the order red, green, blue, alpha, as the R8G8B8A8 reads deliver them. SColor takes
// alpha first, so the same blue is written SColor(255, 0, 0, 255) there.
const u8 kRed[4] = {255, 0, 0, 255};
const u8 kBlue[4] = {0, 0, 255, 255};

class GLRenderTargetWindowTest : public gltest::GLWindowTest {
protected:
    GLRenderTargetWindowTest() { window.size = kTargetWindowSize; }

    // The shader manager keeps stages by file name: each program names its
    // own.
    boost::intrusive_ptr<CMaterial> makeMaterial(const char* name, const char* vertexFile, const char* vertex,
                                                 const char* fragmentFile, const char* fragment)
    {
        boost::intrusive_ptr<IShaderProgram> program =
            driver->getGLSLShaderManager()->getProgramFromSources(name, vertexFile, vertex, fragmentFile, fragment);
        EXPECT_TRUE(program);
        boost::intrusive_ptr<CMaterialRenderer> renderer = zktest::tessel::OnePassRenderer(driver, name, program.get());
        EXPECT_TRUE(renderer);
        return renderer ? new CMaterial(renderer.get()) : nullptr;
    }
    // Each call uses the same stage names, which is right because the sources are the same too.
    // The colour lives in the DiffuseColor uniform of the material, not in the shader, so another
    // colour needs no new file name.
    boost::intrusive_ptr<CMaterial> makeFlatMaterial(const u8 (&rgba)[4])
    {
        boost::intrusive_ptr<CMaterial> material =
            makeMaterial("Flat RT Test", "FlatRTTestVS.glsl", kFlatVertex, "FlatRTTestFS.glsl", kFlatFragment);
        const u16 id = material->getParameterID("DiffuseColor");
        // Bytes from 0 to 255 become floats from 0 to 1: kRed turns into (1, 0, 0, 1).
        EXPECT_TRUE(material->setParameterColor(
            id, 0, core::vector4df(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f)));
        return material;
    }
    // Vertices in client memory: positions (x, y, z), each followed by
    // (u, v) when `textured`.
    boost::intrusive_ptr<CVertexStreams> makeVertices(const std::vector<f32>& values, bool textured)
    {
        const u32 size = static_cast<u32>(values.size() * sizeof(f32));
        auto* data = new u8[size];
        std::memcpy(data, values.data(), size);
        boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
        // Three floats make 12 bytes, and five make 20. Four textured vertices are 20 floats, 80
        // bytes, and 80 / 20 gives the vertex count of 4; a list that is not a whole number of
        // vertices would be rounded down.
        const u32 stride = textured ? 20 : 12;
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, (1u << EVA_POSITION) | (textured ? 1u << EVA_TEXCOORD0 : 0u)));
        streams->setVertexCount(size / stride);
        streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, stride), false);
        if (textured) {
            // The coordinates follow the three position floats, hence offset 12. Stream 1 is set
            // only when the mask above asked for texture coordinates.
            streams->setStream(1, SVertexStream(buffer, 12, ECT_FLOAT, 2, stride), false);
        }
        return streams;
    }
    boost::intrusive_ptr<ITexture> makeTargetTexture()
    {
        STextureDesc desc;
        desc.width = kTargetWidth;
        desc.height = kTargetHeight;
        desc.pixelFormat = EPF_R8G8B8A8;
        desc.isRenderTarget = true;
        boost::intrusive_ptr<ITexture> texture = driver->createTexture("render target test", desc);
        if (texture) {
            // Nearest filtering keeps texel colours exact when the texture is stretched over the
            // window. Linear filtering would mix red and blue along the borders of the quarter,
            // and the exact comparison would count those pixels as wrong.
            texture->setMinFilter(ETF_NEAREST);
            texture->setMagFilter(ETF_NEAREST);
        }
        return texture;
    }
    // Clears whatever target is current and puts identity in all three transforms, so that
    // positions given to later draws are device coordinates. Call it after pushRenderTarget, or
    // the clear goes to the target before.
    void clearWith(SColor color)
    {
        driver->setClearColor(color);
        driver->clearBuffers(3);
        for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
            driver->setTransform(slot, core::matrix4());
        }
    }
    // A quad from (x0, y0) to (x1, y1) in device coordinates.
    bool drawQuad(CMaterial* material, f32 x0, f32 y0, f32 x1, f32 y1)
    {
        driver->setMaterial(material);
        return driver->drawImpl(makeVertices({x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0}, false),
                                SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_FAN));
    }
    // Compares red, green and blue only; alpha is left out.
    static bool samePixel(const u8* pixel, const u8 (&rgba)[4]) { return std::memcmp(pixel, rgba, 3) == 0; }
    // Pixels of a `width` x `height` block of R8G8B8A8 rows that are not
    // red inside the upper-left quarter and blue elsewhere.
    static u32 countWrongQuarters(const u8* rows, u32 pitch, s32 width, s32 height)
    {
        // In a 128 x 64 block the red part is x below 64 and y below 32, with row 0 at the top.
        // The match is exact, so a quarter shifted by a single row already gives a count above 0.
        u32 wrong = 0;
        for (s32 y = 0; y < height; ++y) {
            for (s32 x = 0; x < width; ++x) {
                const bool inside = x < width / 2 && y < height / 2;
                wrong += samePixel(rows + y * pitch + x * 4, inside ? kRed : kBlue) ? 0 : 1;
            }
        }
        return wrong;
    }
};

// Checks the picture twice: first in the target itself, then after the texture has been drawn over
// the window. The first read alone would not tell whether sampling the texture agrees with reading
// the target about which row is the top.
TEST_F(GLRenderTargetWindowTest, ATextureTargetHoldsTheDrawnPictureUprightAndTheWindowShowsIt)
{
    boost::intrusive_ptr<ITexture> texture = makeTargetTexture();
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<IRenderTarget> target = driver->createTextureRenderTarget(texture.get(), 0, EAAM_NONE);
    ASSERT_TRUE(target);
    boost::intrusive_ptr<CMaterial> red = makeFlatMaterial(kRed);
    ASSERT_TRUE(red);

    ASSERT_TRUE(driver->beginScene());
    ASSERT_TRUE(driver->pushRenderTarget(target));
    clearWith(SColor(255, 0, 0, 255));
    // The upper-left quarter of the target.
    ASSERT_TRUE(drawQuad(red.get(), -1.0f, 0.0f, 0.0f, 1.0f));
    std::vector<u8> rows(kTargetWidth * kTargetHeight * 4);
    // Read while the target is still pushed, since the read takes its pixels from the current
    // target.
    ASSERT_TRUE(driver->readPixelsChecked(core::recti(0, 0, kTargetWidth, kTargetHeight), EPF_R8G8B8A8, 0, rows.data(),
                                          0, 1, false));
    EXPECT_EQ(countWrongQuarters(rows.data(), kTargetWidth * 4, kTargetWidth, kTargetHeight), 0u);
    EXPECT_TRUE(driver->isFlipped());
    // The target has to go before its texture is sampled below: in OpenGL, sampling a texture that
    // is also being drawn into gives undefined results.
    driver->popRenderTarget();

    // The texture over the whole window, texel row 0 at the top.
    boost::intrusive_ptr<CMaterial> copy =
        makeMaterial("Copy RT Test", "CopyRTTestVS.glsl", kCopyVertex, "CopyRTTestFS.glsl", kCopyFragment);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->setParameterTexture(copy->getParameterID("texture0"), 0, texture.get()));
    // Black is neither of the two expected colours, so each window pixel the copy misses counts as
    // wrong.
    clearWith(SColor(255, 0, 0, 0));
    driver->setMaterial(copy);
    // The 64 texel rows are stretched over 128 window rows, two for each, so the red quarter ends
    // at row 64, again half the height.
    ASSERT_TRUE(driver->drawImpl(makeVertices({-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0}, true),
                                 SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_FAN)));
    // The flip belongs to the texture target and must be gone when the window is drawn to.
    // Mirroring a picture vertically reverses the winding of its triangles, so the front face is
    // checked along with it.
    EXPECT_FALSE(driver->isFlipped());
    gl::GLint frontFace = 0;
    driver->gl().glGetIntegerv(0x0B46, &frontFace);
    EXPECT_EQ(frontFace, gl::CCW);
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    // The image's own pitch is used, as its rows may be longer than 128 * 4 bytes.
    EXPECT_EQ(countWrongQuarters(image->getData(), image->getPitch(), kTargetWindowSize, kTargetWindowSize), 0u);
    driver->endScene();
}

// Draws a triangle with slanted edges into a 4-sample target and looks for mixed colours in the
// resolved texture. The quarter used elsewhere would not do: its edges fall on pixel borders, so
// no pixel would be partly covered.
TEST_F(GLRenderTargetWindowTest, AMultisampledTargetIsResolvedIntoItsTextureWithBlendedEdges)
{
    // Multisampling depends on the machine's GL, so its absence skips the test and does not fail
    // it.
    if (!driver->queryFeature(EVDF_FRAMEBUFFER_MULTISAMPLE) || driver->getMaxSamples() < 4) {
        GTEST_SKIP() << "this GL has fewer than 4 samples";
    }
    boost::intrusive_ptr<ITexture> texture = makeTargetTexture();
    boost::intrusive_ptr<IRenderTarget> made = driver->createRenderTarget(EAAM_4X);
    // The texture is attached through the concrete class, while `made` keeps the reference that
    // holds the target alive.
    auto* target = static_cast<CGLFrameBufferRenderTarget*>(made.get());
    ASSERT_TRUE(target->attachTexture(EAT_COLOR, texture.get(), 0));
    boost::intrusive_ptr<CMaterial> red = makeFlatMaterial(kRed);

    ASSERT_TRUE(driver->beginScene());
    ASSERT_TRUE(driver->pushRenderTarget(made));
    clearWith(SColor(255, 0, 0, 255));
    driver->setMaterial(red);
    ASSERT_TRUE(driver->drawImpl(makeVertices({-0.9f, -0.9f, 0, 0.9f, -0.7f, 0, -0.3f, 0.9f, 0}, false),
                                 SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES)));
    // The multisampled target is popped before the texture is looked at: the samples have to be
    // resolved into the texture first.
    driver->popRenderTarget();

    // The resolved texture, read through a plain target on it.
    ASSERT_TRUE(driver->pushRenderTarget(driver->createTextureRenderTarget(texture.get(), 0, EAAM_NONE)));
    std::vector<u8> rows(kTargetWidth * kTargetHeight * 4);
    ASSERT_TRUE(driver->readPixelsChecked(core::recti(0, 0, kTargetWidth, kTargetHeight), EPF_R8G8B8A8, 0, rows.data(),
                                          0, 1, false));
    driver->popRenderTarget();
    u32 redPixels = 0;
    u32 blended = 0;
    for (size_t i = 0; i < rows.size(); i += 4) {
        // Blue is 0 only where red covers the whole pixel. The ground has red 0 and the triangle
        // red 255, so a value between them can come only from averaging: two covered samples of
        // four give about 128.
        redPixels += rows[i] == 255 && rows[i + 2] == 0 ? 1 : 0;
        blended += rows[i] > 0 && rows[i] < 255 ? 1 : 0;
    }
    EXPECT_GT(redPixels, 0u);
    EXPECT_GT(blended, 0u) << "the edges mix the samples";
    driver->endScene();
}

// A window-sized texture is made again at the window's new size when the
// window is resized: the multisampled target drawing into it takes the new
// size, and its samples are made again at that size, so the whole new
// texture gets the picture.
TEST_F(GLRenderTargetWindowTest, AMultisampledTargetFollowsItsTextureToANewSize)
{
    if (!driver->queryFeature(EVDF_FRAMEBUFFER_MULTISAMPLE) || driver->getMaxSamples() < 4) {
        GTEST_SKIP() << "this GL has fewer than 4 samples";
    }
    // The texture starts at half size, 64 x 32, and grows to 128 x 64 in the second pass of the
    // loop.
    STextureDesc desc;
    desc.width = kTargetWidth / 2;
    desc.height = kTargetHeight / 2;
    desc.pixelFormat = EPF_R8G8B8A8;
    desc.isRenderTarget = true;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("resized target test", desc);
    ASSERT_TRUE(texture);
    texture->setMinFilter(ETF_NEAREST);
    texture->setMagFilter(ETF_NEAREST);
    boost::intrusive_ptr<IRenderTarget> made = driver->createRenderTarget(EAAM_4X);
    auto* target = static_cast<CGLFrameBufferRenderTarget*>(made.get());
    ASSERT_TRUE(target->attachTexture(EAT_COLOR, texture.get(), 0));
    boost::intrusive_ptr<CMaterial> red = makeFlatMaterial(kRed);
    ASSERT_TRUE(red);

    ASSERT_TRUE(driver->beginScene());
    // Scale 2 draws at the first size, so that the target has already been used at 64 x 32 when
    // scale 1 changes the texture under it.
    for (s32 scale : {2, 1}) {
        SCOPED_TRACE(scale);
        const s32 width = kTargetWidth / scale;
        const s32 height = kTargetHeight / scale;
        if (scale == 1) {
            desc.width = width;
            desc.height = height;
            // The same texture object gets new storage, and the target is not attached again. It
            // has to notice the new size by itself when it is next pushed and drawn to.
            ASSERT_TRUE(driver->resetTextureChecked(texture.get(), desc));
        }
        ASSERT_TRUE(driver->pushRenderTarget(made));
        clearWith(SColor(255, 0, 0, 255));
        ASSERT_TRUE(drawQuad(red.get(), -1.0f, 0.0f, 0.0f, 1.0f));
        driver->popRenderTarget();
        // Size and viewport are both compared: a viewport left at 64 x 32 would squeeze the
        // picture into a part of the larger texture.
        EXPECT_EQ(made->getSize(), core::dimension2di(width, height));
        EXPECT_EQ(made->getViewport(), core::recti(0, 0, width, height));

        // A plain target is made anew in each pass, so the read does not depend on how the
        // multisampled one keeps track of sizes.
        ASSERT_TRUE(driver->pushRenderTarget(driver->createTextureRenderTarget(texture.get(), 0, EAAM_NONE)));
        std::vector<u8> rows(static_cast<size_t>(width * height * 4));
        ASSERT_TRUE(
            driver->readPixelsChecked(core::recti(0, 0, width, height), EPF_R8G8B8A8, 0, rows.data(), 0, 1, false));
        driver->popRenderTarget();
        EXPECT_EQ(countWrongQuarters(rows.data(), static_cast<u32>(width * 4), width, height), 0u);
    }
    driver->endScene();
}

// Writes a small block of distinct bytes into the window, then checks the block itself and one
// pixel next to it.
TEST_F(GLRenderTargetWindowTest, WrittenPixelsLandAtTheirRectangleAndReadBackTheSame)
{
    ASSERT_TRUE(driver->beginScene());
    clearWith(SColor(255, 0, 0, 0));
    driver->commitRenderTarget();
    std::vector<u8> written(4 * 2 * 4);
    for (size_t i = 0; i < written.size(); ++i) {
        // Alpha is 255 and the other bytes climb by 7 for each step of i: 20, 27, 34, 255, 48 and
        // so on up to 230 at i = 30, which still fits a byte. As the colour bytes all differ,
        // swapped rows, columns or channels would show.
        written[i] = static_cast<u8>(i % 4 == 3 ? 255 : 20 + i * 7);
    }
    // The right and lower edges are exclusive: x runs from 3 to 6 and y from 5 to 6, 4 x 2 pixels.
    // A row is therefore 4 * 4 = 16 bytes, the pitch passed below.
    const core::recti rect(3, 5, 7, 7);
    ASSERT_TRUE(driver->writePixelsChecked(rect, EPF_R8G8B8A8, 16, written.data(), 0));
    std::vector<u8> read(written.size());
    ASSERT_TRUE(driver->readPixelsChecked(rect, EPF_R8G8B8A8, 16, read.data(), 0, 1, false));
    EXPECT_EQ(read, written);
    // Nothing beside the rectangle.
    u8 beside[4] = {};
    // Pixel (7, 5) is the first one right of the block. It was cleared to red 0, while the
    // smallest red written is 20, so a block that is too wide would be seen.
    ASSERT_TRUE(driver->readPixelsChecked(core::recti(7, 5, 8, 6), EPF_R8G8B8A8, 4, beside, 0, 1, false));
    EXPECT_EQ(beside[0], 0);
    driver->endScene();
}

}  // namespace
