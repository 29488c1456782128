/*
 * Holds one bitmap of the player as pixels, encoded file bytes, a texture or a render target, and
 * turns the first two into a texture on demand. The constructor converts or copies the caller's
 * data; a render target that is not supplied gets its texture there and then. For the other kinds
 * upload() creates the texture later, applies the stored filters and drops the source data.
 * Locking and copying call upload() first, and the size queries answer from whichever form is
 * present at that moment.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "swfcore/core/MemBuf.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/swf/Image.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/SScopedDriverOption.h"
#include "tessel/video/SScopedTextureManagerFlag.h"
#include "tessel/video/STextureDesc.h"

namespace swfcore {

namespace {

using namespace tessel;

// The driver option cleared while the player makes its textures, and the
// texture manager's creation option that builds mip-maps.
constexpr u32 kDriverTextureOption = 0x1;
constexpr u32 kBuildMipmaps = 0x10;

}  // namespace

// Input that is null or has no size leaves the sources empty. upload() then has nothing to do, and
// getWidth() and getHeight() report the declared size.
EngineBitmapInfo::EngineBitmapInfo(video::IVideoDriver* driver, const BitmapDescription& d)
    : BitmapInfo(d.kind, d.width, d.height, d.name), mDriver(driver)
{
    switch (d.kind) {
    case BitmapDescription::kAlpha: {
        if (d.alphaData == nullptr || d.dataWidth <= 0 || d.dataHeight <= 0) {
            break;
        }
        mImage =
            video::CTextureManager::createImage(video::EPF_A8, core::dimension2du(u32(d.dataWidth), u32(d.dataHeight)));
        if (!mImage) {
            break;
        }
        // The source rows are packed at dataWidth bytes while the image may pad its rows to a
        // larger pitch, so the copy goes row by row.
        for (int32_t y = 0; y < d.dataHeight; ++y) {
            std::memcpy(mImage->getData() + size_t(y) * mImage->getPitch(), d.alphaData + size_t(y) * d.dataWidth,
                        size_t(d.dataWidth));
        }
        break;
    }
    case BitmapDescription::kRGB:
    case BitmapDescription::kRGBA: {
        const Image* image = d.kind == BitmapDescription::kRGB ? d.rgbImage : d.rgbaImage;
        if (image == nullptr || image->width() <= 0 || image->height() <= 0) {
            break;
        }
        mImage = video::CTextureManager::createImage(video::EPF_A8R8G8B8,
                                                     core::dimension2du(u32(image->width()), u32(image->height())));
        if (!mImage) {
            break;
        }
        const int32_t bytes = d.kind == BitmapDescription::kRGB ? 3 : 4;
        for (int32_t y = 0; y < image->height(); ++y) {
            const uint8_t* in = image->data() + int64_t(y) * image->pitch();
            uint8_t* out = mImage->getData() + size_t(y) * mImage->getPitch();
            for (int32_t x = 0; x < image->width(); ++x, in += bytes, out += 4) {
                // The image takes its bytes in the order alpha, red, green, blue, while the source
                // has alpha last or lacks it. An RGB pixel 10, 20, 30 becomes 255, 10, 20, 30,
                // which is opaque.
                out[0] = bytes == 4 ? in[3] : 255;
                out[1] = in[0];
                out[2] = in[1];
                out[3] = in[2];
            }
        }
        break;
    }
    case BitmapDescription::kTexture:
        mTexture = d.texture;
        break;
    case BitmapDescription::kFile:
        // The encoded bytes are copied, so the caller's buffer may go away before upload() decodes
        // them.
        if (d.fileData != nullptr && d.fileData->size() > 0) {
            mFileData.assign(d.fileData->data(), d.fileData->data() + d.fileData->size());
        }
        break;
    case BitmapDescription::kRenderTarget: {
        // A target and texture supplied together are used as they are. Several bitmaps can share
        // one pair this way, each covering its own part through uMin to vMax.
        if (d.renderTarget != nullptr && d.texture != nullptr) {
            mRenderTarget = static_cast<video::IRenderTarget*>(d.renderTarget);
            mTexture = d.texture;
            break;
        }
        if (!mDriver || d.dataWidth <= 0 || d.dataHeight <= 0) {
            break;
        }
        char name[256];
        textureName(name, sizeof name);
        {
            // The braces end the guard's scope right after the texture is made, so the render
            // target below is created outside it.
            const video::SScopedDriverOption option(mDriver.get(), kDriverTextureOption, false);
            mTexture = mDriver->getTextureManager() != nullptr
                           ? mDriver->getTextureManager()->addTexture(name, d.dataWidth, d.dataHeight,
                                                                      video::EPF_R8G8B8A8, false)
                           : nullptr;
        }
        mRenderTarget = mDriver->createRenderTarget();
        // The texture can be attached as colour only to a frame buffer target, so another kind of
        // target is kept without the attachment.
        auto* frameBuffer = dynamic_cast<video::CFrameBufferRenderTarget*>(mRenderTarget.get());
        if (frameBuffer != nullptr && mTexture) {
            frameBuffer->attachTexture(video::EAT_COLOR, mTexture.get(), 0);
        }
        break;
    }
    default:
        break;
    }
}

EngineBitmapInfo::~EngineBitmapInfo() = default;

// The object's address is part of the name, so two live bitmaps with the same mName still ask the
// texture manager for different names. A bitmap "None" at address 0x1000 gives "swf_None_0x1000".
void EngineBitmapInfo::textureName(char* out, size_t size) const
{
    std::snprintf(out, size, "swf_%s_0x%llx", mName.c_str(),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
}

// The filters may be set before the texture exists. The setters store them and call this, and
// upload() calls it again once there is a texture to receive them.
void EngineBitmapInfo::applyFilters()
{
    if (!mTexture) {
        return;
    }
    mTexture->setMinFilter(static_cast<video::E_TEXTURE_FILTER>(mMinFilter));
    mTexture->setMagFilter(static_cast<video::E_TEXTURE_FILTER>(mMagFilter));
}

// May be called before each use: it returns at once when a texture is present or when there is no
// texture manager. Pixels take precedence over file bytes.
void EngineBitmapInfo::upload()
{
    if (mTexture || !mDriver || mDriver->getTextureManager() == nullptr) {
        return;
    }
    video::CTextureManager* manager = mDriver->getTextureManager();
    char name[256];
    textureName(name, sizeof name);
    const video::SScopedDriverOption option(mDriver.get(), kDriverTextureOption, false);
    if (mImage) {
        // Mip-maps only where the driver makes them for images and the
        // format can have them built.
        const bool mipmaps = mMipmaps && mDriver->getOption(0x4000) && mDriver->getOption(0x8000) &&
                             !video::isCompressedPixelFormat(mImage->getPixelFormat());
        const video::SScopedTextureManagerFlag flag(manager, kBuildMipmaps, mipmaps);
        mTexture = manager->addTexture(name, mImage.get(), 0, false);
        applyFilters();
        // The pixels are no longer needed once handed over. From here on the size comes from the
        // texture or, without one, from the declared size.
        mImage = nullptr;
        return;
    }
    if (!mFileData.empty()) {
        const video::SScopedTextureManagerFlag flag(manager, kBuildMipmaps, mMipmaps);
        // The reader is given a pointer into mFileData, so the vector must stay untouched until
        // getTexture() has run.
        boost::intrusive_ptr<io::IReadFile> file =
            io::createMemoryReadFile(mFileData.data(), s32(mFileData.size()), name, false);
        if (file) {
            mTexture = manager->getTexture(file.get(), name);
        }
        applyFilters();
        mFileData.clear();
        // clear() alone keeps the vector's capacity; this asks for the memory back.
        mFileData.shrink_to_fit();
    }
}

// Gives up the texture and the sources it could be made from, so a later upload() does nothing.
// The render target is left in place.
void EngineBitmapInfo::release()
{
    mTexture = nullptr;
    mImage = nullptr;
    mFileData.clear();
}

// Copies raw storage without converting formats, so both textures should have the same layout.
// This bitmap is uploaded first, but the source is not: without a texture of its own it leaves the
// target unchanged.
void EngineBitmapInfo::copyFrom(BitmapInfo* other)
{
    upload();
    auto* source = dynamic_cast<EngineBitmapInfo*>(other);
    if (!mTexture || source == nullptr || source->getTexture() == nullptr) {
        return;
    }
    const void* pixels = source->getTexture()->lock(0, 0, 0);
    void* target = mTexture->lock(1, 0, 0);
    if (pixels != nullptr && target != nullptr) {
        // The smaller storage sets the length. With 4096 bytes here and 1024 in the source, 1024
        // are copied and the rest keeps its contents.
        const u32 bytes =
            std::min(mTexture->getStorageSize(false, true), source->getTexture()->getStorageSize(false, true));
        std::memcpy(target, pixels, bytes);
    }
    // Each side is unlocked only if its own lock succeeded, since one may fail without the other.
    if (target != nullptr) {
        mTexture->unlock();
    }
    if (pixels != nullptr) {
        source->getTexture()->unlock();
    }
}

// Returns null when no texture could be made. A lock that succeeds has to be ended with unlock().
uint8_t* EngineBitmapInfo::lockPixels()
{
    upload();
    return mTexture ? static_cast<uint8_t*>(mTexture->lock(1, 0, 0)) : nullptr;
}

void EngineBitmapInfo::unlock()
{
    if (mTexture) {
        mTexture->unlock();
    }
}

// The pending sources are dropped so that upload() cannot later bring back the old picture, even
// if the new texture is null.
void EngineBitmapInfo::setTexture(video::ITexture* texture, int32_t, int32_t)
{
    mImage = nullptr;
    mFileData.clear();
    mTexture = texture;
}

void EngineBitmapInfo::setMinFilter(int32_t filter)
{
    mMinFilter = filter;
    applyFilters();
}

void EngineBitmapInfo::setMagFilter(int32_t filter)
{
    mMagFilter = filter;
    applyFilters();
}

// The texture's size wins over the image's, and the declared size comes last. A bitmap still held
// as file bytes therefore reports its declared width until upload(), and the texture's width
// afterwards.
int32_t EngineBitmapInfo::getWidth() const
{
    if (mTexture) {
        return mTexture->getSize().Width;
    }
    if (mImage) {
        return int32_t(mImage->getDimension().Width);
    }
    return mWidth;
}

int32_t EngineBitmapInfo::getHeight() const
{
    if (mTexture) {
        return mTexture->getSize().Height;
    }
    if (mImage) {
        return int32_t(mImage->getDimension().Height);
    }
    return mHeight;
}

void EngineBitmapInfo::setRenderTarget(video::IRenderTarget* target)
{
    mRenderTarget = target;
}

}  // namespace swfcore
