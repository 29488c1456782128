// The engine debugger module against a small scene drawn for real: a camera,
// two textured quads in one shared vertex buffer and a gradient texture the
// test can predict. The tool is the test client over loopback; while the
// renderer stands at a break, the client talks from its own thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "../ToolConnection.h"
#include "DebuggerTestShaders.h"
#include "GLTestWindow.h"
#include "TesselDecoders.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"
#include "zktest/tessel/OnePassRenderer.h"

using namespace tessel;
using namespace tessel::video;
using debuggertest::Host;
using debuggertest::Ints;
using debuggertest::Tool;
using tessel::debugger::CGPUDebugger;

namespace {

// Side of the square window in pixels. The break test expects colour, depth and stencil images of
// exactly this size, so the colour image holds 256 * 256 * 4 = 262144 bytes.
constexpr int kWindow = 256;
// 64 is tied to two formulas: a channel step of 4 reaches 63 * 4 = 252 and still fits a byte, and
// a 128 pixel thumbnail covers each texel with exactly two pixels per axis.
constexpr u32 kGradient = 64;

constexpr char kTexturedVertex[] =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 TexCoord0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    uv = TexCoord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
using debuggertest::kTexturedFragment;

// The gradient: red grows to the right, green downwards, blue is fixed.
SColor gradientTexel(u32 x, u32 y)
{
    // Texel (1, 3) gives red 4, green 12, blue 128. Neighbours differ by 4 in one channel, which
    // is more than the tolerance of 2 in the thumbnail check, so a picture shifted by one texel is
    // still caught.
    return SColor(255, x * 4, y * 4, 128);
}

// Builds the scene once per test and offers the frame and settings helpers. The window, device and
// driver come from the base class; the engine objects kept here have to be gone before its
// TearDown runs.
class GPUDebuggerSceneGLTest : public gltest::GLWindowTest {
protected:
    // The size is set in the constructor because googletest constructs the fixture before it calls
    // SetUp, where the base class does its work.
    GPUDebuggerSceneGLTest() { window.size = kWindow; }

    void SetUp() override
    {
        GLWindowTest::SetUp();
        // A failed ASSERT in the base SetUp leaves that function only. Without this check the
        // lines below would go on with a device that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        debugger = device->getGPUDebugger();
        ASSERT_NE(debugger, nullptr);
        // Thumbnails and tiles draw through the 2D drawer's default effects.
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
        // The name matters: the texture list test finds this texture by "gradient" and expects it
        // as the registered name too.
        gradient = makeTexture("gradient", kGradient, kGradient, gradientTexel);
        ASSERT_TRUE(gradient);

        boost::intrusive_ptr<IShaderProgram> program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Debugger Textured", "DebuggerTexturedVS.glsl", kTexturedVertex, "DebuggerTexturedFS.glsl",
            kTexturedFragment);
        ASSERT_TRUE(program);
        renderer = zktest::tessel::OnePassRenderer(driver, "Debugger Textured", program.get(), SRenderState());
        ASSERT_TRUE(renderer);
        material = new CMaterial(renderer.get());
        const u16 parameter = material->getParameterID("texture0");
        // The parameter is looked up by its name in the shader, so a renamed sampler shows here
        // and not as a wrongly drawn quad.
        ASSERT_NE(parameter, CMaterialRenderer::INVALID_ID);
        ASSERT_TRUE(material->setParameterTexture(parameter, 0, gradient.get()));

