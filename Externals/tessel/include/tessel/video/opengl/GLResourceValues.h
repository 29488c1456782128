/*
 * Constants for asking the GPU for counts and timings and for waiting on fences, with a table that
 * turns an engine query type into its GL target.
 */
#pragma once

#include "tessel/video/opengl/GLDispatch.h"

// GL values of queries and syncs.
namespace tessel::video::gl {

constexpr GLenum SAMPLES_PASSED = 0x8914;
constexpr GLenum ANY_SAMPLES_PASSED = 0x8C2F;
constexpr GLenum ANY_SAMPLES_PASSED_CONSERVATIVE = 0x8D6A;
constexpr GLenum PRIMITIVES_GENERATED = 0x8C87;
constexpr GLenum TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN = 0x8C88;
constexpr GLenum TIME_ELAPSED = 0x88BF;
constexpr GLenum QUERY_RESULT = 0x8866;
// Lets a caller poll first, because asking for QUERY_RESULT itself waits until the GPU has
// finished the query.
constexpr GLenum QUERY_RESULT_AVAILABLE = 0x8867;
// The target of each engine query type.
constexpr GLenum kQueryTargets[6] = {SAMPLES_PASSED,
                                     ANY_SAMPLES_PASSED,
                                     ANY_SAMPLES_PASSED_CONSERVATIVE,
                                     PRIMITIVES_GENERATED,
                                     TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN,
                                     TIME_ELAPSED};

constexpr GLenum SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
constexpr GLbitfield SYNC_FLUSH_COMMANDS_BIT = 0x1;
// This and CONDITION_SATISFIED both mean the fence has signalled; TIMEOUT_EXPIRED means it has not
// yet.
constexpr GLenum ALREADY_SIGNALED = 0x911A;
constexpr GLenum TIMEOUT_EXPIRED = 0x911B;
constexpr GLenum CONDITION_SATISFIED = 0x911C;
constexpr GLenum ALL_COMPLETED_NV = 0x84F2;

}  // namespace tessel::video::gl
