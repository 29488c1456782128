/*
 * Checks how a material renderer is built from technique, pass and parameter definitions, and what
 * it answers afterwards: memory order, binding groups, lookups, default values, render state and
 * sort keys. The fixture registers a global parameter, describes four techniques over seven
 * parameters and creates one renderer from them before each test, so the tests lean on parameter
 * ids 0 to 6 and technique ids 0 to 3. Tests that need another shape create a renderer of their
 * own. Expected hashes are recomputed here byte by byte, not stored as constants.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "MaterialFixtures.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/matrix4.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/ShaderParameterValues.h"
#include "zktest/AssertRecorder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tesseltest;

namespace {

// Recomputes the state half of a sort key: per byte the hash is multiplied by 13 and the byte
// added, kept to 16 bits. Bytes 1 and 2 would give 1 and then 15. It runs over the copied object
// bytes, so any padding in SRenderState counts too.
u32 stateHash(const SRenderState& state)
{
    u8 bytes[sizeof state];
    std::memcpy(bytes, &state, sizeof bytes);
    u32 hash = 0;
    for (u8 byte : bytes) {
        hash = (hash * 13u + byte) & 0xFFFFu;
    }
    return hash;
}

// Two base techniques with one modifier ("Fog"). "opaque" has one pass whose
// program binds material, global, unbound and engine parameters of both
// stages; "opaque+fog" has an engine-only pass and a second pass; the
// "cheap" pair is skinned.
class MaterialRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global has to exist first, because its id goes into the binding list below.
        glow = globals().addParameter("Glow", ESPS_COLOR, ESPT_FLOAT4, 1).id;
        // The order of this list fixes the ids that the bindings and the tests use: Tint is 0, Map
        // 1, up to Pair at 6. Moving an entry means renumbering them.
        parameters = {
            parameter("Tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4),
            parameter("Map", ESPS_TEXTURE, ESPT_SAMPLER2D),
            parameter("MapMatrix", ESPS_TEXTURE_MATRIX, ESPT_FLOAT4X4),
            parameter("Plain", ESPS_TEXTURE_MATRIX, ESPT_FLOAT4X4),
            parameter("Lamp", ESPS_LIGHT, ESPT_LIGHT),
            parameter("Depth", ESPS_FRAMEBUFFER_DEPTH, ESPT_SAMPLER2D),
            parameter("Pair", ESPS_NONE, ESPT_FLOAT2X2, 3),
        };
        const u32 size = layOut(parameters);

        // The 1 and the 0 after the two lists count the leading engine parameters of each stage:
        // mvp in the first, none in the second. The other 3 + 5 = 8 parameters need a binding id
        // each.
        main.program = new CPlaceholderProgram(
            3,
            {parameter("mvp", ESPS_NONE, ESPT_FLOAT4X4), parameter("tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4),
             parameter("glow", ESPS_COLOR, ESPT_FLOAT4), parameter("spare", ESPS_NONE, ESPT_FLOAT)},
            1,
            {parameter("map", ESPS_TEXTURE, ESPT_SAMPLER2D, 1, 0, 0),
             parameter("mapMatrix", ESPS_TEXTURE_MATRIX, ESPT_FLOAT4X4, 1, 0, 0),
             parameter("plain", ESPS_TEXTURE_MATRIX, ESPT_FLOAT4X4), parameter("lamp", ESPS_LIGHT, ESPT_LIGHT),
             parameter("lampAgain", ESPS_LIGHT, ESPT_LIGHT)},
            0);
        main.hasBindingIds = true;
        engineOnly.program = new CPlaceholderProgram(
            4, {parameter("mvp", ESPS_NONE, ESPT_FLOAT4X4), parameter("time", ESPS_NONE, ESPT_FLOAT)}, 2,
            {parameter("eye", ESPS_NONE, ESPT_FLOAT3)}, 1);
        // Two engine parameters of the first stage plus one of the second.
        engineOnly.engineCount = 3;
        second.renderState.setBlendEnable(true);
        skinned.program = new CPlaceholderProgram(5, {parameter("bones", ESPS_BONE_MATRICES, ESPT_FLOAT4X4, 4)}, 1, {},
                                                  0, (1u << EVA_SKIN_WEIGHTS) | 1u);
        // One id per bindable parameter, first stage before second: tint takes 0, glow the global
        // id with the high bit set, spare 0xFFFF for unbound, then map 1, mapMatrix 2, plain 3,
        // and both lamps share 4.
        bindings = {0, u16(0x8000 | glow), 0xFFFF, 1, 2, 3, 4, 4};
        // These are copies, so both definitions must be complete by this point.
        fogPasses[0] = engineOnly;
        fogPasses[1] = second;
        // With one modifier, the lowest bit of a technique index is the modifier and the rest is
        // the base: index 3 is base 1 with fog. A null pass list still counts as one pass, which
        // then has no program.
        const CMaterialRenderer::STechnique techniques[] = {
            {"opaque", 1, &main}, {"opaque+fog", 2, fogPasses}, {"cheap", 1, &skinned}, {"cheap+fog", 1, nullptr}};
        const char* modifiers[] = {"Fog"};
        renderer = CMaterialRenderer::create(driver.get(), CMaterialRenderer::INVALID_ID, "surface", 1, modifiers, 4,
                                             techniques, static_cast<u16>(parameters.size()), parameters.data(), size,
                                             static_cast<u32>(bindings.size()), bindings.data());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a null
        // renderer.
        ASSERT_TRUE(renderer);
    }

    CGlobalMaterialParameterManager& globals() { return *driver->getGlobalMaterialParameterManager(); }

    // Declared first and so destroyed last: the driver and the renderer below are released before
    // the heap scope ends.
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    u16 glow = 0;
    std::vector<SShaderParameterDef> parameters;
    std::vector<u16> bindings;
    CMaterialRenderer::SPassDefinition main, engineOnly, second, skinned;
    CMaterialRenderer::SPassDefinition fogPasses[2];
    boost::intrusive_ptr<CMaterialRenderer> renderer;
};

// Each address must lie above the one before it: object, techniques, parameter definitions,
// default values, passes, binding tables, name. This pins the order of the sections, not their
// sizes.
TEST_F(MaterialRendererTest, OneBlockInOrder)
{
    const u8* start = reinterpret_cast<const u8*>(renderer.get());
    const u8* order[] = {start,
                         reinterpret_cast<const u8*>(renderer->getTechnique(0)),
                         reinterpret_cast<const u8*>(renderer->getParameterDef(0)),
                         renderer->getDefaultValues(),
                         reinterpret_cast<const u8*>(renderer->getPasses()),
                         static_cast<const u8*>(renderer->getPass(0, 0)->bindingTables[0]),
                         reinterpret_cast<const u8*>(renderer->getName())};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
        EXPECT_LT(order[i - 1], order[i]) << i;
    }
    EXPECT_STREQ(renderer->getName(), "surface");
    EXPECT_EQ(renderer->getId(), CMaterialRenderer::INVALID_ID);
    EXPECT_EQ(renderer->getTechniqueCount(), 4);
    EXPECT_EQ(renderer->getBaseTechniqueCount(), 2);
    // 1 + 2 + 1 + 1, the technique without pass definitions included.
    EXPECT_EQ(renderer->getTotalPassCount(), 5u);
    EXPECT_EQ(renderer->getPassCount(1), 2);
    // Ids end at 6, so 7 is the first one past the end and gives null.
    EXPECT_EQ(renderer->getParameterDef(7), nullptr);
}

// A bound entry packs the parameter id from bit 16 up, the stage from bit 14 and the index within
// the stage below that. For plain, id 3 at index 2 of the second stage, this is 0x34002. The
// groups lie one after another in a single list of 2 + 4 + 1 entries, so the counts tell where
// each one starts.
TEST_F(MaterialRendererTest, BindingsFallIntoStaticPerDrawAndGlobalGroups)
{
    const SRenderPass& pass = *renderer->getPass(0, 0);
    auto bound = [](u32 id, u32 stage, u32 index) { return (id << 16) | (stage << 14) | index; };
    const std::vector<u32> expected = {// Static: the tint, and a texture matrix feeding no texture unit.
                                       bound(0, 0, 1), bound(3, 1, 2),
                                       // Per draw: texture, texture matrix of a unit, both lights.
                                       bound(1, 1, 0), bound(2, 1, 1), bound(4, 1, 3), bound(4, 1, 4),
                                       // Global, without its flag.
                                       bound(glow, 0, 2)};
    // Fatal on a mismatch, because the next check reads this many entries through a raw pointer.
    ASSERT_EQ(pass.getBoundCount(), expected.size());
    EXPECT_EQ(std::vector<u32>(pass.getBoundEntries(), pass.getBoundEntries() + expected.size()), expected);
    EXPECT_EQ(pass.getStaticCount(), 2);
    EXPECT_EQ(pass.getPerDrawCount(), 4);
    EXPECT_EQ(pass.getGlobalCount(), 1u);
    // The engine's parameter and the unbound one.
    ASSERT_EQ(pass.getEngineCount(), 2);
    // Engine entries carry stage and index but no id: 0 is mvp and 3 is spare, whose binding id is
    // 0xFFFF.
    EXPECT_EQ(pass.getEngineEntries()[0], 0);
    EXPECT_EQ(pass.getEngineEntries()[1], 3);
    EXPECT_EQ(pass.getBindableCount(), 8u);
    EXPECT_EQ(std::vector<u16>(pass.getBindingIds(), pass.getBindingIds() + 8), bindings);

    // Without binding ids the engine list covers both stages' leading
    // parameters and nothing is bound.
    const SRenderPass& engineOnlyPass = *renderer->getPass(1, 0);
    EXPECT_EQ(engineOnlyPass.getBindingIds(), nullptr);
    EXPECT_EQ(engineOnlyPass.getBoundCount(), 0u);
    ASSERT_EQ(engineOnlyPass.getEngineCount(), 3);
    // eye is parameter 0 of the second stage, so only the stage bit is set.
    EXPECT_EQ(engineOnlyPass.getEngineEntries()[2], 1u << 14);
    // A pass is created with both change flags raised, although nothing has been set on it yet.
    EXPECT_TRUE(engineOnlyPass.renderStateChanged);
    EXPECT_TRUE(engineOnlyPass.bindingsChanged);
}

// The use that is left after the reset is held outside the renderer, so the renderer itself
// accounts for exactly one and gives it back when it is destroyed.
TEST_F(MaterialRendererTest, BoundGlobalsAreUsedWhileTheRendererLives)
{
    EXPECT_EQ(globals().getUseCount(glow), 2);
    renderer.reset();
    EXPECT_EQ(globals().getUseCount(glow), 1);
}

TEST_F(MaterialRendererTest, OnlySinglePlainPassesBatch)
{
    EXPECT_TRUE(renderer->isTechniqueBatchable(0));
    EXPECT_FALSE(renderer->isTechniqueBatchable(1));  // two passes
    EXPECT_FALSE(renderer->isTechniqueBatchable(2));  // skinned
    EXPECT_FALSE(renderer->isTechniqueBatchable(3));  // no program
    EXPECT_FALSE(renderer->isTechniqueBatchable(200));
}

TEST_F(MaterialRendererTest, Lookups)
{
    // Asking for an unknown name must not intern it, or failed lookups would leave strings behind
    // in the shared heap.
    const size_t interned = core::CSharedStringHeap::getCount();
    EXPECT_EQ(renderer->getParameterID("never interned anywhere"), 0xFFFF);
    EXPECT_EQ(core::CSharedStringHeap::getCount(), interned);
    EXPECT_EQ(renderer->getParameterID("Lamp"), 4);
    // The second argument is the id where the search starts; Tint is at 0, so a search from 1
    // misses it.
    EXPECT_EQ(renderer->getParameterID("Tint", 1), 0xFFFF);

    // Map, id 1, is the only parameter whose semantic is exactly ESPS_TEXTURE, so a search from id
    // 2 fails. With the last argument true, texture and framebuffer semantics match each other:
    // Depth, id 5, answers to ESPS_TEXTURE, and Map to ESPS_FRAMEBUFFER_COLOR.
    EXPECT_EQ(renderer->getParameterIDBySemantic(ESPS_TEXTURE), 1);
    EXPECT_EQ(renderer->getParameterIDBySemantic(ESPS_TEXTURE, 2), 0xFFFF);
    EXPECT_EQ(renderer->getParameterIDBySemantic(ESPS_TEXTURE, 2, true), 5);
    EXPECT_EQ(renderer->getParameterIDBySemantic(ESPS_FRAMEBUFFER_COLOR, 0, true), 1);

    EXPECT_EQ(renderer->getTechniqueID("opaque+fog"), 1);
    EXPECT_EQ(renderer->getTechniqueID(nullptr), 0xFF);
    // Base ids leave out the modifier bit: "cheap" is technique 2, so its base is 2 >> 1 = 1. A
    // name that stands for a base with a modifier gives 0xFF.
    EXPECT_EQ(renderer->getBaseTechniqueID("cheap"), 1);
    EXPECT_EQ(renderer->getBaseTechniqueID("opaque+fog"), 0xFF);
    EXPECT_STREQ(renderer->getTechniqueModifierName(0).c_str(), "Fog");

    // The arguments are technique, pass and a stage range whose end is excluded. map belongs to
    // stage 1, so the range 0 to 1 misses it. A global comes back with its high bit set, and the
    // engine-only pass has no bindings to search.
    EXPECT_EQ(renderer->findPassParameterBySemantic(0, 0, 0, 2, ESPS_TEXTURE, true), 1);
    EXPECT_EQ(renderer->findPassParameterBySemantic(0, 0, 0, 1, ESPS_TEXTURE, true), 0xFFFF);
    EXPECT_EQ(renderer->findPassParameterBySemantic(0, 0, 0, 2, ESPS_COLOR, false), 0x8000 | glow);
    EXPECT_EQ(renderer->findPassParameterBySemantic(1, 0, 0, 2, ESPS_TEXTURE, true), 0xFFFF);
    // lamp and lampAgain are both bound to parameter 4, which counts once.
    EXPECT_EQ(renderer->getPassLightParameterCount(0, 0), 1u);
    EXPECT_EQ(renderer->getPassLightParameterCount(1, 0), 0u);

    zktest::AssertRecorder asserts;
    EXPECT_TRUE(renderer->getTechniqueModifierName(1).isNull());
    ASSERT_EQ(asserts.messages.size(), 1u);
    EXPECT_TRUE(asserts.Saw("invalid techinque modifier (1) for renderer \"surface\", count is 1"));
}

TEST_F(MaterialRendererTest, WithoutModifiersBaseAndTechniqueIdsAgree)
{
    SSinglePassRenderer single({parameter("Tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4)});
    EXPECT_EQ(single.renderer->getTechniqueCount(), single.renderer->getBaseTechniqueCount());
    EXPECT_EQ(single.renderer->getBaseTechniqueID("main"), single.renderer->getTechniqueID("main"));
}

// Pair holds three 2x2 matrices of 16 bytes, so element e starts e * 16 bytes after the
// parameter's offset. A float4 starts at zero here, whereas resetDefaultValues fills it with ones.
TEST_F(MaterialRendererTest, DefaultsStartAtZeroWithIdentityMatrices)
{
    const u8* values = renderer->getDefaultValues();
    const SShaderParameterDef& pair = *renderer->getParameterDef(6);
    for (u32 e = 0; e < 3; ++e) {
        f32 m[4];
        std::memcpy(m, values + pair.index + e * 16, sizeof m);
        EXPECT_EQ(m[0], 1.0f);
        EXPECT_EQ(m[1], 0.0f);
        EXPECT_EQ(m[3], 1.0f);
    }
    f32 tint[4];
    std::memcpy(tint, values, sizeof tint);
    EXPECT_EQ(tint[0], 0.0f);
}

TEST_F(MaterialRendererTest, DefaultSettersCheckTypesAndElements)
{
    // SColor takes alpha first, while the stored float4 is red, green, blue, alpha: (255, 51, 102,
    // 0) becomes 0.2, 0.4, 0, 1.
    EXPECT_TRUE(renderer->setParameter(0, 0, SColor(255, 51, 102, 0)));
    f32 tint[4];
    std::memcpy(tint, renderer->getDefaultValues(), sizeof tint);
    EXPECT_FLOAT_EQ(tint[0], 51.0f / 255);
    EXPECT_FLOAT_EQ(tint[1], 102.0f / 255);
    EXPECT_FLOAT_EQ(tint[2], 0.0f);
    EXPECT_FLOAT_EQ(tint[3], 1.0f);
    // Refused in turn: element 1 of a one-element parameter, a colour for a sampler, and an id
    // that does not exist.
    EXPECT_FALSE(renderer->setParameter(0, 1, SColor(0xFFFFFFFF)));
    EXPECT_FALSE(renderer->setParameter(1, 0, SColor(0xFFFFFFFF)));
    EXPECT_FALSE(renderer->setParameter(99, 0, SColor(0xFFFFFFFF)));

    const boost::intrusive_ptr<ITexture> cube = makeTexture(ETT_CUBE_MAP);
    const boost::intrusive_ptr<ITexture> flat = makeTexture(ETT_2D);
    EXPECT_FALSE(renderer->setParameter(1, 0, cube.get()));
    EXPECT_TRUE(renderer->setParameter(1, 0, flat.get()));
    // One reference is the test's own, the other belongs to the default values. Storing null gives
    // the second one back.
    EXPECT_EQ(flat->getReferenceCount(), 2);
    EXPECT_TRUE(renderer->setParameter(1, 0, static_cast<ITexture*>(nullptr)));
    EXPECT_EQ(flat->getReferenceCount(), 1);

    core::matrix4 scale;
    scale.setScale(core::vector3df(2, 2, 2));
    EXPECT_TRUE(renderer->setParameter(2, 0, scale));
    EXPECT_EQ(getParameterMatrix(renderer->getDefaultValues() + parameters[2].index, 0), scale);
    EXPECT_FALSE(renderer->setParameter(0, 0, scale));
}

// The array setter of the defaults converts among float4, color and colorf;
// a stride of 0 means the source's own element width.
TEST_F(MaterialRendererTest, DefaultArraySetterTable)
{
    struct Case {
        u16 id;
        u8 sourceType;
        u32 stride;
        bool ok;
        f32 expectedRed;
    };
    const u32 colors[2] = {0xFFFF0000u, 0xFF0000FFu};  // blue, then red (red in the low byte)
    // The two refused rows: an int is not converted to a float4, and a float4 does not go into a
    // 2x2 matrix although both hold four floats.
    const Case cases[] = {
        {0, ESPT_COLOR, 0, true, 1.0f},  // converted element by element
        {0, ESPT_COLOR, 4, true, 1.0f},
        {0, ESPT_INT, 0, false, 0.0f},
        {6, ESPT_FLOAT4, 0, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sourceType));
        // The source is colors[1], 0xFF0000FF: its low byte gives red 1.0 and its third byte blue
        // 0. Reading colors[0] instead would swap the two, which is why both are checked.
        EXPECT_EQ(renderer->setParameter(c.id, c.sourceType, &colors[1], 0, 1, c.stride), c.ok);
        if (c.ok) {
            f32 tint[4];
            std::memcpy(tint, renderer->getDefaultValues(), sizeof tint);
            EXPECT_FLOAT_EQ(tint[0], c.expectedRed);
            EXPECT_FLOAT_EQ(tint[2], 0.0f);
        }
    }
    // Past the array.
    EXPECT_FALSE(renderer->setParameter(0, ESPT_FLOAT4, colors, 1, 1, 0));
}

TEST_F(MaterialRendererTest, ResetWritesNeutralValues)
{
    // One two-element parameter per type, added in the order of the type numbers, so that a type
    // number doubles as parameter id and as index into single.parameters.
    std::vector<SShaderParameterDef> all;
    for (u8 type = 0; type < ESPT_COUNT; ++type) {
        all.push_back(parameter(getParameterTypeName(type), ESPS_NONE, type, 2));
    }
    SSinglePassRenderer single(all);
    CMaterialRenderer& r = *single.renderer;
    const boost::intrusive_ptr<ITexture> texture = makeTexture();
    core::matrix4 scale;
    scale.setScale(core::vector3df(3, 3, 3));
    // Written to element 1, so the reset has to go past the first element to release the texture.
    ASSERT_TRUE(r.setParameter(ESPT_SAMPLER2D, 1, texture.get()));
    ASSERT_TRUE(r.setParameter(ESPT_FLOAT4X4, 0, scale));
    r.resetDefaultValues();
    EXPECT_EQ(texture->getReferenceCount(), 1);

    const u8* values = r.getDefaultValues();
    auto floatsAt = [&](u8 type, u32 count) {
        std::vector<f32> out(count);
        std::memcpy(out.data(), values + single.parameters[type].index, count * sizeof(f32));
        return out;
    };
    EXPECT_EQ(floatsAt(ESPT_FLOAT4, 8), std::vector<f32>(8, 1.0f));
    EXPECT_EQ(floatsAt(ESPT_COLORF, 4), std::vector<f32>(4, 1.0f));
    EXPECT_EQ(floatsAt(ESPT_FLOAT3, 3), std::vector<f32>(3, 0.0f));
    EXPECT_EQ(floatsAt(ESPT_FLOAT2X2, 4), (std::vector<f32>{1, 0, 0, 1}));
    EXPECT_EQ(floatsAt(ESPT_FLOAT3X3, 9), (std::vector<f32>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    u32 color;
    std::memcpy(&color, values + single.parameters[ESPT_COLOR].index, sizeof color);
    EXPECT_EQ(color, 0xFFFFFFFFu);
    // A 4x4 matrix is reset to a null block, while the smaller matrices are written out as
    // identities.
    EXPECT_EQ(getParameterMatrixBlock(values + single.parameters[ESPT_FLOAT4X4].index, 0), nullptr);
    EXPECT_EQ(getParameterTexture(values + single.parameters[ESPT_SAMPLER2D].index, 1), nullptr);
}

TEST_F(MaterialRendererTest, IdenticalRenderStateChangesNoFlag)
{
    SRenderPass& pass = renderer->getPasses()[0];
    // Creation raised both flags; they are lowered by hand so that the checks below see only what
    // setRenderState does.
    pass.renderStateChanged = false;
    pass.bindingsChanged = false;
    EXPECT_TRUE(renderer->setRenderState(0, 0, SRenderState(pass.renderState)));
    EXPECT_FALSE(pass.renderStateChanged);
    EXPECT_FALSE(pass.bindingsChanged);

    SRenderState blended = pass.renderState;
    blended.setBlendEnable(true);
    EXPECT_TRUE(renderer->setRenderState(0, 0, blended));
    // A differing state raises bindingsChanged as well, though no binding was touched.
    EXPECT_TRUE(pass.renderStateChanged);
    EXPECT_TRUE(pass.bindingsChanged);
}

TEST_F(MaterialRendererTest, SortKeyIsProgramAndStateHash)
{
    SRenderState state;
    EXPECT_EQ(renderer->getTechniqueSortKey(0), (3u << 16) | stateHash(state));
    // The flag is down once the key has been made. The different state set below raises it again,
    // and the next key must carry the new hash instead of the earlier one.
    EXPECT_FALSE(renderer->getPass(0, 0)->bindingsChanged);

    state.setBlendEnable(true);
    renderer->setRenderState(0, 0, state);
    EXPECT_EQ(renderer->getTechniqueSortKey(0), (3u << 16) | stateHash(state));
    // Several passes: pass 0 alone makes the key.
    EXPECT_EQ(renderer->getTechniqueSortKey(1), (4u << 16) | stateHash(SRenderState()));
}

TEST_F(MaterialRendererTest, InconsistentDefinitionsAreRefused)
{
    const CMaterialRenderer::STechnique technique{"main", 1, &main};
    // Binding data shorter than the pass needs.
    EXPECT_FALSE(CMaterialRenderer::create(driver.get(), 0xFFFF, "short", 0, nullptr, 1, &technique,
                                           static_cast<u16>(parameters.size()), parameters.data(), 4096, 3,
                                           bindings.data()));
    // A binding to a parameter that does not exist.
    std::vector<u16> wrong = bindings;
    wrong[0] = 40;
    EXPECT_FALSE(CMaterialRenderer::create(driver.get(), 0xFFFF, "wrong", 0, nullptr, 1, &technique,
                                           static_cast<u16>(parameters.size()), parameters.data(), 4096,
                                           static_cast<u32>(wrong.size()), wrong.data()));
    // Values outside the block.
    EXPECT_FALSE(CMaterialRenderer::create(driver.get(), 0xFFFF, "small", 0, nullptr, 1, &technique,
                                           static_cast<u16>(parameters.size()), parameters.data(), 16,
                                           static_cast<u32>(bindings.size()), bindings.data()));
}

}  // namespace
