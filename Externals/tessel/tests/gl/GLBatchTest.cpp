/*
 * Draws the same two coloured cubes into two frames and requires the captured pictures to match
 * byte for byte. One frame issues a draw for each cube with its placement as the driver's world
 * transform; the other has a batcher write both cubes, with their placements, into one shared
 * buffer that a single draw call shows. The fixture's helpers share state: makeCube fills the
 * streams and indices and makeMaterial keeps the shader program, so both must run before drawFrame
 * reads them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CBatcher.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// WorldViewProjectionMatrix is the shader's one source of placement. In the batched frame the
// driver's three transforms stay identity, so each cube's placement has to be in the batched
// vertices already.
constexpr char kBatchColourVertex[] =
    "attribute highp vec4 Vertex;\n"
    "attribute lowp vec4 Color0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 colour;\n"
    "void main(void)\n{\n    colour = Color0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kBatchColourFragment[] =
    "varying lowp vec4 colour;\n"
    "void main(void)\n{\n    gl_FragColor = colour;\n}\n";

class GLBatchTest : public gltest::GLWindowTest {
protected:
    // A cube of side 2 about the origin, one colour per corner, as client
    // memory positions and colours with 16-bit triangle indices.
    void makeCube()
    {
        // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z: corner 5, binary
        // 101, lies at (1, -1, 1).
        std::vector<f32> xyz;
        std::vector<u8> rgba;
        for (u32 corner = 0; corner < 8; ++corner) {
            xyz.push_back((corner & 1) ? 1.0f : -1.0f);
            xyz.push_back((corner & 2) ? 1.0f : -1.0f);
            xyz.push_back((corner & 4) ? 1.0f : -1.0f);
            // The factors keep each channel within a byte: corner 7 gives 210, 115, 200.
            rgba.insert(rgba.end(), {static_cast<u8>(corner * 30), static_cast<u8>(255 - corner * 20),
                                     static_cast<u8>((corner & 1) ? 200 : 40), 255});
        }
        // Two triangles per side of the cube. The first six indices use corners 0 to 3, where bit
        // 2 is clear, and so form the side at z = -1.
        const u16 faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                             2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        ASSERT_TRUE(createVertexStreams(cube, (1u << EVA_POSITION) | (1u << EVA_COLOR0)));
        cube->setVertexCount(8);
        // Eight corners of three 4-byte floats make 96 bytes with a stride of 12; the colours
        // below take 8 * 4 = 32 bytes with a stride of 4.
        cube->setStream(0, SVertexStream(clientBuffer(EBT_VERTEX, xyz.data(), 96), 0, ECT_FLOAT, 3, 12), false);
        cube->setStream(1, SVertexStream(clientBuffer(EBT_VERTEX, rgba.data(), 32), 0, ECT_UNSIGNED_BYTE, 4, 4), false);
        cubeIndices =
            SIndexStream(clientBuffer(EBT_INDEX, faces, sizeof(faces)), 0, 36, 0, 8, EIT_16BIT, EPT_TRIANGLES);
    }

    boost::intrusive_ptr<IBuffer> clientBuffer(u16 type, const void* bytes, u32 size)
    {
        // The copy is needed because the callers pass arrays local to makeCube, which are gone
        // once it returns, while the buffer is read later when drawing.
        auto* data = new u8[size];
        std::memcpy(data, bytes, size);
        return driver->createBuffer(SBufferDesc(type, EBU_NONE, size, data));
    }

    boost::intrusive_ptr<CMaterial> makeMaterial()
    {
        program = driver->getGLSLShaderManager()->getProgramFromSources(
            "Batch Colour", "BatchColourVS.glsl", kBatchColourVertex, "BatchColourFS.glsl", kBatchColourFragment);
        EXPECT_TRUE(program);
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        CMaterialRendererManager::SCreationContext context;
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            manager.beginMaterialRenderer(driver, "Batch Colour", nullptr, true, context);
        // A null result from beginMaterialRenderer means the context has to be filled with a
        // technique and a pass; otherwise the renderer it returned is used as it is.
        if (!renderer) {
            context.beginTechnique("base", true);
            context.beginPass(program.get(), SRenderState());
            context.endTechnique(true, 0);
            renderer = manager.endMaterialRenderer(context);
        }
        EXPECT_TRUE(renderer);
        return renderer ? new CMaterial(renderer.get()) : nullptr;
    }

    static core::matrix4 placement(f32 x, f32 turn)
    {
        core::matrix4 world;
        world.setRotationDegrees(core::vector3df(30.0f, turn, 0.0f));
        // Scaling comes before setTranslation, so the cube shrinks to a side of 0.6 while x and
        // 0.1 enter the matrix unscaled.
        for (u32 i = 0; i < 12; ++i) {
            world[i] *= 0.3f;
        }
        world.setTranslation(core::vector3df(x, 0.1f, 0.0f));
        return world;
    }

    boost::intrusive_ptr<CImage> drawFrame(const std::vector<core::matrix4>& worlds, bool batched,
                                           const boost::intrusive_ptr<CMaterial>& material)
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        // The slots are reset for each frame, because the unbatched path leaves the last cube's
        // placement in ETS_WORLD.
        for (E_TRANSFORMATION_STATE slot : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD}) {
            driver->setTransform(slot, core::matrix4());
        }
        if (!batched) {
            driver->setMaterial(material);
            for (const core::matrix4& world : worlds) {
                driver->setTransform(ETS_WORLD, world);
                EXPECT_TRUE(driver->drawImpl(cube, cubeIndices));
            }
        } else {
            // Needs the program stored by makeMaterial.
            boost::intrusive_ptr<CBatcher> batcher = new CBatcher(*program);
            boost::intrusive_ptr<CMaterial> batchMaterial = batcher->getBatchMaterial(*material, 0);
            EXPECT_TRUE(batchMaterial);
            // Room for 64 vertices of 16 bytes and 64 triangles of three 16-bit indices. Two cubes
            // take 16 vertices and 24 triangles; a sixth cube would need 72 triangles and no
            // longer fit.
            boost::intrusive_ptr<scene::CBatchMeshBuffer> batch =
                new scene::CBatchMeshBuffer(16 * 64, 2 * 3 * 64, driver, EBU_NONE, 0xFFFFFFFFu, EIT_16BIT);
            // 12 bytes of position and 4 of colour make the stride of 16.
            const u32 stride = batcher->setUpBatchLayout(*batch);
            EXPECT_EQ(stride, 16u);
            for (u32 i = 0; i < worlds.size(); ++i) {
                SBatchSource source;
                source.streams = cube.get();
                mapStreamsOfAttributes(cube.get(), source.streamOfAttribute);
                source.endVertex = 8;
                source.material = material.get();
                source.indexStream = &cubeIndices;
                source.endPrimitive = 12;
                SBatchTarget target;
                target.streams = batch->getVertexStreams();
                mapStreamsOfAttributes(target.streams, target.streamOfAttribute);
                // Cubes are packed without gaps: cube 1 starts at vertex 8 and, below, at triangle
                // 12.
                target.firstVertex = 8 * i;
                target.attributeMask = 0xFFFFFFFFu;
                target.indexBuffer = batch->getIndexBuffer();
                target.indexType = EIT_16BIT;
                target.firstTriangle = 12 * i;
                EXPECT_TRUE(batcher->batchItem(source, target, worlds[i]));
            }
            // The fill levels are set by hand after the items are written. Two cubes give 16
            // vertices in 256 bytes and 72 indices in 144 bytes.
            const u32 vertices = 8 * static_cast<u32>(worlds.size());
            batch->VertexBytesUsed = vertices * stride;
            batch->IndexBytesUsed = 36 * 2 * static_cast<u32>(worlds.size());
            batch->getVertexStreams()->setVertexCount(vertices);
            SIndexStream& primitives = batch->getIndexStream();
            primitives.FirstVertex = 0;
            primitives.EndVertex = vertices;
            primitives.IndexCount = 36 * static_cast<u32>(worlds.size());
            driver->setMaterial(batchMaterial, batcher->getBatchAttributeMap(nullptr));
            EXPECT_TRUE(driver->drawImpl(batch->getVertexStreams(), primitives));
        }
        boost::intrusive_ptr<CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        return image;
    }

    // Set by makeMaterial and read by the batched path of drawFrame.
    boost::intrusive_ptr<IShaderProgram> program;
    boost::intrusive_ptr<CVertexStreams> cube;
    SIndexStream cubeIndices;
};

TEST_F(GLBatchTest, TwoCubesBatchedLookAsTheyDoDrawnOneByOne)
{
    makeCube();
    boost::intrusive_ptr<CMaterial> material = makeMaterial();
    ASSERT_TRUE(material);
    // The cubes differ in both position and turn, so using one placement for both would change the
    // picture.
    const std::vector<core::matrix4> worlds = {placement(-0.5f, 40.0f), placement(0.45f, -25.0f)};
    boost::intrusive_ptr<CImage> single = drawFrame(worlds, false, material);
    boost::intrusive_ptr<CImage> batched = drawFrame(worlds, true, material);
    ASSERT_TRUE(single);
    ASSERT_TRUE(batched);
    // The comparison below runs over whole rows, so both images must have the same row length.
    ASSERT_EQ(single->getPitch(), batched->getPitch());
    // Both cubes show: a good part of the window is covered.
    u32 covered = 0;
    for (u32 y = 0; y < 64; ++y) {
        for (u32 x = 0; x < 64; ++x) {
            const u8* p = single->getData() + y * single->getPitch() + x * 4;
            // The frame is cleared to black, so a pixel with a non-zero colour channel belongs to
            // a cube.
            covered += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
        }
    }
    // Guards against two empty frames passing as equal; 400 is about a tenth of the 4096 pixels.
    EXPECT_GT(covered, 400u);
    EXPECT_EQ(std::memcmp(single->getData(), batched->getData(), single->getPitch() * 64), 0);
}

}  // namespace