        // Two quads side by side, both in one interleaved buffer: positions
        // (x, y, z) and texture coordinates (u, v), texel row 0 at the top.
        const std::vector<f32> vertices = {
            -0.9f, 0.4f,  0.0f, 0.0f,  0.0f, -0.9f, -0.4f, 0.0f, 0.0f, 1.0f, -0.1f, -0.4f, 0.0f,  1.0f,
            1.0f,  -0.1f, 0.4f, 0.0f,  1.0f, 0.0f,  0.1f,  0.4f, 0.0f, 0.0f, 0.0f,  0.1f,  -0.4f, 0.0f,
            0.0f,  1.0f,  0.9f, -0.4f, 0.0f, 1.0f,  1.0f,  0.9f, 0.4f, 0.0f, 1.0f,  0.0f,
        };
        // 8 vertices of 5 floats are 40 floats, or 160 bytes. The buffer list and the draw state
        // are both checked against this 160.
        const u32 size = static_cast<u32>(vertices.size() * sizeof(f32));
        // The bytes are handed over in the buffer description below. The break test later reads
        // them through getClientData() and compares them with what the client received.
        auto* data = new u8[size];
        std::memcpy(data, vertices.data(), size);
        vertexBuffer = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
        ASSERT_TRUE(vertexBuffer);
        ASSERT_TRUE(createVertexStreams(streams, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0)));
        streams->setVertexCount(8);
        // The stride of 20 bytes is five floats of 4 bytes. Position takes the first three, so the
        // texture coordinates of the next stream start at byte 12; a new vertex field changes the
        // strides and the offsets behind it.
        streams->setStream(0, SVertexStream(vertexBuffer, 0, ECT_FLOAT, 3, 20), false);
        streams->setStream(1, SVertexStream(vertexBuffer, 12, ECT_FLOAT, 2, 20), false);
        // The indices count from the start of the shared vertex buffer, so the second quad names
        // vertices 4 to 7 directly. Its six indices begin at byte 6 * 2 = 12, the offset that
        // frame() passes for the second draw.
        const u16 indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        auto* indexData = new u8[sizeof indices];
        std::memcpy(indexData, indices, sizeof indices);
        indexBuffer = driver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, sizeof indices, indexData));
        ASSERT_TRUE(indexBuffer);

        scene::CSceneManager* scene = device->getSceneManager();
        // The camera stands at z = 2 and faces the quads at z = 0, so depth runs towards negative
        // z. The break test relies on that when it compares the z of far and near corners.
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 2), core::vector3df(0, 0, 0));
        camera->setName("camera");
        // The window is square, so the ratio is 1; the draw state must report the same value.
        camera->setAspectRatio(1.0f);
        ASSERT_TRUE(scene->getRootSceneNode()->addChild(camera.get()));
        scene->setActiveCamera(camera.get());
        // The frames here draw the quads directly and do not go through the scene manager, so the
        // camera's transform and then its view are brought up to date by hand, in that order.
        camera->updateAbsolutePosition();
        camera->updateView();
    }

    void TearDown() override
    {
        // The client goes first, while the debugger and the device it talks to still exist.
        tool.close();
        // The override is static and does not go away with the camera. A test that stops between
        // switching the view on and off would otherwise pass its view on to the next test.
        scene::CCameraSceneNode::setViewOverride(false, core::matrix4());
        // Without these resets the references would last until the fixture's destructor, which
        // googletest runs after TearDown and therefore after the base class has finished its own.
        camera = nullptr;
        streams = nullptr;
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
        material = nullptr;
        renderer = nullptr;
        gradient = nullptr;
        GLWindowTest::TearDown();
    }

    // Texel is any callable that takes (x, y) and gives an SColor. The result is null when the
    // texture can't be created or registered, so callers assert on it before use.
    template <typename Texel>
    boost::intrusive_ptr<ITexture> makeTexture(const char* textureName, u32 width, u32 height, Texel texel)
    {
        STextureDesc desc;
        desc.width = width;
        desc.height = height;
        boost::intrusive_ptr<ITexture> texture = driver->createTexture(textureName, desc);
        if (!texture) {
            return nullptr;
        }
        auto* glTexture = static_cast<CCommonGLDriver::CTexture*>(texture.get());
        // The size comes from the texture and not from width * height * 4; the loop fills just the
        // texels of level 0 at the front.
        auto* texels = new u8[glTexture->getDataSize()];
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
                const SColor color = texel(x, y);
                // The channels are written one by one so that the byte order does not depend on
                // how SColor packs its value.
                const u8 bytes[4] = {static_cast<u8>(color.getAlpha()), static_cast<u8>(color.getRed()),
                                     static_cast<u8>(color.getGreen()), static_cast<u8>(color.getBlue())};
                // Rows follow each other without padding: texel (2, 1) of the 64 wide gradient
                // lands at (1 * 64 + 2) * 4 = 264. The cast widens the product before it can
                // overflow 32 bits.
                std::memcpy(texels + (static_cast<size_t>(y) * width + x) * 4, bytes, 4);
            }
        }
        // The texels have to be in place before level 0 is marked as changed.
        glTexture->setData(texels, true, false);
        glTexture->markLevelDirty(0, false);
        // Nearest filtering keeps a drawn pixel equal to one texel. With blending between texels
        // the thumbnail test could not work out its expected colours as x / 2 and y / 2.
        texture->setMinFilter(ETF_NEAREST);
        texture->setMagFilter(ETF_NEAREST);
        // The tool's messages name a texture by its id, so one without a valid id is of no use to
        // the tests and counts as a failure.
        if (driver->getTextureManager()->registerTexture(texture) == ITexture::INVALID_ID) {
            return nullptr;
        }
        return texture;
    }

    // One frame of the scene: the module's frame step, then both quads.
    // Answers the picture before it is presented.
    boost::intrusive_ptr<CImage> frame()
    {
        debugger->Update();
        // EXPECT is used because this function returns a value; the ASSERT macros only compile in
        // functions that return void.
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        // The camera comes before the draws so that they use its view and projection. The world
        // matrix is then reset to identity, which the break test expects to find in the draw
        // state.
        camera->render(0);
        driver->setTransform(ETS_WORLD, core::matrix4());
        driver->setMaterial(material);
        driver->draw(streams, SIndexStream(indexBuffer, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES));
        // Second quad: byte offset 12 and first vertex 4. The mode two test looks for exactly
        // these two numbers in the second draw state.
        driver->draw(streams, SIndexStream(indexBuffer, 12, 6, 4, 8, EIT_16BIT, EPT_TRIANGLES));
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        // The buffers are not swapped here. The test that looks for the swap scope drives its own
        // frame for that reason.
        driver->endScene();
        return image;
    }

    // Compares byte for byte with no tolerance, as both pictures come from the same renderer and
    // scene. Size and pitch are checked first, otherwise memcmp could run past the end of the
    // smaller picture.
    static bool samePixels(const CImage& a, const CImage& b)
    {
        if (a.getDimension() != b.getDimension() || a.getPitch() != b.getPitch()) {
            return false;
        }
        return std::memcmp(a.getData(), b.getData(), static_cast<size_t>(a.getPitch()) * a.getDimension().Height) == 0;
    }

    // Sends the settings and waits until the module has them.
    void settings(const std::vector<int32_t>& recording, std::initializer_list<uint32_t> on)
    {
        // One byte per switch, all off unless listed: {5} sets byte 5 to 1. The ids are used as
        // indexes unchecked, so they must stay below kSwitchCount.
        std::vector<uint8_t> switches(CGPUDebugger::kSwitchCount, 0);
        for (uint32_t id : on) {
            switches[id] = 1;
        }
        dbgclient::PayloadWriter writer;
        for (int32_t value : recording) {
            writer.Int32(value);
        }
        // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
        // goes on to its next line.
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RECORDING, writer.Data()));
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SCOPE_SWITCHES, switches));
        ASSERT_TRUE(tool.fence());
    }

    zktest::TempFolder folder{"gpu_debugger_gl"};
    // Borrowed from the device in SetUp and never deleted here.
    CGPUDebugger* debugger = nullptr;
    // In the break tests a second thread uses this client while the main thread is held inside
    // frame(). The main thread must not touch it again before it has joined that thread.
    Tool tool;
    boost::intrusive_ptr<ITexture> gradient;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
    boost::intrusive_ptr<CMaterial> material;
    boost::intrusive_ptr<IBuffer> vertexBuffer;
    boost::intrusive_ptr<IBuffer> indexBuffer;
    boost::intrusive_ptr<CVertexStreams> streams;
    boost::intrusive_ptr<scene::CCameraSceneNode> camera;
};

