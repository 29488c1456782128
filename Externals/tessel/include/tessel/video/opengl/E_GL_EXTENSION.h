/*
 * Numbers the extensions from a single list, so the name looked for in the GL library's extension
 * string and the bit the driver tests come from the same row. findGLExtension goes from text to
 * number and getGLExtensionName goes back, so both rest on the numbering of the enum. Two further
 * numbers follow the listed ones and stand for conclusions drawn once the scan is over, which is
 * why no name leads to them. The order is therefore scan first, derive next, and test the derived
 * bits last.
 */
#pragma once

#include <cstddef>

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The OpenGL extensions the driver looks for, one bit each: the ARB
// extensions, then the vendor and EXT ones, then those of OpenGL ES, each
// group in registry order. Names the driver never consults are not listed:
// the scan logs them and sets nothing. X(enumerator, name).
#define TESSEL_GL_EXTENSIONS(X)                                                         \
    X(EGLE_ARB_DEPTH_TEXTURE, "GL_ARB_depth_texture")                                   \
    X(EGLE_ARB_OCCLUSION_QUERY, "GL_ARB_occlusion_query")                               \
    X(EGLE_ARB_TEXTURE_NON_POWER_OF_TWO, "GL_ARB_texture_non_power_of_two")             \
    X(EGLE_ARB_DRAW_BUFFERS, "GL_ARB_draw_buffers")                                     \
    X(EGLE_ARB_TEXTURE_RECTANGLE, "GL_ARB_texture_rectangle")                           \
    X(EGLE_ARB_TEXTURE_FLOAT, "GL_ARB_texture_float")                                   \
    X(EGLE_ARB_HALF_FLOAT_PIXEL, "GL_ARB_half_float_pixel")                             \
    X(EGLE_ARB_DEPTH_BUFFER_FLOAT, "GL_ARB_depth_buffer_float")                         \
    X(EGLE_ARB_FRAMEBUFFER_OBJECT, "GL_ARB_framebuffer_object")                         \
    X(EGLE_ARB_MAP_BUFFER_RANGE, "GL_ARB_map_buffer_range")                             \
    X(EGLE_ARB_SYNC, "GL_ARB_sync")                                                     \
    X(EGLE_ARB_OCCLUSION_QUERY2, "GL_ARB_occlusion_query2")                             \
    X(EGLE_ARB_TEXTURE_STORAGE, "GL_ARB_texture_storage")                               \
    X(EGLE_EXT_TEXTURE3D, "GL_EXT_texture3D")                                           \
    X(EGLE_EXT_TEXTURE_COMPRESSION_S3TC, "GL_EXT_texture_compression_s3tc")             \
    X(EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC, "GL_EXT_texture_filter_anisotropic")         \
    X(EGLE_NV_FENCE, "GL_NV_fence")                                                     \
    X(EGLE_NV_TEXTURE_RECTANGLE, "GL_NV_texture_rectangle")                             \
    X(EGLE_NV_HALF_FLOAT, "GL_NV_half_float")                                           \
    X(EGLE_APPLE_FENCE, "GL_APPLE_fence")                                               \
    X(EGLE_EXT_FRAMEBUFFER_OBJECT, "GL_EXT_framebuffer_object")                         \
    X(EGLE_EXT_PACKED_DEPTH_STENCIL, "GL_EXT_packed_depth_stencil")                     \
    X(EGLE_EXT_FRAMEBUFFER_MULTISAMPLE, "GL_EXT_framebuffer_multisample")               \
    X(EGLE_NV_PACKED_DEPTH_STENCIL, "GL_NV_packed_depth_stencil")                       \
    X(EGLE_EXT_GPU_SHADER4, "GL_EXT_gpu_shader4")                                       \
    X(EGLE_NV_DEPTH_BUFFER_FLOAT, "GL_NV_depth_buffer_float")                           \
    X(EGLE_EXT_TEXTURE_INTEGER, "GL_EXT_texture_integer")                               \
    X(EGLE_EXT_TEXTURE_COMPRESSION_DXT1, "GL_EXT_texture_compression_dxt1")             \
    X(EGLE_NV_COVERAGE_SAMPLE, "GL_NV_coverage_sample")                                 \
    X(EGLE_ANGLE_FRAMEBUFFER_BLIT, "GL_ANGLE_framebuffer_blit")                         \
    X(EGLE_ANGLE_FRAMEBUFFER_MULTISAMPLE, "GL_ANGLE_framebuffer_multisample")           \
    X(EGLE_EXT_DISCARD_FRAMEBUFFER, "GL_EXT_discard_framebuffer")                       \
    X(EGLE_NV_DRAW_BUFFERS, "GL_NV_draw_buffers")                                       \
    X(EGLE_EXT_OCCLUSION_QUERY_BOOLEAN, "GL_EXT_occlusion_query_boolean")               \
    X(EGLE_EXT_TEXTURE_STORAGE, "GL_EXT_texture_storage")                               \
    X(EGLE_EXT_MAP_BUFFER_RANGE, "GL_EXT_map_buffer_range")                             \
    X(EGLE_EXT_MULTISAMPLED_RENDER_TO_TEXTURE, "GL_EXT_multisampled_render_to_texture") \
    X(EGLE_OES_DEPTH_TEXTURE, "GL_OES_depth_texture")                                   \
    X(EGLE_OES_FRAMEBUFFER_OBJECT, "GL_OES_framebuffer_object")                         \
    X(EGLE_OES_PACKED_DEPTH_STENCIL, "GL_OES_packed_depth_stencil")                     \
    X(EGLE_OES_TEXTURE_3D, "GL_OES_texture_3D")                                         \
    X(EGLE_OES_TEXTURE_FLOAT, "GL_OES_texture_float")                                   \
    X(EGLE_OES_TEXTURE_HALF_FLOAT, "GL_OES_texture_half_float")                         \
    X(EGLE_OES_EGL_SYNC, "GL_OES_EGL_sync")                                             \
    X(EGLE_OES_DEPTH_TEXTURE_CUBE_MAP, "GL_OES_depth_texture_cube_map")                 \
    X(EGLE_APPLE_TEXTURE_2D_LIMITED_NPOT, "GL_APPLE_texture_2D_limited_npot")           \
    X(EGLE_APPLE_FRAMEBUFFER_MULTISAMPLE, "GL_APPLE_framebuffer_multisample")           \
    X(EGLE_APPLE_SYNC, "GL_APPLE_sync")                                                 \
    X(EGLE_IMG_MULTISAMPLED_RENDER_TO_TEXTURE, "GL_IMG_multisampled_render_to_texture")

