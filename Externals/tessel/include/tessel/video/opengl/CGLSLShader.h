#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/IShader.h"
#include "tessel/video/opengl/GLDispatch.h"

namespace tessel::core {
template <typename T>
class SScopedProcessArray;
}  // namespace tessel::core

namespace tessel::video {

class CProgrammableGLDriver;

// One GLSL stage held as a GL shader object. Every operation issues GL calls
// and runs on the main thread (the loaders move work there).
class CGLSLShader : public IShader {
public:
    // Creates the GL shader from the null-terminated `sources` list: a vertex
    // shader for target 6 only, a fragment shader for any other target.
    // `derived` is the debug twin the derived substitute is built from.
    CGLSLShader(const char* name, const char* const* sources, u32 target, CProgrammableGLDriver* driver,
                bool usesDiscard, boost::intrusive_ptr<CGLSLShader> derived, bool compileNow);
    // An empty stage, to be filled by deserializeAttributes.
    explicit CGLSLShader(CProgrammableGLDriver* driver);
    ~CGLSLShader() override;

    // False when already compiled or when GL refuses the source; failures are
    // logged with GL's log, and so are compile warnings. `log`, when given,
    // receives GL's log of a failure or of a compile with warnings.
    bool compile(std::string* log = nullptr);

    bool isCompiled() const { return m_compiled; }
    bool usesDiscard() const { return m_usesDiscard; }
    gl::GLuint getGLShader() const { return m_glShader; }
    CGLSLShader* getDerivedShader() const { return m_derived.get(); }

    // "Type" (the target), "Code" (the whole source GL holds) and "Options"
    // (empty).
    void serializeAttributes(io::IAttributes* out, void* options = nullptr) const override;
    // Replaces the source with "Options" then "Code"; not compiled here.
    void deserializeAttributes(io::IAttributes* in, void* options = nullptr) override;

private:
    const gl::SDispatch& gl() const;
    // GL's log of `length` bytes in scratch from the process buffer heap,
    // which `scratch` gives back; "" when there is none.
    const char* readInfoLog(gl::GLint length, core::SScopedProcessArray<char>& scratch) const;
    const char* stageWord(bool misspelled) const;

    CProgrammableGLDriver* m_driver;
    boost::intrusive_ptr<CGLSLShader> m_derived;
    gl::GLuint m_glShader = 0;
    bool m_compiled = false;
    bool m_usesDiscard = false;
};

}  // namespace tessel::video
