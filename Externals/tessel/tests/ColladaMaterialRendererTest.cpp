// Material renderers built from the effects of ".bdae" files.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/ColladaMaterialRenderers.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SRenderPass.h"
#include "zktest/AssertRecorder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaResFileManager;
namespace lay = tessel::collada::res::layout;

// The null driver's state under a programmable family: renderers are built
// from effects, with placeholder programs named as the pass programs.
class CProgrammableNullDriver : public video::CNullDriver {
public:
    CProgrammableNullDriver() : video::CNullDriver(nullptr) {}
    // Only the reported type differs from the plain null driver. With the unchanged type,
    // constructEffect returns the "NULL" renderer whatever it is asked for, so the tests of real
    // effects need this class.
    u32 getDriverType() const override { return 16; }
};

bdae::EffectPass pass(const std::string& vertex, const std::string& fragment, const std::string& vertexDefines = "")
{
    // Only the vertex stage can be given defines here. A program's name joins the vertex file, the
    // vertex defines and the fragment file, so these arguments decide the names the tests compare.
    bdae::EffectPass p;
    p.vertex.file = vertex;
    p.vertex.defines = vertexDefines;
    p.fragment.file = fragment;
    return p;
}

// An effect of one technique per name, each of one pass "<name>.vs" / "f.fs".
bdae::Effect effect(const std::string& id, const std::vector<std::string>& techniques)
{
    bdae::Effect e;
    e.id = id;
    for (const std::string& name : techniques) {
        // Naming the vertex file after the technique makes the program name show where a pass came
        // from: technique "main" gives "main.vsf.fs".
        e.techniques.push_back({name, {pass(name + ".vs", "f.fs")}, 0});
    }
    return e;
}

// An override record that sets or clears blending.
std::vector<u8> blendOverride(bool on)
{
    return {1, 0, 0, 0, 0, 0, 0, 0, static_cast<u8>(on ? 1 : 0), 0, 0, 0};
}

// Each test writes effects to a package, opens it as a database and builds renderers with the
// programmable driver. The renderers are kept by the driver under their names, so calls within one
// test can affect each other, while each test starts with a new driver.
class ColladaMaterialRendererTest : public ::testing::Test {
protected:
    ColladaMaterialRendererTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new CColladaResFileManager(fileSystem.get())),
          driver(new CProgrammableNullDriver())
    {
    }
    void write(const std::string& name, const std::vector<bdae::Effect>& effects,
               const std::vector<bdae::Material>& materials = {})
    {
        // The scene holds effects and materials only, which is all the database calls in these
        // tests need.
        bdae::Scene scene;
        scene.effects = effects;
        scene.materials = materials;
        const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    video::CMaterialRendererManager& renderers() { return *driver->getMaterialRendererManager(); }
    static std::vector<std::string> techniqueNames(const video::CMaterialRenderer& renderer)
    {
        std::vector<std::string> names;
        for (u8 t = 0; t < renderer.getTechniqueCount(); ++t) {
            names.emplace_back(renderer.getTechnique(t)->text);
        }
        return names;
    }
    static std::string programName(const video::CMaterialRenderer& renderer, u8 technique, u8 p = 0)
    {
        const video::SRenderPass& rendered = renderer.getTechnique(technique)->passes[p];
        return rendered.program != nullptr ? rendered.program->getName() : "<none>";
    }
    static s32 techniqueIndex(const video::CMaterialRenderer& renderer, const std::string& name)
    {
        // Variants are looked up by name, so the tests do not depend on their order in the
        // renderer. A missing name gives -1, which callers must check before casting the index to
        // u8.
        const std::vector<std::string> names = techniqueNames(renderer);
        const auto found = std::find(names.begin(), names.end(), name);
        return found != names.end() ? static_cast<s32>(found - names.begin()) : -1;
    }
    bool logged(const std::string& text) const
    {
        // The whole message must match, not just a part of it, so a change to a log text also
        // needs a change here.
        return std::any_of(logger.messages.begin(), logger.messages.end(),
                           [&](const tesseltest::RecordingLogger::Message& m) { return m.text == text; });
    }
    void TearDown() override
    {
        // The log is printed only for a failed test, where an unexpected engine message often
        // explains the failure.
        if (HasFailure()) {
            for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
                std::printf("logged: %s\n", m.text.c_str());
            }
        }
    }

    // Declaration order matters: the file system is built on the folder, and the manager on the
    // file system. The logger comes last, so it records nothing logged while the members before it
    // are constructed.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    boost::intrusive_ptr<video::IVideoDriver> driver;
    tesseltest::RecordingLogger logger;
};