// Takes a picture, has the thumbnails drawn, and takes the picture again. Thumbnails go through
// the same driver as the scene, so any render state they left behind would show up in the second
// frame.
TEST_F(GPUDebuggerSceneGLTest, TextureListWithThumbnailsLeavesTheNextFrameAsItWas)
{
    ASSERT_TRUE(tool.connect());
    boost::intrusive_ptr<CImage> before = frame();
    ASSERT_TRUE(before);
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_TEXTURES, Ints({1})));
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].type, CGPUDebugger::EOM_TEXTURES_BEGIN);
    std::optional<dbgclient::TesselTexture> found;
    // Message 0 is the start of the list, so the textures begin at index 1. No other message type
    // may come between them.
    for (size_t i = 1; i < messages.size(); ++i) {
        ASSERT_EQ(messages[i].type, CGPUDebugger::EOM_TEXTURE);
        dbgclient::TesselTexture texture;
        ASSERT_TRUE(dbgclient::DecodeTesselTexture(messages[i].payload, texture));
        // This holds for every listed texture, including those that the engine or the default
        // effects registered, and not just for the gradient.
        EXPECT_EQ(texture.thumbnailWidth, 128u) << texture.name;
        if (texture.name == "gradient") {
            found = texture;
        }
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, gradient->getId());
    EXPECT_EQ(found->registeredName, "gradient");
    EXPECT_EQ(found->width, kGradient);
    EXPECT_EQ(found->height, kGradient);
    // ASSERT and not EXPECT: the loop below indexes into the thumbnail and must not run on a
    // shorter one.
    ASSERT_EQ(found->thumbnail.size(), 128u * 128u * 4u);
    // Two thumbnail pixels per texel, rows from the top.
    u32 wrong = 0;
    // A step of 3 lands on even and odd pixels in turn, so both pixels of a texel pair get tested:
    // x = 3 falls in texel 1, x = 6 in texel 3. That makes 43 * 43 samples.
    for (u32 y = 0; y < 128; y += 3) {
        for (u32 x = 0; x < 128; x += 3) {
            const SColor expected = gradientTexel(x / 2, y / 2);
            // The answer holds red, green, blue from byte 0, unlike the texture's own memory,
            // where alpha comes first.
            const u8* p = &found->thumbnail[(static_cast<size_t>(y) * 128 + x) * 4];
            const bool near = std::abs(p[0] - static_cast<int>(expected.getRed())) <= 2 &&
                              std::abs(p[1] - static_cast<int>(expected.getGreen())) <= 2 &&
                              std::abs(p[2] - static_cast<int>(expected.getBlue())) <= 2;
            // Misses are counted so that a broken thumbnail gives one failure instead of well over
            // a thousand.
            wrong += near ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0u);

    boost::intrusive_ptr<CImage> after = frame();
    ASSERT_TRUE(after);
    EXPECT_TRUE(samePixels(*before, *after));
}

TEST_F(GPUDebuggerSceneGLTest, TextureLevelsComeInTilesOfAtMost256)
{
    // 1000 is chosen so that level 1 is still wider than one tile. The masks keep the channels in
    // a byte: x = 300 gives 44.
    boost::intrusive_ptr<ITexture> wide =
        makeTexture("wide", 1000, 300, [](u32 x, u32 y) { return SColor(255, x & 0xFF, y & 0xFF, 7); });
    ASSERT_TRUE(wide);
    boost::intrusive_ptr<ITexture> tiny = makeTexture("tiny", 1, 1, [](u32, u32) { return SColor(255, 9, 9, 9); });
    ASSERT_TRUE(tiny);
    ASSERT_TRUE(tool.connect());

    struct Case {
        ITexture* texture;
        int32_t level;
        // In the order of arrival; the loop compares message i with tile i.
        std::vector<std::vector<u32>> tiles;  // x, y, width, height
        u32 levelWidth;
        u32 levelHeight;
    };
    // Level 1 of 1000 x 300 is 500 x 150, so its width splits into 256 + 244 while the height fits
    // one row. Level 3 of a 1 x 1 texture would shift down to 0 but stays at 1 x 1. The gradient
    // fits in a single tile.
    const Case cases[] = {
        {wide.get(), 1, {{0, 0, 256, 150}, {256, 0, 244, 150}}, 500, 150},
        {tiny.get(), 3, {{0, 0, 1, 1}}, 1, 1},
        {gradient.get(), 0, {{0, 0, 64, 64}}, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture->getName());
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_TEXTURE_LEVEL, Ints({c.texture->getId(), c.level})));
        ASSERT_TRUE(tool.fence());
        const std::vector<dbgclient::Message> messages = tool.drain();
        // Has to stop the test on a mismatch, since c.tiles[i] below is indexed by message number.
        ASSERT_EQ(messages.size(), c.tiles.size());
        for (size_t i = 0; i < messages.size(); ++i) {
            dbgclient::TesselTile tile;
            ASSERT_TRUE(dbgclient::DecodeTesselTile(messages[i].payload, tile));
            EXPECT_EQ(tile.textureId, c.texture->getId());
            EXPECT_EQ(tile.level, c.level);
            EXPECT_EQ(tile.levelWidth, c.levelWidth);
            EXPECT_EQ(tile.levelHeight, c.levelHeight);
            EXPECT_EQ((std::vector<u32>{tile.x, tile.y, tile.width, tile.height}), c.tiles[i]);
        }
    }
    // The gradient's level 0 comes back texel for texel.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_TEXTURE_LEVEL, Ints({gradient->getId(), 0})));
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    ASSERT_EQ(messages.size(), 1u);
    dbgclient::TesselTile tile;
    ASSERT_TRUE(dbgclient::DecodeTesselTile(messages[0].payload, tile));
    u32 wrong = 0;
    for (u32 y = 0; y < kGradient; ++y) {
        for (u32 x = 0; x < kGradient; ++x) {
            const SColor expected = gradientTexel(x, y);
            const u8* p = &tile.pixels[(static_cast<size_t>(y) * kGradient + x) * 4];
            // The conditional binds weaker than ||, so the whole chain decides between 1 and 0.
            // Unlike the thumbnail, which is drawn, a tile must match exactly.
            wrong += p[0] != expected.getRed() || p[1] != expected.getGreen() || p[2] != expected.getBlue() ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u);
    // An id that names no texture sends nothing.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_TEXTURE_LEVEL, Ints({4000, 0})));
    ASSERT_TRUE(tool.fence());
    // The fence has already come back, so an empty queue means no answer was sent, and not that
    // one is still on its way.
    EXPECT_TRUE(tool.drain().empty());
}

