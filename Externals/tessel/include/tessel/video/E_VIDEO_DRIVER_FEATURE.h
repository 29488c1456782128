/*
 * Numbers the optional abilities of a video driver and declares a lookup between those numbers and
 * their text names. One X-macro list is the source of the enumerators: each row's position becomes
 * its bit number, so a row's place matters as much as its name. The same list carries the printed
 * names, while the lookup side is declared as a separate table in name order, because a binary
 * search cannot run over bit order. A name read from text goes through the search and comes back
 * as a bit number, not as a mask, with values for "count" and for failure that a caller has to
 * tell apart from real features.
 */
#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// What a video driver can do, one bit each: X(enumerator, printed name), in
// bit order.
#define TESSEL_VIDEO_DRIVER_FEATURES(X)                                                                \
    X(EVDF_STENCIL_BUFFER, "stencil_buffer")                                                           \
    X(EVDF_RENDER_TO_TARGET, "render_to_target")                                                       \
    X(EVDF_MULTITEXTURE, "multitexture")                                                               \
    X(EVDF_TEXTURE_1D, "texture_1d")                                                                   \
    X(EVDF_TEXTURE_2D, "texture_2d")                                                                   \
    X(EVDF_TEXTURE_3D, "texture_3d")                                                                   \
    X(EVDF_TEXTURE_CUBE_MAP, "texture_cube_map")                                                       \
    X(EVDF_TEXTURE_RECTANGLE, "texture_rectangle")                                                     \
    X(EVDF_TEXTURE_SHADOW_2D, "texture_shadow_2d")                                                     \
    X(EVDF_TEXTURE_SHADOW_CUBE, "texture_shadow_cube")                                                 \
    X(EVDF_TEXTURE_PROJECTION, "texture_projection")                                                   \
    X(EVDF_TEXTURE_NSQUARE, "texture_nsquare")                                                         \
    X(EVDF_TEXTURE_NPOT, "texture_npot")                                                               \
    X(EVDF_TEXTURE_NPOT_MIPMAP, "texture_npot_mipmap")                                                 \
    X(EVDF_TEXTURE_REFERENCE, "texture_reference")                                                     \
    X(EVDF_TEXTURE_LINEAR_UNIFORM_PITCH, "texture_linear_uniform_pitch")                               \
    X(EVDF_TEXTURE_TILED_32, "texture_tiled_32")                                                       \
    X(EVDF_TEXTURE_SWIZZLED, "texture_swizzled")                                                       \
    X(EVDF_ANISOTROPIC_TEXTURE_FILTER, "anisotropic_texture_filter")                                   \
    X(EVDF_TEXTURE_REPEATED_NPOT, "texture_repeated_npot")                                             \
    X(EVDF_TEXTURE_MIRROR, "texture_mirror")                                                           \
    X(EVDF_DEPTH_TEXTURE, "depth_texture")                                                             \
    X(EVDF_DEPTH_TEXTURE_CUBE_MAP, "depth_texture_cube_map")                                           \
    X(EVDF_FLOAT_TEXTURE, "float_texture")                                                             \
    X(EVDF_GENERATE_MIPMAPS, "generate_mipmaps")                                                       \
    X(EVDF_GENERATE_MIPMAPS_COMPRESSED, "generate_mipmaps_compressed")                                 \
    X(EVDF_MAP_TEXTURE_WHOLE, "map_texture_whole")                                                     \
    X(EVDF_SPARSE_VERTEX_BUFFER, "sparse_vertex_buffer")                                               \
    X(EVDF_VERTEX_BUFFER_OBJECT, "vertex_buffer_object")                                               \
    X(EVDF_BEST_WITH_FRONT_TO_BACK_SORTING, "best_with_front_to_back_sorting")                         \
    X(EVDF_BLEND_EQUATION, "blend_equation")                                                           \
    X(EVDF_BLENDING_SEPARATE, "blending_separate")                                                     \
    X(EVDF_BLEND_COLOR, "blend_color")                                                                 \
    X(EVDF_STENCIL_SEPARATE, "stencil_separate")                                                       \
    X(EVDF_POINT_SPRITE, "point_sprite")                                                               \
    X(EVDF_MULTIPLE_RENDER_TARGET, "multiple_render_target")                                           \
    X(EVDF_FORCE_COMMIT_TEXTURE, "force_commit_texture")                                               \
    X(EVDF_FORCE_COMMIT_SHADER, "force_commit_shader")                                                 \
    X(EVDF_HW_MAP_BUFFER, "hw_map_buffer")                                                             \
    X(EVDF_HW_MAP_BUFFER_READ, "hw_map_buffer_read")                                                   \
    X(EVDF_HW_MAP_BUFFER_RANGE, "hw_map_buffer_range")                                                 \
    X(EVDF_HW_MAP_UNSYNCHRONIZED, "hw_map_unsynchronized")                                             \
    X(EVDF_HW_MAP_EXPLICIT_FLUSH, "hw_map_explicit_flush")                                             \
    X(EVDF_NV_COVERAGE_SAMPLE_AA, "nv_coverage_sample_aa")                                             \
    X(EVDF_FRAMEBUFFER_OBJECT, "framebuffer_object")                                                   \
    X(EVDF_FRAMEBUFFER_MULTISAMPLE, "framebuffer_multisample")                                         \
    X(EVDF_FRAMEBUFFER_DEPTH_STENCIL_MULTISAMPLE, "framebuffer_depth_stencil_multisample")             \
    X(EVDF_FRAMEBUFFER_WITH_TEXTURE_MIPMAP_LEVEL, "framebuffer_with_texture_mipmap_level")             \
    X(EVDF_QUERY, "query")                                                                             \
    X(EVDF_QUERY_SAMPLE_COUNT, "query_sample_count")                                                   \
    X(EVDF_QUERY_PREDICATE, "query_predicate")                                                         \
    X(EVDF_QUERY_PREDICATE_CONSERVATIVE, "query_predicate_conservative")                               \
    X(EVDF_QUERY_PRIMITIVES_GENERATED, "query_primitives_generated")                                   \
    X(EVDF_QUERY_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, "query_transform_feedback_primitives_written") \
    X(EVDF_QUERY_TIME_ELAPSED, "query_time_elapsed")                                                   \
    X(EVDF_SYNC, "sync")                                                                               \
    X(EVDF_TRANSFORM_FEEDBACK, "transform_feedback")