TEST_F(ColladaMaterialRendererTest, TheNullDriverGivesTheNullRendererWhateverTheEffect)
{
    // The file really defines "fx", so getting the "NULL" renderer below is due to the driver and
    // not to a missing effect.
    write("fx.bdae", {effect("fx", {"main"})});
    CColladaDatabase db("fx.bdae");
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<video::IVideoDriver> null = video::createNullDriver(nullptr);
    boost::intrusive_ptr<video::CMaterialRenderer> known = db.constructEffect(null.get(), "fx", nullptr);
    ASSERT_TRUE(known);
    EXPECT_STREQ(known->getName(), "NULL");
    EXPECT_EQ(db.constructEffect(null.get(), "nofx", nullptr), known);
    // The cast selects the overload that takes an effect record; a bare nullptr would not say
    // whether a record or an id is meant.
    EXPECT_EQ(db.constructEffect(null.get(), static_cast<const u8*>(nullptr), nullptr), known);
    ASSERT_EQ(known->getTechniqueCount(), 1);
    EXPECT_EQ(techniqueNames(*known), std::vector<std::string>{"NULL"});
    EXPECT_EQ(programName(*known, 0), "NULL");
    const video::SRenderState& state = known->getRenderState(0, 0);
    EXPECT_EQ(state.Words[0], 0x18FF0001u);
    EXPECT_EQ(state.Words[1], 0x00180007u);
    // The five values are compared as one vector, so a mismatch prints all of them together.
    EXPECT_EQ(std::vector<f32>({state.LineWidth, state.PointSize, state.PolygonOffsetFactor, state.PolygonOffsetUnits,
                                state.SampleCoverageValue}),
              std::vector<f32>({1, 1, 0, 1, 1}));
}

// Each effect is one renderer under its id, its techniques and passes as the
// file has them; the first file to define an id keeps the name.
TEST_F(ColladaMaterialRendererTest, EffectsBecomeRenderersOncePerName)
{
    bdae::Effect fx = effect("fx", {"main", "shadow"});
    fx.techniques[0].passes.push_back(pass("second.vs", "second.fs", "#define A 1"));
    // Blending is set on the second pass only, so the checks below can tell whether each pass
    // keeps its own state.
    fx.techniques[0].passes[1].renderState.setBlendEnable(true);
    write("a.bdae", {fx});
    write("b.bdae", {effect("fx", {"other"})});
    CColladaDatabase a("a.bdae");
    CColladaDatabase b("b.bdae");

    boost::intrusive_ptr<video::CMaterialRenderer> missing = a.constructEffect(driver.get(), "nofx", nullptr);
    ASSERT_TRUE(missing);
    EXPECT_STREQ(missing->getName(), "Material PinkWireFrame");

    boost::intrusive_ptr<video::CMaterialRenderer> renderer = a.constructEffect(driver.get(), "fx", nullptr);
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "fx");
    EXPECT_EQ(techniqueNames(*renderer), (std::vector<std::string>{"main", "shadow"}));
    ASSERT_EQ(renderer->getPassCount(0), 2);
    EXPECT_EQ(programName(*renderer, 0, 0), "main.vsf.fs");
    EXPECT_EQ(programName(*renderer, 0, 1), "second.vs#define A 1second.fs");
    EXPECT_EQ(programName(*renderer, 1, 0), "shadow.vsf.fs");
    EXPECT_FALSE(renderer->getRenderState(0, 0).getBlendEnable());
    EXPECT_TRUE(renderer->getRenderState(0, 1).getBlendEnable());

    // File b has a different "fx", with the technique "other", yet the renderer made from file a
    // comes back. The order of the calls matters here: the first one to build a name decides its
    // content.
    EXPECT_EQ(b.constructEffect(driver.get(), "fx", nullptr), renderer);
}

