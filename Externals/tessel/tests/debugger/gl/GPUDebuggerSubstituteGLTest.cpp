// What the tool changes in a renderer drawing for real: texture substitutes
// (placeholders and mip-level picture textures, checked by drawing at each
// level), program attributes replaced from the program's own dump, a texture
// reloaded from a file and test shader compiles. The engine tools' folder is
// a temporary one that imgtool fills.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "../ToolConnection.h"
#include "DebuggerTestShaders.h"
#include "GLTestWindow.h"
#include "TesselDecoders.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CWriteFile.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"
#include "zktest/tessel/OnePassRenderer.h"

using namespace tessel;
using namespace tessel::video;
using debuggertest::Ints;
using debuggertest::Tool;
using tessel::debugger::CGPUDebugger;

namespace {

// The window side and the divisor that turns pixels into clip space in makeQuads(). Both uses must
// agree, because the tests read captured pixels at the same coordinates they passed in as
// rectangles.
constexpr int kSide = 64;
// Appended directly after the tools folder's name and followed directly by a file name, so both
// the leading and the trailing slash are needed.
constexpr char kTemplates[] = "/media/DirivarUveruz/LodTemplates/";

// Clip-space positions, no matrices: the quads are laid out in pixels.
constexpr char kVertex[] =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    uv = TexCoord0;\n    gl_Position = vec4(Vertex.xyz, 1.0);\n}\n";
using debuggertest::kTexturedFragment;
// Two tests look for the text "vec4(1.0, 0.0, 0.0, 1.0)" in the stored source and swap it for
// blue. A change in its spacing or number format has to be made in those searches too.
constexpr char kRedFragment[] = "void main(void)\n{\n    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n";

// A rectangle in window pixels counted from the top left corner. It may reach past the window's
// edge, where the drawing is simply clipped.
struct SPixelRect {
    int x;
    int y;
    int width;
    int height;
};

// The UTF-16 text of an XML message as bytes (its characters are ASCII).
std::string AsciiOf(const std::vector<uint8_t>& utf16)
{
    // Reads the low byte first and drops byte-order marks and zero characters. The bytes FF FE 3C
    // 00 give 0xFEFF, which is skipped, then 0x3C, which is '<'. Anything from 128 up becomes '?',
    // and an odd last byte is ignored because the loop needs a full pair.
    std::string text;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const unsigned value = utf16[i] | (utf16[i + 1] << 8u);
        if (value != 0xFEFF && value != 0) {
            text += static_cast<char>(value < 128 ? value : '?');
        }
    }
    return text;
}

// Gives each test a real window, the debugger module and a connected tool. The usual course is to
// send a message, wait at the fence, and only then look at the texture, the drained answers or a
// new frame. Checking before the fence would race with the module's handling of the message.
class GPUDebuggerSubstituteGLTest : public gltest::GLWindowTest {
protected:
    // The constructor runs before SetUp(), so the size is already in place when the base class
    // does its set-up.
    GPUDebuggerSubstituteGLTest() { window.size = kSide; }

    void SetUp() override
    {
        GLWindowTest::SetUp();
        // A failed ASSERT in the base class leaves only the base class's function. Without this
        // check the code below would go on to use a device that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        debugger = device->getGPUDebugger();
        ASSERT_NE(debugger, nullptr);
        ASSERT_TRUE(tool.connect());
    }

    void TearDown() override
    {
        // The buffers and streams are dropped here because the fixture's members are destroyed
        // only after TearDown() returns, which would be later than the base class's teardown. The
        // environment variable belongs to the whole process, so it is removed to keep one test's
        // templates out of the next.
        tool.close();
        unsetenv("ZK_ENGINE_TOOLS");
        streams = nullptr;
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
        GLWindowTest::TearDown();
    }

    // Points the engine tools' folder at `tools` and fills it with imgtool.
    void installTemplates(const std::string& tools)
    {
        // The assertion ends only this helper, so after a failed imgtool run the variable keeps
        // its former value and the test goes on. On success the last argument of setenv makes the
        // new folder replace one set earlier, which the test with missing templates relies on.
        ASSERT_EQ(zktest::RunProgram({IMGTOOL_PROGRAM, "lod-templates", tools}, folder.Path()), 0);
        setenv("ZK_ENGINE_TOOLS", (folder / tools).c_str(), 1);
    }

    // The corner colour of template picture `level`.
    SColor templateColour(const std::string& tools, int level)
    {
        // The expected colours are read from the very files imgtool wrote, so the tests hold no
        // copy of the template colours. Call installTemplates() with the same folder name first.
        const std::string path = folder / tools + kTemplates + "lod_" + std::to_string(level) + "_32x32.tga";
        boost::intrusive_ptr<CImage> image = driver->getTextureManager()->createImageFromFile(path.c_str());
        EXPECT_TRUE(image) << path;
        return image ? image->getPixel(0, 0) : SColor(0, 1, 2, 3);
    }

