/*
 * Links GLSL shaders into a program and turns GL's active attributes and uniforms into the
 * engine's layout. The constructor and reload() both go through link(), which reads attributes,
 * then uniforms, assigns texture units, builds m_layout and publishes it to the base class. The
 * first layout that isn't empty is later moved to m_reference, and uniforms of further links are
 * placed at the positions it fixed. A link that fails leaves an empty layout published, with
 * FLAG_LINKED cleared.
 */
#include "tessel/video/opengl/CGLSLProgram.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ShaderParameterProperties.h"
#include "tessel/video/VertexAttributeNames.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"
#include "tessel/video/opengl/GLSLValues.h"

namespace tessel::video {

namespace {

// Splits a uniform's name from the properties written into it: "glow_tesselpropsX" yields the name
// "glow" and the properties "X". The length leaves out the terminating zero.
constexpr char PROPERTIES_MARKER[] = "_tesselprops";
constexpr size_t PROPERTIES_MARKER_LENGTH = sizeof(PROPERTIES_MARKER) - 1;

// GL's uniform and attribute types, with the engine value type and the
// attribute component type and count each stands for.
struct SGLTypeRecord {
    gl::GLenum glType;
    u8 valueType;
    u8 componentType;
    u8 componentCount;
};

// Marks matrix and sampler types, which readAttributes() refuses as vertex attributes.
constexpr u8 NOT_AN_ATTRIBUTE = 255;

// Booleans share the integer types and shadow samplers share the plain ones, so several GL types
// can map to one engine type.
constexpr SGLTypeRecord GL_TYPES[] = {
    {0x1404, ESPT_INT, ECT_INT, 1},       // INT
    {0x8B56, ESPT_INT, ECT_INT, 1},       // BOOL
    {0x8B53, ESPT_INT2, ECT_INT, 2},      // INT_VEC2
    {0x8B57, ESPT_INT2, ECT_INT, 2},      // BOOL_VEC2
    {0x8B54, ESPT_INT3, ECT_INT, 3},      // INT_VEC3
    {0x8B58, ESPT_INT3, ECT_INT, 3},      // BOOL_VEC3
    {0x8B55, ESPT_INT4, ECT_INT, 4},      // INT_VEC4
    {0x8B59, ESPT_INT4, ECT_INT, 4},      // BOOL_VEC4
    {0x1406, ESPT_FLOAT, ECT_FLOAT, 1},   // FLOAT
    {0x8B50, ESPT_FLOAT2, ECT_FLOAT, 2},  // FLOAT_VEC2
    {0x8B51, ESPT_FLOAT3, ECT_FLOAT, 3},  // FLOAT_VEC3
    {0x8B52, ESPT_FLOAT4, ECT_FLOAT, 4},  // FLOAT_VEC4
    {0x8B5A, ESPT_FLOAT2X2, NOT_AN_ATTRIBUTE, 0},
    {0x8B5B, ESPT_FLOAT3X3, NOT_AN_ATTRIBUTE, 0},
    {0x8B5C, ESPT_FLOAT4X4, NOT_AN_ATTRIBUTE, 0},
    {0x8B5D, ESPT_SAMPLER1D, NOT_AN_ATTRIBUTE, 0},    // SAMPLER_1D
    {0x8B61, ESPT_SAMPLER1D, NOT_AN_ATTRIBUTE, 0},    // SAMPLER_1D_SHADOW
    {0x8B5E, ESPT_SAMPLER2D, NOT_AN_ATTRIBUTE, 0},    // SAMPLER_2D
    {0x8B62, ESPT_SAMPLER2D, NOT_AN_ATTRIBUTE, 0},    // SAMPLER_2D_SHADOW
    {0x8B5F, ESPT_SAMPLER3D, NOT_AN_ATTRIBUTE, 0},    // SAMPLER_3D
    {0x8B60, ESPT_SAMPLERCUBE, NOT_AN_ATTRIBUTE, 0},  // SAMPLER_CUBE
    {0x8B63, ESPT_SAMPLERRECT, NOT_AN_ATTRIBUTE, 0},  // SAMPLER_2D_RECT
};

// Returns null for a type outside the table. readAttributes() treats that as an error, while
// readUniforms() keeps the uniform with value type 255.
const SGLTypeRecord* findGLType(gl::GLenum type)
{
    for (const SGLTypeRecord& record : GL_TYPES) {
        if (record.glType == type) {
            return &record;
        }
    }
    return nullptr;
}

bool isLightSemantic(u8 semantic)
{
    // Relies on the light semantics being consecutive in the enum, with these two as the ends.
    return semantic >= ESPS_LIGHT_POSITION && semantic <= ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE;
}

}  // namespace

CGLSLProgram::CGLSLProgram(u16 id, const char* name, boost::intrusive_ptr<CGLSLShader> vertexShader,
                           boost::intrusive_ptr<CGLSLShader> fragmentShader, CProgrammableGLDriver* driver)
    : IShaderProgram(id, name, driver),
      m_glDriver(driver),
      m_vertexShader(std::move(vertexShader)),
      m_fragmentShader(std::move(fragmentShader))
{
    m_program = gl::call(gl().glCreateProgram);
    if (m_vertexShader) {
        gl::call(gl().glAttachShader, m_program, m_vertexShader->getGLShader());
    }
    if (m_fragmentShader) {
        gl::call(gl().glAttachShader, m_program, m_fragmentShader->getGLShader());
        if (m_fragmentShader->usesDiscard()) {
            setFlags(getFlags() | FLAG_HAS_DISCARD);
        }
    }
    if (!link()) {
        // Drops any layout and publishes the empty one, so the base class keeps no pointers into
        // it. The object lives on with m_program at 0, which link(), readStage() and the
        // destructor check.
        handOverLayout();
        publishLayout();
        setVertexAttributeMask(0);
        gl::call(gl().glDeleteProgram, m_program);
        m_program = 0;
    }
    updateFlags();
}

CGLSLProgram::~CGLSLProgram()
{
    if (m_program != 0) {
        gl::call(gl().glDeleteProgram, m_program);
    }
}

const gl::SDispatch& CGLSLProgram::gl() const
{
    return m_glDriver->gl();
}

void CGLSLProgram::unload()
{
    // GL ignores a program name of 0, so unloading twice does no harm. Zeroing the name also keeps
    // the destructor from deleting it again.
    gl::call(gl().glDeleteProgram, m_program);
    m_program = 0;
    m_vertexShader = nullptr;
    m_fragmentShader = nullptr;
}

void CGLSLProgram::reload()
{
    // Both stages are compiled before linking, because the link takes the compiled code of the
    // shaders attached at that moment.
    if (m_vertexShader) {
        m_vertexShader->compile();
    }
    if (m_fragmentShader) {
        m_fragmentShader->compile();
    }
    // The result isn't needed here: link() clears FLAG_LINKED on entry and sets it again only on
    // success.
    link();
    updateFlags();
}

void CGLSLProgram::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (out == nullptr) {
        return;
    }
    IShaderProgram::serializeAttributes(out, options);
    // A stage the program lacks writes no group. The group names must match those
    // deserializeAttributes() reads.
    if (m_vertexShader) {
        out->beginGroup("VertexShader");
        m_vertexShader->serializeAttributes(out);
        out->endGroup();
    }
    if (m_fragmentShader) {
        out->beginGroup("FragmentShader");
        m_fragmentShader->serializeAttributes(out);
        out->endGroup();
    }
}

