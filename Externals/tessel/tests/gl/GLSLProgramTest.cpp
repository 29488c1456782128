/*
 * Compiles and links small GLSL programs on a real driver and checks the description the engine
 * derives from them: vertex attributes, the parameter table, sampler units, flags and the links
 * between attributes and parameters. Programs are linked as they are constructed, so a test can
 * look at the result at once. Stage 0 holds the parameters of both shaders, and the tests look
 * them up there by name. The later tests change or reread the sources of a linked program and
 * check that parameter indices stay where the first link put them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/opengl/CGLSLProgram.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// Serves the tests that only care about the vertex stage. It has no uniforms, so it adds nothing
// to the parameter table.
constexpr char kPlainFragment[] = "void main() { gl_FragColor = vec4(1.0); }\n";

class GLSLProgramTest : public gltest::GLWindowTest {
protected:
    boost::intrusive_ptr<CGLSLShader> stage(const char* text, u32 target)
    {
        // The list of source strings ends with a null pointer. Target 6 makes a vertex shader and
        // 19 a fragment shader, as the calls in program() show.
        const char* sources[] = {text, nullptr};
        return new CGLSLShader(target == 6 ? "vs" : "fs", sources, target, driver, false, nullptr, true);
    }
    boost::intrusive_ptr<CGLSLProgram> program(const char* vertex, const char* fragment = kPlainFragment)
    {
        return new CGLSLProgram(1, "program", stage(vertex, 6), stage(fragment, 19), driver);
    }
    // Searches the stage 0 table from the front and returns null when no record matches. Records
    // without a name are passed over first, because a reload can leave such records and a
    // std::string must not be built from null.
    static const SShaderParameterDef* find(const CGLSLProgram& p, const char* name)
    {
        const IShaderProgram::SStage& table = p.getStage(0);
        for (u32 i = 0; i < table.count; ++i) {
            if (table.parameters[i].getName() && std::string(table.parameters[i].getName()) == name) {
                return &table.parameters[i];
            }
        }
        return nullptr;
    }
    // The found record lies inside the table's array, so subtracting the array's start gives its
    // index; -1 means the name is absent.
    static int indexOf(const CGLSLProgram& p, const char* name)
    {
        const SShaderParameterDef* found = find(p, name);
        return found ? static_cast<int>(found - p.getStage(0).parameters) : -1;
    }
};

}  // namespace

TEST_F(GLSLProgramTest, AttributesAndParametersAreDescribedAfterTheLink)
{
    ASSERT_TRUE(driver->queryFeature(EVDF_TRANSFORM_FEEDBACK));
    // The name tint_tesselprops_semDiffuseColor_id2 carries its own description: the part before
    // _tesselprops becomes the parameter's name, sem gives the semantic and id the sub-id. That is
    // why the record is looked up as "tint" below and has sub-id 2.
    boost::intrusive_ptr<CGLSLProgram> p = program(
        "attribute vec4 position;\n"
        "attribute vec2 TEXCOORD0;\n"
        "uniform mat4 WorldViewProjection;\n"
        "uniform vec4 colours[3];\n"
        "uniform vec4 tint_tesselprops_semDiffuseColor_id2;\n"
        "uniform float Time;\n"
        "varying vec4 v;\n"
        "void main() {\n"
        "  v = colours[0] + colours[2] + tint_tesselprops_semDiffuseColor_id2 * Time + vec4(TEXCOORD0, 0.0, 0.0);\n"
        "  gl_Position = WorldViewProjection * position;\n"
        "}\n",
        "varying vec4 v; void main() { gl_FragColor = v; }\n");
    ASSERT_TRUE(p->isLinked());
    EXPECT_EQ(p->getFlags() & IShaderProgram::FLAG_LINKED, IShaderProgram::FLAG_LINKED);
    // One bit for each attribute: two attributes give binary 11, which is 3, while the program
    // with only a position in the dump test gives 1.
    EXPECT_EQ(p->getVertexAttributeMask(), 3u);
    ASSERT_EQ(p->getVertexAttributeCount(), 2);
    EXPECT_EQ(p->getVertexAttributes()[0].type, EVA_POSITION);
    EXPECT_STREQ(p->getVertexAttributes()[0].name.c_str(), "position");
    EXPECT_EQ(p->getVertexAttributes()[1].type, EVA_TEXCOORD0);
    EXPECT_EQ(p->getVertexAttributes()[1].componentCount, 2);

    const IShaderProgram::SStage& table = p->getStage(0);
    // Four uniforms give four records, as the array counts once. WorldViewProjection and Time come
    // first although Time is declared last, and the bindable parameters, colours and tint, start
    // behind them at index 2.
    ASSERT_EQ(table.count, 4);
    EXPECT_EQ(table.firstBindable, 2);
    EXPECT_EQ(table.parameters[0].semantic, ESPS_MODEL_VIEW_PROJECTION_MATRIX);
    EXPECT_EQ(table.parameters[1].semantic, ESPS_TIME);
    const SShaderParameterDef* colours = find(*p, "colours");
    ASSERT_NE(colours, nullptr);
    // The shader reads element 2 as well as element 0. GL may report an array as shorter when its
    // last elements are unused, so using the last one keeps the size at 3.
    EXPECT_EQ(colours->arraySize, 3);
    const SShaderParameterDef* tint = find(*p, "tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->semantic, ESPS_DIFFUSE_COLOR);
    EXPECT_EQ(tint->subId, 2);
    EXPECT_GE(tint->index, 0);
    EXPECT_EQ(p->getStage(1).count, 0);
}

// The names pos and vertex both stand for the engine's position. Such a program is refused with a
// logged message and is left with no GL program, although the GLSL itself is valid.
TEST_F(GLSLProgramTest, AttributesNamingOneEngineAttributeFailTheLink)
{
    boost::intrusive_ptr<CGLSLProgram> p =
        program("attribute vec4 pos; attribute vec4 vertex; void main() { gl_Position = pos + vertex; }\n");
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(p->getGLProgram(), 0u);
    EXPECT_NE(findLogged("Shader program has multiple attributes which resolve to the same attribute ("), nullptr);
}

// Empty tables are a valid result: a program with nothing to describe still counts as linked.
TEST_F(GLSLProgramTest, ProgramsWithoutUniformsOrAttributesLink)
{
    boost::intrusive_ptr<CGLSLProgram> p = program("void main() { gl_Position = vec4(0.0); }\n");
    EXPECT_TRUE(p->isLinked());
    EXPECT_EQ(p->getStage(0).count, 0);
    EXPECT_EQ(p->getVertexAttributeCount(), 0);
}

TEST_F(GLSLProgramTest, SamplersWithoutIdsTakeTheFreeUnits)
{
    // The sampler with id1 claims unit 1, so the three without an id must share out 0, 2 and 3
    // between them.
    boost::intrusive_ptr<CGLSLProgram> p = program(
        "attribute vec4 position; varying vec2 uv;\n"
        "void main() { uv = position.xy; gl_Position = position; }\n",
        "varying vec2 uv;\n"
        "uniform sampler2D first; uniform sampler2D second; uniform sampler2D third;\n"
        "uniform sampler2D fixed_tesselprops_id1;\n"
        "uniform vec2 first_size;\n"
        "void main() { gl_FragColor = texture2D(first, uv * first_size) + texture2D(second, uv)\n"
        "  + texture2D(third, uv) + texture2D(fixed_tesselprops_id1, uv); }\n");
    ASSERT_TRUE(p->isLinked());
    // GL reports the uniforms in an order of its own.
    std::vector<std::pair<std::string, int>> units;
    for (const char* name : {"first", "second", "third", "fixed"}) {
        ASSERT_NE(find(*p, name), nullptr) << name;
        // For a sampler, subId is the texture unit it reads from.
        units.emplace_back(name, find(*p, name)->subId);
    }
    EXPECT_EQ(find(*p, "fixed")->subId, 1);
    std::vector<int> free;
    for (const auto& unit : units) {
        if (unit.first != "fixed") {
            free.push_back(unit.second);
        }
    }
    // Which sampler got which free unit depends on the order GL reports them in, so the units are
    // sorted and compared as a set.
    std::sort(free.begin(), free.end());
    EXPECT_EQ(free, (std::vector<int>{0, 2, 3}));
    // The ending _size ties the uniform to the sampler named before it. It carries that sampler's
    // unit, whichever one it was given.
    EXPECT_EQ(find(*p, "first_size")->semantic, ESPS_TEXTURE_SIZE);
    EXPECT_EQ(find(*p, "first_size")->subId, find(*p, "first")->subId);
}

// The scale is a vec2 and the offset a vec3 for the same texture coordinate. Each is valid GLSL by
// itself, so the refusal comes from the engine's own check, which names both uniforms in the log.
TEST_F(GLSLProgramTest, AScaleAndOffsetOfDifferentSizesFailTheLink)
{
    boost::intrusive_ptr<CGLSLProgram> p = program(
        "attribute vec4 position; attribute vec2 TexCoord0;\n"
        "uniform vec2 TexCoord0_scale; uniform vec3 TexCoord0_offset; varying vec2 t;\n"
        "void main() { t = TexCoord0 * TexCoord0_scale + TexCoord0_offset.xy; gl_Position = position; }\n",
        "varying vec2 t; void main() { gl_FragColor = vec4(t, 0.0, 1.0); }\n");
    EXPECT_FALSE(p->isLinked());
    EXPECT_NE(findLogged("incoherent texcoord scale/offset value type between TexCoord0_scale and TexCoord0_offset"),
              nullptr);
}

TEST_F(GLSLProgramTest, SkinnedProgramsAreNotPlain)
{
    boost::intrusive_ptr<CGLSLProgram> skinned = program(
        "attribute vec4 position; attribute vec4 SkinWeights; uniform mat4 BoneMatrices[4];\n"
        "void main() { gl_Position = BoneMatrices[0] * position * SkinWeights.x + BoneMatrices[3] * position; }\n");
    ASSERT_TRUE(skinned->isLinked());
    // Masking with both flags tests two things at once: the expected flag is set and the other one
    // is not.
    EXPECT_EQ(skinned->getFlags() & (IShaderProgram::FLAG_SKINNED | IShaderProgram::FLAG_PLAIN),
              IShaderProgram::FLAG_SKINNED);
    boost::intrusive_ptr<CGLSLProgram> plain =
        program("attribute vec4 position; void main() { gl_Position = position; }\n");
    EXPECT_EQ(plain->getFlags() & (IShaderProgram::FLAG_SKINNED | IShaderProgram::FLAG_PLAIN),
              IShaderProgram::FLAG_PLAIN);
}

// Loads new vertex sources into a linked program twice, first ones that link and then ones that do
// not. Materials can hold on to parameter indices only if a and b keep theirs in both cases.
TEST_F(GLSLProgramTest, AReloadKeepsTheFirstLinksParameterIndices)
{
    boost::intrusive_ptr<CGLSLProgram> p = program(
        "attribute vec4 position; uniform vec4 a; uniform vec4 b;\n"
        "void main() { gl_Position = position + a + b; }\n");
    ASSERT_TRUE(p->isLinked());
    const int a = indexOf(*p, "a");
    const int b = indexOf(*p, "b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    // Hands the vertex shader a new source in the attribute form the shader reads: type, code and
    // options. Type 6 is the same vertex target that stage() is given. The program's state is
    // looked at only after the reload() that follows each call.
    const auto replaceVertexSource = [&p](const char* code) {
        boost::intrusive_ptr<io::CAttributes> source = new io::CAttributes(nullptr);
        source->addEnum("Type", 6, getShaderTargetNames());
        source->addString("Code", code);
        source->addString("Options", "");
        p->getVertexShader()->deserializeAttributes(source.get());
    };
    // The new source declares b before a and puts another uniform in front, so indices taken from
    // the order of declaration would move.
    replaceVertexSource(
        "attribute vec4 position; uniform vec4 added; uniform vec4 b; uniform vec4 a;\n"
        "void main() { gl_Position = position + added + b + a; }\n");
    p->reload();
    ASSERT_TRUE(p->isLinked());
    EXPECT_EQ(indexOf(*p, "a"), a);
    EXPECT_EQ(indexOf(*p, "b"), b);
    // A name the first link did not know gets no place in the layout, so looking it up fails even
    // though the shader uses it.
    EXPECT_EQ(indexOf(*p, "added"), -1);
    // The table keeps room for every uniform GL reports; the unmatched one
    // leaves a record without a name.
    ASSERT_EQ(p->getStage(0).count, 3);
    // With a and b at 0 and 1, the third record is the one for the unmatched uniform. Code that
    // walks the table must expect a null name here.
    EXPECT_EQ(p->getStage(0).parameters[2].getName(), nullptr);

    // Sources that no longer link leave the layout in place, unlinked.
    replaceVertexSource("void main() { gl_Position = undefinedThing; }\n");
    p->reload();
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(indexOf(*p, "a"), a);
}

// A parameter is tied to an attribute either by its name, as TexCoord0_scale is, or by the tc mark
// in a sampler's name, as with diffuse_tesselprops_tcTexCoord0. The sampler called other has
// neither and must not be listed.
TEST_F(GLSLProgramTest, EachAttributeListsTheParametersTiedToIt)
{
    boost::intrusive_ptr<CGLSLProgram> p = program(
        "attribute vec4 position; attribute vec2 TexCoord0; uniform vec2 TexCoord0_scale; varying vec2 t;\n"
        "void main() { t = TexCoord0 * TexCoord0_scale; gl_Position = position; }\n",
        "varying vec2 t; uniform sampler2D diffuse_tesselprops_tcTexCoord0; uniform sampler2D other;\n"
        "void main() { gl_FragColor = texture2D(diffuse_tesselprops_tcTexCoord0, t) + texture2D(other, t); }\n");
    ASSERT_TRUE(p->isLinked());
    ASSERT_EQ(p->getVertexAttributeCount(), 2);
    // Attribute 0 is the position, which has no parameters tied to it. Attribute 2 lies past the
    // end, as there are only two, and must give an empty list.
    const struct {
        u32 attribute;
        std::vector<int> parameters;
    } cases[] = {
        {0, {}},
        {1, {indexOf(*p, "TexCoord0_scale"), indexOf(*p, "diffuse")}},
        {2, {}},
    };
    for (const auto& c : cases) {
        // Starting at 7 makes a call that leaves the count untouched visible: the list would then
        // have seven entries where none or two are expected.
        u32 count = 7;
        const u16* links = p->getAttributeLinks(c.attribute, count);
        EXPECT_EQ(std::vector<int>(links, links + count), c.parameters) << c.attribute;
    }
    // The links stay with the layout of the first link through a reload.
    p->reload();
    u32 count = 0;
    const u16* links = p->getAttributeLinks(1, count);
    EXPECT_EQ(std::vector<int>(links, links + count),
              (std::vector<int>{indexOf(*p, "TexCoord0_scale"), indexOf(*p, "diffuse")}));
}

// --- Program dumps ---

TEST_F(GLSLProgramTest, ADumpReadBackRecompilesAndRelinksWithTheSameIndices)
{
    // One uniform sits in the fragment shader, so the indices compared at the end cover parameters
    // from both sources.
    boost::intrusive_ptr<CGLSLProgram> p = program(
        "attribute vec4 position; uniform vec4 a; uniform vec4 b;\n"
        "void main() { gl_Position = position + a + b; }\n",
        "uniform vec4 tint; void main() { gl_FragColor = tint; }\n");
    ASSERT_TRUE(p->isLinked());
    const int a = indexOf(*p, "a");
    const int b = indexOf(*p, "b");
    const int tint = indexOf(*p, "tint");

    boost::intrusive_ptr<io::CAttributes> dump = new io::CAttributes(nullptr);
    p->serializeAttributes(dump.get());
    EXPECT_EQ(dump->getString("Name"), "program");
    EXPECT_EQ(dump->getInt("VertexAttributeMask"), 1);
    EXPECT_FALSE(dump->getBool("HasDiscard"));
    struct Group {
        const char* name;
        std::vector<const char*> children;
    };
    // The expected tree, two levels deep and in the order the groups are written. VertexShader and
    // FragmentShader hold values only and have no groups below them.
    const Group groups[] = {
        {"Vertex Attributes", {"position"}},
        {"Stage 0", {"Parameters"}},
        {"Stage 1", {"Parameters"}},
        {"VertexShader", {}},
        {"FragmentShader", {}},
    };
    ASSERT_EQ(dump->getGroupCount(), 5);
    for (s32 i = 0; i < 5; ++i) {
        // The dump keeps a current group, and enterGroup(i) counts within it. Each group entered
        // must be ended again before the next index is used, or the search would go on inside the
        // wrong group.
        ASSERT_TRUE(dump->enterGroup(i));
        EXPECT_STREQ(dump->getGroupName(), groups[i].name);
        ASSERT_EQ(dump->getGroupCount(), s32(groups[i].children.size())) << groups[i].name;
        for (s32 c = 0; c < dump->getGroupCount(); ++c) {
            ASSERT_TRUE(dump->enterGroup(c));
            EXPECT_STREQ(dump->getGroupName(), groups[i].children[size_t(c)]) << groups[i].name;
            dump->endGroup();
        }
        dump->endGroup();
    }
    // From here groups are opened by name. Each beginGroup has its endGroup, so the dump stands at
    // its root again when the program reads it back.
    dump->beginGroup("Vertex Attributes");
    dump->beginGroup("position");
    EXPECT_STREQ(dump->getEnum("Type"), getVertexAttributeNames()[EVA_POSITION]);
    EXPECT_EQ(dump->getInt("ArraySize"), 4);
    dump->endGroup();
    dump->endGroup();
    dump->beginGroup("Stage 0");
    EXPECT_EQ(dump->getInt("ParameterCount"), p->getStage(0).count);
    dump->beginGroup("Parameters");
    // The parameters are dumped as one group each, so the number of groups has to agree with
    // ParameterCount.
    EXPECT_EQ(dump->getGroupCount(), p->getStage(0).count);
    dump->endGroup();
    dump->endGroup();
    dump->beginGroup("FragmentShader");
    // The dump carries the shader's source text itself, which is what allows the program to be
    // compiled again from it.
    EXPECT_NE(dump->getString("Code").find("gl_FragColor = tint"), std::string::npos);
    dump->endGroup();

    const gl::GLuint glProgram = p->getGLProgram();
    p->deserializeAttributes(dump.get());
    ASSERT_TRUE(p->isLinked());
    // The relink goes into the GL program that already exists. Whoever holds its number can go on
    // using it after the dump has been read.
    EXPECT_EQ(p->getGLProgram(), glProgram);
    EXPECT_TRUE(p->getVertexShader()->isCompiled());
    EXPECT_TRUE(p->getFragmentShader()->isCompiled());
    EXPECT_EQ(indexOf(*p, "a"), a);
    EXPECT_EQ(indexOf(*p, "b"), b);
    EXPECT_EQ(indexOf(*p, "tint"), tint);
}
