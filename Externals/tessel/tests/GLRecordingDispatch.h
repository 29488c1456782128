/*
 * Replaces OpenGL with functions that write calls down as text in one shared GLStub, so driver
 * code runs without a real GL. Macros expand the driver's entry lists into one recorder per entry;
 * entries whose answers matter are then overwritten with hand-written stubs that read GLStub's
 * tables. Tests fill those tables, hand a dispatch table and recordingLookup to the driver, and
 * afterwards read the call list. The state is global to the process, so a test has to call reset
 * before relying on it.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "tessel/video/opengl/GLDispatch.h"

// A GL of stubs: every entry records its call with its arguments, the
// queries answer from tables the test fills, and name look-ups are logged.
namespace tesseltest {

namespace gl = tessel::video::gl;
// The entry lists name the GL types unqualified.
using gl::GLbitfield, gl::GLboolean, gl::GLchar, gl::GLdouble, gl::GLenum, gl::GLfloat, gl::GLint, gl::GLintptr,
    gl::GLsizei, gl::GLsizeiptr, gl::GLsync, gl::GLubyte, gl::GLuint, gl::GLuint64;

struct GLStub {
    std::vector<std::string> calls;
    std::map<gl::GLenum, std::string> strings;
    // Answers glGetFloatv as well, converted to float.
    std::map<gl::GLenum, gl::GLint> integers;
    std::vector<gl::GLenum> errors;
    // Names exactly as asked for, before a vendor suffix is removed.
    std::vector<std::string> lookups;
    // Names handed out by glGenBuffers and glGenTextures, counting from 1.
    gl::GLuint lastName = 0;
    // A call whose text starts with `failOn` leaves `failError` for the
    // next glGetError.
    std::string failOn;
    // Queued at each matching call, not just the first, until failOn is cleared. Only the
    // generated recorders look at failOn, so glGenBuffers, the uniform uploads and the other
    // hand-written stubs never trigger it.
    gl::GLenum failError = 0x0505;
    // What mapping a buffer answers: this memory, from the mapped offset.
    std::vector<unsigned char> memory = std::vector<unsigned char>(4096, 0);

    // ---- Stub programs ----
    // With `linkPrograms` every shader compiles and every program links,
    // reporting these active variables (locations by name); without it
    // programs fail to link, as a GL of plain recorders makes them.
    struct Variable {
        std::string name;
        gl::GLenum type;
        gl::GLint size;
        gl::GLint location;
    };
    bool linkPrograms = false;
    // The position in each list is the index that glGetActiveAttrib and glGetActiveUniform take;
    // the location is independent of it.
    std::vector<Variable> attributes;
    std::vector<Variable> uniforms;
    // ---- end of stub programs ----

    static GLStub& get()
    {
        static GLStub stub;
        return stub;
    }
    // Also restarts names at 1 and frees the strings and the mapped memory, so pointers obtained
    // earlier from glGetString or a mapping must not be used after it.
    void reset() { *this = GLStub(); }

    // Calls whose text starts with `prefix` ("glClear(" or "glEnable(3089)").
    size_t count(const std::string& prefix) const
    {
        // Pass the opening bracket too: the prefix glClear alone would also count calls of
        // glClearColor.
        size_t n = 0;
        for (const std::string& call : calls) {
            n += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return n;
    }
    bool looked(const std::string& name) const
    {
        for (const std::string& entry : lookups) {
            if (entry == name) {
                return true;
            }
        }
        return false;
    }
};

// %g drops trailing zeros and keeps six significant digits, so 1.0 becomes 1 and 1234567.0 becomes
// 1.23457e+06; expected texts must be written that way. Pointers all become p, since addresses
// differ from run to run.
template <typename T>
std::string glArgumentText(T value)
{
    if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
        return text;
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else {
        return "p";
    }
}

// The name is a template argument, which gives each entry a function of its own; a plain function
// shared by entries could not tell which one was called.
template <const char* Name, typename Signature>
struct GLRecorder;

template <const char* Name, typename R, typename... P>
struct GLRecorder<Name, R(P...)> {
    static R call(P... arguments)
    {
        std::string text = std::string(Name) + "(";
        // The fold below runs left to right, and the flag leaves out the comma before the first
        // argument; without arguments the text ends in ().
        bool first = true;
        ((text += (first ? "" : ","), text += glArgumentText(arguments), first = false), ...);
        text += ")";
        GLStub& stub = GLStub::get();
        // The check for empty is needed because an empty prefix would match each call.
        if (!stub.failOn.empty() && text.compare(0, stub.failOn.size(), stub.failOn) == 0) {
            stub.errors.push_back(stub.failError);
        }
        stub.calls.push_back(text);
        if constexpr (!std::is_void_v<R>) {
            return R();
        }
    }
};

namespace glnames {
// A string literal cannot be a template argument, but a named array with linkage can, so each
// entry gets one holding its own name.
#define TESSEL_TEST_GL_NAME(name, result, parameters) inline constexpr char name[] = #name;
TESSEL_GL11_ENTRIES(TESSEL_TEST_GL_NAME)
TESSEL_GL_EXTENSION_ENTRIES(TESSEL_TEST_GL_NAME)
TESSEL_GLSL_ENTRIES(TESSEL_TEST_GL_NAME)
#undef TESSEL_TEST_GL_NAME
}  // namespace glnames

// A name the test did not set reads as null. The pointer leads into the map and holds until that
// string changes or reset runs.
inline const gl::GLubyte* stubGetString(gl::GLenum name)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glGetString(" + std::to_string(name) + ")");
    auto found = stub.strings.find(name);
    return found == stub.strings.end() ? nullptr : reinterpret_cast<const gl::GLubyte*>(found->second.c_str());
}

// For an unset name the caller's variable is not written, so the caller goes on with its own
// initial value.
inline void stubGetIntegerv(gl::GLenum name, gl::GLint* value)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glGetIntegerv(" + std::to_string(name) + ")");
    auto found = stub.integers.find(name);
    if (found != stub.integers.end()) {
        *value = found->second;
    }
}

inline void stubGetFloatv(gl::GLenum name, gl::GLfloat* value)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glGetFloatv(" + std::to_string(name) + ")");
    auto found = stub.integers.find(name);
    if (found != stub.integers.end()) {
        *value = static_cast<gl::GLfloat>(found->second);
    }
}

// Hands errors out oldest first and then answers 0, so a loop that drains errors ends. It is not
// written to calls, so polling leaves the recorded sequence alone.
inline gl::GLenum stubGetError()
{
    GLStub& stub = GLStub::get();
    if (stub.errors.empty()) {
        return 0;
    }
    const gl::GLenum error = stub.errors.front();
    stub.errors.erase(stub.errors.begin());
    return error;
}

// Buffers, textures, shaders and programs draw from one counter: two buffers and then a texture
// get 1, 2 and 3, so a number is not shared between kinds.
inline void stubGenBuffers(gl::GLsizei count, gl::GLuint* names)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glGenBuffers(" + std::to_string(count) + ")");
    for (gl::GLsizei i = 0; i < count; ++i) {
        names[i] = ++stub.lastName;
    }
}

inline void stubGenTextures(gl::GLsizei count, gl::GLuint* names)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glGenTextures(" + std::to_string(count) + ")");
    for (gl::GLsizei i = 0; i < count; ++i) {
        names[i] = ++stub.lastName;
    }
}

// Mappings share the same 4096 bytes: offset and size must stay inside them, and two buffers
// mapped at the same offset see each other's data.
inline void* stubMapBufferRange(gl::GLenum target, gl::GLintptr offset, gl::GLsizeiptr size, gl::GLbitfield access)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glMapBufferRange(" + std::to_string(target) + "," + std::to_string(offset) + "," +
                         std::to_string(size) + "," + std::to_string(access) + ")");
    return stub.memory.data() + offset;
}

// ---- Stub programs ----
// Uniform arrays are written down with their values, so tests can read
// what reached each location.
template <const char* Name, typename T, int Components, bool Matrix>
struct GLUniformRecorder {
    // Writes count * Components values: glUniform2fv at location 3 with one vector (0.5, 1) gives
    // glUniform2fv(3,1,[0.5,1]).
    static void write(gl::GLint location, gl::GLsizei count, const T* values)
    {
        std::string text = std::string(Name) + "(" + std::to_string(location) + "," + std::to_string(count) + ",[";
        for (gl::GLsizei i = 0; i < count * Components; ++i) {
            text += (i == 0 ? "" : ",") + glArgumentText(values[i]);
        }
        GLStub::get().calls.push_back(text + "])");
    }
    static void vector(gl::GLint location, gl::GLsizei count, const T* values) { write(location, count, values); }
    // The matrix entries take one more parameter, so they need a signature of their own; the
    // transpose flag does not appear in the text.
    static void matrix(gl::GLint location, gl::GLsizei count, gl::GLboolean /*transpose*/, const T* values)
    {
        write(location, count, values);
    }
};