TEST_F(ColladaMaterialRendererTest, TechniqueMapsChooseTheLowEndLevelElseTheFirst)
{
    // Each row belongs to a level and holds, for each mapped name, an index into the effect's
    // techniques, where a is 0 and b is 1. In the first case "LowEnd" is level 1, so its row {1,
    // 1} gives b twice. In the second, level 0's row {0, 1} gives a and b. In the third, index 7
    // drops "opaque", and 0 makes "blend" use a.
    const struct {
        const char* what;
        std::vector<std::string> levels;
        std::vector<std::vector<u8>> rows;
        std::vector<std::string> techniques;
        std::vector<std::string> programs;
    } cases[] = {
        {"LowEnd", {"HighEnd", "LowEnd"}, {{0, 1}, {1, 1}}, {"opaque", "blend"}, {"b.vsf.fs", "b.vsf.fs"}},
        {"no LowEnd: level 0", {"HighEnd", "Mid"}, {{0, 1}, {1, 1}}, {"opaque", "blend"}, {"a.vsf.fs", "b.vsf.fs"}},
        {"an index past the techniques is skipped", {"LowEnd"}, {{7, 0}}, {"blend"}, {"a.vsf.fs"}},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The id must differ from case to case, because all of them share one driver, which would
        // return the earlier renderer for a repeated name.
        bdae::Effect fx = effect(std::string("map ") + c.what, {"a", "b"});
        fx.techniqueMap = {c.levels, {"opaque", "blend"}, c.rows};
        const std::string name = "map" + std::to_string(file++) + ".bdae";
        write(name, {fx});
        CColladaDatabase db(name.c_str());
        boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            db.constructEffect(driver.get(), fx.id.c_str(), nullptr);
        ASSERT_TRUE(renderer);
        EXPECT_EQ(techniqueNames(*renderer), c.techniques);
        // The second bound keeps c.programs from being read past its end when the renderer has
        // more techniques than expected, as the failed check above does not stop the test.
        for (u8 t = 0; t < renderer->getTechniqueCount() && t < c.programs.size(); ++t) {
            EXPECT_EQ(programName(*renderer, t), c.programs[t]);
        }
    }
    // The file counter starts at 0, so "map2.bdae" belongs to the third case. The message gives
    // the bad index and the number of techniques, 7 of 2.
    EXPECT_TRUE(logged(folder / "map2.bdae" + "/map an index past the techniques is skipped: technique map names "
                                              "technique 7 of 2"));
}

