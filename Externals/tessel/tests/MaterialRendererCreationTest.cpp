/*
 * Drives the creation of material renderers from begin to end and checks the finished result
 * together with the logged messages. A creation context collects parameters, techniques and passes
 * in between beginMaterialRenderer and endMaterialRenderer; bindings join material or global
 * parameters to the slots of a pass's program, and finalisation deduces what was left open and
 * lays out the values. A technique's index is its base number shifted left by the number of
 * modifiers, with the modifier mask in the low bits, and the variant, derived renderer and
 * technique map tests rest on that numbering. Expected messages are compared word for word in most
 * places, so a change of wording in the creation code shows up here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RendererCreationFixtures.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/ShaderParameterSemanticNames.h"

using namespace tesseltest;

namespace {

using STechniqueDefinition = CMaterialRendererManager::STechniqueDefinition;

// Returns a std::string so that the expected messages can be joined with +. The semantic is used
// as a plain array index and must lie inside the name table.
std::string semanticText(u32 semantic)
{
    return getParameterSemanticNames()[semantic];
}

// ---- Techniques and modifier variants ----

using TechniqueCreationTest = RendererCreationTest;

TEST_F(TechniqueCreationTest, GeneratedModifiersFollowEachBaseTechnique)
{
    // The last argument chooses who supplies the variants: false has them generated through the
    // factory, true expects the caller to define each one by name.
    CTestModifierFactory factory({"A", "B"}, false);
    boost::intrusive_ptr<IShaderProgram> base = program({});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", &factory, true, context);
    context.beginTechnique("T", true);
    context.beginPass(base.get(), SRenderState());
    ASSERT_NE(context.endTechnique(false, 0), nullptr);
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_TRUE(renderer);
    // One base technique with two modifiers gives 1 << 2 = 4. The low bits are the mask, A being
    // bit 0 and B bit 1, so index 3 is "T|A|B".
    ASSERT_EQ(renderer->getTechniqueCount(), 4);
    const char* names[] = {"T", "T|A", "T|B", "T|A|B"};
    for (u8 t = 0; t < 4; ++t) {
        EXPECT_STREQ(renderer->getTechnique(t)->text, names[t]);
    }
    // Mask 0 is the base itself and keeps its own program, so the factory is asked for masks 1 to
    // 3 alone, each time with the base program as the source.
    ASSERT_EQ(factory.requests.size(), 3u);
    for (u8 m = 1; m <= 3; ++m) {
        EXPECT_EQ(factory.requests[m - 1].mask, m);
        EXPECT_EQ(factory.requests[m - 1].program, base.get());
        EXPECT_EQ(renderer->getPass(m, 0)->program, factory.made[m - 1].get());
    }
    EXPECT_EQ(renderer->getPass(0, 0)->program, base.get());
    EXPECT_EQ(renderer->getModifierBitCount(), 2);
}

TEST_F(TechniqueCreationTest, VariantPassesKeepTheBasePassOrder)
{
    CTestModifierFactory factory({"A"}, false);
    boost::intrusive_ptr<IShaderProgram> first = program({}, {}, 1);
    boost::intrusive_ptr<IShaderProgram> second = program({}, {}, 2);
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", &factory, true, context);
    context.beginTechnique("T", true);
    context.beginPass(first.get(), SRenderState());
    context.beginPass(second.get(), SRenderState());
    context.endTechnique(false, 0);
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    // Technique 1 is the variant with A. It must have as many passes as its base, in the same
    // order, or a pass would be drawn with the variant of another pass's program.
    ASSERT_EQ(renderer->getPassCount(1), 2);
    ASSERT_EQ(factory.made.size(), 2u);
    EXPECT_EQ(factory.requests[0].program, first.get());
    EXPECT_EQ(factory.requests[1].program, second.get());
    EXPECT_EQ(renderer->getPass(1, 0)->program, factory.made[0].get());
    EXPECT_EQ(renderer->getPass(1, 1)->program, factory.made[1].get());
}

TEST_F(TechniqueCreationTest, AMissingVariantProgramGivesThePinkPass)
{
    CTestModifierFactory factory({"A"}, false);
    // Entries are looked up by modifier mask: mask 1, the variant with A, has no program.
    factory.missing = {false, true};
    boost::intrusive_ptr<IShaderProgram> base = program({});
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer("r", true, base.get(), &factory);
    // The missing program does not stop the creation. The variant keeps its place in the
    // numbering, which later lookups by mask depend on, and gets the fallback program.
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_TRUE(logged("creating renderer r: Could not find shader for modifier set <TODO>, using pink wireframe..."));
    EXPECT_EQ(renderer->getPass(1, 0)->program->getName(), "Pink Bad Shader");
}

TEST_F(TechniqueCreationTest, ExplicitVariantNamesAreParsed)
{
    CTestModifierFactory factory({"A", "B"}, true);
    boost::intrusive_ptr<IShaderProgram> base = program({});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", &factory, true, context);
    // A variant can follow only its own base technique, and none has been defined yet.
    EXPECT_FALSE(context.beginTechnique("T|A", true));
    EXPECT_EQ(lastMessage(),
              "creating renderer \"r\": bad technique definition order using explicitly defined technique modifiers; "
              "there are no base technique for \"T|A\"");
    context.beginTechnique("T", true);
    context.beginPass(base.get(), SRenderState());
    context.endTechnique(false, 0);

    struct SCase {
        const char* name;
        bool accepted;
        std::string message;
    };
    const std::string prefix = "creating renderer \"r\": ";
    // The modifiers in a name must appear in the factory's order, so "T|B|A" stops at A, and the
    // empty piece in "T||B" counts as an unknown modifier. The accepted name has to stay last: it
    // leaves a technique open, and another begin would then be refused for that reason.
    const SCase cases[] = {
        {"T|B|A", false,
         prefix + "unknown technique modifier \"A\" inside modified technique name \"T|B|A\", or wrong relative order"},
        {"T||B", false,
         prefix + "unknown technique modifier \"\" inside modified technique name \"T||B\", or wrong "
                  "relative order"},
        {"U|A", false,
         prefix + "bad technique definition order using explicitly defined technique modifiers; base technique "
                  "mismatch for \"U|A\" (previous base is \"T\""},
        {"T|C", false,
         prefix + "unknown technique modifier \"C\" inside modified technique name \"T|C\", or wrong relative order"},
        {"T|A", true, ""},
    };
    for (const SCase& c : cases) {
        // Emptied for each row so that lastMessage cannot return the text of an earlier one.
        logger.messages.clear();
        EXPECT_EQ(context.beginTechnique(c.name, true), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(lastMessage(), c.message);
        }
    }
    // Continues "T|A", which the last row of the table left open. The two that follow complete the
    // masks in order: 1, 2, then 3.
    context.beginPass(base.get(), SRenderState());
    context.endTechnique(false, 0);
    context.beginTechnique("T|B", true);
    context.beginPass(base.get(), SRenderState());
    context.endTechnique(false, 0);
    context.beginTechnique("T|A|B", true);
    context.beginPass(base.get(), SRenderState());
    context.endTechnique(false, 0);
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_EQ(renderer->getTechniqueCount(), 4);
    // The four techniques form one base with its three variants.
    EXPECT_EQ(renderer->getBaseTechniqueCount(), 1);
    EXPECT_EQ(renderer->getTechniqueID("T|A|B"), 3);
    // Explicit variants bring their own passes, so no program is requested from the factory.
    EXPECT_TRUE(factory.requests.empty());
}

TEST_F(TechniqueCreationTest, TechniqueNamesAndEmptyTechniques)
{
    boost::intrusive_ptr<IShaderProgram> base = program({});
    Context context;
    // Without a factory there are no modifiers, so each technique is a base technique.
    manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
    EXPECT_FALSE(context.beginTechnique("", true));
    EXPECT_EQ(lastMessage(), "creating renderer r: empty technique name");
    EXPECT_FALSE(context.beginPass(base.get(), SRenderState()));
    EXPECT_EQ(lastMessage(), "creating renderer r: adding a renderpass outside of technique definition");
    EXPECT_EQ(context.endTechnique(false, 0), nullptr);
    EXPECT_EQ(lastMessage(), "creating renderer r: ending a renderpass when none is begun");

    // Without passes a technique disappears.
    ASSERT_TRUE(context.beginTechnique(nullptr, false));
    EXPECT_EQ(context.endTechnique(false, 0), nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(context.beginTechnique(nullptr, false));
        // The refused begin must leave the open technique intact, since the pass added next
        // belongs to it. The two rounds end up as "Technique" and "TechniqueA".
        EXPECT_FALSE(context.beginTechnique("again", true));
        EXPECT_EQ(lastMessage(), "creating renderer r: trying to create a technique while already creating one");
        context.beginPass(base.get(), SRenderState());
        context.endTechnique(false, 0);
    }
    // With true the name is taken as it stands, so a clash is an error.
    EXPECT_FALSE(context.beginTechnique("Technique", true));
    EXPECT_EQ(lastMessage(), "creating renderer r: technique name \"Technique\" exists already");
    EXPECT_NE(context.findTechnique("TechniqueA"), nullptr);
    // The lookup has to cope with text that matches no known name, and returns null for it.
    EXPECT_EQ(context.findTechnique("never interned anywhere"), nullptr);
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_STREQ(renderer->getTechnique(0)->text, "Technique");
    EXPECT_STREQ(renderer->getTechnique(1)->text, "TechniqueA");
}

// How many techniques a creation accepts: 128 >> modifiers bases when the
// variants are generated, 128 techniques of any kind when they are explicit.
TEST_F(TechniqueCreationTest, TechniqueIndicesStayBelow128)
{
    boost::intrusive_ptr<IShaderProgram> base = program({});
    struct SCase {
        std::vector<std::string> modifiers;
        bool explicitVariants;
        // Names of one round; rounds repeat with a number after the base.
        std::vector<std::string> round;
        // Generated variants use up indices too: with two modifiers each base takes four, so 128
        // >> 2 = 32 bases fit. Explicitly, 32 rounds of four names also make 128.
        u32 acceptedRounds;
    };
    const SCase cases[] = {
        {{}, false, {"T"}, 128},
        {{"A", "B"}, false, {"T"}, 32},
        {{"A", "B"}, true, {"T", "T|A", "T|B", "T|A|B"}, 32},
    };
    for (const SCase& c : cases) {
        CTestModifierFactory factory(c.modifiers, c.explicitVariants);
        Context context;
        manager.beginMaterialRenderer(driver.get(), nullptr, &factory, false, context);
        // Defines one round of techniques and reports whether each name was accepted. It carries
        // on after a refusal so that the remaining names of the round are tried as well.
        auto define = [&](u32 round) {
            bool all = true;
            for (std::string name : c.round) {
                // The base name is one letter long, so position 1 puts the number ahead of any
                // modifier: round 5 turns "T|A" into "T5|A".
                name.insert(1, std::to_string(round));
                if (!context.beginTechnique(name.c_str(), true)) {
                    all = false;
                    // Nothing was opened, so adding a pass or ending the technique here would only
                    // log further errors.
                    continue;
                }
                context.beginPass(base.get(), SRenderState());
                context.endTechnique(false, 0);
            }
            return all;
        };
        for (u32 round = 0; round < c.acceptedRounds; ++round) {
            ASSERT_TRUE(define(round)) << round;
        }
        // The accepted rounds may have logged something; from here on the first message belongs to
        // the round that goes over the limit.
        logger.messages.clear();
        EXPECT_FALSE(define(c.acceptedRounds));
        ASSERT_FALSE(logger.messages.empty());
        // The first message is the one examined, because in the explicit case the refused base is
        // followed by its variants, which are refused too.
        EXPECT_NE(logger.messages.front().text.find("maximum number of base techniques reached (128)"),
                  std::string::npos);
        boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
        ASSERT_TRUE(renderer);
        // The refused round leaves nothing behind, and the three set-ups fill the same 128
        // indices.
        EXPECT_EQ(renderer->getTechniqueCount(), 128);
    }
}

// ---- Parameters and bindings ----

using BindingCreationTest = RendererCreationTest;

// Binds material parameter "p" to the fragment parameter "q" of one pass.
struct SBindingCase {
    SShaderParameterDef declared;
    SShaderParameterDef programParameter;
    // Semantic passed to the bind call, which may differ from the declared one.
    u8 semantic;
    bool bound;
    // Left empty when the binding is expected to succeed without logging.
    std::string message;
};

TEST_F(BindingCreationTest, EveryTypeRuleHasItsMessage)
{
    const std::string prefix = "r/main: binding parameter \"p\": ";
    // Works on a copy and sets the flag that lets a program parameter take an array of any length.
    auto anySize = [](SShaderParameterDef q) {
        q.flags = 1;
        return q;
    };
    // Each row breaks one rule or shows where it gives way. Components may be dropped but not
    // invented: float3 feeds a float2, float2 does not feed a float3. A packed colour may feed a
    // float4. Four elements do not fit an array of one, but do fit a parameter of any size. A
    // framebuffer depth texture may be bound as an ordinary texture.
    const SBindingCase cases[] = {
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4), parameter("q", ESPS_TEXTURE, ESPT_SAMPLER2D),
         ESPS_DIFFUSE_COLOR, false, prefix + "texture parameter type mismatch with shader parameter \"q\""},
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4), parameter("q", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4),
         ESPS_SPECULAR_COLOR, false,
         prefix + "type '" + semanticText(ESPS_SPECULAR_COLOR) + "' is not a subtype of '" +
             semanticText(ESPS_DIFFUSE_COLOR) + "'"},
        {parameter("p", ESPS_NONE, ESPT_FLOAT), parameter("q", ESPS_TEXTURE_SIZE, ESPT_FLOAT), ESPS_NONE, false,
         prefix + "shader parameter \"q\" is not bindable (type is 'Texture Size')"},
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4), parameter("q", ESPS_SPECULAR_COLOR, ESPT_FLOAT4),
         ESPS_DIFFUSE_COLOR, false,
         prefix + "subtype '" + semanticText(ESPS_DIFFUSE_COLOR) + "' mismatches shader parameter \"q\"'s type ('" +
             semanticText(ESPS_SPECULAR_COLOR) + "')"},
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT2), parameter("q", ESPS_DIFFUSE_COLOR, ESPT_FLOAT3),
         ESPS_DIFFUSE_COLOR, false,
         prefix + "value type 'float2' mismatches shader parameter \"q\"'s value type ('float3')"},
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT3), parameter("q", ESPS_DIFFUSE_COLOR, ESPT_FLOAT2),
         ESPS_DIFFUSE_COLOR, true, ""},
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_COLOR), parameter("q", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4),
         ESPS_DIFFUSE_COLOR, true, ""},
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 4), parameter("q", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 1),
         ESPS_DIFFUSE_COLOR, false, prefix + "array size 4 mismatches shader parameter \"q\"'s array size (1)"},
        {parameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 4),
         anySize(parameter("q", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 3)), ESPS_DIFFUSE_COLOR, true, ""},
        {parameter("p", ESPS_FRAMEBUFFER_DEPTH, ESPT_SAMPLER2D), parameter("q", ESPS_TEXTURE, ESPT_SAMPLER2D),
         ESPS_TEXTURE, true, ""},
    };
    for (const SBindingCase& c : cases) {
        boost::intrusive_ptr<IShaderProgram> shader = program({}, {c.programParameter});
        Context context;
        manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
        CMaterialRendererManager::SParameter* p =
            context.addParameter("p", c.declared.semantic, c.declared.valueType, c.declared.arraySize);
        ASSERT_NE(p, nullptr) << c.message;
        context.beginTechnique("main", true);
        context.beginPass(shader.get(), SRenderState());
        const STechniqueDefinition* technique = context.endTechnique(false, 0);
        // Cleared after the declarations so that the message compared below stems from the binding
        // alone.
        logger.messages.clear();
        // The arguments after the technique are the pass, the program parameter's name and the
        // stage; 1 is the fragment stage, the second list given to program().
        EXPECT_EQ(context.bindParameter(p, c.semantic, technique, 0, "q", 1), c.bound) << c.message;
        EXPECT_EQ(lastMessage(), c.message);
        if (c.bound) {
            boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
            ASSERT_TRUE(renderer);
            ASSERT_EQ(renderer->getParameterCount(), 1);
            // A parameter bound to one of any size takes the program's.
            EXPECT_EQ(renderer->getParameterDef(0)->arraySize, c.programParameter.arraySize);
            EXPECT_EQ(renderer->getPass(0, 0)->getBindingIds()[0], 0);
            // Taken out of the manager again, so the next row does not meet an earlier renderer
            // named "r".
            manager.removeRenderer(renderer->getId(), true);
        }
    }
}

// A program parameter whose semantic was read from its name takes the one
// it is bound with, in the program every renderer shares; its location and
// unit stay.
TEST_F(BindingCreationTest, BindingRetagsAProgramParameterNamedForAnotherSemantic)
{
    // The semantic is the one the name stands for; bound is the one the binding asks for.
    struct SCase {
        const char* name;
        u8 semantic;
        u8 bound;
    };
    const SCase cases[] = {
        {"SpecularColor", ESPS_SPECULAR_COLOR, ESPS_DIFFUSE_COLOR},
        {"FogColor", ESPS_FOG_COLOR, ESPS_DIFFUSE_COLOR},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the set-up: if the name no longer gave this semantic, the binding below would
        // fall under the ordinary mismatch rule and the test would miss its subject.
        ASSERT_EQ(getParameterSemanticFromName(c.name, false), c.semantic);
        // Location 9 and unit 3 must survive the binding. Flags and extra get values other than
        // those expected afterwards, so that their reset can be seen.
        SShaderParameterDef named = parameter(c.name, c.semantic, ESPT_FLOAT4, 1, 9, 3);
        named.flags = 2;
        named.extra = 5;
        boost::intrusive_ptr<IShaderProgram> shader = program({}, {named});
        Context context;
        manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
        CMaterialRendererManager::SParameter* p = context.addParameter("p", c.bound, ESPT_FLOAT4, 1);
        context.beginTechnique("main", true);
        context.beginPass(shader.get(), SRenderState());
        const STechniqueDefinition* technique = context.endTechnique(false, 0);
        logger.messages.clear();
        // For a parameter called "q" the same pair of semantics is refused with a message; here
        // the name explains the program's semantic, so the requested one wins silently.
        EXPECT_TRUE(context.bindParameter(p, c.bound, technique, 0, c.name, 1));
        EXPECT_EQ(lastMessage(), "");
        // Read back from the program itself, because the change is made there and not in the
        // renderer being created.
        const SShaderParameterDef& q = *shader->getParameter(1, 0);
        EXPECT_EQ(q.semantic, c.bound);
        EXPECT_STREQ(q.getName(), c.name);
        EXPECT_EQ(q.valueType, ESPT_FLOAT4);
        EXPECT_EQ(q.arraySize, 1);
        EXPECT_EQ(q.index, 9);
        EXPECT_EQ(q.subId, 3);
        EXPECT_EQ(q.flags, 0);
        EXPECT_EQ(q.extra, 0xFFFF);

        // A later renderer that leaves the parameter to automatic binding
        // gets a material parameter of the new semantic.
        context.reset();
        boost::intrusive_ptr<CMaterialRenderer> later = makeRenderer("later", true, shader.get());
        ASSERT_TRUE(later);
        ASSERT_EQ(later->getParameterCount(), 1);
        EXPECT_EQ(later->getParameterDef(0)->semantic, c.bound);
        manager.removeRenderer(later->getId(), true);
    }
}

TEST_F(BindingCreationTest, DeclarationsAreChecked)
{
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
    struct SCase {
        const char* name;
        u8 semantic;
        u8 type;
        std::string message;
    };
    // An empty message marks a declaration that must succeed. The order matters for "light": the
    // first adds it and the second is the duplicate. Textures need a texture semantic, and values
    // that are filled in automatically cannot be declared in a material at all.
    const SCase cases[] = {
        {"t", ESPS_DIFFUSE_COLOR, ESPT_SAMPLER2D,
         "creating renderer r: texture parameter \"t\"'s type (" + semanticText(ESPS_DIFFUSE_COLOR) +
             ") and value type (sampler2D) mismatch"},
        {"t", ESPS_NONE, ESPT_SAMPLER2D,
         "creating renderer r: texture parameter \"t\"'s type (unknown) and value type (sampler2D) mismatch"},
        {"lp", ESPS_LIGHT_POSITION, ESPT_FLOAT4,
         "creating renderer r: adding parameter \"lp\": light parameter subtypes not allowed in materials, only in "
         "shaders."},
        {"ps", ESPS_POINT_SIZE, ESPT_FLOAT, "creating renderer r: can not add automatic parameters to materials."},
        {"ts", ESPS_TEXTURE_SIZE, ESPT_FLOAT2,
         "creating renderer r: can not add automatically bound parameters to materials."},
        {"depth", ESPS_FRAMEBUFFER_DEPTH, ESPT_SAMPLER2D, ""},
        {"light", ESPS_LIGHT, ESPT_LIGHT, ""},
        {"light", ESPS_LIGHT, ESPT_LIGHT, "creating renderer r: duplicate parameter name: \"light\""},
    };
    for (const SCase& c : cases) {
        logger.messages.clear();
        // One comparison covers both directions: a parameter comes back exactly when no message is
        // expected.
        EXPECT_EQ(context.addParameter(c.name, c.semantic, c.type, 1) != nullptr, c.message.empty()) << c.message;
        EXPECT_EQ(lastMessage(), c.message);
    }
    // Accepted declarations can be found by name; a refused one leaves no entry.
    EXPECT_NE(context.findParameter("depth"), nullptr);
    EXPECT_EQ(context.findParameter("lp"), nullptr);
}

TEST_F(BindingCreationTest, BindingASlotTwiceMovesIt)
{
    boost::intrusive_ptr<IShaderProgram> shader = program({}, {parameter("q", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4)});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
    // Both declarations suit "q" equally well, so the order of the two bind calls alone decides
    // which one gets it.
    auto* first = context.addParameter("first", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 1);
    auto* second = context.addParameter("second", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 1);
    context.beginTechnique("main", true);
    context.beginPass(shader.get(), SRenderState());
    const STechniqueDefinition* technique = context.endTechnique(false, 0);
    EXPECT_TRUE(context.bindParameter(first, ESPS_DIFFUSE_COLOR, technique, 0, "q", 1));
    EXPECT_TRUE(context.bindParameter(second, ESPS_DIFFUSE_COLOR, technique, 0, "q", 1));
    // The technique has a single pass, so pass 1 does not exist.
    EXPECT_FALSE(context.bindParameter(second, ESPS_DIFFUSE_COLOR, technique, 1, "q", 1));
    EXPECT_EQ(lastMessage(), "creating renderer r: invalid pass (1) in technique \"main\"");
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    // Losing its one slot leaves "first" unused, and finalisation drops it. "second" therefore
    // moves up to index 0.
    EXPECT_TRUE(logged("finalizing renderer r: unused parameter: first"));
    ASSERT_EQ(renderer->getParameterCount(), 1);
    EXPECT_STREQ(renderer->getParameterDef(0)->getName(), "second");
}

TEST_F(BindingCreationTest, ByNameBindingReachesTheGeneratedVariants)
{
    CTestModifierFactory factory({"A"}, false);
    // "extra" exists in the generated variant's program alone; the base program has just "other".
    factory.variantParameters = {parameter("extra", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4)};
    boost::intrusive_ptr<IShaderProgram> base = program({parameter("other", ESPS_SPECULAR_COLOR, ESPT_FLOAT4)});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", &factory, true, context);
    auto* p = context.addParameter("p", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 1);
    context.beginTechnique("T", true);
    context.beginPass(base.get(), SRenderState());
    const STechniqueDefinition* technique = context.endTechnique(false, 0);
    // Succeeds although the base pass has no such parameter: the name is also searched for in the
    // variants generated from the technique. A name found in neither is refused, as the next call
    // shows.
    EXPECT_TRUE(context.bindParameter(p, ESPS_DIFFUSE_COLOR, technique, 0, "extra", 0));
    EXPECT_FALSE(context.bindParameter(p, ESPS_DIFFUSE_COLOR, technique, 0, "nothing", 0));
    EXPECT_EQ(lastMessage(), "r/T: binding parameter \"p\": invalid shader parameter (nothing)");
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    const u16 id = renderer->getParameterID("p");
    ASSERT_NE(id, 0xFFFF);
    // Technique 1 is the variant with A, and its first slot is "extra".
    EXPECT_EQ(renderer->getPass(1, 0)->getBindingIds()[0], id);
}

TEST_F(BindingCreationTest, GlobalBindingsWithAndWithoutCreation)
{
    // "many" takes any array size.
    SShaderParameterDef many = parameter("many", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4, 3);
    // The same flag as in the type rules above; it matters for the refusal near the end of the
    // test.
    many.flags = 1;
    boost::intrusive_ptr<IShaderProgram> shader = program({parameter("tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4), many});
    CGlobalMaterialParameterManager& globals = *driver->getGlobalMaterialParameterManager();
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
    context.beginTechnique("main", true);
    context.beginPass(shader.get(), SRenderState());
    const STechniqueDefinition* technique = context.endTechnique(false, 0);
    // The last argument allows the global parameter to be created. Without it an unknown name is
    // an error.
    EXPECT_FALSE(context.bindGlobalParameter("sunTint", ESPS_NONE, technique, 0, "tint", 0, false));
    EXPECT_EQ(lastMessage(), "creating renderer r: unknown global parameter (sunTint) source for binding");
    // Creation alone is not enough: the program must also have the parameter it would feed.
    EXPECT_FALSE(context.bindGlobalParameter("sunTint", ESPS_NONE, technique, 0, "none", 0, true));
    EXPECT_EQ(lastMessage(), "r/main: binding global parameter \"sunTint\": invalid shader parameter (none)");
    EXPECT_FALSE(context.bindGlobalParameter("sunTint", ESPS_NONE, nullptr, 0, "tint", 0, true));
    EXPECT_EQ(lastMessage(), "creating renderer r: invalid technique on bind global parameter");
    // The explicit u16 picks the overload that takes an id instead of a name. No global has this
    // id, and the message prints it in decimal.
    EXPECT_FALSE(context.bindGlobalParameter(u16{0xFFF0}, ESPS_NONE, technique, 0, "tint", 0));
    EXPECT_EQ(lastMessage(), "creating renderer r: invalid global parameter: 65520");
    EXPECT_TRUE(context.bindGlobalParameter("sunTint", ESPS_NONE, technique, 0, "tint", 0, true));
    const u16 global = globals.getParameterID("sunTint");
    ASSERT_NE(global, 0xFFFF);
    // The call passed ESPS_NONE, so the new global took its semantic from "tint".
    EXPECT_EQ(globals.getParameterDef(global)->semantic, ESPS_DIFFUSE_COLOR);
    // A global has one fixed size, so it cannot feed a parameter whose array length is left to the
    // material.
    EXPECT_FALSE(context.bindGlobalParameter(global, ESPS_NONE, technique, 0, "many", 0));
    EXPECT_EQ(lastMessage(),
              "r/main: binding parameter \"sunTint\": cannot bind the global parameter to a instanciable shader "
              "parameter \"many\"");
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    // Globals share the id table with material parameters; the GLOBAL_BINDING bit tells them
    // apart, and the remaining bits are the global's id.
    EXPECT_EQ(renderer->getPass(0, 0)->getBindingIds()[0], CMaterialRenderer::GLOBAL_BINDING | global);
}

TEST_F(BindingCreationTest, LightsBeyondTheLimitGoToTheDynamicLights)
{
    const u16 dynamic = driver->getFirstDynamicLightParameter();
    ASSERT_NE(dynamic, 0xFFFF);
    // The expectations below hold for a limit of exactly one dynamic light: light 1 gets it and
    // light 2 finds none left.
    ASSERT_EQ(driver->getLimits().MaxDynamicLights, 1);
    boost::intrusive_ptr<IShaderProgram> shader = program(
        {parameter("Light0", ESPS_LIGHT, ESPT_LIGHT, 1, 0, 0), parameter("light1", ESPS_LIGHT, ESPT_LIGHT, 1, 0, 1),
         parameter("light2Position", ESPS_LIGHT_POSITION, ESPT_FLOAT4, 1, 0, 2)});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
    context.beginTechnique("main", true);
    context.beginPass(shader.get(), SRenderState());
    // The technique allows one material light. Light 0 becomes a parameter of the material, and
    // the others are counted on into the dynamic lights: light 1 is dynamic light 1 - 1 = 0.
    context.endTechnique(true, 1);
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_EQ(renderer->getParameterCount(), 1);
    // The generated parameter is named "light0", whatever the case of the name in the program.
    EXPECT_STREQ(renderer->getParameterDef(0)->getName(), "light0");
    const u16* ids = renderer->getPass(0, 0)->getBindingIds();
    EXPECT_EQ(ids[0], 0);
    // The driver's first dynamic light, marked as a global.
    EXPECT_EQ(ids[1], CMaterialRenderer::GLOBAL_BINDING | dynamic);
    // Past the dynamic lights lie the ambient light and the colour matrix:
    // that light stays unbound.
    EXPECT_EQ(ids[2], CMaterialRenderer::UNBOUND);
    EXPECT_TRUE(logged("light parameter \"light2Position\" is beyond the 1 dynamic lights; left unbound"));
}

TEST_F(BindingCreationTest, FinalisationDeducesBindsAndLaysOut)
{
    boost::intrusive_ptr<IShaderProgram> shader =
        program({parameter("WorldViewProjectionMatrix", ESPS_NONE, ESPT_FLOAT4X4),
                 parameter("fog", ESPS_FOG_COLOR, ESPT_COLOR, 1, 0, 0)},
                {parameter("tex0", ESPS_TEXTURE, ESPT_SAMPLER2D, 1, 0, 0),
                 parameter("tex1", ESPS_TEXTURE, ESPT_SAMPLER2D, 1, 0, 1),
                 parameter("size1", ESPS_TEXTURE_SIZE, ESPT_FLOAT2, 1, 0, 1),
                 parameter("tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT3)});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "r", nullptr, true, context);
    // Semantic, value type and an array size of 0xFFFF are left open here and filled in from the
    // program parameter it is bound to.
    auto* tint = context.addParameter("tint", ESPS_NONE, ESPT_NONE, 0xFFFF);
    context.beginTechnique("main", true);
    context.beginPass(shader.get(), SRenderState());
    const STechniqueDefinition* technique = context.endTechnique(false, 0);
    EXPECT_TRUE(context.bindParameter(tint, ESPS_NONE, technique, 0, "tint", 1));
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_TRUE(renderer);
    // The message does not mean the slot stays empty: finalisation makes a texture parameter for
    // it, checked below as id 2.
    EXPECT_TRUE(
        logged("finalizing renderer r: unbound parameter \"tex0\" for shader \"placeholder\" in technique "
               "\"main\""));
    // tint, then the textures made on the fly, in order of addition.
    ASSERT_EQ(renderer->getParameterCount(), 4);
    const SShaderParameterDef& deduced = *renderer->getParameterDef(0);
    EXPECT_STREQ(deduced.getName(), "tint");
    EXPECT_EQ(deduced.semantic, ESPS_DIFFUSE_COLOR);
    EXPECT_EQ(deduced.valueType, ESPT_FLOAT3);
    EXPECT_EQ(deduced.arraySize, 1);
    // Offsets are in bytes and follow the order of the parameters, starting at 0.
    EXPECT_EQ(deduced.index, 0);
    // The matrix made on the fly follows the three floats of tint.
    EXPECT_EQ(renderer->getParameterDef(1)->index, 12);
    // A 4x4 float matrix takes 64 bytes. Each texture takes one pointer, packed straight after it
    // without padding: 76 and 84 with 8-byte pointers.
    EXPECT_EQ(renderer->getParameterDef(2)->index, 12 + 64);
    EXPECT_EQ(renderer->getParameterDef(3)->index, 12 + 64 + static_cast<s32>(sizeof(void*)));
    const u16* ids = renderer->getPass(0, 0)->getBindingIds();
    const u16 fog = driver->getFirstFogParameter();
    // One id per slot, vertex slots first: the matrix, fog as a global, tex0, tex1, size1, tint.
    // size1 shares id 3 with tex1 because both belong to unit 1, so the size is taken from that
    // texture.
    const u16 expected[] = {1, static_cast<u16>(CMaterialRenderer::GLOBAL_BINDING | fog), 2, 3, 3, 0};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(ids[i], expected[i]) << i;
    }
}

// ---- Derived renderers ----

using DerivedRendererTest = RendererCreationTest;

TEST_F(DerivedRendererTest, ATechniqueIsCopiedWithTheParametersItsFirstPassUses)
{
    boost::intrusive_ptr<IShaderProgram> ab =
        program({parameter("a", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4), parameter("b", ESPS_SPECULAR_COLOR, ESPT_FLOAT4)});
    boost::intrusive_ptr<IShaderProgram> ac =
        program({parameter("a", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4), parameter("c", ESPS_AMBIENT_COLOR, ESPT_FLOAT4)});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "source", nullptr, true, context);
    // Techniques 0 to 2 use a and c in both passes. Technique 3 uses a and b first, then a and c,
    // so its two passes can be told apart by their parameters.
    for (int t = 0; t < 4; ++t) {
        context.beginTechnique(("t" + std::to_string(t)).c_str(), true);
        context.beginPass(t == 3 ? ab.get() : ac.get(), SRenderState());
        context.beginPass(ac.get(), SRenderState());
        context.endTechnique(true, 0);
    }
    boost::intrusive_ptr<CMaterialRenderer> source = manager.endMaterialRenderer(context);
    // a, b and c: the programs' equally declared parameters are shared across the techniques.
    ASSERT_EQ(source->getParameterCount(), 3);

    const u8 three[] = {3};
    boost::intrusive_ptr<CMaterialRenderer> derived =
        manager.createRendererFromTechniques(source.get(), three, 1, "derived", 0);
    ASSERT_TRUE(derived);
    ASSERT_EQ(derived->getTechniqueCount(), 1);
    EXPECT_STREQ(derived->getTechnique(0)->text, "t3");
    // The copy takes the first pass and leaves the second behind. That is why c, which technique 3
    // uses in its second pass alone, is missing from the parameters below.
    EXPECT_EQ(derived->getPassCount(0), 1);
    EXPECT_EQ(derived->getPass(0, 0)->program, ab.get());
    ASSERT_EQ(derived->getParameterCount(), 2);
    EXPECT_STREQ(derived->getParameterDef(0)->getName(), "a");
    EXPECT_STREQ(derived->getParameterDef(1)->getName(), "b");

    // "a" serves both techniques and is declared once.
    logger.messages.clear();
    // Technique 3 brings a and b, and technique 0 adds c, so the new renderer has three
    // parameters.
    const u8 both[] = {3, 0};
    boost::intrusive_ptr<CMaterialRenderer> two =
        manager.createRendererFromTechniques(source.get(), both, 2, nullptr, 0);
    ASSERT_TRUE(two);
    // Without a name of its own the new renderer takes the source's, made unique by a letter.
    EXPECT_STREQ(two->getName(), "sourceA");
    EXPECT_EQ(two->getTechniqueCount(), 2);
    EXPECT_EQ(two->getParameterCount(), 3);
    EXPECT_FALSE(logged("creating renderer sourceA: duplicate parameter name: \"a\""));
}

TEST_F(DerivedRendererTest, AModifierMaskKeepsTheVariantsWithinIt)
{
    CTestModifierFactory factory({"A", "B", "C"}, false);
    boost::intrusive_ptr<IShaderProgram> base = program({});
    Context context;
    manager.beginMaterialRenderer(driver.get(), "source", &factory, true, context);
    for (int t = 0; t < 2; ++t) {
        context.beginTechnique(("T" + std::to_string(t)).c_str(), true);
        context.beginPass(base.get(), SRenderState());
        context.endTechnique(false, 0);
    }
    boost::intrusive_ptr<CMaterialRenderer> source = manager.endMaterialRenderer(context);
    // Two bases with 1 << 3 = 8 techniques each.
    ASSERT_EQ(source->getTechniqueCount(), 16);

    // Counts base techniques, not finished ones: base 1 begins at index 1 << 3 = 8.
    const u8 one[] = {1};
    boost::intrusive_ptr<CMaterialRenderer> derived =
        manager.createRendererFromTechniques(source.get(), one, 1, "derived", 0b101);
    ASSERT_TRUE(derived);
    ASSERT_EQ(derived->getTechniqueCount(), 4);
    EXPECT_EQ(derived->getModifierBitCount(), 2);
    // Base index 8 plus the masks inside 0b101: 0, 1 for A, 4 for C and 5 for both.
    const u8 from[] = {8, 9, 12, 13};
    for (u8 t = 0; t < 4; ++t) {
        EXPECT_STREQ(derived->getTechnique(t)->text, source->getTechnique(from[t])->text);
        EXPECT_EQ(derived->getPass(t, 0)->program, source->getPass(from[t], 0)->program);
    }
    // The kept modifiers close ranks: C was bit 2 in the source and is bit 1 here.
    EXPECT_STREQ(derived->getTechniqueModifierName(1).c_str(), "C");
}

}  // namespace

namespace {

// ---- Technique maps ----

using TechniqueMapRuleTest = RendererCreationTest;

TEST_F(TechniqueMapRuleTest, RulesMapTheBaseTechniquesOfMatchingRenderers)
{
    using Rules = STechniqueMapRules;
    using core::SSharedString;
    Rules rules;
    rules.mapNames = {SSharedString("low"), SSharedString("high")};
    rules.groupNames = {SSharedString("world"), SSharedString("props"), SSharedString("ui")};
    // Water: in every map and group "detail*" draws "fast"; then, later
    // entries writing over earlier ones, map 1 group 2 draws "fast" for
    // every base technique. A rule naming a missing target changes nothing.
    Rules::SRule waterRule;
    waterRule.rendererPattern = SSharedString("water*");
    // An entry lists maps, then groups, then pairs of a technique pattern and a target; an empty
    // list of maps or groups applies to each of them.
    waterRule.entries.push_back({{}, {{{}, {{SSharedString("detail*"), SSharedString("fast")}}}}});
    waterRule.entries.push_back({{1}, {{{2}, {{SSharedString(), SSharedString("fast")}}}}});
    Rules::SRule missing;
    missing.rendererPattern = SSharedString("*");
    missing.entries.push_back({{}, {{{}, {{SSharedString(), SSharedString("nowhere")}}}}});
    // The second rule also matches the water renderer and comes last. If a missing target wrote
    // anything, it would spoil the table expected below.
    rules.rules = {waterRule, missing};
    manager.setTechniqueMapRules(std::move(rules));
    EXPECT_EQ(manager.getTechniqueMapCount(), 2u);
    EXPECT_STREQ(manager.getTechniqueMapName(1), "high");

    CTestModifierFactory factory({"A"}, false);
    boost::intrusive_ptr<IShaderProgram> base = program({});
    // Builds a renderer with one pass per base technique. The factory adds a variant with A to
    // each, so a finished index is twice the base number plus the modifier bit.
    auto make = [&](const char* name, std::vector<const char*> techniques) {
        Context context;
        manager.beginMaterialRenderer(driver.get(), name, &factory, true, context);
        for (const char* technique : techniques) {
            context.beginTechnique(technique, true);
            context.beginPass(base.get(), SRenderState());
            context.endTechnique(false, 0);
        }
        return manager.endMaterialRenderer(context);
    };
    // The base numbers used in the table are main 0, detailHigh 1 and fast 2.
    boost::intrusive_ptr<CMaterialRenderer> water = make("waterDeep", {"main", "detailHigh", "fast"});
    // One entry per map, group and base, with the base running fastest: (map * 3 + group) * 3 +
    // base. Map 1, group 2, base 0 is entry 15 and holds 2, "fast". The table stores base numbers
    // without modifier bits.
    const std::vector<u8> expected = {
        0, 2, 2, 0, 2, 2, 0, 2, 2,  // map 0: groups 0 to 2
        0, 2, 2, 0, 2, 2, 2, 2, 2,  // map 1: group 2 all "fast"
    };
    EXPECT_EQ(manager.getTechniqueMap(water->getId()), expected);
    // Base 1 with modifier A in map 1, group 2: base 2 with A.
    EXPECT_EQ(manager.getMappedTechnique(*water, 1, 2, 0b11), 0b101);

    // No table is kept when no rule changes anything: "rock" matches just the rule with the
    // missing target, and "waterSingle" has no technique "fast" to map to.
    EXPECT_TRUE(manager.getTechniqueMap(make("rock", {"main", "detail"})->getId()).empty());
    EXPECT_TRUE(manager.getTechniqueMap(make("waterSingle", {"detail"})->getId()).empty());
    manager.clearTechniqueMapRules();
    EXPECT_EQ(manager.getTechniqueMapCount(), 0u);
}

}  // namespace
