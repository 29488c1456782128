/*
 * Unit tests for the material renderer manager, with one test for the unpacking of render state
 * words. A renderer is built through a Context: beginMaterialRenderer opens it, techniques and
 * passes are added, and endMaterialRenderer closes it and registers the result by id and name.
 * Ownership runs through intrusive pointers, so the tests drop or keep references on purpose
 * before driver->onEndFrame(), the sweep that removes unused renderers. The later tests replace
 * the opener of the default effect database with one that counts openings and built effects.
 * Driver, manager and logger come from the fixture base class.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RendererCreationFixtures.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IDefaultEffectDatabase.h"
#include "tessel/video/SRenderStateDescription.h"

using namespace tesseltest;

namespace {

class MaterialRendererRegistryTest : public RendererCreationTest {
protected:
    // One program with a single colour parameter is enough here, since these tests look at
    // registration and lifetime rather than at what gets drawn.
    boost::intrusive_ptr<IShaderProgram> plain = program({parameter("colour", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4)});
};

TEST_F(MaterialRendererRegistryTest, RenderersAreFoundByIdAndName)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer("water", true, plain.get());
    ASSERT_TRUE(renderer);
    EXPECT_EQ(manager.getRenderer("water"), renderer);
    EXPECT_EQ(manager.getRenderer(renderer->getId()), renderer);
    EXPECT_EQ(driver->getRendererCollection()->getRendererId("water"), renderer->getId());
    EXPECT_FALSE(manager.getRenderer("sky"));
    EXPECT_FALSE(manager.getRenderer(u16{40}));

    // An exact name that is registered opens nothing.
    Context context;
    // With the exact-name flag set, a taken name returns the registered renderer and leaves the
    // context closed. A caller must therefore check the context before adding techniques, not just
    // the returned pointer.
    EXPECT_EQ(manager.beginMaterialRenderer(driver.get(), "water", nullptr, true, context), renderer);
    EXPECT_FALSE(context.isOpen());
    EXPECT_TRUE(logged("creating renderer: name \"water\" exists already"));
}

TEST_F(MaterialRendererRegistryTest, RemovalIsRefusedWhileAMaterialHoldsTheRenderer)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer("water", true, plain.get());
    const u16 id = renderer->getId();
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer.get());
    // Dropping the local reference leaves the material as the only outside holder, so the refusal
    // below can only come from the material.
    renderer = nullptr;
    EXPECT_FALSE(manager.removeRenderer(id, false));
    EXPECT_TRUE(manager.getRenderer(id));
    // The second argument forces the removal. The manager forgets the id and the name at once, but
    // the object lives on as long as the material refers to it.
    EXPECT_TRUE(manager.removeRenderer(id, true));
    EXPECT_FALSE(manager.getRenderer("water"));
    // The material keeps its renderer alive.
    EXPECT_STREQ(material->getMaterialRenderer()->getName(), "water");
    // The id is already empty, so even a forced removal reports false.
    EXPECT_FALSE(manager.removeRenderer(id, true));
}

TEST_F(MaterialRendererRegistryTest, EndOfFrameDropsARendererHeldOnlyByItsSharedMaterial)
{
    // The returned pointer is a temporary that dies with this statement. From here on the test
    // holds only the id, which does not keep the renderer alive.
    const u16 id = makeRenderer("water", true, plain.get())->getId();
    boost::intrusive_ptr<CMaterial> shared = manager.getSharedMaterial(id, false);
    ASSERT_TRUE(shared);
    EXPECT_EQ(manager.getSharedMaterial(id, false), shared);
    shared->setTechnique(0);
    EXPECT_EQ(manager.getSharedMaterial(id, true), shared);

    // Held by a caller: the sweep keeps it.
    driver->onEndFrame();
    EXPECT_TRUE(manager.getRenderer(id));
    // Once the caller's reference is gone, the manager's own shared material is the last user of
    // the renderer. That does not count as use, so the next sweep removes both.
    shared = nullptr;
    driver->onEndFrame();
    EXPECT_FALSE(manager.getRenderer(id));
    EXPECT_FALSE(manager.getSharedMaterial(CMaterialRendererManager::INVALID_ID, false));
}

TEST_F(MaterialRendererRegistryTest, TheMaterialCopyFollowsTheLastMaterialAndGoesWhenUnused)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer("water", true, plain.get());
    boost::intrusive_ptr<CMaterial> first = CMaterial::allocate(renderer.get(), "first");
    boost::intrusive_ptr<CMaterial> second = CMaterial::allocate(renderer.get(), "second");
    // Kept as a raw pointer so that the test adds no reference of its own, which could keep the
    // copy and its renderer past the sweep.
    CMaterial* copy = manager.getMaterialCopy(*first).get();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first.get());
    // Both materials belong to one renderer, and the manager reuses a single copy object for them.
    // A pointer obtained for the first material therefore shows the second one after this call.
    EXPECT_EQ(manager.getMaterialCopy(*second).get(), copy);
    // Both materials and the renderer pointer must go before the sweep. The copy left inside the
    // manager does not keep the renderer, so the count falls to zero.
    first = nullptr;
    second = nullptr;
    renderer = nullptr;
    driver->onEndFrame();
    EXPECT_EQ(manager.getRendererCount(), 0u);
}

TEST_F(MaterialRendererRegistryTest, NamesTakeTheShortestFreeSuffix)
{
    // A null name falls back to "MaterialRenderer". With the exact-name flag off, a taken name
    // gets a suffix instead of returning the existing renderer.
    EXPECT_STREQ(makeRenderer(nullptr, false, plain.get())->getName(), "MaterialRenderer");
    EXPECT_STREQ(makeRenderer(nullptr, false, plain.get())->getName(), "MaterialRendererA");

    std::vector<std::string> names;
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> kept;
    // 55 rounds reach just past both changes of suffix length: index 0 has no suffix, 1 to 26 take
    // A to Z, 27 to 52 take AA to AZ, and index 53 is the first with three letters, starting at
    // BAA.
    for (int i = 0; i < 55; ++i) {
        kept.push_back(makeRenderer("X", false, plain.get()));
        names.push_back(kept.back()->getName());
    }
    EXPECT_EQ(names[0], "X");
    EXPECT_EQ(names[1], "XA");
    EXPECT_EQ(names[26], "XZ");
    EXPECT_EQ(names[27], "XAA");
    EXPECT_EQ(names[52], "XAZ");
    EXPECT_EQ(names[53], "XBAA");
    EXPECT_EQ(names[54], "XBAB");

    // No suffix fits in the limit.
    EXPECT_EQ(manager.makeUniqueRendererName("X", 1), "");
    // "Y" is free and exactly one character long, so the limit includes the length of the name
    // itself. "X" is taken and would need two characters, hence the empty result above.
    EXPECT_EQ(manager.makeUniqueRendererName("Y", 1), "Y");
}

TEST_F(MaterialRendererRegistryTest, GeneratedNamesAreNeverRegistered)
{
    for (int i = 0; i < 20; ++i) {
        const std::string name = manager.generateRendererName("batch");
        // 16 characters are the five of "batch", an underscore and ten generated ones. The check
        // below starts at position 6 to skip the prefix.
        ASSERT_EQ(name.size(), 16u);
        EXPECT_EQ(name.compare(0, 6, "batch_"), 0);
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 6),
                  std::string::npos);
        EXPECT_EQ(manager.getRendererId(name.c_str()), CMaterialRendererManager::INVALID_ID);
        // Registering each name makes the next round generate against a larger set of taken names.
        ASSERT_TRUE(makeRenderer(name.c_str(), true, plain.get()));
    }
}

TEST_F(MaterialRendererRegistryTest, ContextsReportMisuse)
{
    Context context;
    // A context that was never opened is rejected with a null result and a log line.
    EXPECT_FALSE(manager.endMaterialRenderer(context));
    EXPECT_TRUE(logged("CMaterialRendererManager::endMaterialRenderer: invalid context"));

    manager.beginMaterialRenderer(driver.get(), "first", nullptr, true, context);
    // Beginning again on an open context gives up the unfinished "first" and reuses the context
    // for "second". It is logged but not refused.
    manager.beginMaterialRenderer(driver.get(), "second", nullptr, true, context);
    EXPECT_TRUE(logged("trying to create renderer second: context in use, will be invalidated"));
    EXPECT_STREQ(context.getRendererName(), "second");

    // An open technique keeps the creation open.
    context.beginTechnique("main", true);
    // The pass gives the technique content, so that the renderer can be completed once the
    // technique is closed.
    context.beginPass(plain.get(), SRenderState());
    // A refused end leaves the context open with its contents, so the caller can close the
    // technique and call end again, as the next lines do.
    EXPECT_FALSE(manager.endMaterialRenderer(context));
    EXPECT_EQ(lastMessage(), "finalizing renderer second: pending technique");
    EXPECT_TRUE(context.isOpen());
    context.endTechnique(false, 0);
    EXPECT_TRUE(manager.endMaterialRenderer(context));
    EXPECT_FALSE(context.isOpen());
}

TEST_F(MaterialRendererRegistryTest, AFactoryOfEightModifiersOpensNothing)
{
    // Eight modifiers are one more than the supported seven. The check comes before anything is
    // opened, so there is no context to clean up.
    CTestModifierFactory factory({"a", "b", "c", "d", "e", "f", "g", "h"}, false);
    Context context;
    EXPECT_FALSE(manager.beginMaterialRenderer(driver.get(), "wide", &factory, true, context));
    EXPECT_FALSE(context.isOpen());
    EXPECT_EQ(lastMessage(), "creating renderer \"wide\": factory has too many modifiers; a maximum of 7 is supported");
}

// ---- Pink fallback and invalid renderers ----

TEST_F(MaterialRendererRegistryTest, AMissingProgramGivesTheSharedPinkPass)
{
    Context context;
    manager.beginMaterialRenderer(driver.get(), "broken", nullptr, true, context);
    ASSERT_TRUE(context.beginTechnique("main", true));
    // False reports the missing program, yet a pass is still added with the fallback program. The
    // technique therefore counts one pass below and the renderer can be finished.
    EXPECT_FALSE(context.beginPass(nullptr, SRenderState()));
    EXPECT_EQ(lastMessage(), "creating renderer broken: Could not find shader, using pink wireframe...");
    context.endTechnique(false, 0);
    boost::intrusive_ptr<CMaterialRenderer> broken = manager.endMaterialRenderer(context);
    ASSERT_TRUE(broken);
    ASSERT_EQ(broken->getPassCount(0), 1);
    const SRenderPass* pass = broken->getPass(0, 0);
    ASSERT_NE(pass->program, nullptr);
    EXPECT_EQ(pass->program->getName(), "Pink Bad Shader");
    EXPECT_EQ(pass->renderState.getPolygonModeFront(), 1u);
    EXPECT_EQ(pass->renderState.getPolygonModeBack(), 1u);
    EXPECT_TRUE(pass->renderState.getDepthTestEnable());

    boost::intrusive_ptr<CMaterialRenderer> invalid = manager.createInvalidRenderer(driver.get(), "gone");
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->getTechniqueCount(), 1);
    EXPECT_STREQ(invalid->getTechnique(0)->text, "invalid");
    // The invalid renderer and the broken pass point to the same program object, so the fallback
    // is shared rather than built for each use.
    EXPECT_EQ(invalid->getPass(0, 0)->program, pass->program);
    EXPECT_EQ(manager.createInvalidRenderer(driver.get(), "gone"), invalid);
    // An existing name wins: the renderer registered as "broken" comes back unchanged, although it
    // was not made by createInvalidRenderer.
    EXPECT_EQ(manager.createInvalidRenderer(driver.get(), "broken"), broken);
}

TEST_F(MaterialRendererRegistryTest, ARendererWithoutTechniquesIsInvalid)
{
    Context context;
    manager.beginMaterialRenderer(driver.get(), "empty", nullptr, true, context);
    context.beginTechnique("nothing", true);
    // A technique closed without passes yields null and is not kept, which leaves the renderer
    // with an empty list.
    EXPECT_EQ(context.endTechnique(false, 0), nullptr);
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_TRUE(renderer);
    EXPECT_TRUE(logged("finalizing renderer empty: empty technique list"));
    ASSERT_EQ(renderer->getTechniqueCount(), 1);
    // Finalizing fills the empty list with one placeholder technique, so technique 0 exists for
    // users of the renderer. Its text differs from the "invalid" used by createInvalidRenderer.
    EXPECT_STREQ(renderer->getTechnique(0)->text, "**invalid**");
    EXPECT_EQ(manager.getRenderer("empty"), renderer);
}

// A driver family without a fallback program.
class CFixedPipelineDriver : public CNullDriver {
public:
    CFixedPipelineDriver() : CNullDriver(nullptr) {}
    u32 getDriverType() const override { return 1; }
};

TEST_F(MaterialRendererRegistryTest, WithoutAFallbackProgramThePinkPassHasNone)
{
    boost::intrusive_ptr<IVideoDriver> fixed = new CFixedPipelineDriver();
    // This driver has a manager of its own. The calls below must go through it, not through the
    // fixture's manager, which belongs to another driver.
    CMaterialRendererManager& own = *fixed->getMaterialRendererManager();
    EXPECT_FALSE(own.createPinkBadShader(fixed.get()));
    Context context;
    own.beginMaterialRenderer(fixed.get(), "broken", nullptr, true, context);
    context.beginTechnique("main", true);
    EXPECT_FALSE(context.beginPass(nullptr, SRenderState()));
    context.endTechnique(false, 0);
    boost::intrusive_ptr<CMaterialRenderer> renderer = own.endMaterialRenderer(context);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->getPassCount(0), 1);
    // The pass is recorded even without a fallback, so code that reads a pass must be ready for a
    // null program.
    EXPECT_EQ(renderer->getPass(0, 0)->program, nullptr);
}

TEST(RenderStateDescriptionTest, DepthTestAloneEnablesNothingElse)
{
    SRenderStateDescription description;
    // Only one bit is set. The checks below show that it turns on the depth test alone and that no
    // other state gets a helpful default, not even depth writes.
    description.words[3] = 1u << 22;
    const SRenderState state = makeRenderState(description);
    EXPECT_TRUE(state.getDepthTestEnable());
    EXPECT_EQ(state.getDepthFunc(), 0u);
    EXPECT_FALSE(state.getDepthMask());
    EXPECT_FALSE(state.getBlendEnable());
    EXPECT_FALSE(state.getCullFaceEnable());
    EXPECT_FALSE(state.getStencilTestEnable());
    EXPECT_FALSE(state.getPolygonOffsetFillEnable());
    EXPECT_FALSE(state.getSampleCoverageEnable());

    // The low byte 0x12 holds two factors: source 2 in the lower four bits and destination 1 above
    // them. The stencil reference 0x34 starts at bit 16 and the mask 0x56 at bit 24.
    description.words[0] = 0x12u | (0x34u << 16) | (0x56u << 24);
    // Blend equation 2 starts at bit 12, stencil function 5 at bit 18, the stencil fail operation
    // 3 at bit 21 and cull face 1 at bit 30. Distinct values make a mixed-up shift visible.
    description.words[2] = (2u << 12) | (5u << 18) | (3u << 21) | (1u << 30);
    const f32 width = 2.5f;
    // The word carries the bit pattern of the float. Copying the bytes keeps 2.5 intact, where an
    // assignment to an integer word would convert it to 2.
    std::memcpy(&description.words[9], &width, sizeof width);
    const SRenderState full = makeRenderState(description);
    EXPECT_EQ(full.getBlendFactorSrc(), 2u);
    EXPECT_EQ(full.getBlendFactorDest(), 1u);
    EXPECT_EQ(full.getStencilFuncRef(), 0x34u);
    EXPECT_EQ(full.getStencilFuncMask(), 0x56u);
    EXPECT_EQ(full.getBlendEquation(), 2u);
    EXPECT_EQ(full.getStencilFunc(), 5u);
    EXPECT_EQ(full.getStencilOpFail(), 3u);
    EXPECT_EQ(full.getCullFace(), 1u);
    EXPECT_EQ(full.LineWidth, 2.5f);
}

// ---- Default effects ----

class DefaultEffectTest : public RendererCreationTest {
protected:
    DefaultEffectTest()
    {
        // Each opening creates a new database object, but all of them report into the fixture's
        // counts, so the tallies survive from one opening to the next. The lambda returns a value,
        // which rules out ASSERT macros inside it.
        manager.setDefaultEffectDatabaseOpener([this](const char* file, IMaterialRendererFactory*) {
            EXPECT_STREQ(file, "./DefaultEffects.bdae");
            return std::make_unique<CTestEffectDatabase>(counts);
        });
    }
    // Holds every default renderer but `except`.
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> holdAllBut(u32 except)
    {
        // Call this only after the default effects are loaded, because getDefaultRendererId looks
        // up an id without loading anything. The result must stay alive across onEndFrame for the
        // renderers to survive.
        std::vector<boost::intrusive_ptr<CMaterialRenderer>> held;
        for (u32 i = 0; i < CMaterialRendererManager::DEFAULT_EFFECT_COUNT; ++i) {
            if (i != except) {
                held.push_back(manager.getRenderer(manager.getDefaultRendererId(i)));
            }
        }
        return held;
    }

    // Tests clear the list of built names between openings to see what the next one builds.
    CTestEffectDatabase::SCounts counts;
};

TEST_F(DefaultEffectTest, TheFirstRequestBuildsEveryEffectInOneOpening)
{
    boost::intrusive_ptr<CMaterialRenderer> textured = manager.getDefaultRenderer(driver.get(), 5, nullptr);
    ASSERT_TRUE(textured);
    EXPECT_STREQ(textured->getName(), "Unlit Textured");
    // Asking for effect 5 alone loads all 17 effects, so the requests for 7, 10 and 0 below find
    // theirs ready and the count stays at one.
    EXPECT_EQ(counts.openings, 1);
    EXPECT_EQ(counts.built.size(), 17u);
    EXPECT_EQ(manager.getRendererCount(), 17u);
    EXPECT_EQ(manager.getDefaultRenderer(driver.get(), 7, nullptr)->getBaseTechniqueCount(), 2);
    EXPECT_EQ(manager.getDefaultRenderer(driver.get(), 10, nullptr)->getBaseTechniqueID("splitAlpha"), 1);
    EXPECT_EQ(manager.getDefaultRenderer(driver.get(), 0, nullptr)->getBaseTechniqueCount(), 1);
    EXPECT_EQ(counts.openings, 1);
}

TEST_F(DefaultEffectTest, AfterTheSweepOnlyTheRemovedEffectIsRebuilt)
{
    const u16 id = manager.getDefaultRenderer(driver.get(), 5, nullptr)->getId();
    // Sixteen of the 17 renderers are now held, which leaves effect 5 as the only one the sweep
    // can take.
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> held = holdAllBut(5);
    // Its own shared material counts only for the frame it became unused in.
    manager.getDefaultSharedMaterial(driver.get(), 5, false);
    driver->onEndFrame();
    EXPECT_FALSE(manager.getRenderer(id));
    EXPECT_EQ(manager.getDefaultRendererId(5), CMaterialRendererManager::INVALID_ID);

    counts.built.clear();
    // The request is for effect 2, which is still registered, yet the missing effect 5 triggers a
    // second opening. Only the missing one is built, and its index gets a valid id again.
    boost::intrusive_ptr<CMaterialRenderer> blend = manager.getDefaultRenderer(driver.get(), 2, nullptr);
    EXPECT_STREQ(blend->getName(), "Unlit Non Textured Blend Material Color");
    EXPECT_EQ(counts.openings, 2);
    EXPECT_EQ(counts.built, std::vector<std::string>{"Unlit Textured"});
    EXPECT_NE(manager.getDefaultRendererId(5), CMaterialRendererManager::INVALID_ID);
}

TEST_F(DefaultEffectTest, DefaultMaterialsAreNewEachTimeAndTheSharedOneIsAThird)
{
    boost::intrusive_ptr<CMaterial> a = manager.createDefaultMaterial(driver.get(), 5, nullptr, "a");
    boost::intrusive_ptr<CMaterial> b = manager.createDefaultMaterial(driver.get(), 5, nullptr, "b");
    boost::intrusive_ptr<CMaterial> shared = manager.getDefaultSharedMaterial(driver.get(), 5, false);
    ASSERT_TRUE(a && b && shared);
    EXPECT_NE(a, b);
    EXPECT_NE(shared, a);
    EXPECT_NE(shared, b);
    // Separate materials share one renderer, so what is set on one material does not need a second
    // renderer.
    EXPECT_EQ(a->getMaterialRenderer(), b->getMaterialRenderer());
    EXPECT_EQ(shared->getMaterialRenderer(), a->getMaterialRenderer());
}

TEST_F(DefaultEffectTest, MaterialInstancesLookTheRendererUpAgainOnceItsIdMoved)
{
    boost::intrusive_ptr<CMaterial> a = manager.createMaterialInstance(driver.get(), 5, 0);
    boost::intrusive_ptr<CMaterial> b = manager.createMaterialInstance(driver.get(), 5, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(counts.openings, 1);
    EXPECT_EQ(a->getMaterialRenderer(), b->getMaterialRenderer());
    const u16 id = a->getMaterialRenderer()->getId();

    std::vector<boost::intrusive_ptr<CMaterialRenderer>> held = holdAllBut(5);
    // A material keeps its renderer alive, so both must be released before the sweep can free the
    // id.
    a = nullptr;
    b = nullptr;
    driver->onEndFrame();
    // The freed id goes to the next renderer registered.
    boost::intrusive_ptr<IShaderProgram> plain = program({parameter("colour", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4)});
    boost::intrusive_ptr<CMaterialRenderer> other = makeRenderer("other", true, plain.get());
    // This is the precondition of the test: unless another renderer has taken over the old id, the
    // lookup below would prove nothing.
    ASSERT_EQ(other->getId(), id);

    boost::intrusive_ptr<CMaterial> c = manager.createMaterialInstance(driver.get(), 5, 0);
    ASSERT_TRUE(c);
    // Reusing the remembered id unchecked would return "other" here. The effect is found missing
    // instead and is rebuilt, which accounts for the second opening.
    EXPECT_STREQ(c->getMaterialRenderer()->getName(), "Unlit Textured");
    EXPECT_EQ(counts.openings, 2);
}

// The flag holds technique modifiers: the default effects have none, so
// every flag draws with the effect's first technique, also for effects of
// one technique only.
TEST_F(DefaultEffectTest, MaterialInstancesDrawWithTheFirstTechniqueWhateverTheFlag)
{
    const struct {
        u32 effect;
        // Effect 7 has two techniques, so flag 1 would show there if it were taken as a technique
        // index. Effect 0 has just one, and 0xFF sets every bit of the flag.
        u8 flag;
    } cases[] = {{3, 0}, {3, 1}, {7, 1}, {0, 0xFF}};
    for (const auto& c : cases) {
        // The flag is cast to int because a u8 would be printed as a character.
        SCOPED_TRACE(testing::Message() << c.effect << " flag " << int(c.flag));
        boost::intrusive_ptr<CMaterial> material = manager.createMaterialInstance(driver.get(), c.effect, c.flag);
        ASSERT_TRUE(material);
        EXPECT_EQ(material->getTechnique(), 0);
        EXPECT_EQ(material->getPassCount(), 1);
    }
}

TEST_F(DefaultEffectTest, WithoutADatabaseNothingIsLoaded)
{
    manager.setDefaultEffectDatabaseOpener(nullptr);
    EXPECT_FALSE(manager.getDefaultRenderer(driver.get(), 5, nullptr));
    EXPECT_EQ(lastMessage(), "could not open the default effects \"./DefaultEffects.bdae\"");
    // Valid effect indices run from 0 to 16, so 17 is one past the end. The result is null, not a
    // material.
    EXPECT_FALSE(manager.createMaterialInstance(driver.get(), 17, 0));

    // Asking again fails again without a second line.
    const size_t lines = logger.messages.size();
    // The failure itself repeats, but it is logged once, so a caller asking every frame does not
    // flood the log.
    EXPECT_FALSE(manager.getDefaultRenderer(driver.get(), 5, nullptr));
    EXPECT_EQ(logger.messages.size(), lines);
}

}  // namespace