TEST_F(ColladaMaterialRendererTest, InjectedDefinitionsFollowTheDefineTextAndNameTheProgram)
{
    // Every injected name is undefined first if it is already set, then defined, so its value
    // replaces one from the effect's own text. The blocks come in name order: SKIN is injected
    // before FOG but written after it. A new line is added after the text only if it lacks one.
    // The program name gets ";FOG" for an empty value and ";SKIN=4" otherwise.
    const struct {
        const char* what;
        std::string defines;
        std::vector<std::pair<std::string, std::string>> injected;
        bool drop;
        std::string text;
        std::string name;
    } cases[] = {
        {"the example",
         "#define A 1",
         {{"SKIN", "4"}, {"FOG", ""}},
         false,
         "#define A 1\n#ifdef FOG\n#undef FOG\n#endif\n#define FOG\n#ifdef SKIN\n#undef SKIN\n#endif\n#define SKIN 4",
         "v.vs#define A 1;FOG;SKIN=4f.fs"},
        {"a text ending in a new line",
         "#define A 1\n",
         {{"B", "2"}},
         false,
         "#define A 1\n#ifdef B\n#undef B\n#endif\n#define B 2",
         "v.vs#define A 1\n;B=2f.fs"},
        {"an empty text", "", {{"B", ""}}, false, "#ifdef B\n#undef B\n#endif\n#define B", "v.vs;Bf.fs"},
        {"the text dropped", "#define A 1", {{"B", ""}}, true, "#ifdef B\n#undef B\n#endif\n#define B", "v.vs;Bf.fs"},
        {"nothing injected", "#define A 1", {}, false, "#define A 1", "v.vs#define A 1f.fs"},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdae::Effect fx;
        // The id can repeat across cases because no renderer is built here; the sources are
        // composed straight from the file's records.
        fx.id = "fx";
        fx.techniques.push_back({"main", {pass("v.vs", "f.fs", c.defines)}, 0});
        const std::string name = "defines" + std::to_string(file++) + ".bdae";
        write(name, {fx});
        CColladaDatabase db(name.c_str());
        const u8* record = db.getEffect("fx");
        ASSERT_NE(record, nullptr);
        // The records are followed by layout offsets, from the effect to its first technique and
        // on to that technique's first pass.
        const u8* technique = db.getArrayElement(record + lay::EffectTechniques, lay::EffectTechniqueSize, 0);
        const u8* passRecord = db.getArrayElement(technique + lay::EffectTechniquePasses, lay::EffectPassSize, 0);
        collada::SPassShaderOverrides overrides;
        // Index 0 is the vertex stage and index 1 the fragment stage. Only the vertex stage is
        // overridden, so the fragment defines must stay empty below.
        overrides.dropDefines[0] = c.drop;
        for (const auto& [name, value] : c.injected) {
            // Inside this loop `name` is the definition's name and hides the file name declared
            // above.
            overrides.defines[0][name] = value;
        }
        const collada::SPassShaderSources sources =
            collada::composePassShaderSources(db, record, technique, passRecord, &overrides);
        EXPECT_EQ(sources.defines[0], c.text);
        EXPECT_EQ(sources.defines[1], "");
        EXPECT_EQ(sources.programName, c.name);
        EXPECT_EQ(sources.files[0], "v.vs");
    }
}

