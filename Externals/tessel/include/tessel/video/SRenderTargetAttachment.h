#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IRenderBuffer.h"
#include "tessel/video/ITexture.h"

namespace tessel::video {

// One attachment of a frame-buffer target: a texture level (of a cube face)
// or a render buffer, holding a reference to it.
struct SRenderTargetAttachment {
    enum E_KIND : u8 {
        EK_TEXTURE = 0,
        EK_RENDER_BUFFER = 1,
        EK_EMPTY = 255,
    };
    // The format of an empty attachment: none.
    static constexpr u32 NO_PIXEL_FORMAT = 54;

    // Empty, releasing what it held.
    void clear()
    {
        Texture = nullptr;
        RenderBuffer = nullptr;
        Kind = EK_EMPTY;
        Face = 0;
        Level = 0;
    }

    bool isEmpty() const { return Kind == EK_EMPTY; }
    // The texture or render buffer, for identity tests only.
    const void* getObject() const
    {
        if (Kind == EK_TEXTURE) {
            return Texture.get();
        }
        return Kind == EK_RENDER_BUFFER ? static_cast<const void*>(RenderBuffer.get()) : nullptr;
    }

    // The format the object is stored in.
    u32 getPixelFormat() const
    {
        if (Kind == EK_RENDER_BUFFER && RenderBuffer) {
            return RenderBuffer->getPixelFormat();
        }
        return Kind == EK_TEXTURE && Texture ? Texture->getPixelFormat() : NO_PIXEL_FORMAT;
    }
    // The format its creator asked for. A texture keeps only its stored one.
    u32 getRequestedPixelFormat() const
    {
        if (Kind == EK_RENDER_BUFFER && RenderBuffer) {
            return RenderBuffer->getRequestedPixelFormat();
        }
        return Kind == EK_TEXTURE && Texture ? Texture->getPixelFormat() : NO_PIXEL_FORMAT;
    }

    u8 Kind = EK_EMPTY;
    // Cube-map face (0 to 5).
    u8 Face = 0;
    u8 Level = 0;
    // The contents need not survive the end of rendering.
    bool Discardable = false;
    // Only the one that Kind names is set.
    boost::intrusive_ptr<ITexture> Texture;
    boost::intrusive_ptr<IRenderBuffer> RenderBuffer;
};

}  // namespace tessel::video
