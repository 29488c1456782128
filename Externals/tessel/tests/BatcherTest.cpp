/*
 * Tests how a CBatcher lays out vertices, builds its batch material and decides what may join a
 * batch. The fixture starts a device for each test, and makeMaterial registers a renderer with
 * that device's driver. Each test builds a CBatchProgram and a CBatcher over it: the program's
 * attributes decide the vertex layout, and its parameters are what the batch material copies or
 * the compatibility checks compare. getBatchMaterial creates the batch renderer on its first call,
 * and isCompatibleWithBatch refuses everything before that, so the order of calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "BatchFixtures.h"
#include "tessel/IDevice.h"
#include "tessel/SCreationParameters.h"
#include "tessel/createDevice.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/CBatcher.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"

namespace tessel::video {
namespace {

using tesseltest::CBatchProgram;
using tesseltest::parameter;

// createDeviceEx takes an application, so the fixture owns this small one, which answers false to
// every event.
class BatcherApp : public zkf::App {
public:
    BatcherApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// An atlas part: it names its atlas and has a texture transform.
class CAtlasPart : public CNullTexture {
public:
    CAtlasPart(const boost::intrusive_ptr<ITexture>& atlas) : CNullTexture("part", nullptr, atlasDesc())
    {
        // The copy test sets a part as the source texture and expects to read this parent back
        // from the batch material.
        setParent(atlas);
    }
    // Both results differ from the neutral scale of 1 and offset of 0, so a batch material that
    // took over the part's transform would fail the check for (1, 1, 0, 0).
    void getTextureMatrixScaleOffset(core::vector3df& scale, core::vector3df& offset) const override
    {
        scale = core::vector3df(0.5f, 0.5f, 1.0f);
        offset = core::vector3df(0.5f, 0.0f, 0.0f);
    }
    // Static because the constructor calls it for a base class argument, before the members of
    // this object exist.
    static STextureDesc atlasDesc()
    {
        STextureDesc desc;
        desc.type = ETT_2D;
        desc.width = 4;
        desc.height = 4;
        return desc;
    }
};

// Owns the globals, the application and the device, each of which is set up after the one before
// it. mDriver is a plain pointer obtained from the device and must not be used once mDevice has
// been released.
class BatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(1, mArgv);
        mApp = std::make_unique<BatcherApp>();
        mApp->GetCreationSettings().renderer = 0;
        mDevice = createDeviceEx(mApp.get(), SCreationParameters());
        // A fatal failure here leaves SetUp before the null device is dereferenced, and gtest then
        // skips the test body but still runs TearDown.
        ASSERT_TRUE(mDevice);
        mDriver = mDevice->getVideoDriver();
    }
    void TearDown() override
    {
        // Release runs in the reverse order of SetUp, so the device goes while the application it
        // was given still exists, and the application goes before the globals.
        mDevice = nullptr;
        mApp.reset();
        mGlobals.reset();
    }

    // A registered renderer over `program` with `parameters` bound in order.
    boost::intrusive_ptr<CMaterial> makeMaterial(const char* name, const boost::intrusive_ptr<IShaderProgram>& program,
                                                 const std::vector<SShaderParameterDef>& parameters)
    {
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            tesseltest::makeBatchRenderer(mDriver, name, program, parameters);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a null renderer is
        // reported here but does not stop the function.
        EXPECT_TRUE(renderer);
        // The manager knows the renderer by name, and each test passes a name of its own.
        mDriver->getMaterialRendererManager()->addRenderer(name, renderer.get(), false);
        return new CMaterial(renderer.get());
    }

    // A writable array, because mArgv holds char* and a string literal may not be changed. It is
    // declared before mArgv, which takes its address.
    char mProgram[8] = "program";
    char* mArgv[1] = {mProgram};
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::unique_ptr<BatcherApp> mApp;
    boost::intrusive_ptr<IDevice> mDevice;
    IVideoDriver* mDriver = nullptr;
};

TEST_F(BatcherTest, TheBatchLayoutInterleavesThePassAttributesInTheirOrder)
{
    struct SCase {
        const char* what;
        std::vector<CBatchProgram::SAttribute> attributes;
        std::vector<std::pair<u32, u32>> offsets;
        u32 stride;
    };
    // Expected offsets are running sums of the attribute sizes. Position takes 12 bytes, texture
    // coordinates 8, colour 4 and instance 4, which gives 0, 12, 20, 24 and a stride of 28. In the
    // second case the skin weights take no room, so instance 4, normal 12 and position 12 give 0,
    // 4, 16 and again 28.
    const SCase cases[] = {
        {"position, texture, colour, instance",
         {{EVA_POSITION, {}}, {EVA_TEXCOORD0, {}}, {EVA_COLOR0, {}}, {EVA_INSTANCE_ID, {}}},
         {{EVA_POSITION, 0}, {EVA_TEXCOORD0, 12}, {EVA_COLOR0, 20}, {EVA_INSTANCE_ID, 24}},
         28},
        {"the pass's order, skin data left out",
         {{EVA_INSTANCE_ID, {}}, {EVA_SKIN_WEIGHTS, {}}, {EVA_NORMAL, {}}, {EVA_POSITION, {}}},
         {{EVA_INSTANCE_ID, 0}, {EVA_NORMAL, 4}, {EVA_POSITION, 16}},
         28},
        {"nothing laid out", {{EVA_SKIN_INDICES, {}}, {EVA_CUSTOM, {}}}, {}, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<IShaderProgram> program = new CBatchProgram(1, c.attributes, {});
        CBatcher::SLayout layout;
        CBatcher::computeLayout(program.get(), layout);
        // Must be fatal, since the loop below indexes c.offsets by the layout's own count.
        ASSERT_EQ(layout.count, c.offsets.size());
        for (u32 i = 0; i < layout.count; ++i) {
            EXPECT_EQ(layout.attributes[i], c.offsets[i].first);
            EXPECT_EQ(layout.offsets[i], c.offsets[i].second);
        }
        EXPECT_EQ(layout.stride, c.stride);

        boost::intrusive_ptr<CBatcher> batcher = new CBatcher(*program);
        // Left uninitialised for createBatchStreams to fill. Only the entries of attributes that
        // the case lays out are read back.
        u8 streamOf[EVA_COUNT];
        boost::intrusive_ptr<CVertexStreams> streams = batcher->createBatchStreams(streamOf);
        // Streams are expected even for the case that lays nothing out, where the loop below then
        // has nothing to check.
        ASSERT_TRUE(streams);
        for (const auto& [attribute, offset] : c.offsets) {
            ASSERT_NE(streamOf[attribute], BATCH_NO_STREAM);
            const SVertexStream& stream = streams->getStreams()[streamOf[attribute]];
            EXPECT_EQ(stream.Offset, offset);
            EXPECT_EQ(stream.Stride, c.stride);
        }
    }
}

TEST_F(BatcherTest, SetUpBatchLayoutLaysTheStreamsIntoTheBatchBufferAndMapsThemForTheBatchMaterial)
{
    boost::intrusive_ptr<IShaderProgram> program =
        new CBatchProgram(2, {{EVA_POSITION, {}}, {EVA_TEXCOORD0, {}}, {EVA_COLOR0, {}}, {EVA_INSTANCE_ID, {}}}, {});
    boost::intrusive_ptr<CMaterial> source = makeMaterial("layout", program, {});
    boost::intrusive_ptr<CBatcher> batcher = new CBatcher(*program);
    boost::intrusive_ptr<CMaterial> batchMaterial = batcher->getBatchMaterial(*source, 0);
    ASSERT_TRUE(batchMaterial);

    // Room for 16 vertices of the 28 byte layout and 48 indices of 16 bits.
    boost::intrusive_ptr<scene::CBatchMeshBuffer> batch =
        new scene::CBatchMeshBuffer(28 * 16, 2 * 48, mDriver, EBU_NONE, 0xFFFFFFFFu, EIT_16BIT);
    // Usage is made non-zero first, so that the later check for 0 shows that setUpBatchLayout
    // clears the vertex bytes.
    batch->VertexBytesUsed = 28;
    batch->IndexBytesUsed = 6;
    EXPECT_EQ(batcher->setUpBatchLayout(*batch), 28u);
    EXPECT_EQ(batch->VertexStride, 28u);
    EXPECT_EQ(batch->VertexBytesUsed, 0u);
    ASSERT_EQ(batch->getStreamsInUse().size(), 4u);
    const u32 offsets[] = {0, 12, 20, 24};
    const u32 attributes[] = {EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0, EVA_INSTANCE_ID};
    // The map must lead from an attribute to the index of its stream in the batch buffer. The loop
    // therefore compares its entries with getStreamsInUse, which is expected in the pass order of
    // the attributes.
    CVertexAttributeMap* map = batcher->getBatchAttributeMap(nullptr)->getPassMap(0, 0);
    ASSERT_NE(map, nullptr);
    for (u32 i = 0; i < 4; ++i) {
        const SVertexStream& stream = batch->getVertexStreams()->getStreams()[batch->getStreamsInUse()[i]];
        EXPECT_EQ(stream.Offset, offsets[i]);
        EXPECT_EQ(stream.Stride, 28u);
        EXPECT_EQ(stream.Buffer.get(), batch->getVertexBuffer());
        EXPECT_EQ((*map)[attributes[i]], batch->getStreamsInUse()[i]);
    }

    // The stride goes to every stream laid in, and is kept with none.
    batch->setVertexStride(32);
    for (u8 index : batch->getStreamsInUse()) {
        EXPECT_EQ(batch->getVertexStreams()->getStreams()[index].Stride, 32u);
    }
    EXPECT_EQ(batch->VertexStride, 32u);
    boost::intrusive_ptr<scene::CBatchMeshBuffer> empty =
        new scene::CBatchMeshBuffer(64, 64, mDriver, EBU_NONE, 0xFFFFFFFFu, EIT_16BIT);
    // No layout was set up for this buffer, so there is no stream to write to and only
    // VertexStride can hold the value.
    empty->setVertexStride(8);
    EXPECT_EQ(empty->VertexStride, 8u);

    // resetUsage empties the batch and keeps its layout.
    batch->VertexBytesUsed = 64;
    batch->IndexBytesUsed = 12;
    batch->resetUsage();
    EXPECT_EQ(batch->VertexBytesUsed, 0u);
    EXPECT_EQ(batch->IndexBytesUsed, 0u);
    EXPECT_EQ(batch->VertexStride, 32u);
    EXPECT_EQ(batch->getStreamsInUse().size(), 4u);
    EXPECT_TRUE(batch->getVertexStreams()->getStreams()[batch->getStreamsInUse()[0]].hasStream());
}

TEST_F(BatcherTest, TheBatchMaterialCopiesParametersWithNeutralTextureTransforms)
{
    // The position in this list is the parameter index used below: 0 diffuse, 1 so, 2 tm, 3 scale,
    // 4 texture. The pair {1, 4} in the program's texture coordinate attribute uses the same
    // numbers.
    const std::vector<SShaderParameterDef> parameters{
        parameter("diffuse", ESPS_DIFFUSE_COLOR, ESPT_COLOR), parameter("so", ESPS_TEXCOORD_SCALE_OFFSET, ESPT_FLOAT4),
        parameter("tm", ESPS_TEXTURE_MATRIX, ESPT_FLOAT4X4), parameter("scale", ESPS_TEXCOORD_SCALE, ESPT_FLOAT2),
        parameter("texture", ESPS_TEXTURE, ESPT_SAMPLER2D)};
    // Texture coordinates 0 are transformed by "so" and feed "texture".
    boost::intrusive_ptr<IShaderProgram> program =
        new CBatchProgram(3, {{EVA_POSITION, {}}, {EVA_TEXCOORD0, {1, 4}, true}}, parameters);
    boost::intrusive_ptr<CMaterial> source = makeMaterial("copied", program, parameters);
    boost::intrusive_ptr<ITexture> atlas = tesseltest::makeTexture();
    boost::intrusive_ptr<ITexture> part = new CAtlasPart(atlas);
    // Each transform is given a value that is not neutral, so a plain copy would show up below,
    // while the diffuse colour is expected to come through unchanged.
    source->setParameter(0, 0, SColor(255, 1, 2, 3));
    source->setParameterVector4(1, 0, core::vector4df(2, 2, 0.5f, 0));
    core::matrix4 turned;
    // An identity matrix has 1 in this element, so the source matrix can't pass isIdentity.
    turned[0] = 0;
    source->setParameterMatrix(2, 0, turned);
    source->setParameter(3, 0, core::vector2df(3, 3));
    source->setParameterTexture(4, 0, part);

    boost::intrusive_ptr<CBatcher> batcher = new CBatcher(*program);
    // The id stays at -1 until getBatchMaterial makes the renderer.
    EXPECT_EQ(batcher->getBatchRendererId(), -1);
    boost::intrusive_ptr<CMaterial> batch = batcher->getBatchMaterial(*source, 0);
    ASSERT_TRUE(batch);
    EXPECT_NE(batcher->getBatchRendererId(), -1);
    const std::string name = batch->getMaterialRenderer()->getName();
    // rfind from position 0 can match only at the start, so a result of 0 means that the name
    // begins with "copied_". Ten more characters must follow, 17 in all.
    EXPECT_EQ(name.rfind("copied_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("copied_").size() + 10);

    SColor colour;
    ASSERT_TRUE(batch->getParameter(0, 0, colour));
    EXPECT_EQ(colour, SColor(255, 1, 2, 3));
    core::vector4df scaleOffset;
    ASSERT_TRUE(batch->getParameter(1, 0, scaleOffset));
    EXPECT_EQ(scaleOffset, core::vector4df(1, 1, 0, 0));
    core::matrix4 matrix;
    ASSERT_TRUE(batch->getParameter(2, 0, matrix));
    EXPECT_TRUE(matrix.isIdentity());
    core::vector2df scale;
    ASSERT_TRUE(batch->getParameter(3, 0, scale));
    EXPECT_EQ(scale, core::vector2df(1, 1));
    ITexture* texture = nullptr;
    ASSERT_TRUE(batch->getParameter(4, 0, texture));
    EXPECT_EQ(texture, atlas.get());

    // The same batcher keeps its material; a second batcher makes its own
    // renderer under another name.
    EXPECT_EQ(batcher->getBatchMaterial(*source, 0), batch);
    boost::intrusive_ptr<CBatcher> other = new CBatcher(*program);
    boost::intrusive_ptr<CMaterial> otherBatch = other->getBatchMaterial(*source, 0);
    ASSERT_TRUE(otherBatch);
    EXPECT_NE(std::string(otherBatch->getMaterialRenderer()->getName()), name);
}

TEST_F(BatcherTest, CompatibilityComparesStatesAndParametersOutsideTheIgnoreMask)
{
    const std::vector<SShaderParameterDef> parameters{parameter("diffuse", ESPS_DIFFUSE_COLOR, ESPT_COLOR),
                                                      parameter("bones", ESPS_BONE_MATRICES, ESPT_FLOAT4X4)};
    boost::intrusive_ptr<IShaderProgram> program = new CBatchProgram(4, {{EVA_POSITION, {}}}, parameters);
    boost::intrusive_ptr<CMaterial> a = makeMaterial("compatible", program, parameters);
    // Sharing the renderer of a gives both materials the same parameter indices, so they differ
    // just by the values set below.
    boost::intrusive_ptr<CMaterial> b = new CMaterial(a->getMaterialRenderer());
    boost::intrusive_ptr<CBatcher> batcher = new CBatcher(*program);
    EXPECT_EQ(batcher->getIgnoreMask(), 0x22000u);

    // Without a second material there is nothing to be compatible with, and the answer is false.
    EXPECT_FALSE(batcher->isCompatible(*a, 0, nullptr, 0));
    EXPECT_TRUE(batcher->isCompatible(*a, 0, b.get(), 0));
    core::matrix4 bones;
    bones[12] = 5;
    // The bone matrices fall under the ignore mask, so changing them keeps the two compatible. The
    // diffuse colour does not, and changing it below parts them.
    b->setParameterMatrix(1, 0, bones);
    EXPECT_TRUE(batcher->isCompatible(*a, 0, b.get(), 0));
    b->setParameter(0, 0, SColor(255, 9, 9, 9));
    EXPECT_FALSE(batcher->isCompatible(*a, 0, b.get(), 0));

    // Against the batch: nothing joins before the batch material exists.
    EXPECT_FALSE(batcher->isCompatibleWithBatch(*a, 0));
    ASSERT_TRUE(batcher->getBatchMaterial(*a, 0));
    EXPECT_TRUE(batcher->isCompatibleWithBatch(*a, 0));
    // The batch material was made from a, so b still fails on its diffuse colour of (9, 9, 9).
    EXPECT_FALSE(batcher->isCompatibleWithBatch(*b, 0));
}

}  // namespace
}  // namespace tessel::video