inline gl::GLuint stubCreateName()
{
    GLStub& stub = GLStub::get();
    return stub.linkPrograms ? ++stub.lastName : 0;
}
inline gl::GLuint stubCreateShader(gl::GLenum type)
{
    GLStub::get().calls.push_back("glCreateShader(" + std::to_string(type) + ")");
    return stubCreateName();
}
inline gl::GLuint stubCreateProgram()
{
    GLStub::get().calls.push_back("glCreateProgram()");
    return stubCreateName();
}
// Other queries, and the compile status without linkPrograms, leave the value untouched, so the
// caller's initial value decides.
inline void stubGetShaderiv(gl::GLuint shader, gl::GLenum name, gl::GLint* value)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glGetShaderiv(" + std::to_string(shader) + "," + std::to_string(name) + ")");
    if (stub.linkPrograms && name == 0x8B81 /* COMPILE_STATUS */) {
        *value = 1;
    }
}
inline void stubGetProgramiv(gl::GLuint program, gl::GLenum name, gl::GLint* value)
{
    GLStub& stub = GLStub::get();
    stub.calls.push_back("glGetProgramiv(" + std::to_string(program) + "," + std::to_string(name) + ")");
    if (!stub.linkPrograms) {
        return;
    }
    switch (name) {
    case 0x8B82:  // LINK_STATUS
        *value = 1;
        break;
    case 0x8B89:  // ACTIVE_ATTRIBUTES
        *value = static_cast<gl::GLint>(stub.attributes.size());
        break;
    case 0x8B86:  // ACTIVE_UNIFORMS
        *value = static_cast<gl::GLint>(stub.uniforms.size());
        break;
    case 0x8B8A:  // ACTIVE_ATTRIBUTE_MAX_LENGTH
    case 0x8B87:  // ACTIVE_UNIFORM_MAX_LENGTH
        *value = 64;
        break;
    default:
        break;
    }
}
// An index past the table or an empty buffer leaves the outputs as they were. Otherwise the name
// is cut to bufferSize - 1 characters and terminated: color in a buffer of 4 becomes col with
// length 3.
inline void stubActiveVariable(const std::vector<GLStub::Variable>& table, gl::GLuint index, gl::GLsizei bufferSize,
                               gl::GLsizei* length, gl::GLint* size, gl::GLenum* type, gl::GLchar* name)
{
    if (index >= table.size() || bufferSize <= 0) {
        return;
    }
    const GLStub::Variable& variable = table[index];
    const size_t n = std::min(variable.name.size(), static_cast<size_t>(bufferSize - 1));
    std::memcpy(name, variable.name.data(), n);
    name[n] = '\0';
    *length = static_cast<gl::GLsizei>(n);
    *size = variable.size;
    *type = variable.type;
}
inline void stubGetActiveAttrib(gl::GLuint, gl::GLuint index, gl::GLsizei bufferSize, gl::GLsizei* length,
                                gl::GLint* size, gl::GLenum* type, gl::GLchar* name)
{
    stubActiveVariable(GLStub::get().attributes, index, bufferSize, length, size, type, name);
}
inline void stubGetActiveUniform(gl::GLuint, gl::GLuint index, gl::GLsizei bufferSize, gl::GLsizei* length,
                                 gl::GLint* size, gl::GLenum* type, gl::GLchar* name)
{
    stubActiveVariable(GLStub::get().uniforms, index, bufferSize, length, size, type, name);
}
inline gl::GLint stubLocation(const std::vector<GLStub::Variable>& table, const gl::GLchar* name)
{
    for (const GLStub::Variable& variable : table) {
        if (variable.name == name) {
            return variable.location;
        }
    }
    // GL's answer for a name that is not active; names must match in full.
    return -1;
}
inline gl::GLint stubGetAttribLocation(gl::GLuint, const gl::GLchar* name)
{
    return stubLocation(GLStub::get().attributes, name);
}
inline gl::GLint stubGetUniformLocation(gl::GLuint, const gl::GLchar* name)
{
    return stubLocation(GLStub::get().uniforms, name);
}

