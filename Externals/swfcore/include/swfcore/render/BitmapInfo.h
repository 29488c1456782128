#pragma once

#include <cstdint>

#include "swfcore/core/RefCounted.h"
#include "swfcore/core/String.h"

namespace tessel::video {
class ITexture;
}

namespace swfcore {

// A bitmap the player shows, made by the render handler from a bitmap
// description. This base is inert: every operation does nothing (it has no
// texture) until the engine's bitmap takes them over.
class BitmapInfo : public RefCounted {
public:
    BitmapInfo() = default;
    BitmapInfo(int32_t kind, int32_t width, int32_t height, const String& name)
        : mKind(kind), mWidth(width), mHeight(height), mName(name)
    {
    }

    virtual void upload() {}
    virtual void release() {}
    virtual void reserved() {}
    virtual void requestMipmaps() {}
    virtual uint8_t* lockPixels() { return nullptr; }
    virtual uint8_t* lockPixelsForWrite() { return nullptr; }
    virtual void unlock() {}
    // Takes over the one reference `texture` comes with; the size is the
    // texture's own.
    virtual void setTexture(tessel::video::ITexture*, int32_t, int32_t) {}
    virtual void setMinFilter(int32_t) {}
    virtual void setMagFilter(int32_t) {}
    virtual bool hasTexture() const { return false; }
    virtual int32_t getWidth() const { return mWidth; }
    virtual int32_t getHeight() const { return mHeight; }

    int32_t getKind() const { return mKind; }
    const String& getName() const { return mName; }
    // The part of the texture that holds the bitmap.
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 1.0f;
    float vMax = 1.0f;

protected:
    int32_t mKind = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    String mName;
};

}  // namespace swfcore