void CGLSLProgram::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* /*options*/)
{
    if (in == nullptr) {
        return;
    }
    readStage(in, "VertexShader", m_vertexShader);
    readStage(in, "FragmentShader", m_fragmentShader);
    // Runs once, after both stages are read, so that a new vertex shader is never linked with the
    // old fragment shader.
    reload();
}

void CGLSLProgram::readStage(io::IAttributes* in, const char* group, boost::intrusive_ptr<CGLSLShader>& shader)
{
    in->beginGroup(group);
    // Remembered before the shader is created, because a stage that was there already is attached
    // and must not be attached twice.
    const bool added = !shader;
    if (added) {
        shader = new CGLSLShader(m_glDriver);
    }
    shader->deserializeAttributes(in);
    in->endGroup();
    // A stage the program lacked has its GL object only now.
    if (added && m_program != 0) {
        gl::call(gl().glAttachShader, m_program, shader->getGLShader());
    }
}

void CGLSLProgram::publishLayout()
{
    // The base class receives raw pointers into m_layout, so this has to run after each change to
    // the layout. An empty list is passed as null.
    const u16 parameterCount = m_layout.getParameterCount();
    const u8 attributeCount = m_layout.getAttributeCount();
    setStage(0, parameterCount != 0 ? m_layout.getParameters() : nullptr, m_firstBindable, parameterCount);
    // A linked GLSL program has a single list of uniforms for both shaders, so stage 0 carries
    // them all and stage 1 stays empty.
    setStage(1, nullptr, 0, 0);
    setVertexAttributes(attributeCount != 0 ? m_layout.getAttributes() : nullptr, attributeCount);
    setAttributeLinks(m_layout.getAttributeLinks());
}

