#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SShaderVertexAttribute.h"
#include "tessel/video/opengl/CGLSLProgramLayout.h"
#include "tessel/video/opengl/CGLSLShader.h"

namespace tessel::video {

class CProgrammableGLDriver;

// A linked pair of GLSL stages with the engine's description of what it
// reads: vertex attribute records and one parameter table (stage 0) for
// every active uniform, automatic parameters first. Renderers hold parameter
// indices, so a program linked again keeps the order of its first link.
// Main thread only.
class CGLSLProgram : public IShaderProgram {
public:
    // Creates, attaches and links; a failed link leaves no GL program.
    CGLSLProgram(u16 id, const char* name, boost::intrusive_ptr<CGLSLShader> vertexShader,
                 boost::intrusive_ptr<CGLSLShader> fragmentShader, CProgrammableGLDriver* driver);
    ~CGLSLProgram() override;

    bool link();
    // Compiles both stages again and relinks, after their sources changed.
    void reload();
    void unload() override;

    gl::GLuint getGLProgram() const { return m_program; }
    bool isLinked() const { return m_linked; }
    // Smallest light index among the light parameters; 255 when none.
    u8 getLowestLightIndex() const { return m_lowestLightIndex; }
    CGLSLShader* getVertexShader() const { return m_vertexShader.get(); }
    CGLSLShader* getFragmentShader() const { return m_fragmentShader.get(); }

    // --- Program dumps ---
    // The base dump, then groups "VertexShader" and "FragmentShader" with
    // each stage's source.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Takes new stage sources from "VertexShader" and "FragmentShader",
    // compiles them and links again in place: parameter positions stay those
    // of the first link. The base dump is not read back.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    const gl::SDispatch& gl() const;
    bool readAttributes(gl::GLint count, std::vector<SShaderVertexAttribute>& attributes, u32& mask);
    bool readUniforms(gl::GLint count, const std::vector<SShaderVertexAttribute>& attributes,
                      std::vector<SShaderParameterDef>& parameters);
    void publishLayout();
    // Reads a stage's new source from `group`, making the stage when the
    // program has none.
    void readStage(io::IAttributes* in, const char* group, boost::intrusive_ptr<CGLSLShader>& shader);
    // The current layout goes: it becomes the reference when there is none
    // yet, else it is freed.
    void handOverLayout();

    CProgrammableGLDriver* m_glDriver;
    boost::intrusive_ptr<CGLSLShader> m_vertexShader;
    boost::intrusive_ptr<CGLSLShader> m_fragmentShader;
    gl::GLuint m_program = 0;
    bool m_linked = false;
    u8 m_lowestLightIndex = 255;
    CGLSLProgramLayout m_layout;
    // The first successful link's table, which fixes positions for good;
    // its attribute records have no names.
    bool m_hasReference = false;
    CGLSLProgramLayout m_reference;
    u16 m_referenceFirstBindable = 0;
    u16 m_firstBindable = 0;
};

}  // namespace tessel::video
