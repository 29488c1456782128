/*
 * Draws one triangle per case and checks from the window's centre pixel whether the material's own
 * program, a flat-colour substitute or a debug variant was used. The fixture builds a program,
 * renderer and material for each case. The test sets the program's request and the global mode,
 * draws, and compares the pixel with a colour worked out on the CPU. The mode is global state, so
 * it is put back to 0 after each draw and again in TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CGLSLShader.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"

namespace {

using namespace tessel;
using namespace tessel::video;

constexpr int kSubstituteWindowSize = 64;

constexpr char kSubstituteVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
// The debug variant swaps red and blue of the material's colour, so its
// pixels show that the material's value reached the substitute too.
constexpr char kSubstituteFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n"
    "#ifdef TESSEL_DEBUG_SUBSTITUTE\n"
    "    gl_FragColor = DiffuseColor.bgra;\n"
    "#else\n"
    "    gl_FragColor = DiffuseColor;\n"
    "#endif\n"
    "}\n";

// The flat colour of trivial substitute number `counter`, worked out here
// from its definition: hue from the low 16 bits of Bob Jenkins' 32-bit
// integer hash, saturation 0.8, value 0.95.
void expectedFlatColour(u32 counter, u8 rgb[3])
{
    // The hash relies on u32 sums and shifts wrapping modulo 2^32. In a wider type the carried
    // bits would come back down through the right shifts and change the hue.
    u32 a = counter;
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    // 0xFFFF gives exactly 360, which falls to the last branch below. There x is 0, so the colour
    // is the same red as for hue 0.
    const double hue = (a & 0xFFFF) / 65535.0 * 360.0;
    const double s = 0.8;
    const double v = 0.95;
    const double c = v * s;
    // x is the middle component, rising and falling between neighbouring sectors. Hue 90 gives x =
    // 0.76 * 0.5 = 0.38, so r = 0.38 and g = 0.76. With m = 0.19 added, the bytes are 145, 242 and
    // 48.
    const double x = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    double r = 0;
    double g = 0;
    double b = 0;
    if (hue < 60) {
        r = c, g = x;
    } else if (hue < 120) {
        r = x, g = c;
    } else if (hue < 180) {
        g = c, b = x;
    } else if (hue < 240) {
        g = x, b = c;
    } else if (hue < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    const double m = v - c;
    rgb[0] = static_cast<u8>((r + m) * 255.0);
    rgb[1] = static_cast<u8>((g + m) * 255.0);
    rgb[2] = static_cast<u8>((b + m) * 255.0);
}

class GLSubstituteWindowTest : public gltest::GLWindowTest {
protected:
    GLSubstituteWindowTest() { window.size = kSubstituteWindowSize; }

    void TearDown() override
    {
        // The mode does not belong to the window or the device, so a test that ended with it set
        // would pass it on to the next test in the process.
        setGlobalShaderSubstituteType(0);
        gltest::GLWindowTest::TearDown();
    }

    // A one-pass material of its own program (named `name`) drawing
    // `diffuse`.
    boost::intrusive_ptr<CMaterial> makeMaterial(const std::string& name, const SColorf& diffuse)
    {
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            name.c_str(), (name + "VS.glsl").c_str(), kSubstituteVertex, (name + "FS.glsl").c_str(),
            kSubstituteFragment);
        // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded
        // here, and the null result lets the caller's own ASSERT_TRUE stop the test.
        EXPECT_TRUE(program);
        if (!program) {
            return nullptr;
        }
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        CMaterialRendererManager::SCreationContext context;
        EXPECT_FALSE(manager.beginMaterialRenderer(driver, name.c_str(), nullptr, true, context));
        // The context is filled strictly inside out: the pass lies within the technique, and the
        // technique is closed before endMaterialRenderer turns the context into a renderer.
        context.beginTechnique("base", true);
        context.beginPass(program.get(), SRenderState());
        context.endTechnique(true, 0);
        boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
        // The parameter is found by the uniform's name in kSubstituteFragment, so the two must be
        // renamed together.
        EXPECT_TRUE(material->setParameterColor(material->getParameterID("DiffuseColor"), 0,
                                                core::vector4df(diffuse.r, diffuse.g, diffuse.b, diffuse.a)));
        return material;
    }

    // A triangle over the window's centre, in client memory.
    boost::intrusive_ptr<CVertexStreams> makeTriangle()
    {
        // Under the identity transforms of drawCentre these are clip coordinates. At y = 0 the
        // triangle spans x from -0.4 to 0.4, about 12 pixels either side of the centre, so the
        // sampled pixel is well inside.
        const f32 xyz[] = {-0.8f, -0.8f, 0.0f, 0.8f, -0.8f, 0.0f, 0.0f, 0.8f, 0.0f};
        // The stream outlives this function, so the buffer is given a heap copy and not the local
        // array.
        auto* data = new u8[sizeof(xyz)];
        std::memcpy(data, xyz, sizeof(xyz));
        boost::intrusive_ptr<IBuffer> buffer =
            driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, sizeof(xyz), data));
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
        if (streams) {
            streams->setVertexCount(3);
            // Three floats of 4 bytes make the stride of 12, and three such vertices fill the 36
            // bytes of xyz.
            streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        }
        return streams;
    }

    // Draws `material` once over black and reads back the centre pixel.
    void drawCentre(const boost::intrusive_ptr<CMaterial>& material, u8 rgb[3])
    {
        boost::intrusive_ptr<CVertexStreams> streams = makeTriangle();
        // A failed ASSERT here returns from drawCentre only. The caller goes on, with rgb still
        // holding what it put there.
        ASSERT_TRUE(streams);
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
            driver->setTransform(slot, core::matrix4());
        }
        driver->setMaterial(material);
        const SIndexStream triangle(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES);
        EXPECT_TRUE(driver->drawImpl(streams, triangle));
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        ASSERT_TRUE(image);
        // Row 32 is reached through the pitch, as rows may be longer than 64 * 4 bytes. Both rows
        // next to the middle lie in the triangle, so the image's row order does not matter.
        const u8* p =
            image->getData() + (kSubstituteWindowSize / 2) * image->getPitch() + (kSubstituteWindowSize / 2) * 4;
        std::memcpy(rgb, p, 3);
        driver->setMaterial(nullptr);
        driver->endScene();
    }
};

// A request can override the mode in both directions: ESR_NEVER keeps the program's own output in
// mode 4, and ESR_DERIVED shows the debug variant in mode 0. Without a request, modes 1 and 4 show
// the flat colour and mode 5 the debug variant. ESR_TRIVIAL in mode 3 still draws the program
// itself.
TEST_F(GLSubstituteWindowTest, TheModeAndTheRequestChooseWhatADrawShows)
{
    enum EShows { OWN, FLAT, DEBUG_VARIANT };
    const struct {
        s32 mode;
        u8 request;
        EShows shows;
        bool built;
    } cases[] = {
        {0, IShaderProgram::ESR_NONE, OWN, false},          {4, IShaderProgram::ESR_NEVER, OWN, false},
        {1, IShaderProgram::ESR_NONE, FLAT, true},          {4, IShaderProgram::ESR_NONE, FLAT, true},
        {5, IShaderProgram::ESR_NONE, DEBUG_VARIANT, true}, {0, IShaderProgram::ESR_DERIVED, DEBUG_VARIANT, true},
        {3, IShaderProgram::ESR_TRIVIAL, OWN, false},
    };
    // 0.4 * 255 is exactly 102, and red and blue are at opposite ends, so a swap is plain to see.
    // A flat colour has one channel at 242 and one at 48, so it cannot pass for either of these.
    const SColorf diffuse(1.0f, 0.4f, 0.0f, 1.0f);
    const u8 own[3] = {255, 102, 0};
    const u8 swapped[3] = {0, 102, 255};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", request " << int(c.request));
        // A new name for each case gives it a program of its own, so that the checks on
        // getSubstitute concern this case's draw.
        boost::intrusive_ptr<CMaterial> material = makeMaterial("Substitute Case " + std::to_string(number++), diffuse);
        ASSERT_TRUE(material);
        auto* program = const_cast<IShaderProgram*>(
            material->getMaterialRenderer()->getPass(material->getTechniqueByte(), 0)->program);
        program->setSubstituteRequest(c.request);
        setGlobalShaderSubstituteType(c.mode);
        u8 pixel[3] = {};
        drawCentre(material, pixel);
        // Reset ahead of the checks, because a failing ASSERT below leaves the test at once.
        setGlobalShaderSubstituteType(0);

        // Substitutes are built together, on the first draw that picks one.
        EXPECT_EQ(program->getSubstitute(1) != nullptr, c.built);
        EXPECT_EQ(program->getSubstitute(2) != nullptr, c.built);
        u8 expected[3] = {own[0], own[1], own[2]};
        if (c.shows == DEBUG_VARIANT) {
            std::memcpy(expected, swapped, 3);
        } else if (c.shows == FLAT) {
            auto* trivial = dynamic_cast<CGLSLProgram*>(program->getSubstitute(1));
            ASSERT_NE(trivial, nullptr);
            const std::string& stage = trivial->getFragmentShader()->getName();
            // The trivial substitute's counter follows the '#' in its fragment shader's name: a
            // name ending in "#7" gives the colour for counter 7.
            const size_t hash = stage.find('#');
            ASSERT_NE(hash, std::string::npos) << stage;
            expectedFlatColour(static_cast<u32>(std::stoul(stage.substr(hash + 1))), expected);
        }
        for (int channel = 0; channel < 3; ++channel) {
            // expectedFlatColour truncates to a byte while GL may round to the nearest, so the two
            // can differ by one.
            EXPECT_NEAR(pixel[channel], expected[channel], 1) << "channel " << channel;
        }
    }
}

}  // namespace