void CGLSLProgram::handOverLayout()
{
    // The first layout with content becomes the reference and is never replaced. The first link
    // builds it, the second moves it here and matches against it, and the third just drops what
    // the second built.
    if (!m_hasReference && (m_layout.getParameterCount() != 0 || m_layout.getAttributeCount() != 0)) {
        m_layout.releaseAttributeNames();
        m_reference = std::move(m_layout);
        m_referenceFirstBindable = m_firstBindable;
        m_hasReference = true;
    }
    // Start from an empty layout in either case; a moved-from one can't be relied on to be empty.
    m_layout.reset();
    m_firstBindable = 0;
}

bool CGLSLProgram::link()
{
    // Cleared first, so that each early return below leaves the program marked as not linked.
    setFlags(getFlags() & ~FLAG_LINKED);
    m_linked = false;
    if (m_program == 0) {
        return false;
    }
    // Keeps the position output available to transform feedback; it must be
    // named before the link.
    if (m_glDriver->queryFeature(EVDF_TRANSFORM_FEEDBACK)) {
        const char* varyings[] = {"gl_Position"};
        gl::call(gl().glTransformFeedbackVaryings, m_program, 1, varyings, gl::INTERLEAVED_ATTRIBS);
    }
    gl::call(gl().glLinkProgram, m_program);
    gl::GLint status = 0;
    gl::GLint logLength = 0;
    gl::call(gl().glGetProgramiv, m_program, gl::LINK_STATUS, &status);
    gl::call(gl().glGetProgramiv, m_program, gl::INFO_LOG_LENGTH, &logLength);
    // The log length includes the terminating zero, so 1 means an empty log. A link that succeeded
    // with a longer log is reported as a warning and carries on.
    if (!status || logLength > 1) {
        // Scratch from the process buffer heap; a log must not be lost for
        // want of it.
        core::ScopedThreadFlagRestore restore;
        core::setProcessBufferHeapFallbackEnabled(true);
        core::SScopedProcessArray<char> log(static_cast<size_t>(std::max(logLength, 1)));
        gl::GLsizei written = 0;
        if (log && logLength > 0) {
            gl::call(gl().glGetProgramInfoLog, m_program, logLength, &written, log.get());
        }
        const char* text = log ? log.get() : "";
        if (log) {
            // Ends the text where GL stopped writing, kept inside the buffer: with a length of 120
            // the last possible index is 119, and with a length of 0 the one-byte buffer gets its
            // zero at index 0.
            log[static_cast<size_t>(std::clamp<gl::GLsizei>(written, 0, std::max(logLength - 1, 0)))] = '\0';
        }
        if (!status) {
            os::Printer::logf(ELL_ERROR, "%s : GLSL shader program failed to link\n%s", getName().c_str(), text);
            return false;
        }
        os::Printer::logf(ELL_WARNING, "%s : GLSL shader program has warnings\n%s", getName().c_str(), text);
    }
    gl::GLint attributeCount = 0;
    gl::GLint uniformCount = 0;
    gl::call(gl().glGetProgramiv, m_program, gl::ACTIVE_ATTRIBUTES, &attributeCount);
    gl::call(gl().glGetProgramiv, m_program, gl::ACTIVE_UNIFORMS, &uniformCount);

    // The first layout stays as the reference that fixes positions.
    handOverLayout();
    // The old arrays are gone, so the base class is given the empty layout before any step below
    // can fail and return.
    publishLayout();
    setVertexAttributeMask(0);

    std::vector<SShaderVertexAttribute> attributes;
    u32 mask = 0;
    if (!readAttributes(attributeCount, attributes, mask)) {
        return false;
    }
    // GL may list attributes in any order. Sorting by engine type makes the order predictable for
    // the uniform properties, the texture coordinate binding and the layout.
    std::sort(attributes.begin(), attributes.end(),
              [](const SShaderVertexAttribute& a, const SShaderVertexAttribute& b) { return a.type < b.type; });
    std::vector<SShaderParameterDef> parameters;
    if (!readUniforms(uniformCount, attributes, parameters)) {
        return false;
    }
    const u32 count = static_cast<u32>(parameters.size());
    assignTextureUnits(parameters.data(), count);
    // Only a program without a reference has its automatic parameters ordered. Later links keep
    // the reference's positions, and its first bindable index with them.
    const u16 firstBindable =
        m_hasReference ? m_referenceFirstBindable : orderAutomaticParameters(parameters.data(), count);
    if (!bindTexCoordParameters(parameters.data(), count, attributes.data(), static_cast<u32>(attributes.size()))) {
        return false;
    }
    if (!m_layout.build(attributes.data(), static_cast<u8>(attributes.size()), parameters.data(),
                        static_cast<u16>(count))) {
        os::Printer::logf(ELL_ERROR, "%s : out of memory for the program layout", getName().c_str());
        return false;
    }
    // Has to be set before publishLayout(), which passes it on; handOverLayout() had put it back
    // to 0.
    m_firstBindable = firstBindable;
    publishLayout();
    setVertexAttributeMask(mask);
    setFlags(getFlags() | FLAG_LINKED);
    m_linked = true;
    return true;
}

