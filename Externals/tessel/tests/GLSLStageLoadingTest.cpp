/*
 * Checks the path from a shader file on disk to the source strings GL receives, including the
 * config text, preprocessing, the stage cache and the file map. The fixture joins a temporary
 * folder, a file system over it and a driver whose glShaderSource and glGetShaderiv are replaced
 * by stubs. The first stub keeps each source list and the second decides from the latest list
 * whether the stage compiled. Tests write files, create managers and then look at the kept lists,
 * the cache count or the logged messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/GLSLValues.h"

namespace {

using tessel::video::CGLSLShader;
using tessel::video::CGLSLShaderManager;
using tesseltest::GLStub;
namespace io = tessel::io;
using tessel::s32, tessel::u32;

// The source lists GL was handed, one per glShaderSource, the end marker
// counted as an entry.
std::vector<std::vector<std::string>>& sentSources()
{
    static std::vector<std::vector<std::string>> lists;
    return lists;
}

void keepShaderSource(tessel::video::gl::GLuint, tessel::video::gl::GLsizei count,
                      const tessel::video::gl::GLchar* const* strings, const tessel::video::gl::GLint*)
{
    std::vector<std::string> list(strings, strings + count);
    // The list must also carry a null behind its last counted string, so this reads one element
    // past count.
    EXPECT_EQ(strings[count], nullptr);
    list.push_back("<end>");
    sentSources().push_back(list);
}

// Stages compile unless their text holds "syntax error".
void answerStageCompile(tessel::video::gl::GLuint, tessel::video::gl::GLenum name, tessel::video::gl::GLint* value)
{
    // Other queries, such as the one for the log length, get 0, so no compile log is there to
    // fetch.
    if (name != tessel::video::gl::COMPILE_STATUS) {
        *value = 0;
        return;
    }
    // The shader name is ignored, so the answer is right just while each stage is compiled
    // directly after its own source was sent.
    const std::vector<std::string>& last = sentSources().back();
    bool broken = false;
    for (const std::string& entry : last) {
        broken = broken || entry.find("syntax error") != std::string::npos;
    }
    *value = broken ? 0 : 1;
}

void* stageLookup(const char* name)
{
    if (std::strcmp(name, "glShaderSource") == 0) {
        return reinterpret_cast<void*>(&keepShaderSource);
    }
    if (std::strcmp(name, "glGetShaderiv") == 0) {
        return reinterpret_cast<void*>(&answerStageCompile);
    }
    return tesseltest::recordingLookup(name);
}

// A file whose read comes back one byte short.
class ShortReadFile : public io::IReadFile {
public:
    s32 read(void* buffer, u32 size) override
    {
        std::memset(buffer, 'x', size);
        // With the 16 bytes getSize reports, a full read would answer 15.
        return static_cast<s32>(size) - 1;
    }
    bool readAsync(void*, u32, s32, io::ReadAsyncCallback, void*) override { return false; }
    bool readAsync(void*, u32, io::ReadAsyncCallback, void*) override { return false; }
    bool seek(s32, bool) override { return false; }
    boost::intrusive_ptr<io::IReadFile> clone(bool) override { return nullptr; }
    s32 getSize() const override { return 16; }
    s32 getPos() const override { return 0; }
    const char* getFileName() const override { return "short.glsl"; }
    void setFileName(const char*) override {}
    const char* getFullPath() const override { return "short.glsl"; }
    // No direct data and no memory file, so the content can be had through read alone.
    const void* getData(s32*) const override { return nullptr; }
    bool isMemoryFile() const override { return false; }
};

class GLSLStageLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLStub::get().reset();
        sentSources().clear();
        // Cache keys are process buffers, so this heap has to exist before a manager makes one.
        tessel::core::initProcessBufferHeap();
        // The file map lives in this folder, and tests write it there as GLSL/file.map.
        folder.makeDir("GLSL");
        driver = new tessel::video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), nullptr);
        driver->loadGLSLEntryPoints(&stageLookup);
        fileSystem = new io::CFileSystem(&folder.fs());
    }
    void TearDown() override
    {
        // Managers go before the driver they were initialised with, and both go before the heap is
        // freed.
        managers.clear();
        driver = nullptr;
        tessel::core::freeProcessBufferHeap();
        GLStub::get().reset();
    }

    CGLSLShaderManager& newManager()
    {
        // Held by pointer, so a reference returned earlier stays valid when the vector grows; some
        // tests use two managers at once.
        managers.push_back(std::make_unique<CGLSLShaderManager>(fileSystem.get()));
        managers.back()->init(driver.get(), false);
        return *managers.back();
    }
    size_t countLogged(const std::string& prefix) const
    {
        size_t n = 0;
        for (const auto& message : log.messages) {
            // Compares the start of the message only, so callers can leave out a variable ending.
            // A message shorter than the prefix does not match.
            n += message.text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return n;
    }
    std::string cacheKey(CGLSLShaderManager& manager, const char* name, tessel::u32 target, const char* defines)
    {
        size_t size = 0;
        char* key = manager.makeCacheKey(name, std::strlen(name), target, "", 0, defines, std::strlen(defines), &size);
        // Copies the key before its buffer is released. The reported size includes the terminator,
        // hence the + 1 below.
        std::string text = key;
        EXPECT_EQ(size, text.size() + 1);
        tessel::core::releaseProcessBuffer(key);
        return text;
    }

    tesseltest::RecordingLogger log;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::video::CWin32GLDriver> driver;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    std::vector<std::unique_ptr<CGLSLShaderManager>> managers;
};

}  // namespace

TEST_F(GLSLStageLoadingTest, EveryStageGetsThirteenEntriesWithTheOptionDefines)
{
    folder.write("glsl.config", "#define A 1^#define B 2");
    folder.write("plain.glsl", "void main() {}\n");
    const struct {
        tessel::u32 options;
        const char* five;
        const char* six;
        const char* seven;
    } cases[] = {
        {0, "", "", ""},
        {0x38, "#define TESSEL_USE_HIGHP\n", "#define TESSEL_USE_BIAS\n", "#define TESSEL_FORCE_USE_BIAS\n"},
        {0x10, "", "#define TESSEL_USE_BIAS\n", ""},
    };
    for (const auto& c : cases) {
        sentSources().clear();
        // Clears all three option bits before setting the row's own, since the driver is shared by
        // the rows and would keep the earlier ones.
        driver->setOption(0x38, false);
        driver->setOption(c.options, true);
        ASSERT_EQ(driver->getOptions() & 0x38, c.options);
        // A fresh manager has an empty cache. With the previous one the stage would come from the
        // cache and no sources would be sent.
        CGLSLShaderManager& manager = newManager();
        ASSERT_TRUE(manager.loadShader("plain.glsl", 6, "#define _VERTEX\n", nullptr));
        // The debug twin first, then the stage.
        ASSERT_EQ(sentSources().size(), 2u);
        const std::vector<std::string>& twin = sentSources()[0];
        const std::vector<std::string>& stage = sentSources()[1];
        ASSERT_EQ(stage.size(), 13u);
        // Entry 0 is the one place where the twin and the stage differ; it stays empty in the
        // stage so that the positions of the others match.
        EXPECT_EQ(twin[0], "#define TESSEL_DEBUG_SUBSTITUTE\n");
        EXPECT_EQ(stage[0], "");
        EXPECT_EQ(stage[3].find("GL_ES"), std::string::npos);
        // Defined as nothing, the precision word disappears from the shader text.
        EXPECT_NE(stage[3].find("#define mediump\n"), std::string::npos);
        EXPECT_EQ(stage[5], c.five);
        EXPECT_EQ(stage[6], c.six);
        EXPECT_EQ(stage[7], c.seven);
        // A ^ in the config file stands for a line break. The config is picked up here without a
        // call to loadConfig.
        EXPECT_EQ(stage[8], "#define A 1\n#define B 2");
        EXPECT_EQ(stage[9], "#define _VERTEX\n");
        EXPECT_EQ(stage[10], "\n");
        EXPECT_EQ(stage[11], "void main() {}\n");
        EXPECT_EQ(std::vector<std::string>(twin.begin() + 1, twin.end()),
                  std::vector<std::string>(stage.begin() + 1, stage.end()));
    }
}

TEST_F(GLSLStageLoadingTest, MacroCallsSplitTheFileText)
{
    folder.write("macros.glsl", "A\n__tessel_parameter(u_a, (id=1))\nB\n__tessel_parameter(u_b, (semantic=Time)) C\n");
    CGLSLShaderManager& manager = newManager();
    ASSERT_TRUE(manager.loadShader("macros.glsl", 19, nullptr, nullptr));
    const std::vector<std::string>& stage = sentSources().back();
    // Eleven entries come before the file text. The two macro calls cut that text into five
    // pieces, and the end marker makes 17.
    ASSERT_EQ(stage.size(), 11u + 5u + 1u);
    // Each call becomes a define that renames the parameter to a name carrying its properties, so
    // id=1 ends up as the suffix id1. The text around the calls is kept to the character, line
    // breaks included.
    EXPECT_EQ(std::vector<std::string>(stage.begin() + 11, stage.end()),
              (std::vector<std::string>{"A\n", "#define u_a u_a_tesselprops_id1", "\nB\n",
                                        "#define u_b u_b_tesselprops_semTime", " C\n", "<end>"}));
}

TEST_F(GLSLStageLoadingTest, StagesAreCachedByFileStageDefinesAndConfig)
{
    folder.write("both.glsl", "void main() {}\n");
    CGLSLShaderManager& manager = newManager();
    boost::intrusive_ptr<CGLSLShader> vertex = manager.loadShader("both.glsl", 6, nullptr, nullptr);
    ASSERT_TRUE(vertex);
    // Same file, stage and defines, so the very same object comes back.
    EXPECT_EQ(manager.loadShader("both.glsl", 6, nullptr, nullptr), vertex);
    boost::intrusive_ptr<CGLSLShader> fragment = manager.loadShader("both.glsl", 19, nullptr, nullptr);
    ASSERT_TRUE(fragment);
    EXPECT_NE(fragment, vertex);
    EXPECT_NE(manager.loadShader("both.glsl", 6, "#define _VERTEX\n", nullptr), vertex);
    // The plain vertex stage, the fragment stage and the vertex stage with a define. The repeated
    // load added nothing, and the debug twins are not counted.
    EXPECT_EQ(manager.getCachedShaderCount(), 3u);
    EXPECT_EQ(vertex->getName(), "both.glsl.vert");
    ASSERT_NE(vertex->getDerivedShader(), nullptr);
    EXPECT_EQ(vertex->getDerivedShader()->getName(), "tessel-substitute:both.glsl.vert");
}

TEST_F(GLSLStageLoadingTest, BadSourcesAreRefusedAndNotCached)
{
    folder.write("broken.glsl", "syntax error\n");
    folder.write("badmacro.glsl", "__tessel_parameter(u_a, (id=0))\n");
    CGLSLShaderManager& manager = newManager();
    EXPECT_FALSE(manager.loadShader("missing.glsl", 6, nullptr, nullptr));
    EXPECT_FALSE(manager.loadShader("broken.glsl", 6, nullptr, nullptr));
    // An id of 0 is refused while preprocessing, so this source fails before any compile.
    EXPECT_FALSE(manager.loadShader("badmacro.glsl", 6, nullptr, nullptr));
    EXPECT_EQ(countLogged("integer parsing error"), 1u);
    EXPECT_EQ(countLogged("loading GLSL source \"badmacro.glsl\": error while preprocessing"), 1u);
    boost::intrusive_ptr<io::IReadFile> shortFile = new ShortReadFile;
    // No name is given, so the message below takes it from the file. The read answers one byte
    // less than asked, which must count as a failure and not as a shorter source.
    EXPECT_FALSE(manager.loadShader(nullptr, 6, nullptr, shortFile.get()));
    EXPECT_EQ(countLogged("error reading short.glsl"), 1u);
    EXPECT_EQ(manager.getCachedShaderCount(), 0u);
}

TEST_F(GLSLStageLoadingTest, TheFileMapIsFoundByKeysWithSeparatorsAndNewLines)
{
    folder.write("glsl.config", "#define C^");
    CGLSLShaderManager& keyMaker = newManager();
    // The config text is part of the key, so the key maker has to load the same config as the
    // manager that searches later.
    keyMaker.loadConfig("glsl.config");
    const std::string vertexKey = cacheKey(keyMaker, "a.glsl", 6, "#define _VERTEX\n");
    const std::string fragmentKey = cacheKey(keyMaker, "a.glsl", 19, "#define _FRAGMENT\n");
    // File and stage come first, then the defines and the config, with line breaks written as ^ so
    // that a key fits on one line of the map. The key holds semicolons itself, so its end cannot
    // be found at the first one.
    EXPECT_EQ(vertexKey, "a.glsl.vert;;#define _VERTEX^#define C^");
    for (const char* ending : {"\n", "\r\n"}) {
        // After the key come the preprocessed flag, the discard flag and the path. The later lines
        // must do no harm: a repeated key does not replace the first entry, a line without
        // separators is skipped, and a last line without a path leaves the earlier fragment entry
        // in place.
        const std::string map = vertexKey + ";1;0;paks/a.vert" + ending + fragmentKey + ";0;1;paks/a.frag" + ending +
                                vertexKey + ";0;1;duplicate" + ending + "no separators" + ending + fragmentKey + ";0;1";
        folder.write("GLSL/file.map", map);
        CGLSLShaderManager& manager = newManager();
        manager.loadConfig("glsl.config");
        manager.loadFileMap("GLSL");
        ASSERT_TRUE(manager.isFileMapLoaded());
        CGLSLShaderManager::SFileMapEntry entry{};
        ASSERT_TRUE(manager.findFileMapEntry("a.glsl", 6, "#define _VERTEX\n", entry)) << ending;
        // With the \r\n ending this also shows that no carriage return sticks to the path.
        EXPECT_STREQ(entry.path, "paks/a.vert");
        EXPECT_TRUE(entry.preprocessed);
        EXPECT_FALSE(entry.usesDiscard);
        ASSERT_TRUE(manager.findFileMapEntry("a.glsl", 19, "#define _FRAGMENT\n", entry));
        EXPECT_STREQ(entry.path, "paks/a.frag");
        EXPECT_FALSE(entry.preprocessed);
        EXPECT_TRUE(entry.usesDiscard);
        // Without the define the key is a different one, so the entry is not found.
        EXPECT_FALSE(manager.findFileMapEntry("a.glsl", 19, nullptr, entry));
    }
}

TEST_F(GLSLStageLoadingTest, AFileMapFlagSkipsPreprocessingAndMarksDiscard)
{
    // This macro call would be refused by preprocessing, so a successful load proves that the step
    // was skipped.
    folder.write("pre.glsl", "__tessel_parameter(u_a, (id=0))\n");
    CGLSLShaderManager& keyMaker = newManager();
    // The map is written before the loading manager is created, so it is there whenever that
    // manager looks. The key is made with empty defines and still matches the load below, which
    // passes null.
    folder.write("GLSL/file.map", cacheKey(keyMaker, "pre.glsl", 19, "") + ";1;1;x\n");
    CGLSLShaderManager& manager = newManager();
    boost::intrusive_ptr<CGLSLShader> stage = manager.loadShader("pre.glsl", 19, nullptr, nullptr);
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->usesDiscard());
    // Entry 11 is the file text, sent here exactly as written.
    EXPECT_EQ(sentSources().back()[11], "__tessel_parameter(u_a, (id=0))\n");
}

// The warnings are armed once per process and other tests of this program
// may have fired them already, so the checks run in a fresh process: the
// "threadsafe" death-test style starts the program again for this test alone.
TEST_F(GLSLStageLoadingTest, MissingConfigAndFileMapAreWarnedOncePerProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto warnedOnceEach = [this] {
        folder.write("plain.glsl", "void main() {}\n");
        bool loaded = true;
        // The second manager finds the same files missing but must stay silent, because the
        // warnings are armed for the process and not for each manager.
        for (int i = 0; i < 2; ++i) {
            CGLSLShaderManager& manager = newManager();
            loaded = loaded && manager.loadShader("plain.glsl", 6, nullptr, nullptr) &&
                     manager.getConfigText() == nullptr && !manager.isFileMapLoaded();
        }
        const size_t config = countLogged("glsl.config not found; if you do not need one, create an empty one");
        const size_t fileMap = countLogged(
            "GLSL/file.map not found; if you do not use a shader pak, provide an GLSL/file.map (which can be empty "
            "in some cases)");
        // The death test matches its pattern against stderr, so the counts are printed there and
        // show up when the check fails.
        std::fprintf(stderr, "loaded %d, config warnings %zu, file map warnings %zu\n", loaded ? 1 : 0, config,
                     fileMap);
        // Ends the child at once, without running the fixture's TearDown or any destructors.
        std::_Exit(loaded && config == 1 && fileMap == 1 ? 0 : 1);
    };
    EXPECT_EXIT(warnedOnceEach(), ::testing::ExitedWithCode(0), "loaded 1, config warnings 1, file map warnings 1");
}

TEST(GLSLSubstituteColourTest, TrivialSubstitutesTakeTheirColourFromTheHashOfTheirNumber)
{
    const struct {
        tessel::u32 counter;
        tessel::u32 red, green, blue;
    } cases[] = {{1, 48, 234, 242}, {2, 110, 48, 242}, {3, 242, 114, 48}};
    for (const auto& c : cases) {
        // Red sits in the lowest byte and alpha is full. For counter 1 the bytes 48, 234 and 242
        // give 0xFFF2EA30.
        EXPECT_EQ(CGLSLShaderManager::getSubstituteColour(c.counter), 0xFF000000u | c.blue << 16 | c.green << 8 | c.red)
            << c.counter;
    }
}
