#pragma once

#include <functional>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/rect.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class CImage;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

namespace zktest::tessel {

// One frame of the window: cleared to `clear` (colour and depth), `draw`
// run between the driver's 2D mode's begin and end, with the pending
// batches flushed after it when `flush` is set, and the window read back
// (RGBA rows, top row first); null, with the scene ended, when the frame
// could not begin or be read.
boost::intrusive_ptr<::tessel::video::CImage> Draw2D(::tessel::video::IVideoDriver* driver,
                                                     ::tessel::video::SColor clear, const std::function<void()>& draw,
                                                     bool flush = false);

// The read-back pixel at (x, y) as an opaque colour.
::tessel::video::SColor PixelAt(const ::tessel::video::CImage& image, int x, int y);

// Whether no colour channel (alpha aside) of the two differs by more than
// `tolerance`.
bool ColoursNear(::tessel::video::SColor a, ::tessel::video::SColor b, ::tessel::u32 tolerance);

// The pixels of `area` (its right and bottom edges excluded) near
// `colour`.
int CountNear(const ::tessel::video::CImage& image, const ::tessel::core::recti& area, ::tessel::video::SColor colour,
              ::tessel::u32 tolerance);

// `top` blended by its alpha over the opaque `below`, rounded to nearest.
::tessel::video::SColor Over(::tessel::video::SColor top, ::tessel::video::SColor below);

// A texture of the OpenGL driver, `width` x `height` texels of one colour
// (alpha included), sampled nearest; null when the driver makes none.
boost::intrusive_ptr<::tessel::video::ITexture> SolidTexture(::tessel::video::IVideoDriver* driver, const char* name,
                                                             ::tessel::s32 width, ::tessel::s32 height,
                                                             ::tessel::video::SColor colour);

}  // namespace zktest::tessel
