#pragma once

#include <cstdint>

#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/swf/Rect.h"
#include "tessel/video/ITexture.h"

namespace bitmaprecorder {

// The movie tests check which texture a clip's bitmap ends up showing without
// drawing anything; they share this one stand-in renderer so that a change to
// the render interface is mended in one place.

// Remembers the last texture a movie's bitmap was given.
class ShownBitmap : public swfcore::BitmapInfo {
public:
    void setTexture(tessel::video::ITexture* texture, int32_t, int32_t) override { shown = texture; }
    tessel::video::ITexture* shown = nullptr;
};

// The player's bitmaps made without drawing anything, so that a test sees
// which texture a movie's bitmap shows.
class BitmapRecorder : public swfcore::RenderHandler {
public:
    swfcore::BitmapInfo* createBitmapInfo(const swfcore::BitmapDescription&) override { return new ShownBitmap(); }
    swfcore::BitmapDescription describeTexture(tessel::video::ITexture*) override
    {
        return swfcore::BitmapDescription();
    }
    void beginDisplay(const swfcore::RGBA&, int32_t, int32_t, int32_t, int32_t, float, float, float, float) override {}
    void endDisplay() override {}
    void setRenderTarget(swfcore::BitmapInfo*) override {}
    void reserved8() override {}
    void reserved9(Opaque, Opaque, Opaque, Opaque) override {}
    void setBufferMode(int32_t, int32_t) override {}
    void setLibraryContext(swfcore::LibraryContext*) override {}
    void setBlendMode(int32_t) override {}
    void setMatrix(const swfcore::Matrix&) override {}
    void setColorTransform(const swfcore::ColorTransform&) override {}
    void fillColor(int32_t, const swfcore::RGBA&) override {}
    void fillBitmap(int32_t, swfcore::BitmapInfo*, const swfcore::Matrix&, int32_t) override {}
    void lineColor(const swfcore::RGBA&) override {}
    void lineWidth(float) override {}
    void drawMesh(const swfcore::DrawRequest&) override {}
    void drawGlyphBatch(const swfcore::GlyphBatch&, swfcore::Character*) override {}
    void drawBitmap(const swfcore::Matrix&, swfcore::BitmapInfo*, const swfcore::Rect&, const swfcore::Rect&,
                    const swfcore::RGBA&) override
    {
    }
    void beginSubmitMask() override {}
    void endSubmitMask() override {}
    void disableMask() override {}
    bool isRectVisible(const swfcore::Rect&) override { return true; }
    void initialize() override {}
    int32_t getMaxTextureSize() override { return 2048; }
};

}  // namespace bitmaprecorder