    // Builds shader program, one-pass renderer and material in turn, all from one name. Tests
    // later find the program under that name, so it has to match the one they send to the module.
    // Any failed step returns null after recording the failure, and callers assert on the result.
    // A null texture leaves the material without a texture parameter, as the flat red one needs.
    boost::intrusive_ptr<CMaterial> makeMaterial(const char* name, const char* fragment, ITexture* texture)
    {
        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            name, (std::string(name) + "VS.glsl").c_str(), kVertex, (std::string(name) + "FS.glsl").c_str(), fragment);
        EXPECT_TRUE(program);
        if (!program) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterialRenderer> renderer = zktest::tessel::OnePassRenderer(driver, name, program.get());
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterial> material = new CMaterial(renderer.get());
        if (texture != nullptr) {
            const u16 parameter = material->getParameterID("texture0");
            EXPECT_NE(parameter, CMaterialRenderer::INVALID_ID);
            EXPECT_TRUE(material->setParameterTexture(parameter, 0, texture));
        }
        return material;
    }

    // One quad per rectangle (pixels from the top left), each showing the
    // whole texture.
    void makeQuads(const std::vector<SPixelRect>& rects)
    {
        std::vector<f32> vertices;
        std::vector<u16> indices;
        for (const SPixelRect& r : rects) {
            // Maps 0 to 64 pixels onto -1 to 1 and flips the vertical axis, since clip space
            // points up. The rectangle {1, 1, 64, 16} gives left -0.96875, right 1.03125, top
            // 0.96875 and bottom 0.46875, so its last column falls outside the window.
            const f32 left = f32(r.x) * 2.0f / kSide - 1.0f;
            const f32 right = f32(r.x + r.width) * 2.0f / kSide - 1.0f;
            const f32 top = 1.0f - f32(r.y) * 2.0f / kSide;
            const f32 bottom = 1.0f - f32(r.y + r.height) * 2.0f / kSide;
            // Each vertex takes five floats, so this is the number of vertices before the current
            // quad. The second quad starts at 4 and gets the indices 4, 5, 6, 4, 6, 7. The 16-bit
            // indices limit how many quads one call can hold.
            const u16 first = static_cast<u16>(vertices.size() / 5);
            const f32 corners[4][5] = {
                {left, top, 0, 0, 0}, {left, bottom, 0, 0, 1}, {right, bottom, 0, 1, 1}, {right, top, 0, 1, 0}};
            for (const auto& corner : corners) {
                vertices.insert(vertices.end(), corner, corner + 5);
            }
            for (u16 i : {0, 1, 2, 0, 2, 3}) {
                indices.push_back(static_cast<u16>(first + i));
            }
        }
        const u32 size = static_cast<u32>(vertices.size() * sizeof(f32));
        auto* data = new u8[size];
        std::memcpy(data, vertices.data(), size);
        vertexBuffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
        ASSERT_TRUE(vertexBuffer);
        ASSERT_TRUE(createVertexStreams(streams, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0)));
        streams->setVertexCount(static_cast<u32>(vertices.size() / 5));
        // Both streams read the same interleaved buffer. A vertex is five floats, or 20 bytes,
        // with the position in the first 12 and the texture coordinates in the 8 after them. These
        // offsets must follow the layout of `corners` above.
        streams->setStream(0, SVertexStream(vertexBuffer, 0, ECT_FLOAT, 3, 20), false);
        streams->setStream(1, SVertexStream(vertexBuffer, 12, ECT_FLOAT, 2, 20), false);
        const u32 indexBytes = static_cast<u32>(indices.size() * sizeof(u16));
        auto* indexData = new u8[indexBytes];
        std::memcpy(indexData, indices.data(), indexBytes);
        indexBuffer = driver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, indexBytes, indexData));
        ASSERT_TRUE(indexBuffer);
        indexCount = static_cast<u32>(indices.size());
    }

    // One frame of every quad with `material` on black; the picture.
    boost::intrusive_ptr<CImage> frame(const boost::intrusive_ptr<CMaterial>& material)
    {
        // Needs an earlier makeQuads(), which sets the streams, the index buffer and the count
        // used below. The debugger is updated before the scene begins, so each call makes one
        // complete frame as the module sees it, and tests call this again after every message
        // whose effect should be visible.
        debugger->Update();
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        driver->setMaterial(material);
        driver->draw(streams,
                     SIndexStream(indexBuffer, 0, indexCount, 0, streams->getVertexCount(), EIT_16BIT, EPT_TRIANGLES));
        // The picture is taken after the draw and before the scene ends, so it holds exactly what
        // this frame drew over black.
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        return image;
    }

    // Registers a texture from a description alone, with no pixels. Tests that use it can check
    // its type, its substitute and what the substitute draws, but can't expect a certain colour
    // from the texture itself.
    boost::intrusive_ptr<ITexture> addTexture(const char* name, u32 type, s32 width, s32 height)
    {
        STextureDesc desc;
        desc.type = type;
        desc.width = width;
        desc.height = height;
        desc.pixelFormat = EPF_R8G8B8A8;
        return driver->getTextureManager()->addTexture(name, desc, false);
    }

    // As the tests below show, mode 0 takes the substitute away, 1 asks for the mip-level pictures
    // and 2 for the 1 x 1 placeholder, while an unknown number leaves things as they were. Once
    // the fence has passed, getSubstitute() shows the result. A failed assertion leaves only this
    // helper.
    void substitute(const boost::intrusive_ptr<ITexture>& texture, int32_t mode)
    {
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SUBSTITUTE_TEXTURE, Ints({texture->getId(), mode})));
        ASSERT_TRUE(tool.fence());
    }

    // The substitution state message 37 reports for `texture`.
    std::optional<int32_t> listedSubstitution(const ITexture& texture)
    {
        // Answers still queued from earlier messages are thrown away first, so that an old record
        // can't pass for the current state. The result stays empty if the texture isn't in the
        // list, and an empty optional never equals a number, so the callers' comparisons then
        // fail.
        tool.drain();
        EXPECT_TRUE(tool.send(CGPUDebugger::EIM_TEXTURES, Ints({0})));
        EXPECT_TRUE(tool.fence());
        std::optional<int32_t> state;
        for (const dbgclient::Message& message : tool.drain()) {
            dbgclient::TesselTexture record;
            if (message.type == CGPUDebugger::EOM_TEXTURE && dbgclient::DecodeTesselTexture(message.payload, record) &&
                record.id == texture.getId()) {
                state = record.substitution;
            }
        }
        return state;
    }

    zktest::TempFolder folder{"gpu_debugger_substitute_gl"};
    CGPUDebugger* debugger = nullptr;
    Tool tool;
    boost::intrusive_ptr<IBuffer> vertexBuffer;
    boost::intrusive_ptr<IBuffer> indexBuffer;
    boost::intrusive_ptr<CVertexStreams> streams;
    // Six for each rectangle given to makeQuads(), and read by frame().
    u32 indexCount = 0;
};

