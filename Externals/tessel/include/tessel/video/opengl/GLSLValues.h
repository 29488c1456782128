/*
 * Constants for creating shaders, checking that they compile and link, and listing a program's
 * active uniforms and attributes.
 */
#pragma once

#include "tessel/video/opengl/GLDispatch.h"

// The GL enumerants of shader and program objects.
namespace tessel::video::gl {

constexpr GLenum FRAGMENT_SHADER = 0x8B30;
constexpr GLenum VERTEX_SHADER = 0x8B31;
constexpr GLenum SHADER_TYPE = 0x8B4F;
constexpr GLenum COMPILE_STATUS = 0x8B81;
constexpr GLenum LINK_STATUS = 0x8B82;
// The length counts the terminating null, so it can size the log buffer directly.
constexpr GLenum INFO_LOG_LENGTH = 0x8B84;
constexpr GLenum ACTIVE_UNIFORMS = 0x8B86;
constexpr GLenum ACTIVE_UNIFORM_MAX_LENGTH = 0x8B87;
constexpr GLenum SHADER_SOURCE_LENGTH = 0x8B88;
constexpr GLenum ACTIVE_ATTRIBUTES = 0x8B89;
constexpr GLenum ACTIVE_ATTRIBUTE_MAX_LENGTH = 0x8B8A;
constexpr GLenum INTERLEAVED_ATTRIBS = 0x8C8C;

}  // namespace tessel::video::gl
