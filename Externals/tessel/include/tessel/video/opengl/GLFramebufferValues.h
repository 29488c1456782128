/*
 * Holds typed constants for the GL calls that attach images to frame buffers, check and blit them,
 * and save state around pixel writes. They share a namespace with the render-state header included
 * here, so a name defined there must not be defined again.
 */
#pragma once

#include "tessel/video/opengl/GLRenderStateValues.h"

// The GL values of frame-buffer objects, render buffers and pixel transfer.
namespace tessel::video::gl {

constexpr GLenum NONE = 0;
constexpr GLenum READ_FRAMEBUFFER = 0x8CA8;
constexpr GLenum DRAW_FRAMEBUFFER = 0x8CA9;
constexpr GLenum RENDERBUFFER = 0x8D41;
// Further colour attachments follow consecutively, so attachment 2 is COLOR_ATTACHMENT0 + 2, or
// 0x8CE2.
constexpr GLenum COLOR_ATTACHMENT0 = 0x8CE0;
constexpr GLenum DEPTH_ATTACHMENT = 0x8D00;
constexpr GLenum STENCIL_ATTACHMENT = 0x8D20;

// The only status value here that means the frame buffer can be used.
constexpr GLenum FRAMEBUFFER_COMPLETE = 0x8CD5;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_ATTACHMENT = 0x8CD6;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT = 0x8CD7;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_DIMENSIONS = 0x8CD9;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_FORMATS = 0x8CDA;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER = 0x8CDB;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_READ_BUFFER = 0x8CDC;
constexpr GLenum FRAMEBUFFER_UNSUPPORTED = 0x8CDD;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_MULTISAMPLE = 0x8D56;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_IMG = 0x9134;

constexpr GLenum TEXTURE_2D = 0x0DE1;
// The six cube faces follow in the order +X, -X, +Y, -Y, +Z, -Z; face 3 is 0x8518.
constexpr GLenum TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
constexpr GLenum NEAREST = 0x2600;

// What writing pixels saves, switches off and restores.
constexpr GLenum ALPHA_TEST = 0x0BC0;
constexpr GLenum LIGHTING = 0x0B50;
constexpr GLenum COLOR_WRITEMASK = 0x0C23;
constexpr GLenum DEPTH_WRITEMASK = 0x0B72;
constexpr GLenum STENCIL_WRITEMASK = 0x0B98;
constexpr GLenum CURRENT_PROGRAM = 0x8B8D;

}  // namespace tessel::video::gl