TEST_F(GPUDebuggerSceneGLTest, SceneGraphBuffersAndAllocationRecords)
{
    // A sibling of the fixture's camera. It is added later, so it must come after it in the scene
    // list.
    boost::intrusive_ptr<scene::CCameraSceneNode> second(new scene::CCameraSceneNode);
    second->setName("second");
    ASSERT_TRUE(device->getSceneManager()->getRootSceneNode()->addChild(second.get()));
    ASSERT_TRUE(tool.connect());
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SCENE));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_BUFFERS));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ALLOCATIONS));
    // No node is called "none", and the module stays silent: four requests, three answers.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_NODE, {'n', 'o', 'n', 'e', 0}));
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    // The answers come in the order of the requests, which lets the code below pick each message
    // by position.
    ASSERT_EQ(Tool::types(messages), (std::vector<int32_t>{38, 51, 62}));

    std::vector<dbgclient::TesselSceneNode> nodes;
    ASSERT_TRUE(dbgclient::DecodeTesselScene(messages[0].payload, nodes));
    ASSERT_EQ(nodes.size(), 3u);
    // The list is flat, with the parent ahead of its children. The child counts are what describes
    // the tree: two under the root, none under either camera.
    EXPECT_EQ(nodes[0].children, 2u);
    EXPECT_EQ(nodes[1].name, "camera");
    EXPECT_EQ(nodes[1].children, 0u);
    EXPECT_EQ(nodes[2].name, "second");
    EXPECT_EQ(nodes[2].children, 0u);
    EXPECT_EQ(nodes[1].type.size(), 4u);

    std::vector<dbgclient::TesselBuffer> buffers;
    ASSERT_TRUE(dbgclient::DecodeTesselBufferList(messages[1].payload, buffers));
    // Compared with the module's own count and not with 2, because other parts of the engine can
    // own buffers as well.
    EXPECT_EQ(buffers.size(), debugger->getBufferCount());
    // A buffer's id on the wire is its address cut to 32 bits, so the local address is cut the
    // same way: 0x7f0012345678 becomes 0x12345678. Comparing full pointers would fail on a 64-bit
    // build.
    const auto byId = [&](const IBuffer* buffer) {
        return std::find_if(buffers.begin(), buffers.end(), [&](const dbgclient::TesselBuffer& b) {
            return b.id == static_cast<int32_t>(reinterpret_cast<uintptr_t>(buffer));
        });
    };
    const auto vertices = byId(vertexBuffer.get());
    ASSERT_NE(vertices, buffers.end());
    EXPECT_EQ(vertices->size, 160);
    EXPECT_EQ(vertices->kind, static_cast<u32>(EBT_VERTEX));
    EXPECT_TRUE(vertices->clientData);
    // The list describes buffers without sending their bytes; the contents travel with the draw
    // state of a break.
    EXPECT_FALSE(vertices->hasContents);
    const auto indices = byId(indexBuffer.get());
    ASSERT_NE(indices, buffers.end());
    EXPECT_EQ(indices->kind, static_cast<u32>(EBT_INDEX));

    dbgclient::PayloadReader reader(messages[2].payload);
    // Both start at -1 so that a value nobody read can't pass for the expected 0.
    int32_t records = -1;
    int32_t keys = -1;
    ASSERT_TRUE(reader.Int32(records) && reader.Int32(keys));
    EXPECT_EQ(records, 0);
    EXPECT_EQ(keys, 0);

    // A buffer made or dropped changes the registry at once.
    const size_t count = debugger->getBufferCount();
    boost::intrusive_ptr<IBuffer> extra = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_STATIC, 64));
    EXPECT_EQ(debugger->getBufferCount(), count + 1);
    // This was the sole reference, so the buffer is destroyed on this line and the count must
    // already be back on the next.
    extra = nullptr;
    EXPECT_EQ(debugger->getBufferCount(), count);
}