inline void installStubPrograms(gl::SDispatch& d)
{
    d.glCreateShader = &stubCreateShader;
    d.glCreateProgram = &stubCreateProgram;
    d.glGetShaderiv = &stubGetShaderiv;
    d.glGetProgramiv = &stubGetProgramiv;
    d.glGetActiveAttrib = &stubGetActiveAttrib;
    d.glGetActiveUniform = &stubGetActiveUniform;
    d.glGetAttribLocation = &stubGetAttribLocation;
    d.glGetUniformLocation = &stubGetUniformLocation;
    using namespace glnames;
    d.glUniform1fv = &GLUniformRecorder<glUniform1fv, gl::GLfloat, 1, false>::vector;
    d.glUniform2fv = &GLUniformRecorder<glUniform2fv, gl::GLfloat, 2, false>::vector;
    d.glUniform3fv = &GLUniformRecorder<glUniform3fv, gl::GLfloat, 3, false>::vector;
    d.glUniform4fv = &GLUniformRecorder<glUniform4fv, gl::GLfloat, 4, false>::vector;
    d.glUniform1iv = &GLUniformRecorder<glUniform1iv, gl::GLint, 1, false>::vector;
    d.glUniform2iv = &GLUniformRecorder<glUniform2iv, gl::GLint, 2, false>::vector;
    d.glUniform3iv = &GLUniformRecorder<glUniform3iv, gl::GLint, 3, false>::vector;
    d.glUniform4iv = &GLUniformRecorder<glUniform4iv, gl::GLint, 4, false>::vector;
    d.glUniformMatrix2fv = &GLUniformRecorder<glUniformMatrix2fv, gl::GLfloat, 4, true>::matrix;
    d.glUniformMatrix3fv = &GLUniformRecorder<glUniformMatrix3fv, gl::GLfloat, 9, true>::matrix;
    d.glUniformMatrix4fv = &GLUniformRecorder<glUniformMatrix4fv, gl::GLfloat, 16, true>::matrix;
}
// ---- end of stub programs ----

