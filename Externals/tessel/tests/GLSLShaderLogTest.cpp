/*
 * Checks how the outcome of a GLSL compile turns into log messages and into the text handed back
 * to the caller. A table row is copied into one shared answer, the stubbed GL queries serve that
 * answer to CGLSLShader::compile, and the recorded messages are compared with the row. The answer
 * must therefore be set before the compile runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/video/opengl/CGLSLShader.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/GLSLValues.h"

namespace {

using tessel::video::CGLSLShader;
using tesseltest::GLStub;

// What the stubbed compile answers.
struct SCompileAnswer {
    tessel::video::gl::GLint status = 1;
    std::string log;
    tessel::video::gl::GLint logLength = 0;
    tessel::video::gl::GLenum type = tessel::video::gl::FRAGMENT_SHADER;
};

// The stubs are plain function pointers with no context argument, so they reach the current answer
// through this one static object.
SCompileAnswer& answer()
{
    static SCompileAnswer value;
    return value;
}

void answerShaderiv(tessel::video::gl::GLuint, tessel::video::gl::GLenum name, tessel::video::gl::GLint* value)
{
    switch (name) {
    case tessel::video::gl::COMPILE_STATUS:
        *value = answer().status;
        break;
    case tessel::video::gl::INFO_LOG_LENGTH:
        *value = answer().logLength;
        break;
    case tessel::video::gl::SHADER_TYPE:
        *value = static_cast<tessel::video::gl::GLint>(answer().type);
        break;
    default:
        break;
    }
}

void answerInfoLog(tessel::video::gl::GLuint, tessel::video::gl::GLsizei capacity, tessel::video::gl::GLsizei* written,
                   tessel::video::gl::GLchar* text)
{
    GLStub::get().calls.push_back("glGetShaderInfoLog");
    // Keeps one byte of the capacity for the terminator, and the reported length leaves it out, as
    // GL does.
    const size_t length = std::min<size_t>(answer().log.size(), static_cast<size_t>(capacity) - 1);
    std::memcpy(text, answer().log.data(), length);
    text[length] = '\0';
    *written = static_cast<tessel::video::gl::GLsizei>(length);
}

// The recording GL, with the two compile queries answered.
void* answeringLookup(const char* name)
{
    if (std::strcmp(name, "glGetShaderiv") == 0) {
        return reinterpret_cast<void*>(&answerShaderiv);
    }
    if (std::strcmp(name, "glGetShaderInfoLog") == 0) {
        return reinterpret_cast<void*>(&answerInfoLog);
    }
    // Names other than the two above fall through to the recorder, so the remaining calls are
    // still logged there.
    return tesseltest::recordingLookup(name);
}

}  // namespace

TEST(GLSLShaderLogTest, CompileLogsAreReportedByWhatTheySay)
{
    const struct {
        const char* log;
        // Counts the terminator, so the first log of 24 characters has length 25, and a length of
        // 1 means an empty log.
        tessel::video::gl::GLint logLength;
        tessel::video::gl::GLenum type;
        bool compiled;
        const char* message;
        tessel::ELogLevel level;
    } cases[] = {
        {"0:1(2): warning: unused\n", 25, tessel::video::gl::FRAGMENT_SHADER, true,
         "compiling GLSL fargment shader \"s\": warnings:\n0:1(2): warning: unused\n", tessel::ELL_WARNING},
        {"WARNING: x", 11, tessel::video::gl::VERTEX_SHADER, true,
         "compiling GLSL vertex shader \"s\": warnings:\nWARNING: x", tessel::ELL_WARNING},
        {"note only", 10, tessel::video::gl::FRAGMENT_SHADER, true, nullptr, tessel::ELL_NONE},
        {"", 1, tessel::video::gl::FRAGMENT_SHADER, true, nullptr, tessel::ELL_NONE},
        {"", 0, tessel::video::gl::FRAGMENT_SHADER, false, "compiling GLSL fragment shader \"s\": failed:\n",
         tessel::ELL_ERROR},
    };
    for (const auto& c : cases) {
        GLStub::get().reset();
        // Made anew for each row, so the message count below covers a single compile.
        tesseltest::RecordingLogger log;
        answer() = {c.compiled ? 1 : 0, c.log, c.logLength, c.type};
        boost::intrusive_ptr<tessel::video::CWin32GLDriver> driver =
            new tessel::video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), nullptr);
        driver->loadGLSLEntryPoints(&answeringLookup);
        const char* sources[] = {"void main() {}", nullptr};
        boost::intrusive_ptr<CGLSLShader> shader =
            new CGLSLShader("s", sources, 19, driver.get(), false, nullptr, false);
        // A marker text that shows whether compile wrote to the string at all.
        std::string compileLog = "untouched";
        EXPECT_EQ(shader->compile(&compileLog), c.compiled) << c.log;
        if (!c.message) {
            EXPECT_TRUE(log.messages.empty()) << c.log;
            EXPECT_EQ(compileLog, "untouched");
            // A log longer than its terminator is fetched even when it holds no warning, as with
            // "note only"; it is then neither reported nor handed back.
            EXPECT_EQ(GLStub::get().count("glGetShaderInfoLog"), c.logLength > 1 ? 1u : 0u);
            continue;
        }
        ASSERT_EQ(log.messages.size(), 1u) << c.log;
        EXPECT_EQ(log.messages[0].text, c.message);
        EXPECT_EQ(log.messages[0].level, c.level);
        // A reported compile replaces the marker even when the log is empty, as in the failing
        // row.
        EXPECT_EQ(compileLog, c.log);
    }
    // This test has no fixture to do it, so it clears the shared record for the tests that follow.
    GLStub::get().reset();
}