TEST_F(GPUDebuggerSceneGLTest, RenderersAndTheirPasses)
{
    ASSERT_TRUE(tool.connect());
    const int32_t id = renderer->getId();
    const int32_t techniques = renderer->getTechniqueCount();
    // Five requests follow, and three of them get an answer: the list, the known renderer, and the
    // last pass request.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RENDERERS));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RENDERER, Ints({id})));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RENDERER, Ints({4000})));
    // Technique index equal to the count, a pass past the technique's, an
    // unknown renderer: nothing fits, no answer.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PASSES, Ints({3, id, techniques, 0, id, 0, 1, 4000, 0, 0})));
    // One fitting entry among others, and a count past the payload.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PASSES, Ints({9, id, techniques, 0, id, 0, 0})));
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    ASSERT_EQ(Tool::types(messages), (std::vector<int32_t>{56, 57, 69}));

    dbgclient::PayloadReader reader(messages[0].payload);
    int32_t count = 0;
    ASSERT_TRUE(reader.Int32(count));
    bool listed = false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t address = 0;
        int32_t references = 0;
        int32_t rendererId = 0;
        std::string rendererName;
        ASSERT_TRUE(reader.Int32(address) && reader.Int32(references) && reader.Int32(rendererId) &&
                    reader.String(rendererName));
        if (rendererId == id) {
            // The name is judged at the entry with the matching id, so another renderer with the
            // same name does not count.
            listed = rendererName == "Debugger Textured";
        }
    }
    EXPECT_TRUE(listed);
    // No bytes may remain; this catches a field that was added to the record or read with the
    // wrong size.
    EXPECT_EQ(reader.Left(), 0u);
    // The XML texts are the attribute writer's, in UTF-16.
    EXPECT_GT(messages[1].payload.size(), 16u);
    const std::vector<uint8_t>& passes = messages[2].payload;
    std::string narrow;
    // Keeps the low byte of each little-endian pair, so 69 00 becomes 'i'. That is enough for the
    // ASCII names searched for, and i + 1 < size leaves out a lone last byte.
    for (size_t i = 0; i + 1 < passes.size(); i += 2) {
        narrow.push_back(static_cast<char>(passes[i]));
    }
    EXPECT_NE(narrow.find("is_transparent"), std::string::npos);
    EXPECT_NE(narrow.find("technique"), std::string::npos);
    EXPECT_NE(narrow.find("<bool name=\"has_discard\" value=\"false\""), std::string::npos) << narrow;
}

// "has_discard" follows the first pass's program: a program whose fragment
// stage discards says so.
TEST_F(GPUDebuggerSceneGLTest, PassAttributesTellWhetherTheFirstPassDiscards)
{
    // A program that says its fragment stage discards; the pass attributes
    // read only its flags, nothing is drawn with it.
    class DiscardingProgram : public IShaderProgram {
    public:
        // The program has no id in the shader manager; the renderer below gets it by pointer, so
        // no lookup by name or id is needed.
        explicit DiscardingProgram(IVideoDriver* owner) : IShaderProgram(UNREGISTERED_ID, "Debugger Discard", owner)
        {
            setFlags(FLAG_HAS_DISCARD);
        }
        // There is nothing to release, because this class never creates a GL program.
        void unload() override {}
    };
    // Held until the end of the test, as the module reads the flags while it answers the requests
    // below.
    const boost::intrusive_ptr<IShaderProgram> program = new DiscardingProgram(driver);
    const boost::intrusive_ptr<CMaterialRenderer> discarding =
        zktest::tessel::OnePassRenderer(driver, "Debugger Discard", program.get(), SRenderState());
    ASSERT_TRUE(discarding);

    ASSERT_TRUE(tool.connect());
    // Two renderers with the same request, technique 0 and pass 0. Getting "false" for one and
    // "true" for the other shows that the value follows the program and is not fixed text.
    const struct {
        int32_t renderer;
        const char* hasDiscard;
    } cases[] = {{renderer->getId(), "false"}, {discarding->getId(), "true"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PASSES, Ints({1, c.renderer, 0, 0})));
        ASSERT_TRUE(tool.fence());
        const std::vector<dbgclient::Message> messages = tool.drain();
        ASSERT_EQ(Tool::types(messages), (std::vector<int32_t>{69}));
        std::string narrow;
        for (size_t i = 0; i + 1 < messages[0].payload.size(); i += 2) {
            narrow.push_back(static_cast<char>(messages[0].payload[i]));
        }
        EXPECT_NE(narrow.find(std::string("<bool name=\"has_discard\" value=\"") + c.hasDiscard + "\""),
                  std::string::npos)
            << narrow;
    }
}

TEST_F(GPUDebuggerSceneGLTest, ProgramsFilesAndSharedStrings)
{
    ASSERT_TRUE(tool.connect());
    const u16 programId = driver->getShaderManager()->getProgramId("Debugger Textured");
    // 0xFFFF stands for a name without a program. Sending it on would turn the request for one
    // program into one for an unknown id.
    ASSERT_NE(programId, 0xFFFF);
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PROGRAMS));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PROGRAM, Ints({programId})));
    // An id with no program behind it gets no answer, hence four messages for five requests.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PROGRAM, Ints({0xFFF0})));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RES_FILES));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SHARED_STRINGS));
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    ASSERT_EQ(Tool::types(messages), (std::vector<int32_t>{58, 59, 49, 50}));

    dbgclient::PayloadReader programs(messages[0].payload);
    int32_t count = 0;
    ASSERT_TRUE(programs.Int32(count));
    bool listed = false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t address = 0;
        int32_t references = 0;
        int32_t id = 0;
        std::string programName;
        int32_t override = -1;
        ASSERT_TRUE(programs.Int32(address) && programs.Int32(references) && programs.Int32(id) &&
                    programs.String(programName) && programs.Int32(override));
        // Once true it stays true, so later programs in the list can't undo the match.
        listed = listed || (id == programId && programName == "Debugger Textured" && override == 0);
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(programs.Left(), 0u);

    dbgclient::PayloadReader files(messages[2].payload);
    ASSERT_TRUE(files.Int32(count));
    // No particular file has to be listed; the check is that the count can be read and is not
    // negative.
    EXPECT_GE(count, 0);

    // The dump holds as many records as the count says, and no more bytes.
    dbgclient::PayloadReader strings(messages[3].payload);
    int32_t size = 0;
    ASSERT_TRUE(strings.Int32(count) && strings.Int32(size));
    // The size field must equal the bytes behind the header. The loop below relies on it, since it
    // runs until the reader is empty and not until the count is reached.
    ASSERT_EQ(strings.Left(), static_cast<size_t>(size));
    int32_t records = 0;
    while (strings.Left() > 0) {
        int32_t length = 0;
        ASSERT_TRUE(strings.Int32(length));
        ASSERT_GT(length, 0);
        std::string text;
        ASSERT_TRUE(strings.String(text));
        // The length on the wire includes the terminating zero: "uv" is sent with length 3.
        EXPECT_EQ(text.size() + 1, static_cast<size_t>(length));
        int32_t references = 0;
        ASSERT_TRUE(strings.Int32(references));
        ++records;
    }
    // The records were counted from the bytes alone, so this ties the header's count to the real
    // contents.
    EXPECT_EQ(records, count);
}