// Every entry recording; the queries answer from GLStub.
inline gl::SDispatch makeRecordingDispatch()
{
    // Order matters: the macros set a recorder for each entry, and the answering stubs replace
    // some of them afterwards. Reversed, the recorders would win and glGetString would return
    // null.
    gl::SDispatch d;
#define TESSEL_TEST_GL_ENTRY(name, result, parameters) d.name = &GLRecorder<glnames::name, result parameters>::call;
    TESSEL_GL11_ENTRIES(TESSEL_TEST_GL_ENTRY)
    TESSEL_GL_EXTENSION_ENTRIES(TESSEL_TEST_GL_ENTRY)
    TESSEL_GLSL_ENTRIES(TESSEL_TEST_GL_ENTRY)
#undef TESSEL_TEST_GL_ENTRY
    d.glGetString = &stubGetString;
    d.glGetIntegerv = &stubGetIntegerv;
    d.glGetFloatv = &stubGetFloatv;
    d.glGetError = &stubGetError;
    d.glGenBuffers = &stubGenBuffers;
    d.glGenTextures = &stubGenTextures;
    d.glMapBufferRange = &stubMapBufferRange;
    installStubPrograms(d);
    return d;
}

// Only the OpenGL 1.1 entries: what the platform hands the driver before
// start-up loads the rest.
inline gl::SDispatch makeRecordingGL11Dispatch()
{
    // Copying from the full table keeps the answering stubs, so queries still read GLStub. Entries
    // outside the 1.1 list keep what SDispatch starts with.
    gl::SDispatch full = makeRecordingDispatch();
    gl::SDispatch d;
#define TESSEL_TEST_GL11_ENTRY(name, result, parameters) d.name = full.name;
    TESSEL_GL11_ENTRIES(TESSEL_TEST_GL11_ENTRY)
#undef TESSEL_TEST_GL11_ENTRY
    return d;
}

// Logs the name and answers the recording stub of the entry it names, with
// a vendor suffix taken off; null for a name the table does not know.
inline void* recordingLookup(const char* name)
{
    GLStub::get().lookups.push_back(name);
    // Built once, on first use; reset does not touch it.
    static const gl::SDispatch full = makeRecordingDispatch();
    std::string base = name;
    // At most one suffix is removed: glGenBuffersARB finds glGenBuffers. The recorded call then
    // carries the plain name, while lookups keeps the one asked for.
    for (const char* suffix : {"EXT", "ANGLE", "APPLE", "IMG", "NV", "ARB"}) {
        const size_t length = std::strlen(suffix);
        if (base.size() > length && base.compare(base.size() - length, length, suffix) == 0) {
            base.resize(base.size() - length);
            break;
        }
    }
    // NV's fence takes a condition; the table keeps it under its own entry.
    if (base == "glSetFence" && std::strcmp(name, "glSetFenceNV") == 0) {
        base = "glSetFenceWithCondition";
    }
// Expands to a chain of comparisons over the extension and GLSL lists. The 1.1 list is left out,
// so a name found only there gives null.
#define TESSEL_TEST_GL_LOOKUP(entry, result, parameters) \
    if (base == #entry) {                                \
        return reinterpret_cast<void*>(full.entry);      \
    }
    TESSEL_GL_EXTENSION_ENTRIES(TESSEL_TEST_GL_LOOKUP)
    TESSEL_GLSL_ENTRIES(TESSEL_TEST_GL_LOOKUP)
#undef TESSEL_TEST_GL_LOOKUP
    return nullptr;
}

}  // namespace tesseltest
