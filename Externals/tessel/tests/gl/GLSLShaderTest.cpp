/*
 * Checks GLSL stages and programs on a live OpenGL driver: what compiles, what is logged, what a
 * manager keeps and when it lets go. The tests that load files share one path: write the sources
 * to a temporary folder, make that folder the data directory, then ask a shader manager for a
 * stage or a program and inspect the result. Defines passed with the request choose which half of
 * a shared file is compiled. The driver, the device and the recorded log come from the fixture, so
 * failures are checked both by return value and by logged text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/video/opengl/CGLSLShader.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/GLSLValues.h"
#include "zkf/io/Fs.h"
#include "zkf/task/TaskManager.h"
#include "zktest/TempFolder.h"

using tessel::video::CGLSLShader;

namespace {

// The constructor takes no count, so the nullptr entry marks the end of the pieces. An array
// without it would be read past its end.
constexpr const char* kGoodVertex[] = {"void main() { gl_Position = vec4(0.0); }\n", nullptr};
constexpr const char* kGoodFragment[] = {"void main() { gl_FragColor = vec4(1.0); }\n", nullptr};
// The semicolon after vec4(0.0) is left out on purpose: this source has to fail in the parser.
constexpr const char* kBrokenVertex[] = {"void main() { gl_Position = vec4(0.0) }\n", nullptr};

// Builds stages from memory on the fixture's driver. They go round the manager's loader and get
// none of the text it adds, so their sources must be complete GLSL by themselves.
class GLSLShaderTest : public gltest::GLWindowTest {
protected:
    // With compileNow false the stage comes back uncompiled, which lets a test call compile itself
    // and receive the log.
    boost::intrusive_ptr<CGLSLShader> make(const char* name, const char* const* sources, tessel::u32 target,
                                           bool compileNow = true)
    {
        return new CGLSLShader(name, sources, target, driver, false, nullptr, compileNow);
    }
    boost::intrusive_ptr<CGLSLShader> stageOf(const char* const* sources, tessel::u32 target)
    {
        return make("stage", sources, target);
    }
    // Asks OpenGL, not the wrapper, so the answer is the type the shader object was really created
    // with. The type starts at 0, which is neither shader type, so a failed query cannot pass for
    // a match.
    tessel::video::gl::GLint shaderType(const CGLSLShader& shader)
    {
        tessel::video::gl::GLint type = 0;
        driver->gl().glGetShaderiv(shader.getGLShader(), tessel::video::gl::SHADER_TYPE, &type);
        return type;
    }
};

}  // namespace

// Compiling is put off until the explicit call, because only that call hands the log back to the
// test. The same failure must then show in the return value, in isCompiled and in the logged
// message.
TEST_F(GLSLShaderTest, ASyntaxErrorLogsTheStageTheNameAndMesasLog)
{
    boost::intrusive_ptr<CGLSLShader> shader = make("broken", kBrokenVertex, 6, false);
    std::string compileLog;
    EXPECT_FALSE(shader->compile(&compileLog));
    EXPECT_FALSE(shader->isCompiled());
    // This also keeps the last check meaningful: an empty log would be found at position 0 of
    // whatever message was recorded.
    EXPECT_NE(compileLog.find("error"), std::string::npos) << compileLog;
    const auto* message = findLogged("compiling GLSL vertex shader \"broken\": failed:\n");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->level, tessel::ELL_ERROR);
    EXPECT_NE(message->text.find(compileLog), std::string::npos);
}

// Target 6 must give a vertex shader, while 19 and 0 both give fragment shaders, so 0 shows that
// fragment is the result for a target other than 19 too.
TEST_F(GLSLShaderTest, StagesCompileOnceAndOnlyTarget6IsAVertexShader)
{
    const struct {
        const char* const* sources;
        tessel::u32 target;
        tessel::video::gl::GLenum type;
    } cases[] = {
        {kGoodVertex, 6, tessel::video::gl::VERTEX_SHADER},
        {kGoodFragment, 19, tessel::video::gl::FRAGMENT_SHADER},
        {kGoodFragment, 0, tessel::video::gl::FRAGMENT_SHADER},
    };
    for (const auto& c : cases) {
        boost::intrusive_ptr<CGLSLShader> shader = make("stage", c.sources, c.target);
        EXPECT_TRUE(shader->isCompiled()) << c.target;
        EXPECT_EQ(static_cast<tessel::video::gl::GLenum>(shaderType(*shader)), c.type) << c.target;
        // The stage was compiled on construction. A second call answers false although isCompiled
        // is true, so false from compile does not by itself mean broken source.
        EXPECT_FALSE(shader->compile());
    }
    // Looked up after all three cases, so one message from any of them fails the test. A compile
    // without errors or warnings logs nothing.
    EXPECT_EQ(findLogged("compiling GLSL"), nullptr);
}

// Sends a stage through its attributes and back. The pieces come out joined in order with nothing
// between them, and the stage that reads them knows its type but waits for an explicit compile.
TEST_F(GLSLShaderTest, AttributesCarryTheSourceIntoAnEmptyStage)
{
    // The space that ends the first piece has to survive the joining, since the expected text
    // below contains it.
    const char* split[] = {"void main() ", "{ gl_FragColor = vec4(1.0); }\n", nullptr};
    boost::intrusive_ptr<CGLSLShader> shader = make("split", split, 19);
    boost::intrusive_ptr<tessel::io::CAttributes> attributes = new tessel::io::CAttributes(nullptr);
    shader->serializeAttributes(attributes.get());
    EXPECT_EQ(attributes->getString("Code"), "void main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_EQ(attributes->getString("Options"), "");

    // Made from the driver alone, with no name, target or source. What it has after the next call
    // came from the attributes.
    boost::intrusive_ptr<CGLSLShader> copy = new CGLSLShader(driver);
    copy->deserializeAttributes(attributes.get());
    EXPECT_FALSE(copy->isCompiled());
    // The shader object already exists with the right type before anything is compiled, so the
    // target was carried along with the code.
    EXPECT_EQ(static_cast<tessel::video::gl::GLenum>(shaderType(*copy)), tessel::video::gl::FRAGMENT_SHADER);
    // Writing the copy out a second time shows that the source itself arrived, not just something
    // that compiles.
    boost::intrusive_ptr<tessel::io::CAttributes> again = new tessel::io::CAttributes(nullptr);
    copy->serializeAttributes(again.get());
    EXPECT_EQ(again->getString("Code"), attributes->getString("Code"));
    EXPECT_TRUE(copy->compile());
}

// Our files are GLSL ES style: precision words, no #version line, both stages
// in one file. The flat one lacks the precision statement, which alone draws
// a warning from Mesa once the loader empties the precision words.
constexpr char kUnlitColourFlat[] = R"(__tessel_parameter(u_colour, (semantic = DiffuseColor, id = 1))
uniform lowp vec4 u_colour;
#ifdef _VERTEX
attribute highp vec4 position;
uniform mat4 WorldViewProjection;
void main() { gl_Position = WorldViewProjection * position; }
#endif
#ifdef _FRAGMENT
void main() { gl_FragColor = u_colour * TINT; }
#endif
)";
// The precision statement goes in front of the parameter macro as the first line of the file.
// Tests that must see no warning at all use the flat text instead.
const std::string kUnlitColour = std::string("precision mediump float;\n") + kUnlitColourFlat;

// Loads one file twice, once for each stage, and then a file that cannot compile. TINT comes from
// glsl.config here: each ^ ends a line, so TINT_R becomes 1.0, TINT becomes vec4(1.0) and the
// fragment stage writes u_colour * vec4(1.0).
TEST_F(GLSLShaderTest, AFileWithBothStagesCompilesOnMesaThroughTheManager)
{
    zktest::TempFolder folder("tessel-glsl");
    // The config text runs straight into the caller's defines, so it ends
    // with a new line of its own.
    folder.Write("glsl.config", "#define TINT_R 1.0^#define TINT vec4(TINT_R)^");
    folder.Write("unlit.glsl", kUnlitColour);
    folder.Write("broken.glsl", "void main() { nothing }\n");
    // The application's file system reads from the folder.
    zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
    tessel::video::CGLSLShaderManager manager(device->getFileSystem());
    manager.init(driver, false);
    // Switched on before the first load in the two tests that take TINT from glsl.config. The
    // other tests leave it alone and define TINT in the strings they pass.
    driver->setOption(0x38, true);
    // The define has to agree with the target: 6 goes with _VERTEX and 19 with _FRAGMENT. Without
    // either define the file has no main function.
    boost::intrusive_ptr<CGLSLShader> vertex = manager.loadShader("unlit.glsl", 6, "#define _VERTEX\n", nullptr);
    boost::intrusive_ptr<CGLSLShader> fragment = manager.loadShader("unlit.glsl", 19, "#define _FRAGMENT\n", nullptr);
    ASSERT_TRUE(vertex);
    ASSERT_TRUE(fragment);
    EXPECT_TRUE(vertex->isCompiled());
    // The derived shader is the stage's debug twin. It is compiled along with the stage, so it
    // needs a check of its own.
    EXPECT_TRUE(vertex->getDerivedShader()->isCompiled());
    EXPECT_TRUE(fragment->isCompiled());
    EXPECT_TRUE(fragment->getDerivedShader()->isCompiled());
    EXPECT_EQ(static_cast<tessel::video::gl::GLenum>(shaderType(*fragment)), tessel::video::gl::FRAGMENT_SHADER);
    // Mesa may warn: the loader's empty precision words turn the file's
    // "precision mediump float;" into "float;", an empty declaration. A
    // compile that succeeds with warnings reports them as warnings.
    for (const auto& message : log->messages) {
        // 14 is the length of "compiling GLSL". The loop also passes when no such message was
        // logged, because Mesa is allowed to warn but not obliged to.
        if (message.text.compare(0, 14, "compiling GLSL") == 0) {
            EXPECT_EQ(message.level, tessel::ELL_WARNING) << message.text;
            EXPECT_NE(message.text.find("\": warnings:\n"), std::string::npos) << message.text;
        }
    }

    EXPECT_FALSE(manager.loadShader("broken.glsl", 19, nullptr, nullptr));
    // The text stops before the closing quote, because the logged name goes on from the file name
    // with the stage's ending.
    const auto* failure = findLogged("compiling GLSL fragment shader \"broken.glsl.frag");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->level, tessel::ELL_ERROR);
    // The two stages of unlit.glsl are separate entries although they share a file. The broken
    // stage adds none, so a failed load leaves nothing behind in the cache.
    EXPECT_EQ(manager.getCachedShaderCount(), 2u);
    manager.unloadAll();
}

// What the loader puts around a file (the precision words, the option
// defines, the config, the caller's defines, the parameter macro's
// expansion) is clean GLSL: around a file that is clean itself, Mesa has not
// a word to say about either stage or their debug twins. The test kit keeps
// Mesa from taking the stages out of a shader cache, so they are compiled
// here and their logs are read.
TEST_F(GLSLShaderTest, TheTextTheLoaderAddsCompilesWithoutAWarning)
{
    zktest::TempFolder folder("tessel-glsl");
    folder.Write("glsl.config", "#define TINT_R 1.0^#define TINT vec4(TINT_R)^");
    folder.Write("flat.glsl", kUnlitColourFlat);
    zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
    tessel::video::CGLSLShaderManager manager(device->getFileSystem());
    manager.init(driver, false);
    driver->setOption(0x38, true);
    // Building a program brings in both stages and their twins, so four compiles stand behind the
    // single log search below.
    boost::intrusive_ptr<tessel::video::CGLSLProgram> program = manager.getShaderProgram(
        "flat", "flat.glsl", "#define _VERTEX\n", "flat.glsl", "#define _FRAGMENT\n", nullptr, nullptr);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->isLinked());
    EXPECT_TRUE(program->getVertexShader()->getDerivedShader()->isCompiled());
    EXPECT_TRUE(program->getFragmentShader()->getDerivedShader()->isCompiled());
    const auto* compileMessage = findLogged("compiling GLSL");
    // The text after << is evaluated only when the check fails, which is when compileMessage is
    // not null. The pointer is therefore never followed while null.
    EXPECT_EQ(compileMessage, nullptr) << compileMessage->text;
}

// Follows one program from its first build to its removal. Deleting the file in between tells a
// cache hit from a rebuild: with the file gone, only the cache can answer.
TEST_F(GLSLShaderTest, ProgramsAreCachedByNameUntilNothingHoldsThem)
{
    zktest::TempFolder folder("tessel-glsl");
    folder.Write("unlit.glsl", kUnlitColour);
    // Only the fragment half is wrong. The vertex stage takes the #else branch and compiles, so
    // the program fails after one good stage.
    folder.Write("broken.glsl",
                 "#ifdef _FRAGMENT\nvoid main() { nothing }\n#else\nvoid main() { gl_Position = "
                 "vec4(0.0); }\n#endif\n");
    zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
    tessel::video::CGLSLShaderManager manager(device->getFileSystem());
    manager.init(driver, false);
    // The folder has no glsl.config, so TINT is defined here for both stages. The same strings are
    // used for every request, which leaves the name and the file as the only differences.
    const auto request = [&manager](const char* name, const char* file) {
        return manager.getShaderProgram(name, file, "#define _VERTEX\n#define TINT vec4(1.0)\n", file,
                                        "#define _FRAGMENT\n#define TINT vec4(1.0)\n", nullptr, nullptr);
    };
    boost::intrusive_ptr<tessel::video::CGLSLProgram> first = request("unlit", "unlit.glsl");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isLinked());
    std::remove((folder / "unlit.glsl").c_str());
    // No file is read for a program the cache holds.
    EXPECT_EQ(request("unlit", "unlit.glsl"), first);

    EXPECT_FALSE(request("broken", "broken.glsl"));
    // Asked a second time to show that the failed name was not registered: the answer is still
    // null and the count stays at 1 for "unlit".
    EXPECT_FALSE(request("broken", "broken.glsl"));
    EXPECT_EQ(manager.getProgramCount(), 1u);

    // The variable first still holds the program, so this sweep must leave it in place.
    manager.removeUnusedPrograms();
    EXPECT_EQ(manager.getProgramCount(), 1u);
    // The pointer returned by the earlier repeated request is already gone, so this drops the last
    // reference held outside the manager.
    first = nullptr;
    manager.removeUnusedPrograms();
    EXPECT_EQ(manager.getProgramCount(), 0u);
    EXPECT_EQ(manager.getCachedShaderCount(), 0u);
    // The file is still deleted, so an empty result proves that the swept program and its stages
    // are not being served from anywhere.
    EXPECT_FALSE(request("unlit", "unlit.glsl"));
    // Bringing the file back is enough for the name to work again, so the failure just before was
    // not remembered.
    folder.Write("unlit.glsl", kUnlitColour);
    EXPECT_TRUE(request("unlit", "unlit.glsl"));
}

// The loader thread has no context of its own, so its request becomes a task for the graphics
// queue and blocks until this thread runs it.
TEST_F(GLSLShaderTest, ALoaderWithoutAContextGetsTheProgramBuiltOnTheMainThread)
{
    zktest::TempFolder folder("tessel-glsl");
    folder.Write("unlit.glsl", kUnlitColour);
    zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
    tessel::video::CGLSLShaderManager manager(device->getFileSystem());
    manager.init(driver, false);
    boost::intrusive_ptr<tessel::video::CGLSLProgram> loaded;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        loaded =
            manager.getShaderProgram("unlit", "unlit.glsl", "#define _VERTEX\n#define TINT vec4(1.0)\n", "unlit.glsl",
                                     "#define _FRAGMENT\n#define TINT vec4(1.0)\n", nullptr, nullptr);
        // Set after loaded is assigned, so the main thread stops pumping only once the result is
        // in place.
        done = true;
    });
    // The loader waits for this thread to pump the graphics tasks.
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
    bool pumped = false;
    // Joining straight away would hang: the loader would wait for a task that only this thread
    // runs. An empty queue just means the request has not arrived yet, so the loop yields and
    // tries again.
    while (!done) {
        if (queue.RunOneTask()) {
            pumped = true;
        } else {
            std::this_thread::yield();
        }
    }
    loader.join();
    // Shows that the work went through the queue and was not done on the loader thread.
    EXPECT_TRUE(pumped);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isLinked());
    EXPECT_EQ(manager.findProgram("unlit"), loaded);
}

TEST_F(GLSLShaderTest, SubstitutesLinkFromAFlatColourAndFromTheDebugTwins)
{
    zktest::TempFolder folder("tessel-glsl");
    folder.Write("unlit.glsl", kUnlitColour);
    zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
    tessel::video::CGLSLShaderManager manager(device->getFileSystem());
    manager.init(driver, false);
    boost::intrusive_ptr<tessel::video::CGLSLProgram> program =
        manager.getShaderProgram("unlit", "unlit.glsl", "#define _VERTEX\n#define TINT vec4(1.0)\n", "unlit.glsl",
                                 "#define _FRAGMENT\n#define TINT vec4(1.0)\n", nullptr, nullptr);
    ASSERT_TRUE(program);
    manager.createSubstitute(*program);
    ASSERT_NE(program->getSubstitute(1), nullptr);
    EXPECT_EQ(program->getSubstitute(1)->getName(), "tessel-substitute-trivial:unlit");
    EXPECT_EQ(program->getSubstitute(1)->getId(), tessel::video::IShaderProgram::SUBSTITUTE_ID);
    ASSERT_NE(program->getSubstitute(2), nullptr);
    EXPECT_EQ(program->getSubstitute(2)->getName(), "tessel-substitute-derived:unlit");
    // The substitutes hang on the program and are not counted by the manager, so the count is
    // still 1 after two more were linked.
    EXPECT_EQ(manager.getProgramCount(), 1u);

    // Stages built outside the loader have no debug twins.
    boost::intrusive_ptr<tessel::video::CGLSLProgram> plain =
        manager.createProgram("plain", stageOf(kGoodVertex, 6), stageOf(kGoodFragment, 19));
    ASSERT_TRUE(plain);
    manager.createSubstitute(*plain);
    EXPECT_NE(plain->getSubstitute(1), nullptr);
    EXPECT_EQ(plain->getSubstitute(2), nullptr);
    // The two spaces after "derived" belong to the logged text, and the search has to repeat them.
    EXPECT_NE(findLogged("failed to create derived  substitute for shader \"plain\" because some derived shader codes "
                         "failed to compile"),
              nullptr);
}

// Uses the manager the driver sets up, so the test calls neither init nor removeUnusedPrograms:
// the end of the frame does the sweep.
TEST_F(GLSLShaderTest, TheDriversOwnManagerBuildsProgramsAndSweepsThemAtTheEndOfAFrame)
{
    zktest::TempFolder folder("tessel-glsl");
    folder.Write("unlit.glsl", kUnlitColour);
    zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
    tessel::video::CGLSLShaderManager* manager = driver->getGLSLShaderManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(driver->getShaderManager(), manager);
    boost::intrusive_ptr<tessel::video::CGLSLProgram> program =
        manager->getShaderProgram("unlit", "unlit.glsl", "#define _VERTEX\n#define TINT vec4(1.0)\n", "unlit.glsl",
                                  "#define _FRAGMENT\n#define TINT vec4(1.0)\n", nullptr, nullptr);
    ASSERT_TRUE(program);
    // The program is still held here and has to outlive the frame. After the next onEndFrame, with
    // no holder left, both the program and its two stages are gone.
    driver->onEndFrame();
    EXPECT_EQ(manager->findProgram("unlit"), program);
    program = nullptr;
    driver->onEndFrame();
    EXPECT_EQ(manager->getProgramCount(), 0u);
    EXPECT_EQ(manager->getCachedShaderCount(), 0u);
}

// Placeholders and GLSL programs share one set of names. A taken name gives null and a logged
// message, never a program in the placeholder's stead.
TEST_F(GLSLShaderTest, ANameTakenByAPlaceholderBuildsNoSecondProgram)
{
    tessel::video::CGLSLShaderManager* manager = driver->getGLSLShaderManager();
    ASSERT_NE(manager, nullptr);
    boost::intrusive_ptr<tessel::video::IShaderProgram> placeholder = manager->getOrCreatePlaceholderProgram("taken");
    ASSERT_TRUE(placeholder);
    const auto vertex = stageOf(kGoodVertex, 6);
    const auto fragment = stageOf(kGoodFragment, 19);
    EXPECT_FALSE(manager->createProgram("taken", vertex, fragment));
    EXPECT_NE(findLogged("shader program \"taken\" is registered as a placeholder"), nullptr);
    EXPECT_FALSE(manager->findProgram("taken"));
    // findProgram returned null, yet the count is 1: the placeholder counts as an entry without
    // being a GLSL program.
    EXPECT_EQ(manager->getProgramCount(), 1u);
    // A GLSL name asked again gives the program it names.
    boost::intrusive_ptr<tessel::video::CGLSLProgram> program = manager->createProgram("free", vertex, fragment);
    ASSERT_TRUE(program);
    // Same name, same object: the second call adds nothing, so the count of 2 is the placeholder
    // and "free". The stages refused under "taken" were still usable here.
    EXPECT_EQ(manager->createProgram("free", vertex, fragment), program);
    EXPECT_EQ(manager->getProgramCount(), 2u);
}
