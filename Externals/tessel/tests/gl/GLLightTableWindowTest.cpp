/*
 * Draws one quad into a small window and reads the centre pixel back, to show that a light's
 * attenuation table and a material's texture can be sampled in the same draw. The fixture builds
 * the pieces: a material around a shader with two samplers, a texture of one colour and a quad in
 * client memory. The test binds a light before it draws, captures the picture while the scene is
 * still open, and looks for the table in the red channel and the texture in the green one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/tessel/OnePassRenderer.h"

using namespace tessel;
using namespace tessel::video;

namespace {

constexpr int kLightTableWindowSize = 64;

constexpr char kLightTableVertex[] =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    uv = TexCoord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
// Red from the first light's attenuation table at `kTableCoordinate`, green
// from the material's own texture: both samplers must hold their own units.
constexpr char kLightTableFragment[] =
    "uniform sampler2D texture0;\n"
    "uniform sampler1D Light0_attenuation_lookuptable;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n"
    "    gl_FragColor = vec4(texture1D(Light0_attenuation_lookuptable, 0.25).r,\n"
    "                        texture2D(texture0, uv).g, 0.0, 1.0);\n}\n";
// The same value stands as the literal 0.25 in the fragment source above. The two must change
// together, or the expected red is worked out for another texel than the one sampled.
constexpr f32 kTableCoordinate = 0.25f;

class GLLightTableWindowTest : public gltest::GLWindowTest {
protected:
    // gtest constructs the fixture before it calls SetUp, so the size is already in place when the
    // base class sets up.
    GLLightTableWindowTest() { window.size = kLightTableWindowSize; }

    // Builds the program, the renderer and the material in turn, and returns null when either of
    // the first two fails. EXPECT only records a failure, as gtest's ASSERT macros need a function
    // returning void, so the caller has to check the result.
    boost::intrusive_ptr<CMaterial> makeMaterial()
    {
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Light Table Test", "LightTableTestVS.glsl", kLightTableVertex, "LightTableTestFS.glsl",
            kLightTableFragment);
        EXPECT_TRUE(program);
        if (!program) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            zktest::tessel::OnePassRenderer(driver, "Light Table Test", program.get());
        EXPECT_TRUE(renderer);
        return renderer ? new CMaterial(renderer.get()) : nullptr;
    }

    // A 2 x 2 texture of one colour.
    boost::intrusive_ptr<ITexture> makeFlatTexture(SColor color)
    {
        STextureDesc desc;
        desc.width = 2;
        desc.height = 2;
        boost::intrusive_ptr<ITexture> texture = driver->createTexture("light table flat", desc);
        if (!texture) {
            return nullptr;
        }
        auto* glTexture = static_cast<CCommonGLDriver::CTexture*>(texture.get());
        auto* texels = new u8[glTexture->getDataSize()];
        // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
        const u8 bytes[4] = {static_cast<u8>(color.getAlpha()), static_cast<u8>(color.getRed()),
                             static_cast<u8>(color.getGreen()), static_cast<u8>(color.getBlue())};
        // Four texels of 4 bytes fill offsets 0, 4, 8 and 12, 16 bytes in all for the 2 x 2 level.
        for (u32 i = 0; i < 4; ++i) {
            std::memcpy(texels + 4 * i, bytes, 4);
        }
        glTexture->setData(texels, true, false);
        glTexture->markLevelDirty(0, false);
        return texture;
    }

    // A quad over the whole window, in client memory.
    boost::intrusive_ptr<CVertexStreams> makeQuad()
    {
        // Five floats a vertex, x, y, z, u, v, in the order upper left, lower left, lower right,
        // upper right. That order runs round the rim, as a triangle fan needs, and v is 0 at the
        // top.
        const std::vector<f32> xyzuv = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0};
        const u32 size = static_cast<u32>(xyzuv.size() * sizeof(f32));
        auto* data = new u8[size];
        std::memcpy(data, xyzuv.data(), size);
        boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0)));
        if (streams) {
            streams->setVertexCount(4);
            // Both streams share one interleaved buffer: the position takes bytes 0 to 11, the
            // coordinates start at byte 12, and the next vertex follows 20 bytes on.
            streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 20), false);
            streams->setStream(1, SVertexStream(buffer, 12, ECT_FLOAT, 2, 20), false);
        }
        return streams;
    }
};

// The attenuation table of the bound light reaches the shader on a unit of
// its own, beside the material's texture on unit 0.
TEST_F(GLLightTableWindowTest, TheAttenuationTableAndTheMaterialTextureBothReachTheShader)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial();
    ASSERT_TRUE(material);
    boost::intrusive_ptr<ITexture> green = makeFlatTexture(SColor(255, 0, 255, 0));
    ASSERT_TRUE(green);
    const u16 id = material->getParameterID("texture0");
    ASSERT_NE(id, CMaterialRenderer::INVALID_ID);
    ASSERT_TRUE(material->setParameterTexture(id, 0, green.get()));

    boost::intrusive_ptr<CLight> light = CLight::create();
    driver->bindDynamicLight(light.get());
    ASSERT_TRUE(driver->beginScene());
    // Blue shows up a draw that never happened: the clear leaves 255 in the blue channel, where
    // the shader writes 0.
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(3);
    // With all three transforms set to identity, the quad's corners at -1 and 1 are already clip
    // coordinates and cover the whole window.
    for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
        driver->setTransform(slot, core::matrix4());
    }
    driver->setMaterial(material);
    ASSERT_TRUE(driver->drawImpl(makeQuad(), SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_FAN)));
    boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
    ASSERT_TRUE(image);
    driver->endScene();
    driver->unbindDynamicLights();

    // The table holds 1 - i / n at texel i; the sample lies between two
    // texels, so either neighbour's value may come back.
    const f32 n = static_cast<f32>(CTextureManager::LOOKUP_TABLE_SIZE);
    // With a table of 256 texels, for example, 0.25 * 256 is 64, so the expected red is 255 * (1 -
    // 64 / 256) = 191.25. The neighbouring texel differs by 255 / 256, about 1, which the
    // tolerance of 2 takes in.
    const f32 texel = std::floor(kTableCoordinate * n);
    const f32 expected = 255.0f * (1.0f - texel / n);
    // The centre pixel is row 32, column 32: 32 whole pitches down and 32 * 4 = 128 bytes along.
    const u8* p = image->getData() + (kLightTableWindowSize / 2) * image->getPitch() + (kLightTableWindowSize / 2) * 4;
    EXPECT_NEAR(p[0], expected, 2.0f);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
}

}  // namespace