// The values are bit numbers, not masks: they count up from 0, so EGLE_ARB_OCCLUSION_QUERY is 1
// and the last listed row is 48. Shift by the value before testing it against a mask. One 32-bit
// word cannot hold them all; in an array of such words EGLE_NV_DRAW_BUFFERS, number 32, would be
// bit 0 of the second word.
enum E_GL_EXTENSION : u32 {
// Keeps the first argument of each row and drops the name. Expanding the same list with an
// operation that keeps the name yields strings in the same order, so a row's position links the
// two.
#define TESSEL_GL_EXTENSION_ENUMERATOR(enumerator, name) enumerator,
    // A row inserted in the middle raises the number of each row after it, so the numbers hold for
    // one build and do not suit data that outlives it.
    TESSEL_GL_EXTENSIONS(TESSEL_GL_EXTENSION_ENUMERATOR)
#undef TESSEL_GL_EXTENSION_ENUMERATOR
    // Derived after the scan, not named by the GL library.
    EGLE_DRAW_BUFFERS_AVAILABLE,
    // Number 50: the 49 listed rows take 0 to 48 and the derived bit above takes 49. A new derived
    // bit belongs between the list and the count; ahead of the list it would shift the rows away
    // from their positions.
    EGLE_TEXTURE_STORAGE_AVAILABLE,
    // The number of bits, 51, and not a bit itself, so it has to stay last. It grows with the list
    // and can size storage: (51 + 31) / 32 gives two 32-bit words. The -1 of findGLExtension
    // becomes 0xFFFFFFFF when converted to this unsigned type, far beyond the count, so test the
    // sign before using the result as a bit.
    EGLE_COUNT,
};

// The bit of the extension named by the `length` bytes at `name`, compared
// without regard to letter case; -1 when the table does not hold it.
s32 findGLExtension(const char* name, std::size_t length);
// The name of `extension`; null for the derived bits.
const char* getGLExtensionName(u32 extension);

}  // namespace tessel::video