TEST_F(GPUDebuggerSubstituteGLTest, PlaceholdersAreMadeOncePerTypeAndReported)
{
    // The two cube maps differ in size on purpose. Sharing one placeholder between them shows that
    // it depends on the type and not on the dimensions.
    boost::intrusive_ptr<ITexture> cubeA = addTexture("cube a", ETT_CUBE_MAP, 4, 4);
    boost::intrusive_ptr<ITexture> cubeB = addTexture("cube b", ETT_CUBE_MAP, 8, 8);
    boost::intrusive_ptr<ITexture> volume = addTexture("volume", ETT_3D, 4, 4);
    boost::intrusive_ptr<ITexture> line = addTexture("line", ETT_1D, 16, 1);
    ASSERT_TRUE(cubeA && cubeB && volume && line);

    substitute(cubeA, 2);
    const boost::intrusive_ptr<ITexture> placeholder = cubeA->getSubstitute();
    ASSERT_TRUE(placeholder);
    EXPECT_STREQ(placeholder->getName(), "debugger_tex1x1_cube_map");
    EXPECT_EQ(placeholder->getType(), u32(ETT_CUBE_MAP));
    EXPECT_EQ(placeholder->getFaceCount(), 6u);
    EXPECT_EQ(placeholder->getSize(), core::dimension2di(1, 1));
    // All six faces must be filled, since a cube map lookup may land on any of them. Each holds
    // one white texel with alpha 64, about a quarter.
    for (u8 face = 0; face < 6; ++face) {
        const u8* texel = static_cast<const u8*>(placeholder->getData(face, 0));
        ASSERT_NE(texel, nullptr) << int(face);
        EXPECT_EQ(std::vector<u8>(texel, texel + 4), (std::vector<u8>{255, 255, 255, 64})) << int(face);
    }
    substitute(cubeB, 2);
    // Compares the pointers, so a second placeholder with the same content would fail here.
    EXPECT_EQ(cubeB->getSubstitute(), placeholder);
    EXPECT_EQ(listedSubstitution(*cubeA), 2);

    // Mode 1 leaves a 3D texture as it was, and takes a 1D texture's
    // substitute away (1D has no templates); unknown modes change nothing.
    substitute(volume, 2);
    EXPECT_STREQ(volume->getSubstitute()->getName(), "debugger_tex1x1_3d");
    substitute(volume, 1);
    EXPECT_STREQ(volume->getSubstitute()->getName(), "debugger_tex1x1_3d");
    substitute(line, 2);
    EXPECT_STREQ(line->getSubstitute()->getName(), "debugger_tex1x1_1d");
    substitute(line, 7);
    EXPECT_TRUE(line->getSubstitute());
    substitute(line, 1);
    EXPECT_FALSE(line->getSubstitute());

    substitute(cubeA, 0);
    EXPECT_FALSE(cubeA->getSubstitute());
    EXPECT_EQ(listedSubstitution(*cubeA), 0);
    // Taking the shared placeholder away from one texture must not disturb another that still uses
    // it.
    EXPECT_EQ(cubeB->getSubstitute(), placeholder);
}