// The enumerators are bit numbers, so a test has to shift by them first. EVDF_BLENDING_SEPARATE is
// 31 and EVDF_BLEND_COLOR is 32, so from there on a shift of a 32-bit one is undefined; use a
// 64-bit operand, or pick the word with value / 32 and the bit with value % 32. For EVDF_SYNC, 55,
// that gives word 1, bit 23. Inserting a row in the middle of the list renumbers every row after
// it, which changes the meaning of any feature word stored as a number.
enum E_VIDEO_DRIVER_FEATURE : u32 {
// Keeps the enumerator and drops the name; the trailing comma lets the rows follow one another and
// EVDF_COUNT come last. The helper macro is undefined right after use, so it does not leak into
// files that include this header.
#define TESSEL_VIDEO_DRIVER_FEATURE_ENUMERATOR(enumerator, name) enumerator,
    // No row gives an explicit value, so numbering starts at 0 with EVDF_STENCIL_BUFFER and ends
    // at 56 with EVDF_TRANSFORM_FEEDBACK, which makes EVDF_COUNT 57.
    TESSEL_VIDEO_DRIVER_FEATURES(TESSEL_VIDEO_DRIVER_FEATURE_ENUMERATOR)
#undef TESSEL_VIDEO_DRIVER_FEATURE_ENUMERATOR
        EVDF_COUNT,
};

// Stops the build when a row is added or removed, so that code relying on the width is looked at
// again. Two words leave 7 bits spare; a 65th feature would need a third. Swapping two rows keeps
// the count and passes unnoticed.
static_assert(EVDF_COUNT == 57, "the feature word holds 57 bits in two 32-bit words");

// One entry of the feature-name table.
struct SVideoDriverFeatureName {
    // The search key. In strcmp order an underscore sorts before lower-case letters, so
    // "blend_equation" comes before "blending_separate", and a name comes before its own
    // extensions, as "query" before "query_predicate". An entry out of this order can be missed by
    // the search.
    const char* Name;
    // A bit number from 0 to 56, or 57 for the "count" entry, which must not be used as a feature.
    u32 Value;
};

// Every feature's name with its bit, plus "count" with EVDF_COUNT, sorted by
// name (strcmp order) so that names from settings files are found by binary
// search. getVideoDriverFeatureNameCount() entries.
const SVideoDriverFeatureName* getVideoDriverFeatureNames();
// One more than EVDF_COUNT because of the "count" entry, so 58; loops over the table need this
// bound and not EVDF_COUNT, which would leave out the last name.
u32 getVideoDriverFeatureNameCount();
// The bit named `name`, or EVDF_COUNT for "count"; -1 when no entry has it.
s32 findVideoDriverFeature(const char* name);

}  // namespace tessel::video
