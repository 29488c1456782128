/*
 * Builds and draws a lit, turning cube and a checkered quad, both given directly in normalised
 * device coordinates. Create compiles two shader programs into materials, fills the checker
 * texture and packs the vertices into streams; it returns false at the first stage that fails.
 * Draw relies on all of these objects, so it may run only after Create has succeeded and before
 * Release. The attributes and float counts passed to MakeStreams must match the order in which the
 * vertex values are laid out, and the parameter names looked up in Create must match the shaders'
 * uniforms.
 */
#include "DemoScene.h"

#include "tessel/core/matrix4.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/STextureDesc.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zkf::demo {

namespace {

using namespace tessel;
using namespace tessel::video;

// The normal is multiplied with w = 0, so the translation in World does not affect it and only the
// rotation turns it. The fragment shader normalises it again, as interpolation can change its
// length.
constexpr char SHADED_VERTEX[] =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec3 Normal;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "uniform mediump mat4 World;\n"
    "varying mediump vec3 normal;\n"
    "void main(void)\n{\n"
    "    normal = (World * vec4(Normal, 0.0)).xyz;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
// One directional light from the viewer's upper left, and some ambient.
constexpr char SHADED_FRAGMENT[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "varying mediump vec3 normal;\n"
    "void main(void)\n{\n"
    "    mediump float light = max(dot(normalize(normal), normalize(vec3(-0.4, 0.5, -0.77))), 0.0);\n"
    "    gl_FragColor = vec4(DiffuseColor.rgb * (0.2 + 0.8 * light), 1.0);\n}\n";
// Passes the texture coordinates on unchanged, so 0 and 1 at the quad's corners span the whole
// texture.
constexpr char TEXTURED_VERTEX[] =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    uv = TexCoord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
// The sampler's name is the key that Create uses to bind the checker texture; rename both
// together.
constexpr char TEXTURED_FRAGMENT[] =
    "uniform sampler2D texture0;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    gl_FragColor = texture2D(texture0, uv);\n}\n";

// Half the cube's edge, in normalised device coordinates.
constexpr float CUBE_HALF_EDGE = 0.25f;

// Returns null when the shader manager, the program, the renderer manager or the renderer is not
// available. The sources are compiled under file names derived from the material's name, such as
// "Demo ShadedVS.glsl".
boost::intrusive_ptr<CMaterial> MakeMaterial(IVideoDriver* driver, const char* name, const char* vertex,
                                             const char* fragment)
{
    IShaderManager* shaders = driver->getShaderManager();
    if (shaders == nullptr) {
        return nullptr;
    }
    const std::string vertexFile = std::string(name) + "VS.glsl";
    const std::string fragmentFile = std::string(name) + "FS.glsl";
    boost::intrusive_ptr<IShaderProgram> program =
        shaders->getProgramFromSources(name, vertexFile.c_str(), vertex, fragmentFile.c_str(), fragment);
    CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    if (!program || manager == nullptr) {
        return nullptr;
    }
    CMaterialRendererManager::SCreationContext context;
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        manager->beginMaterialRenderer(driver, name, nullptr, true, context);
    // A renderer that beginMaterialRenderer returns is used as it is. Only on null is a new one
    // described, as a single technique with one pass around the program, and completed by
    // endMaterialRenderer.
    if (!renderer) {
        context.beginTechnique("base", true);
        context.beginPass(program.get(), SRenderState());
        context.endTechnique(true, 0);
        renderer = manager->endMaterialRenderer(context);
    }
    return renderer ? new CMaterial(renderer.get()) : nullptr;
}

// Interleaved floats in client memory: `layout` gives the attribute of each
// group of `counts[i]` floats.
boost::intrusive_ptr<CVertexStreams> MakeStreams(IVideoDriver* driver, const std::vector<float>& values,
                                                 const std::vector<uint32_t>& attributes,
                                                 const std::vector<uint16_t>& counts)
{
    // The stride is the size of one whole vertex: counts {3, 3} give 24 bytes and {3, 2} give 20.
    // The mask gets one bit per attribute and decides which streams are created.
    uint16_t stride = 0;
    uint32_t mask = 0;
    for (size_t i = 0; i < attributes.size(); ++i) {
        stride = static_cast<uint16_t>(stride + counts[i] * sizeof(float));
        mask |= 1u << attributes[i];
    }
    const uint32_t size = static_cast<uint32_t>(values.size() * sizeof(float));
    // The vector belongs to the caller and may be a temporary, so the buffer is given a separate
    // heap copy, which this function does not free.
    auto* data = new uint8_t[size];
    std::memcpy(data, values.data(), size);
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
    boost::intrusive_ptr<CVertexStreams> streams;
    if (!buffer || !createVertexStreams(streams, mask)) {
        return nullptr;
    }
    // Total bytes over stride: the cube's 216 floats make 864 / 24 = 36 vertices, the quad's 20
    // floats make 80 / 20 = 4.
    streams->setVertexCount(static_cast<uint32_t>(values.size() * sizeof(float) / stride));
    uint16_t offset = 0;
    // Streams are numbered in attribute order.
    for (size_t i = 0; i < attributes.size(); ++i) {
        // Stream i is taken to be the i-th attribute, so callers must list the attributes in the
        // engine's order. The offset is where the group starts within a vertex: 0 for the
        // position, then 12 for the normal or texture coordinates.
        streams->setStream(static_cast<uint32_t>(i), SVertexStream(buffer, offset, ECT_FLOAT, counts[i], stride),
                           false);
        offset = static_cast<uint16_t>(offset + counts[i] * sizeof(float));
    }
    return streams;
}

// Six faces of two triangles each: position and outward normal.
std::vector<float> CubeVertices()
{
    std::vector<float> values;
    const float h = CUBE_HALF_EDGE;
    // Each face lies across one axis, on its negative or positive side, and u and v are the two
    // remaining axes. For axis 1, u is 2 and v is 0.
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            float corners[4][3] = {};
            // The signs walk around the face's edge, so corners 0, 1, 2 and 0, 2, 3 are two
            // triangles that meet along the diagonal and cover the square without overlap.
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                corners[k][axis] = side * h;
                corners[k][u] = signs[k][0] * h;
                corners[k][v] = signs[k][1] * h;
            }
            // Vertices are repeated instead of shared, because a cube corner belongs to three
            // faces and needs a different normal in each for flat shading. Six faces of six
            // vertices make 36.
            for (int k : {0, 1, 2, 0, 2, 3}) {
                float normal[3] = {};
                normal[axis] = side;
                values.insert(values.end(), {corners[k][0], corners[k][1], corners[k][2]});
                values.insert(values.end(), {normal[0], normal[1], normal[2]});
            }
        }
    }
    return values;
}

}  // namespace