// A 64 x 16 texture drawn at sizes 64 x 16, 32 x 8, ... 1 x 1 samples levels
// 0 to 6: with the mip-level picture texture in its place each shows its
// template's colour (the left column of every picture is background).
TEST_F(GPUDebuggerSubstituteGLTest, ModeOneShowsEachLevelsTemplatePicture)
{
    // The templates have to be in place before the first request for mode 1, because the pictures
    // are looked for when the request is handled.
    installTemplates("tools");
    boost::intrusive_ptr<ITexture> first = addTexture("first", ETT_2D, 64, 16);
    boost::intrusive_ptr<ITexture> second = addTexture("second", ETT_2D, 64, 16);
    ASSERT_TRUE(first && second);
    substitute(first, 1);
    substitute(second, 1);
    const boost::intrusive_ptr<ITexture> pictures = first->getSubstitute();
    ASSERT_TRUE(pictures);
    EXPECT_STREQ(pictures->getName(), "lod_tex_64x16");
    // Both textures are 64 x 16, so they share one picture texture, whose name carries that size.
    // Its seven levels follow the longer side: 64, 32, 16, 8, 4, 2, 1. The height reaches 1 at
    // level 4 and stays there.
    EXPECT_EQ(second->getSubstitute(), pictures);
    EXPECT_EQ(pictures->getLevelCount(), 7);
    EXPECT_EQ(listedSubstitution(*first), 1);
    // The picture texture is registered like any other; asked to stand in
    // for itself it keeps no substitute.
    substitute(pictures, 1);
    EXPECT_FALSE(pictures->getSubstitute());

    std::vector<SPixelRect> rects;
    // Each quad has the size of one level, so the sampler picks that level. The quads start at
    // rows 1, 19, 29, 35, 39, 42 and 45, with two empty rows between them, and the last ends well
    // inside the 64 rows. Shifting 16 right by 5 or more gives 0, so the height is held at 1.
    for (int level = 0, y = 1; level < 7; ++level) {
        rects.push_back({1, y, std::max(64 >> level, 1), std::max(16 >> level, 1)});
        y += rects.back().height + 2;
    }
    makeQuads(rects);
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Substitute Textured", kTexturedFragment, first.get());
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CImage> image = frame(material);
    ASSERT_TRUE(image);
    for (int level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        const SPixelRect& r = rects[size_t(level)];
        const SColor expected = templateColour("tools", level);
        // Only the left column is compared, at the quad's first and last row, because the rest of
        // a picture may show more than its background. For quads one pixel high both rows are the
        // same. Level 0 reaches one column past the window on the right, which does not touch this
        // check.
        for (int y : {r.y, r.y + r.height - 1}) {
            const SColor seen = image->getPixel(u32(r.x), u32(y));
            EXPECT_EQ(seen.getRed(), expected.getRed()) << y;
            EXPECT_EQ(seen.getGreen(), expected.getGreen()) << y;
            EXPECT_EQ(seen.getBlue(), expected.getBlue()) << y;
        }
    }

    // Without the substitute the texture itself (never filled) shows.
    substitute(first, 0);
    image = frame(material);
    ASSERT_TRUE(image);
    const SColor level0 = templateColour("tools", 0);
    const SColor seen = image->getPixel(1, 1);
    // The content of an unfilled texture is unknown, so the test only asks that the pixel differs
    // from the level 0 template in at least one channel.
    EXPECT_FALSE(seen.getRed() == level0.getRed() && seen.getGreen() == level0.getGreen() &&
                 seen.getBlue() == level0.getBlue());
}