// Modifier variants: a contained combination is taken first, then the single
// bits left in order; a later record's value of a name wins; the records'
// render-state overrides apply to the variant's pass.
TEST_F(ColladaMaterialRendererTest, ModifierVariantsInjectTheirDefinitions)
{
    bdae::Effect fx;
    fx.id = "modified";
    fx.techniques.push_back({"main", {pass("v.vs", "f.fs")}, 0});
    // The position of a name gives its bit: FOG is 1, SKIN is 2 and LIT is 4.
    fx.modifierNames = {"FOG", "SKIN", "LIT"};
    bdae::Modifier fog;
    // FOG also sets SKIN to 1, which gives the later SKIN record something to replace: FOG alone
    // yields SKIN=1, and FOG with SKIN yields SKIN=4.
    fog.vertex.defines = {{"FOG", ""}, {"SKIN", "1"}};
    fog.overrides = blendOverride(true);
    bdae::Modifier skin;
    skin.vertex.defines = {{"SKIN", "4"}};
    // A modifier can replace a stage's file as well as add definitions, so each variant that
    // applies this record ends in "skin.fs".
    skin.fragment.file = "skin.fs";
    bdae::Modifier lit;
    lit.vertex.defines = {{"LIT", ""}};
    fx.modifiers = {fog, skin, lit};
    bdae::Modifier fogLit;
    fogLit.vertex.defines = {{"COMBO", ""}};
    // The mask 0x5 is FOG and LIT together. This record has no render-state overrides, so it does
    // not turn blending on as the FOG record does.
    fx.combinations = {{0x5, fogLit}};
    write("mod.bdae", {fx});
    CColladaDatabase db("mod.bdae");

    boost::intrusive_ptr<video::CMaterialRenderer> renderer = db.constructEffect(driver.get(), "modified", nullptr);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->getModifierBitCount(), 3);
    // With all three bits the mask is 7, which contains 5, so COMBO is taken first. Bit 2 is left
    // and adds SKIN=4 and "skin.fs". The FOG record is never applied, so there is no FOG
    // definition and no blending. FOG with SKIN is mask 3, which does not contain 5, so both
    // single records apply and blending is on.
    const struct {
        const char* technique;
        const char* program;
        bool blend;
    } cases[] = {
        {"main", "v.vsf.fs", false},
        {"main|FOG", "v.vs;FOG;SKIN=1f.fs", true},
        {"main|SKIN", "v.vs;SKIN=4skin.fs", false},
        {"main|FOG|SKIN", "v.vs;FOG;SKIN=4skin.fs", true},
        {"main|FOG|LIT", "v.vs;COMBOf.fs", false},
        {"main|FOG|SKIN|LIT", "v.vs;COMBO;SKIN=4skin.fs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.technique);
        const s32 t = techniqueIndex(*renderer, c.technique);
        // This must be an ASSERT: a missing variant gives -1, which would become 255 in the u8
        // casts below.
        ASSERT_GE(t, 0);
        EXPECT_EQ(programName(*renderer, static_cast<u8>(t)), c.program);
        EXPECT_EQ(renderer->getRenderState(static_cast<u8>(t), 0).getBlendEnable(), c.blend);
    }
}

TEST_F(ColladaMaterialRendererTest, BadParametersAndBindingsAreReportedAndSkipped)
{
    bdae::Effect fx = effect("params", {"main"});
    // "grid" is refused for its count of 2, while "tint" has 1 in both places and is kept.
    fx.parameters.push_back({"grid", 0, video::ESPT_FLOAT4, 2, 1, {}});
    fx.parameters.push_back({"tint", 0, video::ESPT_COLOR, 1, 1, {0xFF00FF00u}});
    // Bindings refer to parameters by their position in the file. Index 1 still means "tint" after
    // "grid" has been skipped, and 9 lies past the two parameters.
    fx.techniques[0].passes[0].vertex.bindings = {{"uTint", 1}, {"uBroken", 9}};
    write("params.bdae", {fx});
    CColladaDatabase db("params.bdae");
    // The recorder must be in place before the renderer is built, since the binding with index 9
    // raises an assertion during that call.
    zktest::AssertRecorder asserts;

    boost::intrusive_ptr<video::CMaterialRenderer> renderer = db.constructEffect(driver.get(), "params", nullptr);
    ASSERT_TRUE(renderer);
    EXPECT_TRUE(logged("params/grid: multidimensional parameters not supported yet"));
    EXPECT_TRUE(asserts.Saw("corrupt bdae bind symbol data"));
    // The good binding reaches the manager, which checks it against the program.
    EXPECT_TRUE(logged("params/main: binding parameter \"tint\": invalid shader parameter (uTint)"));
}