// What the client saw of one break.
struct BreakSeen {
    std::vector<int32_t> types;
    std::vector<int32_t> duringBreak;
    std::vector<dbgclient::TesselDrawState> drawStates;
    std::optional<dbgclient::TesselTrace> trace;
    std::vector<dbgclient::TesselImage> images;
    bool callStack = false;
};

// Reads TESSEL messages until the stencil image of a break, then COMMON's
// call stack.
void ReceiveBreak(Tool& tool, BreakSeen& seen)
{
    // Receive gives nothing when no message arrives in time. The loop then ends and the test fails
    // on its missing data instead of hanging.
    while (std::optional<dbgclient::Message> message = tool.client.Receive("TESSEL", 10000)) {
        seen.types.push_back(message->type);
        if (message->type == CGPUDebugger::EOM_DRAW_STATE) {
            dbgclient::TesselDrawState state;
            // A payload that can't be decoded is left out of the list, while its type is still
            // recorded. The tests notice through the number of entries.
            if (dbgclient::DecodeTesselDrawState(message->payload, state)) {
                seen.drawStates.push_back(state);
            }
        } else if (message->type == CGPUDebugger::EOM_TRACE) {
            dbgclient::TesselTrace trace;
            if (dbgclient::DecodeTesselTrace(message->payload, trace)) {
                seen.trace = trace;
            }
        } else if (message->type >= CGPUDebugger::EOM_COLOUR && message->type <= CGPUDebugger::EOM_STENCIL) {
            dbgclient::TesselImage image;
            if (dbgclient::DecodeTesselImage(message->type, message->payload, image)) {
                seen.images.push_back(image);
            }
            // Outside the decoding check on purpose: the stencil image ends the break even when
            // its contents can't be read.
            if (message->type == CGPUDebugger::EOM_STENCIL) {
                break;
            }
        }
    }
    std::optional<dbgclient::Message> stack = tool.client.Receive("COMMON", 10000);
    seen.callStack = stack.has_value() && stack->type == 6;
}

// The point where three planes meet, worked out here on its own.
core::vector3df Corner(const core::plane3df& a, const core::plane3df& b, const core::plane3df& c)
{
    const core::vector3df n1 = a.Normal;
    const core::vector3df n2 = b.Normal;
    const core::vector3df n3 = c.Normal;
    // Zero when two of the planes are parallel or all three share a direction. The callers combine
    // one of near or far, one of top or bottom, and one side, which do meet in a point.
    const f32 det = n1.dotProduct(n2.crossProduct(n3));
    // Cramer's rule for planes written as Normal * p + D = 0, hence the minus signs. The planes x
    // = 2, y = 3, z = 4 have D of -2, -3, -4 and det 1, which gives (2, 3, 4).
    return (n2.crossProduct(n3) * -a.D + n3.crossProduct(n1) * -b.D + n1.crossProduct(n2) * -c.D) / det;
}