// Without a level-0 template mode 1 removes the substitute and keeps
// nothing, so that a later request finds the templates; a missing template
// of a higher level leaves that level empty and the next one goes on.
TEST_F(GPUDebuggerSubstituteGLTest, MissingTemplatesLeaveLevelsEmpty)
{
    // Nothing creates this folder, so no template can be found in it. The placeholder is set first
    // so that mode 1 has a substitute to remove, which makes the removal visible.
    setenv("ZK_ENGINE_TOOLS", (folder / "empty").c_str(), 1);
    boost::intrusive_ptr<ITexture> texture = addTexture("square", ETT_2D, 8, 8);
    ASSERT_TRUE(texture);
    substitute(texture, 2);
    ASSERT_TRUE(texture->getSubstitute());
    substitute(texture, 1);
    EXPECT_FALSE(texture->getSubstitute());
    // A picture texture left under this name could be handed out again at the next request, even
    // though the templates have arrived by then.
    EXPECT_FALSE(driver->getTextureManager()->findTexture("lod_tex_8x8"));

    installTemplates("tools");
    ASSERT_EQ(std::remove((folder / "tools" + kTemplates + "lod_1_32x32.tga").c_str()), 0);
    substitute(texture, 1);
    ASSERT_TRUE(texture->getSubstitute());
    EXPECT_STREQ(texture->getSubstitute()->getName(), "lod_tex_8x8");

    // The three quads have the sizes of levels 0, 1 and 2 of an 8 x 8 texture. They lie in rows 1
    // to 8, 12 to 15 and 20 to 21, so they don't overlap.
    const std::vector<SPixelRect> rects = {{1, 1, 8, 8}, {1, 12, 4, 4}, {1, 20, 2, 2}};
    makeQuads(rects);
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Substitute Textured", kTexturedFragment, texture.get());
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CImage> image = frame(material);
    ASSERT_TRUE(image);
    // Level 1 has lost its template and is expected to be black. Level 2 must still show its own
    // template, which proves that the levels after a gap are not shifted down. Alpha is not
    // compared.
    const SColor levels[] = {templateColour("tools", 0), SColor(0, 0, 0, 0), templateColour("tools", 2)};
    for (size_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        const SColor seen = image->getPixel(u32(rects[level].x), u32(rects[level].y));
        EXPECT_EQ(seen.getRed(), levels[level].getRed());
        EXPECT_EQ(seen.getGreen(), levels[level].getGreen());
        EXPECT_EQ(seen.getBlue(), levels[level].getBlue());
    }
}

// The program's dump (message 59) with its fragment source edited, sent back
// as message 26, changes what the program draws; text that is not attribute
// XML changes nothing.
TEST_F(GPUDebuggerSubstituteGLTest, ReplacedProgramAttributesChangeTheDrawnColour)
{
    makeQuads({{0, 0, kSide, kSide}});
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Substitute Flat", kRedFragment, nullptr);
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CImage> image = frame(material);
    ASSERT_TRUE(image);
    // Confirms that the program draws red before anything is replaced, so a later blue can only
    // come from the message.
    EXPECT_EQ(image->getPixel(32, 32), SColor(255, 255, 0, 0));

    const IShaderManager* shaders = driver->getShaderManager();
    const u16 id = shaders->getProgramId("Substitute Flat");
    ASSERT_NE(id, 0xFFFF);
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PROGRAM, Ints({id})));
    ASSERT_TRUE(tool.fence());
    std::string xml;
    for (const dbgclient::Message& message : tool.drain()) {
        if (message.type == CGPUDebugger::EOM_PROGRAM) {
            xml = AsciiOf(message.payload);
        }
    }
    // The shader text between these parentheses has no characters that XML must escape, so it
    // appears in the dump exactly as it was written. The rest of the dump is sent back unchanged.
    const std::string red = "vec4(1.0, 0.0, 0.0, 1.0)";
    const size_t at = xml.find(red);
    ASSERT_NE(at, std::string::npos) << xml;
    std::string blue = xml;
    blue.replace(at, red.size(), "vec4(0.0, 0.0, 1.0, 1.0)");

    // The order matters. The broken XML and the unknown program name come first, while the program
    // is still red, so an unwanted change would show as another colour. The valid replacement
    // comes last because the program stays blue after it.
    const struct {
        std::string name;
        std::string text;
        SColor colour;
    } cases[] = {
        {"Substitute Flat", "<attributes><string name=", SColor(255, 255, 0, 0)},
        {"No Such Program", blue, SColor(255, 255, 0, 0)},
        {"Substitute Flat", blue, SColor(255, 0, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.text.substr(0, 40));
        dbgclient::PayloadWriter writer;
        writer.String(c.name).String(c.text);
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_REPLACE_PROGRAM, writer.Data()));
        ASSERT_TRUE(tool.fence());
        // The same material is drawn each time without being rebuilt, so the replacement has to
        // reach a program that is already in use.
        image = frame(material);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getPixel(32, 32), c.colour);
    }
}

