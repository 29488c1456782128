/*
 * Draws small shapes through the driver's materials into an off-the-shelf test window and compares
 * the captured pixels with computed colours. The fixture's helpers build programs, one-pass
 * materials and client-memory vertex streams. A drawing test then begins a frame, sets the
 * material, draws, and captures the screen before ending the scene. Frames start with identity
 * transforms, so vertex positions are normalised device coordinates, and the same coordinates
 * choose the pixels to check. Further tests cover the driver's record of what is already set,
 * drawing without a material, batching, and a program changed through its attribute dump.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/tessel/OnePassRenderer.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// Side of the square window in pixels. One pixel spans 2 / 128 = 0.015625 in normalised device
// coordinates, so edges at -0.5 and 0.5 fall exactly on the pixel borders 32 and 96.
constexpr int kDrawWindowSize = 128;

// No test gives the material a WorldViewProjectionMatrix. They set transforms on the driver, which
// has to fill this uniform from them, so renaming it here would break the drawing.
constexpr char kUnlitVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
// Passes the coordinates on unscaled, so 0 to 1 across the checkerboard quad covers its 8 texels a
// side exactly once.
constexpr char kTexturedVertex[] =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    uv = TexCoord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kTexturedFragment[] =
    "uniform sampler2D texture0;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    gl_FragColor = texture2D(texture0, uv);\n}\n";
// Color0 has to reach the output through the varying. A GLSL compiler may drop an unused
// attribute, and the test of its default value would then check nothing.
constexpr char kVertexColourVertex[] =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 colour;\n"
    "void main(void)\n{\n    colour = Color0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kVertexColourFragment[] =
    "varying lowp vec4 colour;\n"
    "void main(void)\n{\n    gl_FragColor = colour;\n}\n";
// The dump test searches the program's source for the text "gl_FragColor = DiffuseColor;", and
// makeUnlitMaterial looks the uniform up by name, so both must change along with this string.
constexpr char kUnlitFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";

// The helpers that return a value check with EXPECT, because ASSERT can leave only a function
// returning void. They may therefore hand back null after a failure, and a test has to look at the
// pointer before using it.
class GLDrawWindowTest : public gltest::GLWindowTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the size is in place by the time
    // SetUp runs.
    GLDrawWindowTest() { window.size = kDrawWindowSize; }

    // A renderer of one technique, one pass running `program`.
    boost::intrusive_ptr<CMaterialRenderer> makeRenderer(const char* name, IShaderProgram* program,
                                                         const SRenderState& state = SRenderState())
    {
        return zktest::tessel::OnePassRenderer(driver, name, program, state);
    }

    // Goes from sources to program, renderer and material, then sets DiffuseColor. The fragment
    // shader writes that value unchanged, so `diffuse` is the colour to expect on screen. Returns
    // null if there is no renderer to build a material on.
    boost::intrusive_ptr<CMaterial> makeUnlitMaterial(const SColorf& diffuse)
    {
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Unlit Test", "UnlitTestVS.glsl", kUnlitVertex, "UnlitTestFS.glsl", kUnlitFragment);
        EXPECT_TRUE(program);
        boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer("Unlit Test", program.get());
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
        // Parameters are addressed by an id found through the uniform's name. INVALID_ID would
        // mean that the renderer exposes no such parameter.
        const u16 id = material->getParameterID("DiffuseColor");
        EXPECT_NE(id, CMaterialRenderer::INVALID_ID);
        EXPECT_TRUE(material->setParameterColor(id, 0, core::vector4df(diffuse.r, diffuse.g, diffuse.b, diffuse.a)));
        return material;
    }

    // A vertex buffer in client memory holding `values`: it never gets a GL
    // object.
    boost::intrusive_ptr<IBuffer> clientMemoryBuffer(const std::vector<f32>& values)
    {
        const u32 size = static_cast<u32>(values.size() * sizeof(f32));
        // A heap copy, since `values` is often a temporary of the caller that is gone before the
        // draw. Nothing here deletes the array once it has been handed to the buffer.
        auto* data = new u8[size];
        std::memcpy(data, values.data(), size);
        return driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
    }

    // Interleaved positions (x, y, z) and texture coordinates (u, v) in
    // client memory.
    boost::intrusive_ptr<CVertexStreams> makeTexturedVertices(const std::vector<f32>& xyzuv)
    {
        boost::intrusive_ptr<IBuffer> buffer = clientMemoryBuffer(xyzuv);
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0)));
        if (streams) {
            // Five floats make a vertex, so 20 values give 4 vertices. The stride below is 5 * 4 =
            // 20 bytes, and u, v start after three floats, at byte 12.
            streams->setVertexCount(static_cast<u32>(xyzuv.size() / 5));
            streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 20), false);
            streams->setStream(1, SVertexStream(buffer, 12, ECT_FLOAT, 2, 20), false);
        }
        return streams;
    }

    // Positions (x, y, z) in client memory.
    boost::intrusive_ptr<CVertexStreams> makePositions(const std::vector<f32>& xyz)
    {
        boost::intrusive_ptr<IBuffer> buffer = clientMemoryBuffer(xyz);
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
        if (streams) {
            // Three floats make a vertex, 12 bytes apart: the 9 values of kTriangle give 3
            // vertices.
            streams->setVertexCount(static_cast<u32>(xyz.size() / 3));
            streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        }
        return streams;
    }

    // Sets the three transforms to identity for each frame, because a test may have left others
    // behind, as the batching test does with its last quad's world matrix. A test that wants its
    // own transform must set it after this call.
    void beginFrame(SColor clear)
    {
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(clear);
        driver->clearBuffers(3);
        for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
            driver->setTransform(slot, core::matrix4());
        }
    }

    // The pixel of row `y` counted from the top.
    static const u8* pixel(const CImage& image, u32 x, u32 y) { return image.getData() + y * image.getPitch() + x * 4; }

    // The window pixel (column, row from the top) under normalised device
    // coordinates (x, y).
    static void toPixel(f32 x, f32 y, u32& column, u32& row)
    {
        // Rounding down gives the pixel that contains the point: x = -0.95 becomes floor(0.05 *
        // 0.5 * 128) = floor(3.2) = 3. An x of 1.0 would give 128, one past the last column, so
        // callers stay below it.
        column = static_cast<u32>(std::floor((x + 1.0f) * 0.5f * kDrawWindowSize));
        // Flipped, because y points up while rows count down: y = -0.5 / 3 becomes floor(1.1667 *
        // 64) = row 74. Here y = -1.0 is the value that would fall outside.
        row = static_cast<u32>(std::floor((1.0f - y) * 0.5f * kDrawWindowSize));
    }

    // Compares red, green and blue and leaves alpha out. The default tolerance of 1 allows for the
    // rounding of a shader's colour to 8 bits; checks of the clear colour pass 0.
    static void expectPixel(const CImage& image, f32 x, f32 y, const u8 (&rgb)[3], int tolerance = 1)
    {
        u32 column = 0;
        u32 row = 0;
        toPixel(x, y, column, row);
        const u8* p = pixel(image, column, row);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], rgb[c], tolerance) << "channel " << c << " at (" << x << ", " << y << ")";
        }
    }
};

// The centroid is (0, -0.5 / 3), the mean of the corners' y values -0.5, -0.5 and 0.5. Tests
// sample there because it is well away from the edges.
const std::vector<f32> kTriangle = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};

TEST_F(GLDrawWindowTest, AnUnlitTriangleHasTheDiffuseColourAndLeavesTheCornersAlone)
{
    const SColorf diffuse(0.2f, 0.6f, 0.8f, 1.0f);
    boost::intrusive_ptr<CMaterial> material = makeUnlitMaterial(diffuse);
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CVertexStreams> streams = makePositions(kTriangle);
    ASSERT_TRUE(streams);
    beginFrame(SColor(255, 10, 20, 30));
    driver->setMaterial(material);
    EXPECT_EQ(driver->getCurrentMaterial(), material.get());
    // Without an index buffer the vertices are taken in order, so the two counts agree at 3. The
    // indexed quad further down passes 6 indices and 4 vertices.
    const SIndexStream triangle(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES);
    EXPECT_TRUE(driver->drawImpl(streams, triangle));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);

    // Rounded to the nearest 8-bit value: 0.2, 0.6 and 0.8 times 255 give 51, 153 and 204.
    const u8 expected[3] = {static_cast<u8>(std::lround(diffuse.r * 255)),
                            static_cast<u8>(std::lround(diffuse.g * 255)),
                            static_cast<u8>(std::lround(diffuse.b * 255))};
    const u8 clear[3] = {10, 20, 30};
    expectPixel(*image, 0.0f, -0.5f / 3.0f, expected);
    // Each value stands for two corners, (c, c) and (c, -c), so two rounds visit all four.
    for (f32 corner : {-0.95f, 0.95f}) {
        expectPixel(*image, corner, corner, clear, 0);
        expectPixel(*image, corner, -corner, clear, 0);
    }
    driver->endScene();
}

TEST_F(GLDrawWindowTest, ChangingTheViewMovesTheTriangle)
{
    const SColorf diffuse(1.0f, 1.0f, 0.0f, 1.0f);
    boost::intrusive_ptr<CMaterial> material = makeUnlitMaterial(diffuse);
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CVertexStreams> streams = makePositions(kTriangle);
    beginFrame(SColor(255, 0, 0, 0));
    core::matrix4 view;
    // With an identity projection the picture moves by exactly this much, taking the centroid from
    // (0, -0.167) to (0.4, 0.133). The view is set after beginFrame, which would reset it.
    view.setTranslation(core::vector3df(0.4f, 0.3f, 0.0f));
    driver->setTransform(ETS_VIEW, view);
    driver->setMaterial(material);
    ASSERT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES)));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    const u8 yellow[3] = {255, 255, 0};
    const u8 black[3] = {0, 0, 0};
    expectPixel(*image, 0.4f, 0.3f - 0.5f / 3.0f, yellow);
    // Where the centroid was before the move is outside the moved triangle.
    expectPixel(*image, -0.3f, -0.45f, black, 0);
    driver->endScene();
}

TEST_F(GLDrawWindowTest, TheSameMaterialTwiceReappliesNothingUnlessTheStateWasChangedDirectly)
{
    constexpr gl::GLenum kCurrentProgram = 0x8B8D;
    // Asks GL itself, to be compared with what the driver has on record. Starting from -1, a query
    // that writes nothing is not mistaken for program 0.
    auto glProgram = [&] {
        gl::GLint name = -1;
        driver->gl().glGetIntegerv(kCurrentProgram, &name);
        return name;
    };
    boost::intrusive_ptr<CMaterial> material = makeUnlitMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(material);
    beginFrame(SColor(255, 0, 0, 0));
    driver->setMaterial(material);
    // A program has to be in use at this point, or finding 0 after glUseProgram(0) below would
    // prove nothing.
    ASSERT_NE(glProgram(), 0);
    IShaderProgram* program = driver->getCurrentProgram();
    ASSERT_NE(program, nullptr);

    // GL's program changed behind the driver's back stays as it is: the
    // driver sent nothing for the same material.
    driver->gl().glUseProgram(0);
    driver->setMaterial(material);
    EXPECT_EQ(glProgram(), 0);
    // GL and the driver's record disagree here on purpose: the record still names the program,
    // which is why setMaterial saw nothing to send.
    EXPECT_EQ(driver->getCurrentProgram(), program);

    // A render state set directly is replaced by the pass's again.
    const SRenderState passState = material->getMaterialRenderer()->getRenderState(material->getTechniqueByte(), 0);
    SRenderState other = passState;
    // Inverting the pass's own flag makes the two states differ whatever the pass has set, so the
    // check after setMaterial cannot succeed by chance.
    other.setDepthTestEnable(!passState.getDepthTestEnable());
    driver->setRequestedRenderState(other);
    driver->setMaterial(material);
    EXPECT_EQ(driver->getRequestedRenderState().getDepthTestEnable(), passState.getDepthTestEnable());

    // No material lets go of the material and its program.
    driver->setMaterial(nullptr);
    EXPECT_EQ(driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(driver->getCurrentProgram(), nullptr);
    // 255 is what the driver reports as the technique while no material is set;
    // WithoutAMaterialNothingIsDrawn relies on the same value.
    EXPECT_EQ(driver->getCurrentTechnique(), 255);
    driver->endScene();
}

// 16-bit indices in client memory; the program reads Color0, which no
// stream supplies, so every vertex gets the default white.
TEST_F(GLDrawWindowTest, AnIndexedQuadWithoutAColourStreamIsWhite)
{
    boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
        "Vertex Colour Test", "VertexColourTestVS.glsl", kVertexColourVertex, "VertexColourTestFS.glsl",
        kVertexColourFragment);
    ASSERT_TRUE(program);
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer("Vertex Colour Test", program.get());
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
    boost::intrusive_ptr<CVertexStreams> streams =
        makePositions({-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f});
    // The two triangles share the diagonal from vertex 0 to vertex 2, so 6 indices refer to 4
    // vertices.
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    auto* indexData = new u8[sizeof indices];
    std::memcpy(indexData, indices, sizeof indices);
    boost::intrusive_ptr<IBuffer> indexBuffer =
        driver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, sizeof indices, indexData));
    ASSERT_TRUE(indexBuffer);
    beginFrame(SColor(255, 0, 0, 0));
    driver->setMaterial(material);
    ASSERT_TRUE(driver->drawImpl(streams, SIndexStream(indexBuffer, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES)));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    const u8 white[3] = {255, 255, 255};
    const u8 black[3] = {0, 0, 0};
    // (0.4, -0.4) lies in the first triangle, (-0.4, 0.4) in the second, and the other two points
    // on the shared diagonal, so losing either triangle shows. White needs no tolerance, as 1.0 is
    // stored as exactly 255.
    for (f32 x : {-0.4f, 0.4f}) {
        for (f32 y : {-0.4f, 0.4f}) {
            expectPixel(*image, x, y, white, 0);
        }
    }
    expectPixel(*image, 0.9f, 0.0f, black, 0);
    driver->endScene();
}

TEST_F(GLDrawWindowTest, WithoutAMaterialNothingIsDrawn)
{
    boost::intrusive_ptr<CVertexStreams> streams = makePositions(kTriangle);
    beginFrame(SColor(255, 40, 50, 60));
    // Set explicitly, so the test does not depend on what the driver starts with.
    driver->setMaterial(nullptr);
    EXPECT_EQ(driver->getCurrentTechnique(), 255);
    EXPECT_EQ(driver->getCurrentProgram(), nullptr);
    EXPECT_FALSE(driver->drawImpl(streams, SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES)));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    const u8 clear[3] = {40, 50, 60};
    // This point is inside kTriangle, so it would have changed colour if the refused draw had
    // still reached GL.
    expectPixel(*image, 0.0f, -0.5f / 3.0f, clear, 0);
    driver->endScene();
}

TEST_F(GLDrawWindowTest, APassWithoutAProgramDrawsPink)
{
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.createInvalidRenderer(driver, "Draw Pink Test");
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
    boost::intrusive_ptr<CVertexStreams> streams = makePositions(kTriangle);
    beginFrame(SColor(255, 0, 0, 0));
    driver->setMaterial(material);
    ASSERT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES)));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    // The pink program writes (0.8, 0.3, 0.5): some pixel of the triangle's
    // edges carries it.
    u32 pink = 0;
    // The whole image is searched, because which pixels an edge covers depends on rasterisation.
    // One unit either way is accepted, as 0.3 * 255 = 76.5 and 0.5 * 255 = 127.5 lie between two
    // stored values.
    for (u32 y = 0; y < image->getDimension().Height; ++y) {
        for (u32 x = 0; x < image->getDimension().Width; ++x) {
            const u8* p = pixel(*image, x, y);
            pink += std::abs(p[0] - 204) <= 1 && std::abs(p[1] - 76) <= 1 && std::abs(p[2] - 127) <= 1 ? 1 : 0;
        }
    }
    EXPECT_GT(pink, 0u);
    // Only the edges: the inside keeps the clear colour, and the pass tests
    // depth.
    const u8 black[3] = {0, 0, 0};
    expectPixel(*image, 0.0f, -0.5f / 3.0f, black, 0);
    EXPECT_TRUE(driver->getShadowRenderState().getDepthTestEnable());
    driver->endScene();
}

TEST_F(GLDrawWindowTest, ACheckerboardQuadComesBackPixelExact)
{
    // 8 x 8 texels of one colour each, read with Nearest filtering onto a
    // quad of 64 x 64 pixels: 8 x 8 pixels per texel.
    STextureDesc desc;
    desc.width = 8;
    desc.height = 8;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("draw checker", desc);
    ASSERT_TRUE(texture);
    auto* glTexture = static_cast<CCommonGLDriver::CTexture*>(texture.get());
    // The texture gives the size to allocate, while the loop below writes rows of 8 * 4 = 32 bytes
    // without padding: texel (3, 2) starts at (2 * 8 + 3) * 4 = 76.
    auto* texels = new u8[glTexture->getDataSize()];
    // Neighbours differ, and mirroring 8 texels in one direction turns odd sums into even ones, so
    // a shift by one texel or an upside-down picture swaps the colours. The unequal channels
    // reveal a wrong byte order too.
    auto texel = [](u32 x, u32 y) -> SColor {
        return ((x + y) & 1) != 0 ? SColor(255, 250, 240, 20) : SColor(255, 10, 30, 200);
    };
    for (u32 y = 0; y < 8; ++y) {
        for (u32 x = 0; x < 8; ++x) {
            // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
            const SColor color = texel(x, y);
            const u8 bytes[4] = {static_cast<u8>(color.getAlpha()), static_cast<u8>(color.getRed()),
                                 static_cast<u8>(color.getGreen()), static_cast<u8>(color.getBlue())};
            std::memcpy(texels + (y * 8 + x) * 4, bytes, 4);
        }
    }
    glTexture->setData(texels, true, false);
    glTexture->markLevelDirty(0, false);
    // Linear filtering would mix neighbouring texels near their borders, and the exact comparison
    // below would fail.
    texture->setMinFilter(ETF_NEAREST);
    texture->setMagFilter(ETF_NEAREST);

    boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
        "Textured Test", "TexturedTestVS.glsl", kTexturedVertex, "TexturedTestFS.glsl", kTexturedFragment);
    ASSERT_TRUE(program);
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer("Textured Test", program.get());
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
    const u16 id = material->getParameterID("texture0");
    ASSERT_NE(id, CMaterialRenderer::INVALID_ID);
    ASSERT_TRUE(material->setParameterTexture(id, 0, texture.get()));

    // Texel row 0 at the top of the quad.
    boost::intrusive_ptr<CVertexStreams> streams = makeTexturedVertices({
        -0.5f, 0.5f,  0.0f, 0.0f, 0.0f, -0.5f, -0.5f, 0.0f, 0.0f, 1.0f,
        0.5f,  -0.5f, 0.0f, 1.0f, 1.0f, 0.5f,  0.5f,  0.0f, 1.0f, 0.0f,
    });
    beginFrame(SColor(255, 0, 0, 0));
    driver->setMaterial(material);
    // A fan needs its corners in order around the outline: top left, bottom left, bottom right,
    // top right. Four vertices then give two triangles without indices.
    ASSERT_TRUE(driver->drawImpl(streams, SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_FAN)));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    u32 wrong = 0;
    // The quad covers columns and rows 32 to 95. Dividing by 8 finds the texel: the pixel in
    // column 41 has x = 9 and belongs to texel column 1.
    for (u32 y = 0; y < 64; ++y) {
        for (u32 x = 0; x < 64; ++x) {
            const SColor expected = texel(x / 8, y / 8);
            const u8* p = pixel(*image, 32 + x, 32 + y);
            // Counted and checked once after the loop, so a broken picture gives one failure and
            // not up to 4,096.
            wrong += p[0] != expected.getRed() || p[1] != expected.getGreen() || p[2] != expected.getBlue() ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u);
    const u8 black[3] = {0, 0, 0};
    expectPixel(*image, -0.9f, 0.9f, black, 0);
    driver->endScene();
}

// 2,000 small quads from client memory: batched through their program's
// batcher they make the same picture in far fewer draw calls.
TEST_F(GLDrawWindowTest, TwoThousandQuadsLookTheSameBatchedAndUnbatched)
{
    boost::intrusive_ptr<CMaterial> material = makeUnlitMaterial(SColorf(0.0f, 1.0f, 0.5f, 1.0f));
    ASSERT_TRUE(material);
    // A quad of two pixels a side in the lower left corner.
    constexpr f32 kSide = 4.0f / kDrawWindowSize;
    boost::intrusive_ptr<CVertexStreams> quad =
        makePositions({-1.0f, -1.0f, 0.0f, -1.0f + kSide, -1.0f, 0.0f, -1.0f, -1.0f + kSide, 0.0f, -1.0f + kSide,
                       -1.0f + kSide, 0.0f});
    ASSERT_TRUE(quad);
    // Vertices 0 and 1 are the bottom corners, 2 and 3 the top ones. In this order both triangles
    // wind counter-clockwise, so face culling would treat them alike.
    const u16 indices[] = {0, 1, 2, 2, 1, 3};
    auto* data = new u8[sizeof(indices)];
    std::memcpy(data, indices, sizeof(indices));
    const SIndexStream primitives(driver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, sizeof(indices), data)), 0, 6,
                                  0, 4, EIT_16BIT, EPT_TRIANGLES);
    boost::intrusive_ptr<CImage> images[2];
    u32 drawCalls[2] = {0, 0};
    // Round 0 draws unbatched and round 1 batched, with everything else the same; the round number
    // also indexes the pictures and counts compared afterwards.
    for (u32 batching = 0; batching < 2; ++batching) {
        driver->setOption(EDO_DYNAMIC_BATCHING, batching != 0);
        beginFrame(SColor(255, 0, 0, 0));
        driver->setMaterial(material);
        // Every other quad of a 50 x 40 grid, leaving gaps that show
        // misplaced ones.
        for (u32 i = 0; i < 2000; ++i) {
            // A step of 1.25 sides is 2.5 pixels. The last column starts at 49 * 2.5 = 122.5 and
            // the top row at 39 * 2.5 = 97.5, so the grid stays inside the window.
            core::matrix4 world;
            world.setTranslation(
                core::vector3df(static_cast<f32>(i % 50) * 1.25f * kSide, static_cast<f32>(i / 50) * 1.25f * kSide, 0));
            driver->setTransform(ETS_WORLD, world);
            // The quads share one vertex buffer and differ in their world matrix, so a merged draw
            // matches only if each quad's own matrix was applied to its vertices.
            driver->draw(quad, primitives);
        }
        // Sends what is still being collected before the screen is read. The last batch is not
        // full, so no further quad would have pushed it out.
        driver->flush(EFF_DRAW_PENDING_BATCH);
        images[batching] = driver->captureScreen(core::recti());
        driver->endScene();
        drawCalls[batching] = driver->getDrawCallCount(0, 0xC);
        ASSERT_TRUE(images[batching]);
    }
    EXPECT_EQ(drawCalls[0], 2000u);
    // 16 KB of 16-bit indices hold 1,365 quads: two batches.
    EXPECT_EQ(drawCalls[1], 2u);
    // Compares whole rows byte for byte, alpha included, which expectPixel leaves out.
    const size_t bytes = images[0]->getPitch() * kDrawWindowSize;
    EXPECT_EQ(std::memcmp(images[0]->getData(), images[1]->getData(), bytes), 0);
    const u8 green[3] = {0, 255, 128};
    // Two empty pictures would also be equal, so the first quad is checked for its colour. Half a
    // side in from the corner is column 1, row 127, inside the quad's 2 x 2 pixels.
    expectPixel(*images[1], -1.0f + 0.5f * kSide, -1.0f + 0.5f * kSide, green);
}

}  // namespace

// --- Program dumps ---

TEST_F(GLDrawWindowTest, AnEditedFragmentSourceReadBackChangesTheDrawnColour)
{
    boost::intrusive_ptr<CMaterial> material = makeUnlitMaterial(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(material);
    // The pass exposes its program as const, but reading the dump back changes it. Editing this
    // very object lets the same material draw with the new source.
    auto* program =
        const_cast<IShaderProgram*>(material->getMaterialRenderer()->getPass(material->getTechniqueByte(), 0)->program);
    ASSERT_NE(program, nullptr);
    boost::intrusive_ptr<CVertexStreams> streams = makePositions(kTriangle);
    const SIndexStream triangle(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES);
    const u8 red[3] = {255, 0, 0};
    const u8 green[3] = {0, 255, 0};

    beginFrame(SColor(255, 0, 0, 0));
    driver->setMaterial(material);
    ASSERT_TRUE(driver->drawImpl(streams, triangle));
    boost::intrusive_ptr<CImage> before = driver->captureScreen(core::recti());
    ASSERT_TRUE(before);
    expectPixel(*before, 0.0f, -0.5f / 3.0f, red);
    // Lets go of the material before its program changes. Otherwise the next setMaterial would see
    // the same material again and could send nothing.
    driver->setMaterial(nullptr);
    driver->endScene();

    // The edited source draws green.
    boost::intrusive_ptr<io::CAttributes> dump = new io::CAttributes(nullptr);
    program->serializeAttributes(dump.get());
    // The source is the "Code" entry inside this group. The group is closed again before the
    // program reads the dump, so that reading starts from the outer level.
    dump->beginGroup("FragmentShader");
    std::string code = dump->getString("Code");
    const std::string line = "gl_FragColor = DiffuseColor;";
    const size_t at = code.find(line);
    ASSERT_NE(at, std::string::npos) << code;
    // The added term leaves the colour green but still refers to DiffuseColor, the parameter that
    // the material holds a value for.
    code.replace(at, line.size(), "gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) + 0.0 * DiffuseColor;");
    dump->setString("Code", code.c_str());
    dump->endGroup();
    program->deserializeAttributes(dump.get());

    beginFrame(SColor(255, 0, 0, 0));
    driver->setMaterial(material);
    ASSERT_TRUE(driver->drawImpl(streams, triangle));
    boost::intrusive_ptr<CImage> after = driver->captureScreen(core::recti());
    ASSERT_TRUE(after);
    // DiffuseColor is still red in the material, so green can come only from the edited source.
    expectPixel(*after, 0.0f, -0.5f / 3.0f, green);
    driver->setMaterial(nullptr);
    driver->endScene();
}