TEST_F(GPUDebuggerSceneGLTest, BreakAtTheDrawScopeReportsTheDrawAndWaits)
{
    ASSERT_TRUE(tool.connect());
    // The draw scope is switch 5. The frame stops inside the first quad's draw and stays there
    // until the client sends the continue message.
    settings({1, 0, 1, 1}, {5});
    BreakSeen seen;
    // Started before frame(), because the main thread is stuck in the draw during the break and
    // could neither read the reports nor let the renderer go on.
    std::thread client([&] {
        ReceiveBreak(tool, seen);
        // While the frame stands: a texture list sends its start only, the
        // colour image is answered, then the frame goes on.
        tool.send(CGPUDebugger::EIM_TEXTURES, Ints({1}));
        tool.send(CGPUDebugger::EIM_COLOUR_IMAGE);
        // Two replies for two requests. Texture entries after the list's start would take the
        // second place and show up in duringBreak.
        for (int i = 0; i < 2; ++i) {
            if (std::optional<dbgclient::Message> reply = tool.client.Receive("TESSEL", 10000)) {
                seen.duringBreak.push_back(reply->type);
            }
        }
        // Switches off first, so that the second quad does not stop again.
        tool.send(CGPUDebugger::EIM_SCOPE_SWITCHES, std::vector<uint8_t>(22, 0));
        // This releases frame() on the main thread. Without it the test would never get to join().
        tool.send(CGPUDebugger::EIM_CONTINUE);
    });
    frame();
    // seen may be read from here on; before the join the client thread could still be writing to
    // it.
    client.join();
    EXPECT_TRUE(debugger->isRunning());
    const std::vector<int32_t> expected = {41, 42, 53, 46, 47, 48, 52, 40, 43, 44, 45};
    EXPECT_EQ(seen.types, expected);
    EXPECT_TRUE(seen.callStack);
    EXPECT_EQ(seen.duringBreak, (std::vector<int32_t>{36, 63}));

    // One state for a frame with two draws, as the second quad was drawn with the switches already
    // off.
    ASSERT_EQ(seen.drawStates.size(), 1u);
    const dbgclient::TesselDrawState& state = seen.drawStates[0];
    ASSERT_TRUE(state.hasCamera);
    EXPECT_EQ(state.nearValue, camera->getNearValue());
    EXPECT_EQ(state.farValue, camera->getFarValue());
    EXPECT_EQ(state.aspect, 1.0f);
    EXPECT_EQ(state.fov, camera->getFOV());
    EXPECT_FALSE(state.orthogonal);
    // The floats are compared exactly because they are sent unchanged. The driver's view and
    // projection can still be read after the frame, as nothing has replaced them since the draws.
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(state.cameraTransform[i], camera->getAbsoluteTransformation()[i]) << i;
        EXPECT_EQ(state.projection[i], driver->getTransform(ETS_PROJECTION)[i]) << i;
        EXPECT_EQ(state.view[i], driver->getTransform(ETS_VIEW)[i]) << i;
        EXPECT_EQ(state.world[i], core::matrix4()[i]) << i;
        EXPECT_EQ(state.decoding[i], core::matrix4()[i]) << i;
    }
    ASSERT_TRUE(state.hasFrustum);
    const core::plane3df* planes = camera->getViewFrustum().planes;
    using F = scene::SViewFrustum;
    // The order of the corners on the wire: far before near, left before right within each, and
    // top before bottom within each side. Corner 5, for instance, is near, bottom, left.
    const u32 order[8][3] = {
        {F::VF_FAR_PLANE, F::VF_TOP_PLANE, F::VF_LEFT_PLANE},
        {F::VF_FAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_LEFT_PLANE},
        {F::VF_FAR_PLANE, F::VF_TOP_PLANE, F::VF_RIGHT_PLANE},
        {F::VF_FAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_RIGHT_PLANE},
        {F::VF_NEAR_PLANE, F::VF_TOP_PLANE, F::VF_LEFT_PLANE},
        {F::VF_NEAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_LEFT_PLANE},
        {F::VF_NEAR_PLANE, F::VF_TOP_PLANE, F::VF_RIGHT_PLANE},
        {F::VF_NEAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_RIGHT_PLANE},
    };
    for (u32 i = 0; i < 8; ++i) {
        const core::vector3df corner = Corner(planes[order[i][0]], planes[order[i][1]], planes[order[i][2]]);
        // The tolerance grows with the distance, since float errors do too: a corner 50 units out
        // may be off by 0.05, one close to the origin by 0.001.
        const f32 tolerance = 1e-3f * std::max(1.0f, corner.getLength());
        EXPECT_NEAR(state.corners[i][0], corner.X, tolerance) << i;
        EXPECT_NEAR(state.corners[i][1], corner.Y, tolerance) << i;
        EXPECT_NEAR(state.corners[i][2], corner.Z, tolerance) << i;
    }
    // The far-top-left corner is up and to the left, beyond the near ones.
    EXPECT_LT(state.corners[0][0], 0.0f);
    EXPECT_GT(state.corners[0][1], 0.0f);
    // These three checks use plain directions. The loop above takes its planes through the same
    // enum as the engine and could not notice swapped names.
    EXPECT_LT(state.corners[0][2], state.corners[4][2]);

    // Both streams share the vertex buffer: one record with its contents.
    ASSERT_EQ(state.streamBuffers.size(), 2u);
    ASSERT_TRUE(state.streamBuffers[0].present);
    // The second stream's buffer was already sent, so its entry stays empty and both streams point
    // at buffer 0.
    EXPECT_FALSE(state.streamBuffers[1].present);
    EXPECT_EQ(state.streamBuffers[0].id, static_cast<int32_t>(reinterpret_cast<uintptr_t>(vertexBuffer.get())));
    ASSERT_TRUE(state.streamBuffers[0].hasContents);
    ASSERT_EQ(state.streamBuffers[0].contents.size(), 160u);
    EXPECT_EQ(std::memcmp(state.streamBuffers[0].contents.data(), vertexBuffer->getClientData(), 160), 0);
    ASSERT_EQ(state.streams.size(), 2u);
    EXPECT_EQ(state.streams[0].bufferIndex, 0u);
    EXPECT_EQ(state.streams[1].bufferIndex, 0u);
    EXPECT_EQ(state.streams[1].offset, 12);
    EXPECT_EQ(state.streams[1].stride, 20);
    EXPECT_EQ(state.streams[1].componentCount, 2);
    // The count belongs to the stream set, not to the draw: 8 vertices although this quad uses
    // four. Six indices make two triangles.
    EXPECT_EQ(state.vertexCount, 8);
    EXPECT_EQ(state.indexCount, 6);
    EXPECT_EQ(state.primitiveCount, 2);
    EXPECT_EQ(state.indexType, static_cast<u32>(EIT_16BIT));
    ASSERT_TRUE(state.indexBuffer.present);
    EXPECT_EQ(state.indexBuffer.id, static_cast<int32_t>(reinterpret_cast<uintptr_t>(indexBuffer.get())));
    // The whole index buffer is sent, 12 indices of 2 bytes, and not just the 12 bytes that this
    // draw reads.
    ASSERT_EQ(state.indexBuffer.contents.size(), 24u);

    // The break's trace: the draw is the last record; times start at 0.
    ASSERT_TRUE(seen.trace.has_value());
    ASSERT_FALSE(seen.trace->records.empty());
    EXPECT_EQ(seen.trace->records[0].begin, 0);
    const dbgclient::TesselTraceRecord& draw = seen.trace->records[static_cast<size_t>(seen.trace->recordIndex)];
    EXPECT_EQ(draw.name, "[Tessel] draw");
    // An index into the trace's list of draws, which holds this one draw because the break comes
    // before the second.
    ASSERT_EQ(draw.drawIndex, 0);
    ASSERT_EQ(seen.trace->draws.size(), 1u);
    EXPECT_EQ(seen.trace->draws[0].vertexCount, 8);
    EXPECT_EQ(seen.trace->draws[0].indexCount, 6);

    // Colour, depth and stencil of the whole window.
    ASSERT_EQ(seen.images.size(), 3u);
    for (const dbgclient::TesselImage& image : seen.images) {
        EXPECT_EQ(image.width, static_cast<u32>(kWindow));
        EXPECT_EQ(image.height, static_cast<u32>(kWindow));
    }
    EXPECT_EQ(seen.images[0].pixels.size(), static_cast<size_t>(kWindow) * kWindow * 4);
    // The depth image carries the camera's near and far values along with its pixels.
    EXPECT_EQ(seen.images[1].nearValue, camera->getNearValue());
    EXPECT_EQ(seen.images[1].farValue, camera->getFarValue());
}