TEST_F(GPUDebuggerSubstituteGLTest, ATextureIsReloadedFromTheGivenFile)
{
    // Green goes into the file and red into the texture, so the colour on screen tells whether the
    // file was read.
    boost::intrusive_ptr<CImage> green = new CImage(EPF_R8G8B8A8, core::dimension2du(4, 4));
    green->fill(SColor(255, 0, 255, 0));
    CTextureManager& textures = *driver->getTextureManager();
    const std::string path = folder / "green.png";
    IImageWriter* writer = nullptr;
    // Takes the first image writer that accepts the file's extension and stops there. The
    // assertion below catches the case where none does.
    for (u32 i = 0; i < textures.getImageWriterCount() && writer == nullptr; ++i) {
        if (textures.getImageWriter(i)->isAWriteableFileExtension(path.c_str())) {
            writer = textures.getImageWriter(i);
        }
    }
    ASSERT_NE(writer, nullptr);
    {
        // The block ends the file's lifetime before any reload is asked for, so the picture is
        // completely written when the module opens it.
        boost::intrusive_ptr<io::IWriteFile> file = io::createWriteFile(path.c_str(), false, false);
        ASSERT_TRUE(file);
        ASSERT_TRUE(writer->writeImage(file.get(), green, 0));
    }
    boost::intrusive_ptr<CImage> red = new CImage(EPF_R8G8B8A8, core::dimension2du(4, 4));
    red->fill(SColor(255, 255, 0, 0));
    boost::intrusive_ptr<ITexture> texture = textures.addTexture("reloaded", red.get());
    ASSERT_TRUE(texture);
    texture->setMinFilter(ETF_NEAREST);
    texture->setMagFilter(ETF_NEAREST);

    makeQuads({{0, 0, kSide, kSide}});
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Substitute Textured", kTexturedFragment, texture.get());
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CImage> image = frame(material);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixel(32, 32), SColor(255, 255, 0, 0));

    // The first id is 50 above the texture's own and stands for a texture that doesn't exist, so
    // the picture must stay red. It has to come before the valid id, since after that reload the
    // texture is green and a wrong hit could no longer be seen.
    const struct {
        int32_t id;
        std::string file;
        SColor colour;
    } cases[] = {
        {texture->getId() + 50, path, SColor(255, 255, 0, 0)},
        {texture->getId(), path, SColor(255, 0, 255, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        dbgclient::PayloadWriter payload;
        payload.Int32(c.id).String(c.file);
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RELOAD_TEXTURE, payload.Data()));
        ASSERT_TRUE(tool.fence());
        image = frame(material);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getPixel(32, 32), c.colour);
    }
    // A reload keeps the tool's substitute.
    substitute(texture, 2);
    dbgclient::PayloadWriter again;
    again.Int32(texture->getId()).String(path);
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RELOAD_TEXTURE, again.Data()));
    ASSERT_TRUE(tool.fence());
    ASSERT_TRUE(texture->getSubstitute());
    EXPECT_STREQ(texture->getSubstitute()->getName(), "debugger_tex1x1_2d");
}

TEST_F(GPUDebuggerSubstituteGLTest, TestShadersAnswerWithTheCompilersLog)
{
    // `answers` is the number of messages expected and `log` tells whether the compiler's text
    // should have content. A shader that compiles is still answered, only with an empty log, while
    // a target name the module doesn't know gets no answer at all. The match is case sensitive, as
    // request 14 shows with a lower-case name.
    const struct {
        int32_t request;
        const char* target;
        const char* source;
        int answers;
        bool log;
    } cases[] = {
        {11, "GLSL ES Fragment", "void main(void) { gl_FragColor = vec4(1.0); }\n", 1, false},
        {12, "GLSL ES Fragment", "void main(void) { gl_FragColor = undefinedThing; }\n", 1, true},
        {13, "GLSL ES Vertex", "void main(void) { gl_Position = 3; }\n", 1, true},
        {14, "glsl es fragment", "void main(void) { }\n", 0, false},
        {15, "", "void main(void) { }\n", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        dbgclient::PayloadWriter payload;
        payload.Int32(c.request).String(c.target).String(c.source);
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_TEST_SHADER, payload.Data()));
        ASSERT_TRUE(tool.fence());
        const std::vector<dbgclient::Message> messages = tool.drain();
        // The exact count also shows that the drained list holds no message of the fence itself.
        // Since this assertion ends the test on a mismatch, messages[0] below exists whenever an
        // answer was expected.
        ASSERT_EQ(int(messages.size()), c.answers);
        if (c.answers == 0) {
            continue;
        }
        EXPECT_EQ(messages[0].type, CGPUDebugger::EOM_TEST_SHADER_LOG);
        dbgclient::PayloadReader reader(messages[0].payload);
        int32_t request = 0;
        std::string log;
        // The answer repeats the request number ahead of the log, which lets a tool match answers
        // to requests. No bytes may be left after the log.
        ASSERT_TRUE(reader.Int32(request) && reader.String(log));
        EXPECT_EQ(reader.Left(), 0u);
        EXPECT_EQ(request, c.request);
        EXPECT_EQ(!log.empty(), c.log) << log;
    }
}

