#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/SRenderState.h"

namespace tessel::video {
class CMaterialRenderer;
class IShaderProgram;
class IVideoDriver;
}  // namespace tessel::video

namespace zktest::tessel {

// The driver's renderer named `name`: the one its manager holds already, or
// a new one of one technique ("base") with one pass running `program` under
// `state`. Null when the manager refuses it.
boost::intrusive_ptr<::tessel::video::CMaterialRenderer> OnePassRenderer(
    ::tessel::video::IVideoDriver* driver, const char* name, ::tessel::video::IShaderProgram* program,
    const ::tessel::video::SRenderState& state = ::tessel::video::SRenderState());

}  // namespace zktest::tessel
