#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/IVideoDriver.h"

namespace tessel::video {
class IRenderTarget;
class ITexture;
}  // namespace tessel::video

namespace swfcore {

class HostInterface;

// A render target the game lends the render handler's layer pool, cut into
// columns x rows cells.
struct RenderTargetRecord {
    tessel::video::IRenderTarget* renderTarget = nullptr;
    tessel::video::ITexture* texture = nullptr;
    int32_t columns = 1;
    int32_t rows = 1;
};

// What the game hands init_library, read once.
struct InitParams {
    // The engine's driver; the record holds a reference while it lives.
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
    RenderTargetRecord firstTarget;
    RenderTargetRecord secondTarget;
    HostInterface* host = nullptr;
    int32_t glyphCacheWidth = 1024;
    int32_t glyphCacheHeight = 1024;
    int32_t bitmapFontCacheWidth = 512;
    int32_t bitmapFontCacheHeight = 512;
    // Handed to the glyph provider.
    float glyphScale = 1.0f;
};

}  // namespace swfcore