// The client program's commands, run as a user would while the renderer's
// host pumps its network here.
TEST_F(GPUDebuggerSubstituteGLTest, TheClientsCommandsReachTheModule)
{
    // The client program makes its own connection for every command, so the fixture's tool gives
    // up its connection first.
    tool.close();
    boost::intrusive_ptr<ITexture> texture = addTexture("client", ETT_2D, 4, 4);
    ASSERT_TRUE(texture);
    makeQuads({{0, 0, kSide, kSide}});
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Client Flat", kRedFragment, nullptr);
    ASSERT_TRUE(material);
    const IShaderManager* shaders = driver->getShaderManager();
    boost::intrusive_ptr<IShaderProgram> program = shaders->getProgram(shaders->getProgramId("Client Flat"));
    ASSERT_TRUE(program);
    {
        // The program's own attributes with a blue fragment colour.
        boost::intrusive_ptr<io::CAttributes> dump = new io::CAttributes(driver);
        program->serializeAttributes(dump.get());
        // The code sits inside this group, and getString and setString work on the group that is
        // open. The group is closed again before writing, so that the file gets the whole dump.
        dump->beginGroup("FragmentShader");
        std::string code = dump->getString("Code");
        const size_t at = code.find("vec4(1.0, 0.0, 0.0, 1.0)");
        ASSERT_NE(at, std::string::npos);
        // 24 is the length of the red expression, and the blue one is just as long.
        code.replace(at, 24, "vec4(0.0, 0.0, 1.0, 1.0)");
        dump->setString("Code", code.c_str());
        dump->endGroup();
        boost::intrusive_ptr<io::IWriteFile> file = io::createWriteFile((folder / "blue.xml").c_str(), false, false);
        ASSERT_TRUE(file);
        ASSERT_TRUE(io::CXMLAttributesWriter(new io::CXMLWriter(file), true).write(dump.get()));
    }
    folder.Write("good.glsl", "void main(void) { gl_FragColor = vec4(1.0); }\n");
    folder.Write("bad.glsl", "void main(void) { gl_FragColor = undefinedThing; }\n");
    const std::string where = "127.0.0.1 " + std::to_string(debuggertest::Host().GetPort()) + " ";
    // Filled in by the first filter command's check and read by the three filter checks after it,
    // so that command has to stay ahead of them.
    const debugger::CGPUAnalyzer* analyzer = nullptr;

    // The commands build on each other and run in this order. The material numbers 2,1,3 are
    // packed into one key as 2 * 65536 + 1 * 256 + 3 = 131331. A filter command without numbers
    // clears its own kind, so after both kinds are cleared no draw filter remains. Malformed
    // arguments end with exit code 2, a failed compile or an absent log with 1.
    const struct {
        std::string command;
        int exitCode;
        std::string output;
        std::function<bool()> done;
    } cases[] = {
        {"substitute " + where + std::to_string(texture->getId()) + " 2", 0, "",
         [&] {
             return texture->getSubstitute() &&
                    texture->getSubstitute()->getName() == std::string("debugger_tex1x1_2d");
         }},
        {"substitute " + where + std::to_string(texture->getId()) + " 0", 0, "",
         [&] { return !texture->getSubstitute(); }},
        {"filter " + where + "draws 5 0x9", 0, "",
         [&] {
             analyzer = driver->getGPUAnalyzer();
             return analyzer != nullptr && analyzer->isDrawUidFiltered(5) && analyzer->isDrawUidFiltered(9);
         }},
        {"filter " + where + "materials 2,1,3", 0, "", [&] { return analyzer->isMaterialKeyFiltered(131331u); }},
        {"filter " + where + "draws", 0, "", [&] { return !analyzer->isDrawUidFiltered(5); }},
        {"filter " + where + "materials", 0, "", [&] { return !analyzer->hasDrawFilters(); }},
        {"filter " + where + "materials 2,1", 2, "usage", nullptr},
        {"substitute " + where + "x 1", 2, "usage", nullptr},
        {"shader-test " + where + "'GLSL ES Fragment' " + (folder / "good.glsl"), 0, "", nullptr},
        {"shader-test " + where + "'GLSL ES Fragment' " + (folder / "bad.glsl"), 1, "undefinedThing", nullptr},
        {"shader-test " + where + "'GLSL' " + (folder / "good.glsl") + " --wait 300", 1, "no compiler log", nullptr},
        {"program-replace " + where + "'Client Flat' " + (folder / "blue.xml"), 0, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        zktest::CommandOutcome outcome;
        std::atomic<bool> finished{false};
        // The command blocks until the client ends, and the client needs answers from the host,
        // which is pumped on the test's thread. Running both on one thread would leave each
        // waiting for the other. `outcome` is read only after the join, so it needs no lock. Error
        // output is merged into it, so usage text and compiler logs can be searched.
        std::thread client([&] {
            outcome = zktest::RunCommand(std::string(DBGCLIENT_PROGRAM) + " tessel " + c.command + " 2>&1");
            finished = true;
        });
        ASSERT_TRUE(debuggertest::PumpUntil([&] { return finished.load(); }));
        client.join();
        // Waits until the host has seen the client leave, so the next command doesn't meet the old
        // connection.
        ASSERT_TRUE(debuggertest::PumpUntil([] { return !debuggertest::Host().IsConnected(); }));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_NE(outcome.output.find(c.output), std::string::npos) << outcome.output;
        // Commands whose exit code and output say enough have no further check.
        if (c.done) {
            EXPECT_TRUE(c.done());
        }
    }
    // The replacement was the last command, and its effect shows only in a drawn frame, so it is
    // checked here.
    boost::intrusive_ptr<CImage> image = frame(material);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixel(32, 32), SColor(255, 0, 0, 255));
}

