// The swfcore text benchmarks' setup: the library over a handler that draws
// nothing into memory bitmaps, with the device font "Sans" from DejaVu.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/LibraryContext.h"

namespace swfbench {

// Sets the player library up for text benchmarks so that the time measured is its own layout and
// glyph work. Library installs the NullHandler first, starts the library with the FontFileHost,
// then keeps the glyph provider and one regular face for the benchmarks to use. The handler and
// host are members of Library, so they outlive the shutdown done in its destructor body. Both
// pointers come from the library's context and are for use only while the Library object lives.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontFileHost : public swfcore::HostInterface {
public:
    bool findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out) override
    {
        // The description is ignored, so a request for any name or style resolves to this one
        // path.
        out.path = kDejaVuSans;
        return true;
    }
};

// Memory bitmaps and no drawing: what is left is our own work.
class MemoryBitmap : public swfcore::BitmapInfo {
public:
    // Four bytes are reserved per pixel whatever d.kind says: 16 x 16 takes 1,024. The sizes are
    // widened to size_t before the multiplication, so large bitmaps do not overflow 32 bits.
    explicit MemoryBitmap(const swfcore::BitmapDescription& d)
        : swfcore::BitmapInfo(d.kind, d.width, d.height, d.name), pixels(size_t(d.width) * size_t(d.height) * 4)
    {
    }
    uint8_t* lockPixelsForWrite() override { return pixels.data(); }
    std::vector<uint8_t> pixels;
};

class NullHandler : public swfcore::RenderHandler {
public:
    swfcore::BitmapInfo* createBitmapInfo(const swfcore::BitmapDescription& d) override
    {
        // swf_new supplies the raw storage and placement new builds the bitmap in it, so a plain
        // delete would not match this allocation.
        return new (swfcore::swf_new(sizeof(MemoryBitmap))) MemoryBitmap(d);
    }
    swfcore::BitmapDescription describeTexture(tessel::video::ITexture*) override { return {}; }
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
    void drawBitmap(const swfcore::Matrix& m, swfcore::BitmapInfo*, const swfcore::Rect& r, const swfcore::Rect& uv,
                    const swfcore::RGBA&) override
    {
        // Keeps a use for the coordinates handed in, though nothing is drawn.
        sum += m.tx + r.xMax + uv.xMax;
    }
    void beginSubmitMask() override {}
    void endSubmitMask() override {}
    void disableMask() override {}
    bool isRectVisible(const swfcore::Rect&) override { return true; }
    void initialize() override {}
    int32_t getMaxTextureSize() override { return 2048; }
    float sum = 0.0f;
};

struct Library {
    Library()
    {
        swfcore::set_render_handler(&handler);
        swfcore::InitParams params;
        params.host = &host;
        swfcore::init_library(params);
        provider = swfcore::get_library_context()->getGlyphProvider();
        face = provider->getFace("Sans", false, false);
    }
    ~Library()
    {
        // The library goes down while the handler is still installed and alive; only then is the
        // handler pointer cleared, before the members are destroyed.
        swfcore::shutdown_library();
        swfcore::set_render_handler(nullptr);
    }
    FontFileHost host;
    NullHandler handler;
    swfcore::GlyphProvider* provider = nullptr;
    swfcore::FontFace* face = nullptr;
};

}  // namespace swfbench