void DemoScene::CheckerTexel(uint32_t x, uint32_t y, uint8_t (&rgb)[3])
{
    // The parity of x + y alternates between neighbours in a row and in a column: texel (0, 0) is
    // blue, (1, 0) and (0, 1) are yellow, (1, 1) is blue again.
    const bool light = ((x + y) & 1) != 0;
    rgb[0] = light ? 250 : 20;
    rgb[1] = light ? 240 : 30;
    rgb[2] = light ? 20 : 200;
}

bool DemoScene::Create(IVideoDriver* driver)
{
    m_ShadedMaterial = MakeMaterial(driver, "Demo Shaded", SHADED_VERTEX, SHADED_FRAGMENT);
    m_TexturedMaterial = MakeMaterial(driver, "Demo Textured", TEXTURED_VERTEX, TEXTURED_FRAGMENT);
    // Both materials are checked before use, since the parameter calls below dereference them. On
    // failure, what was already created stays in the members until Release or the destructor.
    if (!m_ShadedMaterial || !m_TexturedMaterial) {
        std::printf("DemoScene: no material\n");
        return false;
    }
    const uint16_t colour = m_ShadedMaterial->getParameterID("DiffuseColor");
    m_ShadedMaterial->setParameterColor(colour, 0, core::vector4df(0.9f, 0.6f, 0.3f, 1.0f));

    STextureDesc desc;
    desc.width = kCheckerSize;
    desc.height = kCheckerSize;
    // Through the texture manager, so that the developer tools list it.
    m_Checker = driver->getTextureManager()->addTexture("demo checker", desc);
    if (!m_Checker) {
        std::printf("DemoScene: no texture\n");
        return false;
    }
    // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
    auto* texels = new uint8_t[kCheckerSize * kCheckerSize * 4];
    for (uint32_t y = 0; y < kCheckerSize; ++y) {
        for (uint32_t x = 0; x < kCheckerSize; ++x) {
            uint8_t rgb[3];
            CheckerTexel(x, y, rgb);
            // Texels are stored row by row at four bytes each, so the one at (x, y) starts y full
            // rows and x texels in.
            uint8_t* texel = texels + (y * kCheckerSize + x) * 4;
            texel[0] = 255;
            texel[1] = rgb[0];
            texel[2] = rgb[1];
            texel[3] = rgb[2];
        }
    }
    m_Checker->setData(texels, true, false);
    m_Checker->markLevelDirty(0, false);
    // Nearest filtering keeps the edges between texels sharp when the quad is larger on screen
    // than the texture; linear filtering would blend the two colours.
    m_Checker->setMinFilter(ETF_NEAREST);
    m_Checker->setMagFilter(ETF_NEAREST);
    m_TexturedMaterial->setParameterTexture(m_TexturedMaterial->getParameterID("texture0"), 0, m_Checker);

    // Three position floats and three normal floats per vertex, the order in which CubeVertices
    // appends them.
    m_Cube = MakeStreams(driver, CubeVertices(), {EVA_POSITION, EVA_NORMAL}, {3, 3});
    // Texel row 0 at the top of the quad.
    m_Quad = MakeStreams(driver, {kQuadLeft,  kQuadTop,    0, 0, 0, kQuadLeft,  kQuadBottom, 0, 0, 1,
                                  kQuadRight, kQuadBottom, 0, 1, 1, kQuadRight, kQuadTop,    0, 1, 0},
                         {EVA_POSITION, EVA_TEXCOORD0}, {3, 2});
    if (!m_Cube || !m_Quad) {
        std::printf("DemoScene: no vertices\n");
        return false;
    }
    return true;
}