// Thumbnails show the texture itself, not the substitute the tool set; the
// substitute is back for the next frame.
TEST_F(GPUDebuggerSubstituteGLTest, ThumbnailsShowTheTextureNotItsSubstitute)
{
    ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
    boost::intrusive_ptr<CImage> green = new CImage(EPF_R8G8B8A8, core::dimension2du(4, 4));
    green->fill(SColor(255, 0, 255, 0));
    boost::intrusive_ptr<ITexture> texture = driver->getTextureManager()->addTexture("green", green.get());
    ASSERT_TRUE(texture);
    substitute(texture, 2);
    const boost::intrusive_ptr<ITexture> placeholder = texture->getSubstitute();
    ASSERT_TRUE(placeholder);
    // The window's target is ready for the thumbnails after a first frame.
    ASSERT_TRUE(driver->beginScene());
    driver->endScene();

    // With 1 the list carries thumbnails, where listedSubstitution() sends 0 and reads only the
    // state.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_TEXTURES, Ints({1})));
    ASSERT_TRUE(tool.fence());
    std::optional<dbgclient::TesselTexture> found;
    for (const dbgclient::Message& message : tool.drain()) {
        dbgclient::TesselTexture record;
        if (message.type == CGPUDebugger::EOM_TEXTURE && dbgclient::DecodeTesselTexture(message.payload, record) &&
            record.id == texture->getId()) {
            found = record;
        }
    }
    ASSERT_TRUE(found);
    // The record has to report the substitute as set while its thumbnail shows the texture's own
    // green.
    EXPECT_EQ(found->substitution, 2);
    ASSERT_EQ(found->thumbnail.size(), 128u * 128u * 4u);
    // The window is 64 x 64: the part of the thumbnail it holds.
    const size_t middle = (32u * 128u + 32u) * 4u;
    EXPECT_EQ(
        std::vector<uint8_t>(found->thumbnail.begin() + long(middle), found->thumbnail.begin() + long(middle) + 4),
        (std::vector<uint8_t>{0, 255, 0, 255}));
    // The same object must be back, not merely another placeholder of that kind.
    EXPECT_EQ(texture->getSubstitute(), placeholder);
}

// With texture fetches switched off by the capture filter, a textured draw
// reads its type's 1 x 1 placeholder (white at a quarter alpha) in place of
// the texture, a substitute set by the tool included; cleared, the filter
// gives the texture back at the next frame.
TEST_F(GPUDebuggerSubstituteGLTest, TextureFetchesOffReadThePlaceholder)
{
    boost::intrusive_ptr<CImage> green = new CImage(EPF_R8G8B8A8, core::dimension2du(4, 4));
    green->fill(SColor(255, 0, 255, 0));
    boost::intrusive_ptr<ITexture> texture = driver->getTextureManager()->addTexture("fetched", green.get());
    ASSERT_TRUE(texture);
    makeQuads({{0, 0, kSide, kSide}});
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Substitute Textured", kTexturedFragment, texture.get());
    ASSERT_TRUE(material);

    // Sends the complete filter every time and varies only the fetch switch. Clearing it is
    // therefore the same message with 0 in that place.
    const auto setFetchesOff = [this](int32_t off) {
        // mode, drawOff, rasterOff, textureFetchOff, first, last, by name, no names
        dbgclient::PayloadWriter writer;
        writer.Int32(0).Int32(0).Int32(0).Int32(off).Int32(0).Int32(1000000).Int32(0).Int32(0);
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_DEFAULT_FILTER, writer.Data()));
        ASSERT_TRUE(tool.fence());
    };
    struct Case {
        const char* name;
        int32_t fetchesOff;
        int32_t substitution;
        SColor expected;
    };
    // The third case first gives the texture its mip-level pictures, so white there shows that the
    // filter wins over a substitute. The last case goes back to green, which proves that neither
    // setting leaves anything behind. Alpha is listed but not compared.
    const Case cases[] = {
        {"the texture", 0, 0, SColor(255, 0, 255, 0)},
        {"fetches off", 1, 0, SColor(64, 255, 255, 255)},
        {"fetches off over a substitute", 1, 1, SColor(64, 255, 255, 255)},
        {"fetches on again", 0, 0, SColor(255, 0, 255, 0)},
    };
    // Without templates mode 1 would leave the texture with no substitute, and the third case
    // would only repeat the second.
    installTemplates("tools");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        substitute(texture, c.substitution);
        setFetchesOff(c.fetchesOff);
        const boost::intrusive_ptr<CImage> image = frame(material);
        ASSERT_TRUE(image);
        const SColor seen = image->getPixel(32, 32);
        EXPECT_EQ(seen.getRed(), c.expected.getRed());
        EXPECT_EQ(seen.getGreen(), c.expected.getGreen());
        EXPECT_EQ(seen.getBlue(), c.expected.getBlue());
    }
}

}  // namespace