bool CGLSLProgram::readAttributes(gl::GLint count, std::vector<SShaderVertexAttribute>& attributes, u32& mask)
{
    gl::GLint maxLength = 0;
    gl::call(gl().glGetProgramiv, m_program, gl::ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // One byte more than GL's longest name, and the last byte is zeroed after each read, so the
    // text is terminated.
    std::vector<char> name(static_cast<size_t>(std::max(maxLength, 1)) + 1, '\0');
    for (gl::GLint i = 0; i < count; ++i) {
        gl::GLsizei length = 0;
        gl::GLint size = 0;
        gl::GLenum type = 0;
        name[0] = '\0';
        gl::call(gl().glGetActiveAttrib, m_program, static_cast<gl::GLuint>(i), static_cast<gl::GLsizei>(name.size()),
                 &length, &size, &type, name.data());
        name.back() = '\0';
        const u8 attribute = getVertexAttributeFromName(name.data());
        // A name the engine doesn't know is skipped without failing the link.
        if (attribute == 255) {
            continue;
        }
        const gl::GLint location = gl::call(gl().glGetAttribLocation, m_program, name.data());
        const SGLTypeRecord* glType = findGLType(type);
        if (!glType || glType->componentType == NOT_AN_ATTRIBUTE) {
            os::Printer::logf(ELL_ERROR, "Shader %s use an attribute (%s) which isn't recognised by tessel.",
                              getName().c_str(), name.data());
            return false;
        }
        // Each engine attribute has one bit in the mask. Attribute 3 sets 0x8, and a second name
        // that resolves to 3 finds the bit taken and fails the link.
        if (mask & (1u << attribute)) {
            os::Printer::logf(ELL_ERROR, "Shader %s has multiple attributes which resolve to the same attribute (%s).",
                              getName().c_str(), name.data());
            return false;
        }
        mask |= 1u << attribute;
        SShaderVertexAttribute record;
        record.name = core::SSharedString(name.data());
        record.type = attribute;
        record.componentType = glType->componentType;
        record.componentCount = glType->componentCount;
        record.location = static_cast<u16>(location);
        attributes.push_back(record);
    }
    return true;
}

bool CGLSLProgram::readUniforms(gl::GLint count, const std::vector<SShaderVertexAttribute>& attributes,
                                std::vector<SShaderParameterDef>& parameters)
{
    gl::GLint maxLength = 0;
    gl::call(gl().glGetProgramiv, m_program, gl::ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::vector<char> name(static_cast<size_t>(std::max(maxLength, 1)) + 1, '\0');
    // With a reference the table is filled with default entries up front: 6 uniforms against a
    // reference of 8 give 8 entries, and positions nobody matches stay at their defaults. Without
    // one it starts empty and grows by one per uniform.
    const size_t tableSize =
        m_hasReference ? std::max(static_cast<size_t>(std::max(count, 0)), size_t(m_reference.getParameterCount()))
                       : size_t(0);
    parameters.assign(tableSize, SShaderParameterDef());
    // 255 means that no light is used; each light parameter found can only lower it.
    m_lowestLightIndex = 255;
    for (gl::GLint i = 0; i < count; ++i) {
        gl::GLsizei length = 0;
        gl::GLint size = 0;
        gl::GLenum type = 0;
        name[0] = '\0';
        gl::call(gl().glGetActiveUniform, m_program, static_cast<gl::GLuint>(i), static_cast<gl::GLsizei>(name.size()),
                 &length, &size, &type, name.data());
        name.back() = '\0';
        std::string fullName = name.data();
        // GL reports an array by its first element, so "bones[0]" with size 4 becomes "bones". The
        // suffix goes before the split, or it would end up in the properties.
        if (size > 1 && fullName.size() > 3 && fullName.compare(fullName.size() - 3, 3, "[0]") == 0) {
            fullName.resize(fullName.size() - 3);
        }
        // The lookup needs the name with its properties, the only one GL knows.
        const gl::GLint location = gl::call(gl().glGetUniformLocation, m_program, fullName.c_str());
        const size_t marker = fullName.find(PROPERTIES_MARKER);
        const std::string plainName = fullName.substr(0, marker);
        const char* properties =
            marker == std::string::npos ? nullptr : fullName.c_str() + marker + PROPERTIES_MARKER_LENGTH;
        const SGLTypeRecord* glType = findGLType(type);
        const u8 valueType = glType ? glType->valueType : u8(255);
        const u16 arraySize = static_cast<u16>(size);

        // Without a reference each pass appends exactly one entry, so the GL index is also the
        // position in the table.
        size_t position = static_cast<size_t>(i);
        if (m_hasReference) {
            position = 0;
            const SShaderParameterDef* reference = m_reference.getParameters();
            const size_t referenceCount = m_reference.getParameterCount();
            // A match needs the same name, value type and array size. A uniform that differs in
            // one of them counts as unknown to the reference and is left out.
            while (position < referenceCount &&
                   !(reference[position].getName() && plainName == reference[position].getName() &&
                     reference[position].valueType == valueType && reference[position].arraySize == arraySize)) {
                ++position;
            }
            if (position == referenceCount) {
                continue;
            }
        } else {
            parameters.emplace_back();
        }
        SShaderParameterDef& parameter = parameters[position];
        // Fills in defaults first; the properties in the name, if there are any, are then applied
        // on top, and a failure there ends the link.
        parameter = SShaderParameterDef(plainName.c_str(), 255, valueType, arraySize, location, 255, 0xFFFF, 0);
        if (!applyParameterProperties(parameter, properties, attributes.data(), static_cast<u32>(attributes.size()),
                                      nullptr)) {
            return false;
        }
        if (isLightSemantic(parameter.semantic) && parameter.subId < m_lowestLightIndex) {
            m_lowestLightIndex = parameter.subId;
        }
    }
    return true;
}

}  // namespace tessel::video
