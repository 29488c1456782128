/*
 * Wraps one GL shader object through its life: creating it and handing over the source, compiling
 * it and reporting the log, saving its text and loading it back. GL calls go through the dispatch
 * table of m_driver, which has to be valid down to the destructor. compile sets m_compiled on
 * success, and deserializeAttributes clears it when it supplies new source, after which compile
 * has to be called again.
 */
#include "tessel/video/opengl/CGLSLShader.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"
#include "tessel/video/opengl/GLSLValues.h"

namespace tessel::video {

namespace {

// Mesa writes "warning:" in lower case, other drivers in upper case.
bool mentionsWarning(std::string_view log)
{
    constexpr std::string_view WORD = "warning";
    const auto found = std::search(log.begin(), log.end(), WORD.begin(), WORD.end(),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return found != log.end();
}

}  // namespace

CGLSLShader::CGLSLShader(const char* name, const char* const* sources, u32 target, CProgrammableGLDriver* driver,
                         bool usesDiscard, boost::intrusive_ptr<CGLSLShader> derived, bool compileNow)
    : IShader(name), m_driver(driver), m_derived(std::move(derived)), m_usesDiscard(usesDiscard)
{
    gl::GLsizei count = 0;
    // The list ends at its first null pointer, so an absent piece must be passed as an empty
    // string; a null in the middle would drop what follows it.
    while (sources && sources[count]) {
        ++count;
    }
    m_glShader = gl::call(gl().glCreateShader, target == EST_GLSL_ES_VERTEX ? gl::VERTEX_SHADER : gl::FRAGMENT_SHADER);
    gl::call(gl().glShaderSource, m_glShader, count, sources, nullptr);
    if (compileNow) {
        compile(nullptr);
    }
}

// Creates no GL object; deserializeAttributes makes one when m_glShader is 0.
CGLSLShader::CGLSLShader(CProgrammableGLDriver* driver) : IShader(""), m_driver(driver) {}

CGLSLShader::~CGLSLShader()
{
    gl::call(gl().glDeleteShader, m_glShader);
}

const gl::SDispatch& CGLSLShader::gl() const
{
    return m_driver->gl();
}

// The returned text is either a literal or lies in scratch, so it must not be used once scratch is
// gone.
const char* CGLSLShader::readInfoLog(gl::GLint length, core::SScopedProcessArray<char>& scratch) const
{
    if (length <= 0 || !scratch) {
        return "";
    }
    gl::GLsizei written = 0;
    gl::call(gl().glGetShaderInfoLog, m_glShader, length, &written, scratch.get());
    // Clamping puts the terminator inside the buffer whatever count comes back: with length 10, a
    // count of 12 writes at index 9.
    scratch[static_cast<size_t>(std::clamp<gl::GLsizei>(written, 0, length - 1))] = '\0';
    return scratch.get();
}

const char* CGLSLShader::stageWord(bool misspelled) const
{
    gl::GLint type = 0;
    gl::call(gl().glGetShaderiv, m_glShader, gl::SHADER_TYPE, &type);
    if (static_cast<gl::GLenum>(type) == gl::VERTEX_SHADER) {
        return "vertex";
    }
    // The warning message has always spelled it this way.
    return misspelled ? "fargment" : "fragment";
}

bool CGLSLShader::compile(std::string* log)
{
    // A false result therefore means either a failure or a shader that was compiled before;
    // m_compiled tells the two apart.
    if (m_compiled) {
        return false;
    }
    gl::call(gl().glCompileShader, m_glShader);
    gl::GLint status = 0;
    gl::GLint logLength = 0;
    gl::call(gl().glGetShaderiv, m_glShader, gl::COMPILE_STATUS, &status);
    gl::call(gl().glGetShaderiv, m_glShader, gl::INFO_LOG_LENGTH, &logLength);
    // GL counts the terminator in the log length, so 1 still means an empty log.
    if (status && logLength <= 1) {
        m_compiled = true;
        return true;
    }
    // A log must not be lost for want of scratch memory.
    core::ScopedThreadFlagRestore restore;
    core::setProcessBufferHeapFallbackEnabled(true);
    core::SScopedProcessArray<char> scratch(static_cast<size_t>(std::max(logLength, 1)));
    const char* text = readInfoLog(logLength, scratch);
    if (!status) {
        os::Printer::logf(ELL_ERROR, "compiling GLSL %s shader \"%s\": failed:\n%s", stageWord(false), m_name.c_str(),
                          text);
        if (log) {
            *log = text;
        }
        return false;
    }
    // After a successful compile, a log without the word is dropped without output, and the shader
    // counts as compiled either way.
    if (mentionsWarning(text)) {
        os::Printer::logf(ELL_WARNING, "compiling GLSL %s shader \"%s\": warnings:\n%s", stageWord(true),
                          m_name.c_str(), text);
        if (log) {
            *log = text;
        }
    }
    m_compiled = true;
    return true;
}

void CGLSLShader::serializeAttributes(io::IAttributes* out, void*) const
{
    gl::GLint type = 0;
    gl::call(gl().glGetShaderiv, m_glShader, gl::SHADER_TYPE, &type);
    out->addEnum("Type",
                 static_cast<gl::GLenum>(type) == gl::FRAGMENT_SHADER ? EST_GLSL_ES_FRAGMENT : EST_GLSL_ES_VERTEX,
                 getShaderTargetNames());
    gl::GLint length = -1;
    gl::call(gl().glGetShaderiv, m_glShader, gl::SHADER_SOURCE_LENGTH, &length);
    std::string code;
    // The length GL reports includes the terminator, while written does not. For the source abc,
    // length is 4 and written is 3, so code ends up with three characters.
    if (length > 0) {
        code.assign(static_cast<size_t>(length) + 1, '\0');
        gl::GLsizei written = 0;
        gl::call(gl().glGetShaderSource, m_glShader, length + 1, &written, code.data());
        code.resize(static_cast<size_t>(std::clamp<gl::GLsizei>(written, 0, length)));
    }
    out->addString("Code", code.c_str());
    // GL returns all source pieces joined together, so Code already holds the whole text. Loading
    // puts Options in front of Code, and an empty one leaves that text unchanged.
    out->addString("Options", "");
}

void CGLSLShader::deserializeAttributes(io::IAttributes* in, void*)
{
    const std::string options = in->getString("Options");
    const std::string code = in->getString("Code");
    const s32 type = in->getEnumIndex("Type", getShaderTargetNames());
    // New source makes the earlier result void; without this, compile would return at once and the
    // new text would not be built.
    m_compiled = false;
    if (m_glShader == 0) {
        m_glShader =
            gl::call(gl().glCreateShader, type == EST_GLSL_ES_FRAGMENT ? gl::FRAGMENT_SHADER : gl::VERTEX_SHADER);
    }
    const char* sources[] = {options.c_str(), code.c_str()};
    // GL copies the strings during this call, so the locals may go out of scope afterwards.
    gl::call(gl().glShaderSource, m_glShader, 2, sources, nullptr);
}

}  // namespace tessel::video