void DemoScene::Draw(IVideoDriver* driver, uint64_t frame) const
{
    // Positions are given in normalised device coordinates: identity
    // projection and view, the cube turned and moved by its world matrix.
    driver->setTransform(ETS_PROJECTION, core::matrix4());
    driver->setTransform(ETS_VIEW, core::matrix4());
    core::matrix4 world;
    // The cube turns one degree per frame from 40 degrees: frame 400 gives 40 + 40 = 80. Taking
    // the remainder before the conversion to float keeps the steps exact at large frame numbers,
    // and wrapping after 360 shows no jump.
    world.setRotationDegrees(core::vector3df(30.0f, 40.0f + static_cast<float>(frame % 360), 0.0f));
    // The vertices are centred on the origin, so the cube turns about its own centre and is then
    // moved. Its corners are about 0.43 from that centre, which at z = 0 keeps it within the -1..1
    // depth range at any angle.
    world.setTranslation(core::vector3df(kCubeX, kCubeY, 0.0f));
    driver->setTransform(ETS_WORLD, world);
    driver->setMaterial(m_ShadedMaterial);
    // There is no index buffer: the vertices are taken in sequence, three to a triangle.
    driver->draw(m_Cube, SIndexStream(nullptr, 0, m_Cube->getVertexCount(), 0, m_Cube->getVertexCount(), EIT_NONE,
                                      EPT_TRIANGLES));

    // The world matrix is still the cube's, so it has to be reset or the quad would be turned and
    // moved too.
    driver->setTransform(ETS_WORLD, core::matrix4());
    driver->setMaterial(m_TexturedMaterial);
    // The fan needs the corners in order around the edge, as Create lists them: top left, bottom
    // left, bottom right, top right. It draws 0, 1, 2 and 0, 2, 3.
    driver->draw(m_Quad, SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_FAN));
}

void DemoScene::Release()
{
    // Materials first: they hold the texture.
    m_ShadedMaterial = nullptr;
    // Assigning null drops this scene's reference and does nothing on a pointer that is already
    // null, so Release also suits a scene whose Create stopped halfway, and a second call.
    m_TexturedMaterial = nullptr;
    m_Checker = nullptr;
    m_Cube = nullptr;
    m_Quad = nullptr;
}

}  // namespace zkf::demo