// Materials name their effect by URL, in their own file or another; a
// technique-type value selects the technique, other unknown names are
// ignored.
TEST_F(ColladaMaterialRendererTest, MaterialsAreMadeFromTheirEffects)
{
    bdae::Material picked("picked", -1, "", "#fx");
    picked.parameters.push_back({"unknown", 4, 1, {0}, {}});
    // The value "shadow" names the second technique of "fx", which is why the material's technique
    // byte is expected to be 1.
    picked.parameters.push_back({"choice", 22, 1, {}, {"first", "shadow"}});
    picked.group = 3;
    // The two strings are the file and the fragment of the effect's URL. An empty file, as in the
    // other two materials, means the material's own file.
    bdae::Material elsewhere("elsewhere", -1, "other.bdae", "#remote");
    bdae::Material lost("lost", -1, "", "#nofx");
    // The other file has to exist before "elsewhere" is created, because its effect is fetched
    // from there by name.
    write("other.bdae", {effect("remote", {"far"})});
    write("materials.bdae", {effect("fx", {"main", "shadow"})}, {picked, elsewhere, lost});
    CColladaDatabase db("materials.bdae");
    ASSERT_TRUE(db.getResFile());
    collada::CColladaFactory& factory = db.getFactory();

    boost::intrusive_ptr<video::CMaterial> material =
        factory.createMaterial(db, driver.get(), db.getMaterial("picked"), nullptr);
    ASSERT_TRUE(material);
    EXPECT_STREQ(material->getName(), "picked");
    EXPECT_STREQ(material->getMaterialRenderer()->getName(), "fx");
    EXPECT_EQ(material->getTechniqueByte(), 1);
    EXPECT_EQ(material->getGroup(), 3);

    boost::intrusive_ptr<video::CMaterial> remote =
        factory.createMaterial(db, driver.get(), db.getMaterial("elsewhere"), nullptr);
    ASSERT_TRUE(remote);
    EXPECT_STREQ(remote->getMaterialRenderer()->getName(), "remote");

    // A material whose effect is missing comes back as null with a report, unlike constructEffect,
    // which gives the pink renderer for an unknown id.
    EXPECT_FALSE(factory.createMaterial(db, driver.get(), db.getMaterial("lost"), nullptr));
    EXPECT_TRUE(logged("material lost: effect \"#nofx\" not found"));
}

// The handle arrays come from the thread's scratch heap with its fallback
// on: a thread whose heap has no area and no fallback still builds
// renderers, and keeps its fallback setting.
TEST_F(ColladaMaterialRendererTest, ScratchArraysNeverFailForWantOfAHeapArea)
{
    bdae::Effect fx = effect("fx", {"main"});
    // Two valid parameters are declared but no pass binds them, so they take up handles and are
    // then reported as unused.
    fx.parameters = {{"scale", 0, video::ESPT_FLOAT, 1, 1, {0}}, {"alpha", 0, video::ESPT_FLOAT, 1, 1, {0}}};
    write("scratch.bdae", {fx});
    // The database is opened before the thread state is changed, so that only the building of the
    // renderer runs without a heap area.
    CColladaDatabase db("scratch.bdae");
    ASSERT_TRUE(db.getResFile());
    core::startEngineThreadState();
    core::setProcessBufferHeapFallbackEnabled(false);
    // This confirms the starting condition: with no area and no fallback, even 16 bytes cannot be
    // had, so the build below can succeed only by turning the fallback on for itself.
    ASSERT_EQ(core::allocProcessBuffer(16), nullptr);
    boost::intrusive_ptr<video::CMaterialRenderer> renderer = db.constructEffect(driver.get(), "fx", nullptr);
    // The setting must be off again after the call; a build that left the fallback on would change
    // how the thread's later allocations behave.
    EXPECT_FALSE(core::isProcessBufferHeapFallbackEnabled());
    core::setProcessBufferHeapFallbackEnabled(true);
    core::exitEngineThreadState();
    // The pointer is checked only after the fallback and the thread state have been put back,
    // because a failing ASSERT returns from the test at once.
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "fx");
    // Both parameters went through the handle array (unbound, the renderer
    // lets them go).
    EXPECT_TRUE(logged("finalizing renderer fx: unused parameter: scale"));
    EXPECT_TRUE(logged("finalizing renderer fx: unused parameter: alpha"));
}

}  // namespace