TEST_F(GPUDebuggerSceneGLTest, EveryDrawSendsItsStateInModeTwo)
{
    ASSERT_TRUE(tool.connect());
    // Mode 2 with no switch on sends states without stopping, so both frames run through here on
    // the main thread with no client thread to release them.
    settings({1, 0, 2, 0}, {});
    frame();
    frame();
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    // Each frame brings one 41 and then a 42 for each of its two draws, so messages[2] is the
    // second quad of the first frame.
    EXPECT_EQ(Tool::types(messages), (std::vector<int32_t>{41, 42, 42, 41, 42, 42}));
    dbgclient::TesselDrawState second;
    ASSERT_TRUE(dbgclient::DecodeTesselDrawState(messages[2].payload, second));
    EXPECT_EQ(second.firstVertex, 4);
    EXPECT_EQ(second.indexOffset, 12);
}

TEST_F(GPUDebuggerSceneGLTest, AWatchedTextureBreaksAtItsDraws)
{
    ASSERT_TRUE(tool.connect());
    // A count, then pairs that end in a texture id. The unknown 3999 comes first on purpose, ahead
    // of the gradient that both quads use.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_WATCH_LIST, Ints({2, 0, 3999, 0, gradient->getId()})));
    settings({1, 0, 0, 0}, {});
    // The first entry names no texture, so the test stops there.
    frame();
    ASSERT_TRUE(tool.fence());
    // That frame() came back at all already shows there was no break, as no client thread was
    // running to continue it.
    EXPECT_TRUE(tool.drain().empty());

    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_WATCH_LIST, Ints({1, 0, gradient->getId()})));
    ASSERT_TRUE(tool.fence());
    int breaks = 0;
    std::thread client([&] {
        // One break per quad, both drawn with the gradient. No scope switch is on, so the watch
        // list alone is what stops the frame.
        for (int i = 0; i < 2; ++i) {
            BreakSeen seen;
            ReceiveBreak(tool, seen);
            // The trace can be missing when a message was late or unreadable. The break is then
            // not counted, but the client still sends the continue message so that frame() can
            // return.
            if (seen.trace &&
                seen.trace->records[static_cast<size_t>(seen.trace->recordIndex)].name == "[Tessel] draw") {
                ++breaks;
            }
            tool.send(CGPUDebugger::EIM_CONTINUE);
        }
    });
    frame();
    client.join();
    EXPECT_EQ(breaks, 2);
}

TEST_F(GPUDebuggerSceneGLTest, ScopesNobodyOpenedBeforeAppearInTheTrace)
{
    ASSERT_TRUE(tool.connect());
    settings({1, 0, 0, 0}, {});
    // The frame is driven by hand because frame() neither maps a buffer, nor draws in 2D, nor
    // swaps.
    debugger->Update();
    ASSERT_TRUE(driver->beginScene());
    {
        boost::intrusive_ptr<IBuffer> buffer =
            driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_DYNAMIC | EBU_WRITE, 64));
        ASSERT_TRUE(buffer);
        // The two mapping scopes expected below depend on this buffer having no client memory, so
        // that is checked before mapping it.
        ASSERT_EQ(buffer->getClientData(), nullptr);
        buffer->bind(0, 0);
        // A mapping can fail, and then there is nothing to unmap. The test still fails in that
        // case, because the unmap scope is missing from the trace.
        if (void* data = buffer->map(EBMA_WRITE, 0, 64, 0)) {
            std::memset(data, 0, 64);
            buffer->unmap();
        }
    }
    // The 2D drawer gathers its images into the driver's batch, drawn at
    // the flush under a scope with its own label.
    driver->begin2DMode();
    driver->get2DDrawer()->draw2DImage(gradient.get(), core::vector2di(0, 0));
    driver->flushIfBatching(EFF_DRAW_PENDING_BATCH);
    driver->end2DMode();
    driver->endScene();
    driver->swapBuffers(0);
    std::vector<std::string> names;
    // The trace is read straight from the module, so this part needs no answer from the client.
    for (const tessel::debugger::SScopeRecord& record : debugger->getTrace()) {
        names.push_back(record.name);
    }
    for (const char* expected :
         {"[Tessel] swap", "[Tessel] mapImpl", "[Tessel] unmapImpl", "[Tessel] drawPendingBatch"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
}

TEST_F(GPUDebuggerSceneGLTest, ViewMatrixMessageMovesTheCameraAndFlagZeroRestores)
{
    ASSERT_TRUE(tool.connect());
    boost::intrusive_ptr<CImage> before = frame();
    ASSERT_TRUE(before);
    // A view that looks at the quads from their left: they leave the middle.
    core::matrix4 view;
    // A shift by one unit along x moves quads that reach from -0.9 to 0.9 far enough for the
    // pictures to differ.
    view.setTranslation(core::vector3df(1.0f, 0.0f, 0.0f));
    dbgclient::PayloadWriter writer;
    writer.Int32(1);
    for (u32 i = 0; i < 16; ++i) {
        int32_t bits = 0;
        // The message reader takes integers, so each float is sent as its bit pattern: 1.0f goes
        // out as 0x3F800000. A cast would send 1 and lose all fractions.
        std::memcpy(&bits, &view[i], 4);
        writer.Int32(bits);
    }
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_VIEW_MATRIX, writer.Data()));
    // Without the fence the next frame could be drawn before the module has the new view, and the
    // pictures would be equal by chance of timing.
    ASSERT_TRUE(tool.fence());
    boost::intrusive_ptr<CImage> moved = frame();
    ASSERT_TRUE(moved);
    EXPECT_FALSE(samePixels(*before, *moved));
    // Flag 0 comes without a matrix; the camera's own view applies again.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_VIEW_MATRIX, Ints({0})));
    ASSERT_TRUE(tool.fence());
    boost::intrusive_ptr<CImage> restored = frame();
    ASSERT_TRUE(restored);
    // Exact equality shows that the override left nothing behind in the camera or in the driver.
    EXPECT_TRUE(samePixels(*before, *restored));
}

}  // namespace
