/*
 * Describes OpenGL as lists of name, result and parameter types, and expands them into the members
 * of SDispatch, which all start out null. loadEntry gives a member whatever a lookup answers, and
 * call tests the member before jumping through it, so a missing function becomes a zero result or
 * no action. The table has to be filled before the first useful call, because until then each call
 * made this way is silently skipped. GL functions also need a context current on the calling
 * thread, which nothing here checks. The enum values are plain unsigned integers, so the compiler
 * does not notice one passed for the wrong parameter.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "tessel/core/tessel_types.h"

// The engine's own view of OpenGL: the types and enum values it uses and one
// table of entry points through which every GL call goes, OpenGL 1.1 included.
// Nothing here includes a system header, so the table can be filled by the
// platform folder with the real functions, or by a test with counting stubs
// and null entries.
namespace tessel::video::gl {

using GLenum = unsigned int;
using GLbitfield = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLboolean = unsigned char;
using GLubyte = unsigned char;
using GLfloat = float;
using GLdouble = double;
using GLchar = char;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;
using GLuint64 = std::uint64_t;
using GLsync = struct __GLsync*;

// Enum values, under their GL names without the "GL_" prefix.
constexpr GLenum NO_ERROR = 0;
// The error codes run from 0x0500 to 0x0506 without a gap. glGetError hands out a recorded error
// and clears it, so a loop that reads until NO_ERROR empties the record; with a null entry, call
// answers 0, which is NO_ERROR, and such a loop ends at once.
constexpr GLenum INVALID_ENUM = 0x0500;
constexpr GLenum INVALID_VALUE = 0x0501;
constexpr GLenum INVALID_OPERATION = 0x0502;
constexpr GLenum STACK_OVERFLOW = 0x0503;
constexpr GLenum STACK_UNDERFLOW = 0x0504;
// Unlike the other errors, this one leaves the GL state undefined, so going on as if only the
// failing call had been ignored is not sound.
constexpr GLenum OUT_OF_MEMORY = 0x0505;
// Raised when drawing, clearing or reading meets a framebuffer that is not complete;
// glCheckFramebufferStatus tells the reason beforehand.
constexpr GLenum INVALID_FRAMEBUFFER_OPERATION = 0x0506;

// Names for glGetString. The answer is null when the entry is null or GL reports an error, so test
// the pointer before reading the text.
constexpr GLenum VENDOR = 0x1F00;
constexpr GLenum RENDERER = 0x1F01;
constexpr GLenum VERSION = 0x1F02;
// Asks for all extension names as one string separated by spaces. Search it by whole words:
// GL_EXT_texture is also the beginning of GL_EXT_texture3D. A core profile context refuses this
// query, and the table has no glGetStringi for the indexed form.
constexpr GLenum EXTENSIONS = 0x1F03;
constexpr GLenum SHADING_LANGUAGE_VERSION = 0x8B8C;

// Masks for glClear and glBlitFramebuffer, to be joined with |: colour, depth and stencil together
// are 0x4000 | 0x0100 | 0x0400 = 0x4500. A clear obeys the write masks and the scissor box, so a
// depth mask left off keeps the old depth values even though this bit is passed.
constexpr GLbitfield DEPTH_BUFFER_BIT = 0x00000100;
constexpr GLbitfield STENCIL_BUFFER_BIT = 0x00000400;
constexpr GLbitfield COLOR_BUFFER_BIT = 0x00004000;
// Known only to drivers with GL_NV_coverage_sample. Elsewhere glClear rejects the whole mask with
// INVALID_VALUE and clears nothing, the colour and depth asked for in the same call included.
constexpr GLbitfield COVERAGE_BUFFER_BIT_NV = 0x00008000;

// Names for glGetIntegerv and its relatives. A name the driver does not know leaves the caller's
// variable untouched, and so does a null entry skipped by call, so give the variable a fallback
// value first.
constexpr GLenum RED_BITS = 0x0D52;
constexpr GLenum ALPHA_BITS = 0x0D55;
constexpr GLenum STENCIL_BITS = 0x0D57;
constexpr GLenum MAX_TEXTURE_SIZE = 0x0D33;
// Counts the units a fragment shader can sample from, not the combined total over all shader
// stages.
constexpr GLenum MAX_TEXTURE_IMAGE_UNITS = 0x8872;
constexpr GLenum MAX_VERTEX_ATTRIBS = 0x8869;
// This limit and the next came with framebuffer objects; a driver without them reports
// INVALID_ENUM and writes no value.
constexpr GLenum MAX_COLOR_ATTACHMENTS = 0x8CDF;
constexpr GLenum MAX_SAMPLES = 0x8D57;
// The limit is a floating-point value, so glGetFloatv is the query that reads it without rounding.
// It exists only with anisotropic filtering, whose extension has a bit of its own.
constexpr GLenum MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF;
constexpr GLenum COVERAGE_BUFFERS_NV = 0x8ED3;
constexpr GLenum SAMPLE_BUFFERS = 0x80A8;
// Row alignment in client memory for data GL writes, as in glReadPixels and glGetTexImage. The
// initial value is 4: a row of three RGB pixels at one byte per component has 9 bytes but takes up
// 12, and a buffer sized for tight rows would be overrun.
constexpr GLenum PACK_ALIGNMENT = 0x0D05;
// The same for data GL reads in texture uploads. With tightly packed 9-byte rows and an alignment
// of 4, the second row would be read from byte 12 instead of byte 9 and the image would come out
// skewed; an alignment of 1 matches tight rows.
constexpr GLenum UNPACK_ALIGNMENT = 0x0CF5;

// Switched with glEnable and glDisable. The scissor test limits glClear as well as drawing, so a
// full clear needs it off or a box that covers the whole target.
constexpr GLenum SCISSOR_TEST = 0x0C11;
// Dithering is on in a new context, unlike most switches, so code that wants it off has to say so.
constexpr GLenum DITHER = 0x0BD0;
// Binding to this target sets both the draw and the read framebuffer, which replaces a separate
// read binding made for a blit.
constexpr GLenum FRAMEBUFFER = 0x8D40;

// Component types of vertex attributes and pixels. For the indices of glDrawElements GL accepts
// just the unsigned byte, short and int types; the signed ones give INVALID_ENUM.
constexpr GLenum BYTE = 0x1400;
constexpr GLenum UNSIGNED_BYTE = 0x1401;
constexpr GLenum SHORT = 0x1402;
constexpr GLenum UNSIGNED_SHORT = 0x1403;
constexpr GLenum INT = 0x1404;
constexpr GLenum UNSIGNED_INT = 0x1405;
constexpr GLenum FLOAT = 0x1406;
// The core value. The OpenGL ES extension GL_OES_texture_half_float uses another number, 0x8D61,
// for its half-float type, so the two cannot be exchanged.
constexpr GLenum HALF_FLOAT = 0x140B;

// Pixel formats and types of the per-format table.
constexpr GLenum STENCIL_INDEX = 0x1901;
// The unsized names, such as this one, describe pixels in client memory and, as an internal
// format, leave the precision to the driver. The sized names further down fix it, and
// glTexStorage2D takes only sized ones.
constexpr GLenum DEPTH_COMPONENT = 0x1902;
constexpr GLenum ALPHA = 0x1906;
constexpr GLenum RGB = 0x1907;
// Sampling yields the value in red, green and blue with alpha 1, while LUMINANCE_ALPHA adds an
// alpha of its own. Core profiles dropped both, along with ALPHA and their sized forms.
constexpr GLenum LUMINANCE = 0x1909;
constexpr GLenum LUMINANCE_ALPHA = 0x190A;
// BGR and BGRA give the order of components in client memory only; the internal format beside them
// stays an RGB or RGBA one.
constexpr GLenum BGR = 0x80E0;
constexpr GLenum BGRA = 0x80E1;
// The client format that goes with integer textures such as RGBA32I. Uploading to one of those
// with plain RGBA is an INVALID_OPERATION, because GL does not convert between normalised and
// integer data.
constexpr GLenum RGBA_INTEGER = 0x8D99;
constexpr GLenum DEPTH_STENCIL = 0x84F9;
constexpr GLenum ALPHA8 = 0x803C;
constexpr GLenum LUMINANCE8 = 0x8040;
constexpr GLenum LUMINANCE16 = 0x8042;
constexpr GLenum LUMINANCE8_ALPHA8 = 0x8045;
constexpr GLenum RGB5 = 0x8050;
constexpr GLenum RGB8 = 0x8051;
constexpr GLenum RGBA4 = 0x8056;
constexpr GLenum RGB5_A1 = 0x8057;
constexpr GLenum RGBA8 = 0x8058;
constexpr GLenum RGB10_A2 = 0x8059;
constexpr GLenum RGB565 = 0x8D62;
// These formats store 4x4 blocks, 8 bytes each for the two DXT1 forms and 16 for DXT3 and DXT5. A
// 16x16 level has 16 blocks, so 128 or 256 bytes, and a 1x1 level still takes one whole block.
// glCompressedTexImage2D rejects a size that does not match.
constexpr GLenum COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT1_EXT = 0x83F1;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT3_EXT = 0x83F2;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
constexpr GLenum RGBA32I = 0x8D82;
// In the float formats the RGB value is one above the RGBA value, so stepping from one to the
// other by adding goes the wrong way.
constexpr GLenum RGB16F = 0x881B;
constexpr GLenum RGBA16F = 0x881A;
constexpr GLenum RGB32F = 0x8815;
constexpr GLenum RGBA32F = 0x8814;
constexpr GLenum LUMINANCE32F_ARB = 0x8818;
// Depth formats pair with DEPTH_COMPONENT as the client format, even when no pixels are supplied;
// a colour format in its place is an INVALID_OPERATION.
constexpr GLenum DEPTH_COMPONENT16 = 0x81A5;
constexpr GLenum DEPTH_COMPONENT24 = 0x81A6;
constexpr GLenum DEPTH_COMPONENT32 = 0x81A7;
// Floating-point depth under its core value. GL_NV_depth_buffer_float has a separate number for
// its own 32-bit float format, so support for that extension alone does not make this one valid.
constexpr GLenum DEPTH_COMPONENT32F = 0x8CAC;
constexpr GLenum DEPTH_COMPONENT16_NONLINEAR_NV = 0x8E2C;
// Depth and stencil in one image, with DEPTH_STENCIL as the client format and UNSIGNED_INT_24_8 as
// the type. Attached to a framebuffer, the same image has to serve both attachment points for both
// tests to work.
constexpr GLenum DEPTH24_STENCIL8 = 0x88F0;
constexpr GLenum STENCIL_INDEX1 = 0x8D46;
constexpr GLenum STENCIL_INDEX4 = 0x8D47;
constexpr GLenum STENCIL_INDEX8 = 0x8D48;
// In the packed types without REV the first component takes the highest bits. Opaque red as RGBA
// is 0xF00F here, 0xF801 in the 5_5_5_1 type and 0xFF0000FF in the 8_8_8_8 type. The values are
// whole integers, so on a little-endian machine the last one lies in memory with alpha first.
constexpr GLenum UNSIGNED_SHORT_4_4_4_4 = 0x8033;
constexpr GLenum UNSIGNED_SHORT_5_5_5_1 = 0x8034;
constexpr GLenum UNSIGNED_INT_8_8_8_8 = 0x8035;
// Three components for RGB data, with six bits for green: pure green is 0x07E0.
constexpr GLenum UNSIGNED_SHORT_5_6_5 = 0x8363;
// With REV the first component takes the lowest bits instead. Combined with BGRA, blue is lowest
// and alpha highest, so opaque red is 0xFF00 here and 0xFC00 in the 1_5_5_5 type below.
constexpr GLenum UNSIGNED_SHORT_4_4_4_4_REV = 0x8365;
constexpr GLenum UNSIGNED_SHORT_1_5_5_5_REV = 0x8366;
// With RGBA, red fills the low ten bits and alpha the top two, so opaque red is 0xC00003FF.
constexpr GLenum UNSIGNED_INT_2_10_10_10_REV = 0x8368;
// Depth sits in the upper 24 bits and stencil in the lower 8: the farthest depth with stencil 1 is
// 0xFFFFFF01. Read the stencil with & 0xFF and the depth with >> 8.
constexpr GLenum UNSIGNED_INT_24_8 = 0x84FA;

// Winding for glFrontFace, where a new context starts with CCW. Mirroring the projection, for
// instance to flip the image vertically, turns the winding round, and culling then removes the
// opposite faces unless this value is swapped too.
constexpr GLenum CW = 0x0900;
constexpr GLenum CCW = 0x0901;
constexpr GLenum RGBA = 0x1908;

// Calls `fn` unless it is null. Entry points beyond OpenGL 1.1 may be
// missing, and a test may leave any entry null; a skipped call answers the
// value-initialised result.
template <typename R, typename... P, typename... A>
inline R call(R (*fn)(P...), A&&... arguments)
{
    // The parameter types P come from the function and the argument types A from the caller, so
    // ordinary conversions still happen at the call below. A null pointer argument has to be
    // written nullptr, since a forwarded 0 is an int and does not convert to a pointer. Arguments
    // are evaluated even when the call is skipped.
    if (fn == nullptr) {
        // Settled at compile time for each function type, so one template serves functions with
        // and without a result.
        if constexpr (!std::is_void_v<R>) {
            // Zero, null or false. A skipped glMapBuffer thus looks like a failed mapping,
            // glCreateShader answers 0, which names no shader, and glCheckFramebufferStatus
            // answers 0, which is not the complete status. A caller that has to tell a skipped
            // call from a genuine zero must test the entry itself.
            return R();
        } else {
            // Output parameters stay as they were: a skipped glGenBuffers writes no names and a
            // skipped glGetIntegerv no value, so callers should set those variables to 0
            // beforehand.
            return;
        }
    }
    return fn(std::forward<A>(arguments)...);
}

// The OpenGL 1.1 texture functions, part of the list below.
#define TESSEL_GL11_TEXTURE_ENTRIES(X)                                                                     \
    X(glGenTextures, void, (GLsizei, GLuint*))                                                             \
    X(glTexParameteri, void, (GLenum, GLenum, GLint))                                                      \
    X(glTexParameterf, void, (GLenum, GLenum, GLfloat))                                                    \
    X(glTexImage1D, void, (GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const void*))             \
    X(glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))    \
    X(glTexSubImage1D, void, (GLenum, GLint, GLint, GLsizei, GLenum, GLenum, const void*))                 \
    X(glTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
    X(glGetTexImage, void, (GLenum, GLint, GLenum, GLenum, void*))

// X(name, result, (parameter types)). The OpenGL 1.1 functions, which every
// GL library exports.
#define TESSEL_GL11_ENTRIES(X)                                                                  \
    X(glGetString, const GLubyte*, (GLenum))                                                    \
    X(glGetIntegerv, void, (GLenum, GLint*))                                                    \
    X(glGetFloatv, void, (GLenum, GLfloat*))                                                    \
    X(glGetError, GLenum, ())                                                                   \
    X(glEnable, void, (GLenum))                                                                 \
    X(glDisable, void, (GLenum))                                                                \
    X(glClear, void, (GLbitfield))                                                              \
    X(glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                 \
    X(glClearDepth, void, (GLdouble))                                                           \
    X(glClearStencil, void, (GLint))                                                            \
    X(glColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                          \
    X(glDepthMask, void, (GLboolean))                                                           \
    X(glDepthFunc, void, (GLenum))                                                              \
    X(glDepthRange, void, (GLdouble, GLdouble))                                                 \
    X(glStencilMask, void, (GLuint))                                                            \
    X(glStencilFunc, void, (GLenum, GLint, GLuint))                                             \
    X(glStencilOp, void, (GLenum, GLenum, GLenum))                                              \
    X(glBlendFunc, void, (GLenum, GLenum))                                                      \
    X(glCullFace, void, (GLenum))                                                               \
    X(glFrontFace, void, (GLenum))                                                              \
    X(glLineWidth, void, (GLfloat))                                                             \
    X(glPointSize, void, (GLfloat))                                                             \
    X(glPolygonMode, void, (GLenum, GLenum))                                                    \
    X(glPolygonOffset, void, (GLfloat, GLfloat))                                                \
    X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                       \
    X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                        \
    X(glPixelStorei, void, (GLenum, GLint))                                                     \
    X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))              \
    X(glReadBuffer, void, (GLenum))                                                             \
    X(glDrawPixels, void, (GLsizei, GLsizei, GLenum, GLenum, const void*))                      \
    X(glGetBooleanv, void, (GLenum, GLboolean*))                                                \
    X(glCopyTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)) \
    X(glFlush, void, ())                                                                        \
    X(glFinish, void, ())                                                                       \
    X(glBindTexture, void, (GLenum, GLuint))                                                    \
    X(glDeleteTextures, void, (GLsizei, const GLuint*))                                         \
    TESSEL_GL11_TEXTURE_ENTRIES(X)                                                              \
    X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                             \
    X(glDrawElements, void, (GLenum, GLsizei, GLenum, const void*))

// The entry points loaded by name at start-up, in the order the loader fills
// them; each may stay null.
#define TESSEL_GL_EXTENSION_ENTRIES(X)                                                                                \
    X(glGenBuffers, void, (GLsizei, GLuint*))                                                                         \
    X(glDeleteBuffers, void, (GLsizei, const GLuint*))                                                                \
    X(glBindBuffer, void, (GLenum, GLuint))                                                                           \
    X(glBindBufferBase, void, (GLenum, GLuint, GLuint))                                                               \
    X(glBufferData, void, (GLenum, GLsizeiptr, const void*, GLenum))                                                  \
    X(glBufferSubData, void, (GLenum, GLintptr, GLsizeiptr, const void*))                                             \
    X(glMapBuffer, void*, (GLenum, GLenum))                                                                           \
    X(glUnmapBuffer, GLboolean, (GLenum))                                                                             \
    X(glGetBufferPointerv, void, (GLenum, GLenum, void**))                                                            \
    X(glMapBufferRange, void*, (GLenum, GLintptr, GLsizeiptr, GLbitfield))                                            \
    X(glFlushMappedBufferRange, void, (GLenum, GLintptr, GLsizeiptr))                                                 \
    X(glBindFramebuffer, void, (GLenum, GLuint))                                                                      \
    X(glDeleteFramebuffers, void, (GLsizei, const GLuint*))                                                           \
    X(glGenFramebuffers, void, (GLsizei, GLuint*))                                                                    \
    X(glCheckFramebufferStatus, GLenum, (GLenum))                                                                     \
    X(glFramebufferTexture2D, void, (GLenum, GLenum, GLenum, GLuint, GLint))                                          \
    X(glBindRenderbuffer, void, (GLenum, GLuint))                                                                     \
    X(glDeleteRenderbuffers, void, (GLsizei, const GLuint*))                                                          \
    X(glGenRenderbuffers, void, (GLsizei, GLuint*))                                                                   \
    X(glRenderbufferStorage, void, (GLenum, GLenum, GLsizei, GLsizei))                                                \
    X(glFramebufferRenderbuffer, void, (GLenum, GLenum, GLenum, GLuint))                                              \
    X(glGenerateMipmap, void, (GLenum))                                                                               \
    X(glRenderbufferStorageMultisample, void, (GLenum, GLsizei, GLenum, GLsizei, GLsizei))                            \
    X(glFramebufferTexture2DMultisample, void, (GLenum, GLenum, GLenum, GLuint, GLint, GLsizei))                      \
    X(glResolveMultisampleFramebuffer, void, ())                                                                      \
    X(glBlitFramebuffer, void, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))          \
    X(glDiscardFramebufferEXT, void, (GLenum, GLsizei, const GLenum*))                                                \
    X(glWindowPos2i, void, (GLint, GLint))                                                                            \
    X(glBlendEquation, void, (GLenum))                                                                                \
    X(glBlendColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                       \
    X(glBlendEquationSeparate, void, (GLenum, GLenum))                                                                \
    X(glBlendFuncSeparate, void, (GLenum, GLenum, GLenum, GLenum))                                                    \
    X(glStencilFuncSeparate, void, (GLenum, GLenum, GLint, GLuint))                                                   \
    X(glStencilOpSeparate, void, (GLenum, GLenum, GLenum, GLenum))                                                    \
    X(glStencilMaskSeparate, void, (GLenum, GLuint))                                                                  \
    X(glSampleCoverage, void, (GLfloat, GLboolean))                                                                   \
    X(glActiveTexture, void, (GLenum))                                                                                \
    X(glCompressedTexImage2D, void, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*))           \
    X(glCompressedTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*)) \
    X(glTexImage3D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))      \
    X(glTexSubImage3D, void,                                                                                          \
      (GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum, const void*))                   \
    X(glCompressedTexImage3D, void, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei, const void*))  \
    X(glCompressedTexSubImage3D, void,                                                                                \
      (GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLsizei, const void*))                  \
    X(glDrawBuffers, void, (GLsizei, const GLenum*))                                                                  \
    X(glTexStorage1D, void, (GLenum, GLsizei, GLenum, GLsizei))                                                       \
    X(glTexStorage2D, void, (GLenum, GLsizei, GLenum, GLsizei, GLsizei))                                              \
    X(glTexStorage3D, void, (GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLsizei))                                     \
    X(glGenQueries, void, (GLsizei, GLuint*))                                                                         \
    X(glDeleteQueries, void, (GLsizei, const GLuint*))                                                                \
    X(glBeginQuery, void, (GLenum, GLuint))                                                                           \
    X(glEndQuery, void, (GLenum))                                                                                     \
    X(glGetQueryObjectuiv, void, (GLuint, GLenum, GLuint*))                                                           \
    X(glFenceSync, GLsync, (GLenum, GLbitfield))                                                                      \
    X(glDeleteSync, void, (GLsync))                                                                                   \
    X(glClientWaitSync, GLenum, (GLsync, GLbitfield, GLuint64))                                                       \
    X(glGetSynciv, void, (GLsync, GLenum, GLsizei, GLsizei*, GLint*))                                                 \
    X(glGenFences, void, (GLsizei, GLuint*))                                                                          \
    X(glDeleteFences, void, (GLsizei, const GLuint*))                                                                 \
    X(glSetFenceWithCondition, void, (GLuint, GLenum))                                                                \
    X(glSetFence, void, (GLuint))                                                                                     \
    X(glTestFence, GLboolean, (GLuint))                                                                               \
    X(glFinishFence, void, (GLuint))                                                                                  \
    X(glGenTransformFeedbacks, void, (GLsizei, GLuint*))                                                              \
    X(glDeleteTransformFeedbacks, void, (GLsizei, const GLuint*))                                                     \
    X(glBindTransformFeedback, void, (GLenum, GLuint))                                                                \
    X(glBeginTransformFeedback, void, (GLenum))                                                                       \
    X(glEndTransformFeedback, void, ())

// The GLSL entry points, loaded by their core names only. "glBindProgram"
// names no GL function; its entry is requested under that name and stays
// unused.
#define TESSEL_GLSL_ENTRIES(X)                                                                 \
    X(glCreateProgram, GLuint, ())                                                             \
    X(glDeleteProgram, void, (GLuint))                                                         \
    X(glBindProgram, void, (GLuint))                                                           \
    X(glAttachShader, void, (GLuint, GLuint))                                                  \
    X(glDetachShader, void, (GLuint, GLuint))                                                  \
    X(glLinkProgram, void, (GLuint))                                                           \
    X(glUseProgram, void, (GLuint))                                                            \
    X(glGetProgramiv, void, (GLuint, GLenum, GLint*))                                          \
    X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                         \
    X(glCreateShader, GLuint, (GLenum))                                                        \
    X(glDeleteShader, void, (GLuint))                                                          \
    X(glShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))             \
    X(glCompileShader, void, (GLuint))                                                         \
    X(glGetShaderiv, void, (GLuint, GLenum, GLint*))                                           \
    X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                          \
    X(glGetShaderSource, void, (GLuint, GLsizei, GLsizei*, GLchar*))                           \
    X(glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))   \
    X(glEnableVertexAttribArray, void, (GLuint))                                               \
    X(glDisableVertexAttribArray, void, (GLuint))                                              \
    X(glVertexAttrib2f, void, (GLuint, GLfloat, GLfloat))                                      \
    X(glVertexAttrib3f, void, (GLuint, GLfloat, GLfloat, GLfloat))                             \
    X(glVertexAttrib4f, void, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                    \
    X(glBindAttribLocation, void, (GLuint, GLuint, const GLchar*))                             \
    X(glGetUniformLocation, GLint, (GLuint, const GLchar*))                                    \
    X(glUniform1iv, void, (GLint, GLsizei, const GLint*))                                      \
    X(glUniform1i, void, (GLint, GLint))                                                       \
    X(glUniform2iv, void, (GLint, GLsizei, const GLint*))                                      \
    X(glUniform3iv, void, (GLint, GLsizei, const GLint*))                                      \
    X(glUniform4iv, void, (GLint, GLsizei, const GLint*))                                      \
    X(glUniform1fv, void, (GLint, GLsizei, const GLfloat*))                                    \
    X(glUniform1f, void, (GLint, GLfloat))                                                     \
    X(glUniform2fv, void, (GLint, GLsizei, const GLfloat*))                                    \
    X(glUniform3fv, void, (GLint, GLsizei, const GLfloat*))                                    \
    X(glUniform3f, void, (GLint, GLfloat, GLfloat, GLfloat))                                   \
    X(glUniform4fv, void, (GLint, GLsizei, const GLfloat*))                                    \
    X(glUniform4f, void, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                          \
    X(glUniformMatrix2fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                   \
    X(glUniformMatrix3fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                   \
    X(glUniformMatrix4fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                   \
    X(glGetActiveAttrib, void, (GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*))  \
    X(glGetAttribLocation, GLint, (GLuint, const GLchar*))                                     \
    X(glGetActiveUniform, void, (GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*)) \
    X(glTransformFeedbackVaryings, void, (GLuint, GLsizei, const GLchar* const*, GLenum))

// Every GL function the engine calls. A null entry is a function the driver
// does not have; gl::call skips it.
struct SDispatch {
// Makes one function pointer per row: the row of glClear becomes void(*glClear)(GLbitfield) =
// nullptr. The parameter types travel in parentheses of their own, so their commas do not split
// the macro argument. The pointer types name no calling convention, so a stored function has to
// use the compiler's default one.
#define TESSEL_GL_DISPATCH_MEMBER(name, result, parameters) result(*name) parameters = nullptr;
    // The texture functions arrive through the OpenGL 1.1 list, which includes theirs; expanding
    // that shorter list here as well would declare the members twice. For the same reason a new
    // function belongs in just one list. The order of the rows is the order of the members, which
    // matters to code that initialises the table by position.
    TESSEL_GL11_ENTRIES(TESSEL_GL_DISPATCH_MEMBER)
    TESSEL_GL_EXTENSION_ENTRIES(TESSEL_GL_DISPATCH_MEMBER)
    TESSEL_GLSL_ENTRIES(TESSEL_GL_DISPATCH_MEMBER)
#undef TESSEL_GL_DISPATCH_MEMBER
};

// Looks an entry point up by name; null when the GL library has none.
using ProcAddressLookup = void* (*)(const char* name);

// Stores what `lookup` answers for `name` in `entry`.
template <typename F>
inline void loadEntry(F& entry, ProcAddressLookup lookup, const char* name)
{
    // Overwrites the entry in each case, so a null lookup or an unknown name also clears an
    // earlier pointer. The cast takes its type from the member, and nothing compares that with the
    // real function: a wrong parameter list in a row compiles and fails only when called. A
    // pointer is not proof of support either, since glXGetProcAddress may answer one for a
    // function the context lacks; check the version or extension bit too.
    entry = lookup != nullptr ? reinterpret_cast<F>(lookup(name)) : nullptr;
}

}  // namespace tessel::video::gl
