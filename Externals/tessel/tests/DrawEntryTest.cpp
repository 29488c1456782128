/*
 * Sends draws, material changes, lights and shader or texture commits through a null driver and
 * checks what reaches its back end. The fixture builds an application, then a device, then
 * CDrawRecordingDriver on that device. A draw either joins the current dynamic batch, where it
 * shows only as used bytes, or goes straight to drawImpl; a flush later sends the batch to
 * drawImpl too. The tests therefore look at the batch while it fills and at the recorded draws
 * after the step that should flush it. Materials are let go before the driver, and the driver
 * before the device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "MaterialFixtures.h"
#include "tessel/CZkfDevice.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/IDevice.h"
#include "tessel/SCreationParameters.h"
#include "tessel/createDevice.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IDefaultEffectDatabase.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SParticleDrawScope.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/task/TaskManager.h"

namespace tessel::video {
namespace {

// The least application a device can be created for here: it keeps the working directory as it is
// and reports each event as not handled.
class DrawEntryApp : public zkf::App {
public:
    DrawEntryApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// A null driver that writes down every draw that reaches its back end.
class CDrawRecordingDriver final : public CNullDriver {
public:
    explicit CDrawRecordingDriver(CZkfDevice* device) : CNullDriver(device) {}
    // Called here because virtual calls still reach this class's overrides; once the base
    // destructor runs, they no longer do.
    ~CDrawRecordingDriver() override { releaseResources(); }

    // Returns a plain field, so one driver object can pose as different back ends within a test,
    // as the force-commit test does with 0 and 16.
    u32 getDriverType() const override { return driverType; }
    // 0 like the null driver; tests set a graphics driver's type.
    u32 driverType = 0;

    // "batch <vertices>" or "direct <vertices>" per draw.
    std::vector<std::string> draws;
    // The draw material's technique per draw.
    std::vector<u8> drawTechniques;
    // Counts the times the driver had to apply a material pass again. A setMaterial that finds
    // nothing changed must leave it as it is.
    int rebinds = 0;

protected:
    // Only counts; the base version is not called.
    void rebindMaterialPass() override { ++rebinds; }
    bool drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                  u32 argument) override
    {
        // A draw counts as a batch when its streams are the very object owned by one of the
        // driver's dynamic batches. All batches are compared, not just the current one, so the
        // result does not depend on which index is current during the flush.
        bool batch = false;
        for (u32 i = 0; i < getDynamicBatchCount(); ++i) {
            batch = batch || streams.get() == getDynamicBatch(i)->getVertexStreams();
        }
        // The number is the vertex span of the draw, not its index count: vertices 0 to 17 drawn
        // with 3 indices give "direct 17".
        draws.push_back(std::string(batch ? "batch " : "direct ") +
                        std::to_string(primitives.EndVertex - primitives.FirstVertex));
        // Noted at the time of the draw, because a texture commit puts the earlier material and
        // technique back before the test can look.
        drawTechniques.push_back(getDrawTechnique());
        // The qualified call goes straight to the IVideoDriver version, past any override in
        // CNullDriver.
        return IVideoDriver::drawImpl(streams, primitives, argument);
    }
};

// Every default effect as five techniques, one per sampled texture type,
// each with the texture parameter of its type.
class CTextureTypeEffects : public IDefaultEffectDatabase {
public:
    boost::intrusive_ptr<CMaterialRenderer> getMaterialRenderer(IVideoDriver* driver, const char* effect) override
    {
        // beginMaterialRenderer either returns a renderer that exists already, which is passed on,
        // or leaves the context open to be filled with techniques and closed by
        // endMaterialRenderer.
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        CMaterialRendererManager::SCreationContext context;
        if (boost::intrusive_ptr<CMaterialRenderer> existing =
                manager.beginMaterialRenderer(driver, effect, nullptr, true, context)) {
            return existing;
        }
        const char* names[] = {"texture1d", "texture2d", "texture3d", "textureCube", "textureRect"};
        // The order of the names is part of the contract: the technique's position has to equal
        // the texture type, which the texture commit test checks against ETT_2D and ETT_CUBE_MAP.
        // The sampler type is computed the same way, so it relies on the ESPT_SAMPLER values
        // following one another.
        for (u8 type = 0; type < 5; ++type) {
            boost::intrusive_ptr<IShaderProgram> program = new tesseltest::CPlaceholderProgram(
                static_cast<u16>(200 + type), {}, 0,
                {tesseltest::parameter(names[type], ESPS_TEXTURE, static_cast<u8>(ESPT_SAMPLER1D + type), 1, 0, 0)});
            context.beginTechnique(names[type], true);
            context.beginPass(program.get(), SRenderState());
            context.endTechnique(true, 0);
        }
        return manager.endMaterialRenderer(context);
    }
};

class DrawEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals come first and the application second, as the device is created from the
        // application. The settings must be in place before makeDriver, which creates that device.
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(1, mArgv);
        mApp = std::make_unique<DrawEntryApp>();
        mApp->GetCreationSettings().renderer = 0;
        mApp->GetCreationSettings().width = 64;
        mApp->GetCreationSettings().height = 64;
        // 0x20000 is 131072 vertex bytes, room for 10922 positions of 12 bytes. 0x4000 is 16384
        // index bytes, or 8192 indices of 16 bits.
        makeDriver(0x20000, 0x4000);
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: what uses the driver, the driver, the
        // device, the application, and the globals last.
        mMaterials.clear();
        mDriver.reset();
        mDevice = nullptr;
        mApp.reset();
        mGlobals.reset();
    }

    // Replaces the device and driver, so that a test can choose its batch sizes or start a case
    // with zeroed counters and an empty draws list. Materials made before the call belong to the
    // old driver and must not be used after it.
    void makeDriver(u32 vertexBytes, u32 indexBytes)
    {
        mMaterials.clear();
        mDriver.reset();
        // One device at a time: its debugger is a single object.
        mDevice = nullptr;
        SCreationParameters parameters;
        parameters.dynamicVertexBytes = vertexBytes;
        parameters.dynamicIndexBytes = indexBytes;
        mDevice = createDeviceEx(mApp.get(), parameters);
        // ASSERT_TRUE leaves only this helper, not the calling test; the test goes on with mDriver
        // null if the device could not be created.
        ASSERT_TRUE(mDevice);
        // The recording driver is a second driver on the same native device, next to the one the
        // device created for itself. Tests draw through mDriver only.
        mDriver = std::make_unique<CDrawRecordingDriver>(mDevice->getVideoDriver()->getDevice());
        // Each new driver starts with batching on, so a test that wants it off has to say so after
        // this call.
        mDriver->setOption(EDO_DYNAMIC_BATCHING, true);
    }

    // A registered single-pass renderer over a placeholder program, and a
    // material of it; `batchable` chooses whether its program is plain.
    boost::intrusive_ptr<CMaterial> makeMaterial(const char* name, bool batchable = true)
    {
        boost::intrusive_ptr<IShaderProgram> program = mDriver->getShaderManager()->getOrCreatePlaceholderProgram(name);
        // Without updateFlags the program is not taken as plain, and draws with the material do
        // not go into a batch.
        if (batchable) {
            program->updateFlags();
        }
        CMaterialRenderer::SPassDefinition pass;
        pass.program = program;
        // The technique only points at the local pass, so both have to live until create has
        // returned.
        const CMaterialRenderer::STechnique technique{"main", 1, &pass};
        boost::intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::create(
            mDriver.get(), CMaterialRenderer::INVALID_ID, name, 0, nullptr, 1, &technique, 0, nullptr, 0, 0, nullptr);
        EXPECT_TRUE(renderer);
        // Registered under the same name the program was made with; the tests use one material per
        // name and driver.
        mDriver->getMaterialRendererManager()->addRenderer(name, renderer.get(), false);
        boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
        // The fixture holds a reference of its own, which makeDriver and TearDown drop before they
        // reset the driver.
        mMaterials.push_back(material);
        return material;
    }

    // `count` positions (x = i, y = 0, z = 0) in a buffer of `usage`.
    boost::intrusive_ptr<CVertexStreams> makePositions(u32 count, u8 usage = EBU_NONE)
    {
        std::vector<f32> xyz(3 * count, 0.0f);
        for (u32 i = 0; i < count; ++i) {
            xyz[3 * i] = static_cast<f32>(i);
        }
        // Three floats of 4 bytes per vertex: 16 vertices take 192 bytes. This is the 12-byte
        // stride given to the stream below, and the unit in which the tests count VertexBytesUsed.
        const u32 size = static_cast<u32>(xyz.size() * sizeof(f32));
        // The block is handed on through the buffer description and is not freed here; the same
        // goes for makeIndices.
        auto* data = new u8[size];
        std::memcpy(data, xyz.data(), size);
        boost::intrusive_ptr<IBuffer> buffer = mDriver->createBuffer(SBufferDesc(EBT_VERTEX, usage, size, data));
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
        streams->setVertexCount(count);
        // Position is the only attribute in the mask, so it sits in stream 0.
        streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        return streams;
    }

    // 16-bit (or 32-bit) indices of triangles over vertices 0..count-1.
    boost::intrusive_ptr<IBuffer> makeIndices(u32 count, bool wide = false)
    {
        const u32 size = count * (wide ? 4 : 2);
        auto* data = new u8[size]();
        // The values run 0, 1, 2 and start again, so a count of 4 gives 0, 1, 2, 0. Only the first
        // three vertices are named, however many the draw spans. memcpy stores them because the
        // block is a plain byte array.
        for (u32 i = 0; i < count; ++i) {
            if (wide) {
                const u32 index = i % 3;
                std::memcpy(data + 4 * i, &index, 4);
            } else {
                const u16 index = static_cast<u16>(i % 3);
                std::memcpy(data + 2 * i, &index, 2);
            }
        }
        return mDriver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, size, data));
    }

    u32 drawCalls() const { return mDriver->getDrawCallCount(); }
    // Looked up afresh on each call, because the current index may be another one after a flush.
    scene::CBatchMeshBuffer& currentBatch() const { return *mDriver->getDynamicBatch(mDriver->getCurrentBatchIndex()); }

    // The argument list takes char*, so the program name is a writable array and not a string
    // literal.
    char mProgram[8] = "program";
    char* mArgv[1] = {mProgram};
    // Members are destroyed from the last to the first, which gives the same order as TearDown:
    // materials, driver, device, application, globals.
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::unique_ptr<DrawEntryApp> mApp;
    boost::intrusive_ptr<IDevice> mDevice;
    std::unique_ptr<CDrawRecordingDriver> mDriver;
    std::vector<boost::intrusive_ptr<CMaterial>> mMaterials;
};

// The rules a draw must pass to join the batch.
TEST_F(DrawEntryTest, OnlySmallClientMemoryTriangleDrawsJoinTheBatch)
{
    struct SCase {
        const char* what;
        u32 vertices;
        u16 primitiveType;
        int indices;  // 0 none, 16 or 32 bits
        u8 usage;
        bool joins;
    };
    // The first and third rows mark the limit: 16 vertices join, 17 do not. The other refusals use
    // few vertices, so that only the primitive type or the index width can be the reason.
    const SCase cases[] = {
        {"16 vertices, 16-bit indices", 16, EPT_TRIANGLES, 16, EBU_NONE, true},
        {"no index buffer", 3, EPT_TRIANGLES, 0, EBU_NONE, true},
        {"17 vertices", 17, EPT_TRIANGLES, 16, EBU_NONE, false},
        {"a line list", 4, EPT_LINES, 16, EBU_NONE, false},
        {"points", 4, EPT_POINTS, 0, EBU_NONE, false},
        {"32-bit indices", 3, EPT_TRIANGLES, 32, EBU_NONE, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh driver per case keeps the draws and the batch of one row out of the next.
        makeDriver(0x20000, 0x4000);
        boost::intrusive_ptr<CMaterial> material = makeMaterial("Batch");
        ASSERT_TRUE(mDriver->beginScene());
        mDriver->setMaterial(material);
        ASSERT_NE(mDriver->getBatcher(), nullptr);
        // Triangle cases use 3 indices even for 16 or 17 vertices, since the vertex span passed
        // below is what the limit is about. Lines and points use one index or vertex per vertex of
        // the case.
        const u32 indexCount = c.primitiveType == EPT_TRIANGLES ? 3 : c.vertices;
        const SIndexStream primitives(
            c.indices != 0 ? makeIndices(indexCount, c.indices == 32) : nullptr, 0, indexCount, 0, c.vertices,
            c.indices == 0 ? EIT_NONE : (c.indices == 32 ? EIT_32BIT : EIT_16BIT), c.primitiveType);
        mDriver->draw(makePositions(c.vertices, c.usage), primitives);
        // The whole span is copied, not just the vertices the indices name: 16 vertices add 192
        // bytes although only three are used.
        EXPECT_EQ(currentBatch().VertexBytesUsed, c.joins ? 12u * c.vertices : 0u);
        EXPECT_EQ(mDriver->isBatching(), c.joins);
        const std::vector<std::string> expected =
            c.joins ? std::vector<std::string>{} : std::vector<std::string>{"direct " + std::to_string(c.vertices)};
        EXPECT_EQ(mDriver->draws, expected);
        // A batch that is still filling is flushed here and gives the one recorded draw. In the
        // other rows the direct draw is already there and the empty batch adds nothing.
        mDriver->endScene();
        // The end of the scene draws what is left.
        EXPECT_EQ(mDriver->draws.size(), 1u);
    }
}

TEST_F(DrawEntryTest, JoinedVerticesAreInWorldSpaceAndIndicesFollowTheBatch)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Batch");
    ASSERT_TRUE(mDriver->beginScene());
    mDriver->setMaterial(material);
    core::matrix4 world;
    world.setTranslation(core::vector3df(10.0f, 20.0f, 30.0f));
    for (int i = 0; i < 2; ++i) {
        // Set again before the second draw on purpose: vertices are moved to world space as they
        // join, so a world change has no bearing on those already in the batch.
        mDriver->setTransform(ETS_WORLD, world);
        mDriver->draw(makePositions(3), SIndexStream(makeIndices(3), 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES));
    }
    // A world change leaves the batch alone.
    EXPECT_TRUE(mDriver->draws.empty());
    scene::CBatchMeshBuffer& batch = currentBatch();
    ASSERT_EQ(batch.VertexBytesUsed, 6u * 12u);
    ASSERT_EQ(batch.IndexBytesUsed, 6u * 2u);
    // Read while the batch is still filling, before endScene draws it.
    const auto* xyz = static_cast<const f32*>(batch.getVertexBuffer()->getClientData());
    // Vertex 4 is the second vertex of the second draw. Its x is 1, moved by 10 to 11; y and z are
    // 0 and become 20 and 30.
    EXPECT_EQ(xyz[3 * 4 + 0], 11.0f);
    EXPECT_EQ(xyz[3 * 4 + 1], 20.0f);
    EXPECT_EQ(xyz[3 * 4 + 2], 30.0f);
    const auto* indices = static_cast<const u16*>(batch.getIndexBuffer()->getClientData());
    // Both draws come in with 0, 1, 2. The second is shifted by the 3 vertices already in the
    // batch and becomes 3, 4, 5.
    const u16 expected[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(indices, expected, sizeof(expected)), 0);
    mDriver->endScene();
    EXPECT_EQ(mDriver->draws, std::vector<std::string>{"batch 6"});
}

// What draws the pending batch first, and what leaves it filling.
TEST_F(DrawEntryTest, ProjectionViewTargetsClearAndSwitchingOffDrawThePendingBatch)
{
    struct SCase {
        const char* what;
        void (*change)(IVideoDriver&);
        bool draws;
    };
    // View and projection apply to the batch as a whole when it is drawn, so the vertices gathered
    // so far must go out with the old ones. Target changes and clears must likewise not overtake
    // them. World is the exception, as it is already worked into the vertices.
    const SCase cases[] = {
        {"projection", [](IVideoDriver& d) { d.setTransform(ETS_PROJECTION, core::matrix4()); }, true},
        {"view", [](IVideoDriver& d) { d.setTransform(ETS_VIEW, core::matrix4()); }, true},
        {"world", [](IVideoDriver& d) { d.setTransform(ETS_WORLD, core::matrix4()); }, false},
        {"push", [](IVideoDriver& d) { d.pushRenderTarget(d.getWindowRenderTarget(0)); }, true},
        {"pop", [](IVideoDriver& d) { d.popRenderTarget(); }, true},
        {"clear", [](IVideoDriver& d) { d.clearBuffers(3); }, true},
        {"batching off", [](IVideoDriver& d) { d.setOption(EDO_DYNAMIC_BATCHING, false); }, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts over for each row, since some changes stay in force, such as the option the last
        // row switches off.
        makeDriver(0x20000, 0x4000);
        boost::intrusive_ptr<CMaterial> material = makeMaterial("Batch");
        ASSERT_TRUE(mDriver->beginScene());
        mDriver->setMaterial(material);
        mDriver->draw(makePositions(3), SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES));
        // Without a pending batch the checks after the change would say nothing.
        ASSERT_TRUE(mDriver->isBatching());
        c.change(*mDriver);
        EXPECT_EQ(mDriver->draws.size(), c.draws ? 1u : 0u);
        EXPECT_EQ(mDriver->isBatching(), !c.draws);
        mDriver->endScene();
    }
}

// A draw that cannot join: without the option the batch is drawn first and
// the draw's own material copy stays bound; with it the batch goes on
// filling around the draw and the batch material comes back.
TEST_F(DrawEntryTest, TheBatchAroundOptionKeepsTheBatchFillingPastAnUnbatchedDraw)
{
    for (const bool around : {false, true}) {
        SCOPED_TRACE(around ? "around" : "flush first");
        makeDriver(0x20000, 0x4000);
        // Set after makeDriver, because options belong to the driver just created.
        mDriver->setOption(EDO_BATCH_AROUND_UNBATCHED, around);
        boost::intrusive_ptr<CMaterial> material = makeMaterial("Batch");
        ASSERT_TRUE(mDriver->beginScene());
        mDriver->setMaterial(material);
        mDriver->draw(makePositions(3), SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES));
        // 17 vertices are one more than may join. The span alone decides this; the draw has just 3
        // indices.
        mDriver->draw(makePositions(17), SIndexStream(nullptr, 0, 3, 0, 17, EIT_NONE, EPT_TRIANGLES));
        // With the option the direct draw reaches the back end ahead of the 3 vertices submitted
        // before it, which stay pending until endScene. Without it the order of submission is
        // kept.
        const std::vector<std::string> expected =
            around ? std::vector<std::string>{"direct 17"} : std::vector<std::string>{"batch 3", "direct 17"};
        EXPECT_EQ(mDriver->draws, expected);
        EXPECT_EQ(mDriver->getDrawMaterial(),
                  around ? mDriver->getBatchMaterial() : mDriver->getBatchMaterialInstance());
        EXPECT_NE(mDriver->getBatchMaterialInstance(), nullptr);
        mDriver->endScene();
    }
}

// 16-bit indices reach vertex 65,535 at most: the draw that would pass it
// draws the batch first and starts the next.
TEST_F(DrawEntryTest, ADrawPastTheSixteenBitVertexLimitFlushesFirst)
{
    // Room for 70000 vertices and 210000 indices, so that the 16-bit limit is met before either
    // buffer is full.
    makeDriver(12 * 70000, 2 * 3 * 70000);
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Batch");
    ASSERT_TRUE(mDriver->beginScene());
    mDriver->setMaterial(material);
    boost::intrusive_ptr<CVertexStreams> streams = makePositions(3);
    mDriver->draw(streams, SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES));
    // As if 65,532 vertices had joined already.
    currentBatch().VertexBytesUsed = 65532 * 12;
    // 65532 + 3 is 65535, which still fits. One more triangle would make 65538, so the next draw
    // has to flush.
    mDriver->draw(streams, SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES));
    EXPECT_TRUE(mDriver->draws.empty());
    mDriver->draw(streams, SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES));
    EXPECT_EQ(mDriver->draws, std::vector<std::string>{"batch 65535"});
    // The draw that caused the flush is not lost: its 3 vertices open the next batch.
    EXPECT_EQ(currentBatch().VertexBytesUsed, 3u * 12u);
    mDriver->endScene();
}

// Draws the same 2000 quads without and with batching and compares the counters. A quad has 6
// indices, and 8192 / 6 gives 1365 whole quads, so the batches hold 1365 and 635 quads. Vertices
// are not the limit: 1365 quads take 65520 of the 131072 bytes.
TEST_F(DrawEntryTest, TwoThousandQuadsTakeAboutOneDrawPerFullBatch)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Batch");
    boost::intrusive_ptr<CVertexStreams> quad = makePositions(4);
    const u16 quadIndices[] = {0, 1, 2, 0, 2, 3};
    auto* data = new u8[sizeof(quadIndices)];
    std::memcpy(data, quadIndices, sizeof(quadIndices));
    const SIndexStream primitives(mDriver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, sizeof(quadIndices), data)), 0,
                                  6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
    for (const bool batching : {false, true}) {
        mDriver->setOption(EDO_DYNAMIC_BATCHING, batching);
        // The recorded draws belong to the test driver and pile up over scenes, so they are
        // cleared by hand between the two passes.
        mDriver->draws.clear();
        ASSERT_TRUE(mDriver->beginScene());
        mDriver->setMaterial(material);
        for (int i = 0; i < 2000; ++i) {
            mDriver->draw(quad, primitives);
        }
        mDriver->endScene();
        // 16 KB of 16-bit indices hold 8192 indices: 1365 quads a batch.
        EXPECT_EQ(mDriver->getDrawCallCount(), batching ? 2u : 2000u);
        // Two triangles per quad in both passes. The second pass reads 4000 and not 8000, so the
        // counter covers one scene.
        EXPECT_EQ(mDriver->getPrimitiveCount(), 4000u);
        EXPECT_EQ(mDriver->draws.size(), batching ? 2u : 2000u);
    }
}

// Follows one material through repeated binds. The rebind counter tells a full pass change from a
// bind that does nothing or only restores the render state.
TEST_F(DrawEntryTest, MaterialBindingReappliesOnlyWhatChanged)
{
    // With batching off and a program that is not plain, the binds here have no batch to go
    // through.
    mDriver->setOption(EDO_DYNAMIC_BATCHING, false);
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Plain", false);
    mDriver->setMaterial(material);
    EXPECT_EQ(mDriver->rebinds, 1);
    EXPECT_EQ(mDriver->getCurrentMaterial(), material.get());
    EXPECT_EQ(mDriver->getCurrentTechnique(), material->getTechniqueByte());

    // Same material, nothing changed: nothing re-applied, state untouched.
    SRenderState other = mDriver->getRequestedRenderState();
    other.setDepthTestEnable(!other.getDepthTestEnable());
    const SRenderState pass = mDriver->getRequestedRenderState();
    mDriver->setMaterial(material);
    EXPECT_EQ(mDriver->rebinds, 1);

    // A direct change is put back by the same material, without a rebind.
    mDriver->setRequestedRenderState(other);
    mDriver->setMaterial(material);
    EXPECT_EQ(mDriver->getRequestedRenderState().getDepthTestEnable(), pass.getDepthTestEnable());
    EXPECT_EQ(mDriver->rebinds, 1);

    // New values re-apply the pass.
    const boost::intrusive_ptr<CMaterial> twin(new CMaterial(material->getMaterialRenderer()));
    ASSERT_TRUE(material->copyFrom(*twin));
    mDriver->setMaterial(material);
    EXPECT_EQ(mDriver->rebinds, 2);

    mDriver->setMaterial(nullptr);
    EXPECT_EQ(mDriver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(mDriver->getDrawMaterial(), nullptr);
    // 255 stands for no technique, as against the 0 of a material's first one.
    EXPECT_EQ(mDriver->getCurrentTechnique(), 255);
    // Nothing bound: nothing drawn.
    ASSERT_TRUE(mDriver->beginScene());
    mDriver->draw(makePositions(3), SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES));
    mDriver->endScene();
    EXPECT_EQ(mDriver->getDrawCallCount(), 0u);
}

// Scratch buffers lent for processed vertices come from a pool and go back
// to it; the result codes tell what happened.
TEST_F(DrawEntryTest, ProcessedBuffersAreLentFromThePoolAndGivenBack)
{
    // The exact size at the start matters, because the counts below build on it.
    ASSERT_EQ(mDriver->getProcessedBufferPoolSize(), 1u);
    // Float positions (and normals) with no buffer yet.
    const auto unfilled = [](u32 mask) {
        boost::intrusive_ptr<CVertexStreams> made;
        // The lambda returns a value, so a fatal assertion cannot be used here; callers check the
        // result with ASSERT_TRUE.
        EXPECT_TRUE(createVertexStreams(made, mask));
        for (u32 i = 0; made && i < 2; ++i) {
            made->getStreams()[i].ComponentType = ECT_FLOAT;
            made->getStreams()[i].ComponentCount = 3;
        }
        return made;
    };
    boost::intrusive_ptr<CVertexStreams> streams = unfilled((1u << EVA_POSITION) | (1u << EVA_NORMAL));
    ASSERT_TRUE(streams);
    boost::intrusive_ptr<CVertexProcessor> processor;
    struct SCase {
        const char* what;
        u32 mask;
        u32 first;
        u32 last;
        u32 result;
    };
    // The two failing rows come first. An empty mask or first equal to last must not take a
    // buffer, which shows in the pool going from 1 to 0 over all three rows.
    const SCase cases[] = {
        {"no attributes", 0, 0, 4, CVertexProcessor::EVPR_FAILED},
        {"no vertices", 1, 4, 4, CVertexProcessor::EVPR_FAILED},
        {"positions", 1, 2, 6, CVertexProcessor::EVPR_DONE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mDriver->acquireProcessedBuffer(0, c.first, c.last, c.mask, *streams, processor), c.result);
    }
    // The lent buffer holds four interleaved positions and left the pool.
    EXPECT_EQ(mDriver->getProcessedBufferPoolSize(), 0u);
    const SVertexStream& positions = streams->getStreams()[0];
    ASSERT_TRUE(positions.Buffer);
    EXPECT_EQ(positions.Stride, 12u);
    // Vertices 2 to 6 are four, at 12 bytes each. The buffer is sized for the range, not for the 6
    // vertices from 0.
    EXPECT_EQ(positions.Buffer->getSize(), 4u * 12u);
    EXPECT_NE(positions.Buffer->getClientData(), nullptr);
    // An empty pool makes a new buffer.
    boost::intrusive_ptr<CVertexStreams> other = unfilled(1u << EVA_POSITION);
    ASSERT_TRUE(other);
    // Now two buffers are out, the one from the pool and a new one. Both are given back, so the
    // pool ends with one more than it began with.
    EXPECT_EQ(mDriver->acquireProcessedBuffer(0, 0, 3, 1, *other, processor), CVertexProcessor::EVPR_DONE);
    mDriver->releaseProcessedBuffer(0, *other, 1, processor.get());
    mDriver->releaseProcessedBuffer(0, *streams, 1, processor.get());
    EXPECT_EQ(mDriver->getProcessedBufferPoolSize(), 2u);
    // Giving a buffer back also clears it from the stream, which would otherwise still point at
    // memory the pool may lend again.
    EXPECT_FALSE(streams->getStreams()[0].Buffer);

    // A processor that holds a buffer of its own lends nothing.
    EXPECT_EQ(mDriver->processVertices(4, 1, streams.get(), processor, EBU_NONE, 1, true), CVertexProcessor::EVPR_DONE);
    ASSERT_TRUE(processor);
    EXPECT_EQ(mDriver->acquireProcessedBuffer(0, 0, 4, 1, *streams, processor), CVertexProcessor::EVPR_NO_BUFFER);
    // Mode 1 goes through the processor's own buffer.
    EXPECT_EQ(mDriver->acquireProcessedBuffer(1, 0, 4, 1, *other, processor), CVertexProcessor::EVPR_DONE);
    mDriver->releaseProcessedBuffer(1, *other, 1, processor.get());
    // Neither the refused request nor the mode 1 round trip touched the pool.
    EXPECT_EQ(mDriver->getProcessedBufferPoolSize(), 2u);
}

// Lights bind to the dynamic-light parameters up to the limit (one here)
// and unbind to the default light.
TEST_F(DrawEntryTest, DrawsInsideAParticleScopeAreCountedAsParticleDraws)
{
    // Counts draws made while an SParticleDrawScope is alive on the driver. Batching is switched
    // off so that one draw is one draw call.
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Particles");
    mDriver->setOption(EDO_DYNAMIC_BATCHING, false);
    auto drawOnce = [&] {
        mDriver->draw(makePositions(3), SIndexStream(makeIndices(3), 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES));
    };
    ASSERT_TRUE(mDriver->beginScene());
    mDriver->setMaterial(material);
    drawOnce();
    {
        const SParticleDrawScope outer(mDriver.get());
        drawOnce();
        {
            // A nested scope leaves the outer one counting.
            const SParticleDrawScope inner(mDriver.get());
            drawOnce();
        }
        // Drawn after the inner scope has ended: that end must not stop the count of the outer
        // scope.
        drawOnce();
        // A scope without a driver must do nothing, both when made and when it ends.
        const SParticleDrawScope inert(nullptr);
    }
    EXPECT_FALSE(mDriver->isCountingParticleDraws());
    drawOnce();
    mDriver->endScene();
    // One draw before the outer scope, three within it and one after make 5 draw calls, of which 3
    // are particle draws.
    EXPECT_EQ(drawCalls(), 5u);
    EXPECT_EQ(mDriver->getParticleDrawCallCount(), 3u);

    // The count belongs to one frame; a material-less draw is no draw call.
    ASSERT_TRUE(mDriver->beginScene());
    {
        const SParticleDrawScope scope(mDriver.get());
        mDriver->setMaterial(nullptr);
        // Without a material the draw is dropped before it is counted, so the scope has nothing to
        // add.
        drawOnce();
    }
    mDriver->endScene();
    EXPECT_EQ(mDriver->getParticleDrawCallCount(), 0u);
}

TEST_F(DrawEntryTest, DynamicLightsBindUpToTheLimitAndUnbindToTheDefault)
{
    ASSERT_EQ(mDriver->getLimits().MaxDynamicLights, 1u);
    boost::intrusive_ptr<CLight> first = CLight::create();
    boost::intrusive_ptr<CLight> second = CLight::create();
    mDriver->bindDynamicLight(first.get());
    // The limit is 1, so this light is left out; it does not replace the first.
    mDriver->bindDynamicLight(second.get());
    EXPECT_EQ(mDriver->getBoundDynamicLightCount(), 1u);
    EXPECT_EQ(mDriver->getDynamicLight(0), first.get());
    EXPECT_EQ(mDriver->getDynamicLight(1), nullptr);
    mDriver->unbindDynamicLights();
    EXPECT_EQ(mDriver->getBoundDynamicLightCount(), 0u);
    EXPECT_EQ(mDriver->getDynamicLight(0), nullptr);
    // Read through the global parameter to show that unbinding writes the default light there and
    // does not leave a null or the old light.
    CLight* bound = nullptr;
    ASSERT_TRUE(
        mDriver->getGlobalMaterialParameterManager()->getParameter(mDriver->getFirstDynamicLightParameter(), 0, bound));
    EXPECT_EQ(bound, mDriver->getDefaultLight());
}

// Committing a material's shaders draws each of its variants once, only
// with the feature on a driver that has a graphics interface; another thread
// only queues the request for the graphics queue.
TEST_F(DrawEntryTest, ForceCommitDrawsEveryVariantWhereTheDriverCan)
{
    // The test's thread is the main thread of the application's threads.
    zkf::ThreadManager& threads = *zkf::ThreadManager::GetInstance();
    // Init runs on the thread of the test, so calls made here are main-thread calls and those from
    // the std::thread below are not. Shutdown at the end is its counterpart.
    threads.Init();
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Commit");
    mDriver->setOption(EDO_FORCE_COMMIT_SHADERS, true);
    ASSERT_TRUE(mDriver->beginScene());
    struct SCase {
        const char* what;
        u32 driverType;
        bool feature;
    };
    // Each row lacks exactly one of the two conditions, so neither the driver type nor the feature
    // is enough by itself.
    for (const SCase& c : {SCase{"no feature", 16, false}, SCase{"no graphics interface", 0, true}}) {
        SCOPED_TRACE(c.what);
        mDriver->driverType = c.driverType;
        mDriver->setFeature(EVDF_FORCE_COMMIT_SHADER, c.feature);
        mDriver->forceCommitShader(material);
        EXPECT_TRUE(mDriver->draws.empty());
    }
    mDriver->driverType = 16;
    mDriver->setFeature(EVDF_FORCE_COMMIT_SHADER, true);
    zkf::TaskManager& queue = getEngineTaskManager(EETK_GRAPHICS);
    // Compared as a difference, because the queue is shared by the engine and may hold tasks
    // already.
    const int32_t queued = queue.GetSize();
    // Joined at once, so the request is complete and the queue and draws can be read without a
    // race.
    std::thread([&] { mDriver->forceCommitShader(material); }).join();
    EXPECT_TRUE(mDriver->draws.empty());
    EXPECT_EQ(queue.GetSize(), queued + 1);
    // Runs the queued commit on this thread, along with whatever else was waiting.
    while (queue.RunOneTask()) {}
    // The material has one technique with one pass, hence a single draw. It is direct although
    // batching is on, and the option must be on again afterwards.
    EXPECT_EQ(mDriver->draws, std::vector<std::string>{"direct 3"});
    EXPECT_EQ(mDriver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(material->getTechniqueByte(), 0);
    EXPECT_TRUE(mDriver->getOption(EDO_DYNAMIC_BATCHING));
    mDriver->endScene();
    threads.Shutdown();
}

// Committing a texture draws one point with it through the force-commit
// effect, at the technique of its type, and puts the bound material back;
// another thread only queues the request.
TEST_F(DrawEntryTest, ForceCommitTextureDrawsOnePointAtTheTechniqueOfItsType)
{
    zkf::ThreadManager& threads = *zkf::ThreadManager::GetInstance();
    threads.Init();
    // Set before the first commit, so that the effect it looks up is built from
    // CTextureTypeEffects.
    mDriver->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
        [](const char*, IMaterialRendererFactory*) { return std::make_unique<CTextureTypeEffects>(); });
    auto texture = [&](u32 type) {
        STextureDesc desc;
        desc.type = type;
        desc.width = 4;
        desc.height = 4;
        return boost::intrusive_ptr<ITexture>(new CNullTexture("t", mDriver.get(), desc));
    };
    boost::intrusive_ptr<ITexture> flat = texture(ETT_2D);
    ASSERT_TRUE(mDriver->beginScene());
    mDriver->setOption(EDO_FORCE_COMMIT_TEXTURES, false);
    EXPECT_FALSE(mDriver->forceCommitTexture(flat.get()));
    mDriver->setOption(EDO_FORCE_COMMIT_TEXTURES, true);
    // For these types the call reports success but draws nothing, unlike the switched-off option
    // above, which reports false.
    for (u32 type : {ETT_SHADOW_2D, ETT_SHADOW_CUBE, ETT_PROJECTION}) {
        EXPECT_TRUE(mDriver->forceCommitTexture(texture(type).get()));
    }
    EXPECT_TRUE(mDriver->draws.empty());

    // Something must be bound beforehand for the restore to be visible.
    boost::intrusive_ptr<CMaterial> bound = makeMaterial("Bound", false);
    mDriver->setMaterial(bound);
    EXPECT_TRUE(mDriver->forceCommitTexture(flat.get()));
    EXPECT_TRUE(mDriver->forceCommitTexture(texture(ETT_CUBE_MAP).get()));
    EXPECT_EQ(mDriver->draws, (std::vector<std::string>{"direct 1", "direct 1"}));
    // The technique follows the type of the texture, not the technique of the bound material.
    EXPECT_EQ(mDriver->drawTechniques, (std::vector<u8>{ETT_2D, ETT_CUBE_MAP}));
    EXPECT_EQ(mDriver->getDrawMaterial(), bound.get());
    EXPECT_EQ(mDriver->getDrawTechnique(), 0);
    EXPECT_TRUE(mDriver->getOption(EDO_DYNAMIC_BATCHING));
    // The shared material keeps no texture once the point is drawn.
    boost::intrusive_ptr<CMaterial> shared =
        mDriver->getMaterialRendererManager()->getDefaultSharedMaterial(mDriver.get(), 16, false);
    ASSERT_TRUE(shared);
    boost::intrusive_ptr<ITexture> held;
    // The parameter is found, hence true, but what it holds is null. A texture left in the shared
    // material would be kept alive by it.
    EXPECT_TRUE(shared->getParameter(shared->getParameterID("texture2d"), 0, held));
    EXPECT_FALSE(held);

    zkf::TaskManager& queue = getEngineTaskManager(EETK_GRAPHICS);
    const int32_t queued = queue.GetSize();
    // True here means only that the request was taken; the draw count stays at 2 until the queue
    // is run on the main thread.
    std::thread([&] { EXPECT_TRUE(mDriver->forceCommitTexture(flat.get())); }).join();
    EXPECT_EQ(mDriver->draws.size(), 2u);
    EXPECT_EQ(queue.GetSize(), queued + 1);
    while (queue.RunOneTask()) {}
    EXPECT_EQ(mDriver->draws.size(), 3u);
    mDriver->endScene();
    threads.Shutdown();
}

}  // namespace
}  // namespace tessel::video
