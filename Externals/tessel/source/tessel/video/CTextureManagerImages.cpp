// The texture manager's images: making them, decoding them from files, and
// turning them into textures with level repacking and format conversion.
#include <algorithm>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "CTextureManagerEntry.h"

#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IImageLoader.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/app/App.h"

namespace tessel::video {

namespace {

// Decodes files into images and turns images into textures. addTexture settles the name, builds
// the texture and registers it, all under m_mutex. The building step also serves the loads from
// files: it describes the texture from the image, creates or resets it through the driver, then
// either lends it the image's own memory for an immediate bind or converts level by level into a
// buffer the texture owns. Lending needs a current context, which the application is asked about
// when no m_contextQuery is set.
bool frameworkContextIsCurrent()
{
    const zkf::App* application = zkf::App::GetInstance();
    return application != nullptr && application->IsContextCurrent();
}

// A range test, so it relies on the PVRTC formats standing next to each other in the enumeration;
// a format inserted between the two ends would count as one of them.
bool isPVRTCFormat(u32 format)
{
    return format >= EPF_COMPRESSED_RGB_PVRTC_2BPP && format <= EPF_COMPRESSED_RGBA_PVRTCII_4BPP;
}

const char* imageLayoutName(u32 layout)
{
    // The number can come from the caller's override, so one out of range is caught before it
    // indexes past the name table.
    if (layout > ETL_PSP2_RAW) {
        return "unknown";
    }
    return getTextureLayoutNames()[layout];
}

u32 floorLog2(u32 value)
{
    // Counts the halvings down to 1: 256 gives 8, 5 gives 2, and both 1 and 0 give 0.
    u32 result = 0;
    while (value > 1) {
        value >>= 1;
        ++result;
    }
    return result;
}

// The layout a texture made from `image` gets for the caller's override,
// with the warning of an override it cannot honour.
u32 layoutForImage(const char* name, const CImage& image, u32 layoutOverride)
{
    // Tested first because the format leaves no choice: these images end up swizzled whatever the
    // override.
    if (isPVRTCFormat(image.getPixelFormat())) {
        if (layoutOverride != ETL_SWIZZLED) {
            os::Printer::logf(ELL_WARNING,
                              "adding texture %s: ignore layout override %s (not supported when creating textures "
                              "from images in some PVRTC format)",
                              name, imageLayoutName(layoutOverride));
        }
        return ETL_SWIZZLED;
    }
    if (layoutOverride == ETL_LINEAR) {
        return ETL_LINEAR;
    }
    if (layoutOverride == ETL_LINEAR_UNIFORM_PITCH) {
        if (!image.hasMipmaps()) {
            return ETL_LINEAR_UNIFORM_PITCH;
        }
        os::Printer::logf(ELL_WARNING,
                          "adding texture %s: ignoring layout override %s (not supported when creating textures "
                          "from images with mipmaps)",
                          name, imageLayoutName(layoutOverride));
        return ETL_LINEAR;
    }
    os::Printer::logf(ELL_WARNING,
                      "adding texture %s: ignoring layout override %s (not supported when creating textures from "
                      "images)",
                      name, imageLayoutName(layoutOverride));
    return ETL_LINEAR;
}

}  // namespace

void CTextureManager::addImageWriter(const boost::intrusive_ptr<IImageWriter>& writer)
{
    if (writer) {
        m_writers.push_back(writer);
    }
}

IImageWriter* CTextureManager::getImageWriter(u32 index) const
{
    // An index past the end yields null. The pointer is borrowed; the list keeps the reference.
    return index < m_writers.size() ? m_writers[index].get() : nullptr;
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(u32 pixelFormat, const core::dimension2du& size, void* data,
                                                          bool adopt, bool ownsData)
{
    return boost::intrusive_ptr<CImage>(new CImage(pixelFormat, size, data, adopt, ownsData));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(u32 pixelFormat, const core::dimension2du& size)
{
    return boost::intrusive_ptr<CImage>(new CImage(pixelFormat, size));
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(io::IReadFile* file)
{
    boost::intrusive_ptr<IImageLoader> loader = findLoader(file);
    if (!loader || !loader->canLoadImages()) {
        return nullptr;
    }
    return loader->loadImage(file);
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(const char* path)
{
    boost::intrusive_ptr<io::IReadFile> file;
    // A missing file system, a null path and a failed open all end as a null file and share the
    // one warning below.
    if (m_fileSystem && path) {
        file = m_fileSystem->createAndOpenFile(path);
    }
    if (!file) {
        os::Printer::log("Could not open file of image", path ? path : "", ELL_WARNING);
        return nullptr;
    }
    return createImageFromFile(file.get());
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, CImage* image, u32 layoutOverride,
                                                           bool reuseExisting)
{
    if (!m_driver || !image) {
        return nullptr;
    }
    // Held from the name lookup to the registration, so no other thread can take uniqueName in
    // between.
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    std::string uniqueName;
    if (boost::intrusive_ptr<ITexture> existing = resolveNameLocked(name, reuseExisting, uniqueName)) {
        return existing;
    }
    boost::intrusive_ptr<ITexture> texture =
        createTextureFromImage(uniqueName.c_str(), image, layoutOverride, nullptr, 0);
    // A texture that cannot be registered is dropped with this local reference instead of reaching
    // the caller without an id.
    if (!texture || registerLocked(texture, nullptr, nullptr) == INVALID_ID) {
        return nullptr;
    }
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::createTextureFromImage(const char* name, CImage* image,
                                                                       u32 layoutOverride, ITexture* reuse,
                                                                       u32 memoryClass)
{
    if (!m_driver || !image || !image->getData()) {
        return nullptr;
    }
    const char* shownName = name ? name : "";
    const u32 imageFormat = image->getPixelFormat();
    STextureDesc desc;
    desc.pixelFormat = imageFormat;
    desc.width = static_cast<s32>(image->getWidth());
    desc.height = static_cast<s32>(image->getHeight());
    desc.usage = getFlag(ETMO_USAGE_SYSTEM) ? ETU_SYSTEM : getFlag(ETMO_USAGE_DYNAMIC) ? ETU_DYNAMIC : ETU_STATIC;
    desc.memoryClass = memoryClass != 0;
    const bool useImageLevels = image->hasMipmaps() && getFlag(ETMO_FILE_MIPMAPS);
    // The driver option can ask for a mip chain the image does not have; level0Only below then
    // limits what is filled.
    desc.hasMipmaps = m_driver->getOption(EDO_MIPMAPS) || useImageLevels;
    desc.layout = layoutForImage(shownName, *image, layoutOverride);

    boost::intrusive_ptr<ITexture> texture;
    // A reused texture keeps its object but is reset to the new description, so after a later
    // failure its former contents are gone although null is returned.
    if (reuse) {
        if (!m_driver->resetTextureChecked(reuse, desc)) {
            return nullptr;
        }
        texture = reuse;
    } else {
        texture = m_driver->createTextureChecked(shownName, desc);
        if (!texture) {
            return nullptr;
        }
    }

    // A shorter chain than the full one cannot fill the texture's levels.
    const u32 fullChain = std::max(floorLog2(image->getWidth()), floorLog2(image->getHeight()));
    // A 256x64 image has a fullChain of 8. Unless the image reports exactly that count and its
    // levels are wanted, only level 0 is taken from it.
    const bool level0Only = image->getMipLevelCount() != fullChain || !useImageLevels;
    const u32 textureFormat = texture->getPixelFormat();
    const bool keep = getFlag(ETMO_KEEP_CLIENT_DATA);
    const bool contextCurrent = m_contextQuery ? m_contextQuery() : frameworkContextIsCurrent();
    // Taken before client data is installed: a level-0-only block changes
    // the texture's data size.
    const bool pitchDiffers = image->getPitch() != texture->getPitch();
    const bool sizeDiffers = image->getDataSize() != texture->getDataSize();
    const bool levelled = texture->getLevelCount() > 1;
    // The texture may borrow the image's memory only if nothing has to be converted or repacked,
    // the data need not be kept and the bind follows right away. With level0Only the total sizes
    // may differ, since just the first level is used.
    const bool shared = textureFormat == imageFormat && !keep && getFlag(ETMO_BIND_ON_CREATE) && !pitchDiffers &&
                        (!levelled || level0Only || !sizeDiffers) && contextCurrent;
    if (shared) {
        // Safe only because the bind below uploads and lets go of it at once.
        texture->setData(image->getData(), false, level0Only);
    } else {
        // Worked out before setData, which can change the size the texture reports. The true below
        // passes ownership of the new buffer to the texture.
        const u32 bytes = level0Only ? texture->getLevelSize(0) : texture->getDataSize();
        texture->setData(new u8[bytes], true, level0Only);
        if (textureFormat != imageFormat) {
            os::Printer::logf(ELL_WARNING, "adding texture %s: slow path pixel format conversion from %s to %s",
                              shownName, getPixelFormatName(imageFormat), getPixelFormatName(textureFormat));
        } else if (!keep && (pitchDiffers || (levelled && sizeDiffers))) {
            os::Printer::logf(ELL_WARNING, "adding texture %s: repacking", shownName);
        }
        const u32 levels = level0Only ? 1u : texture->getLevelCount();
        u32 width = image->getWidth();
        u32 height = image->getHeight();
        for (u32 level = 0; level < levels; ++level) {
            const u8* source = image->getLevelData(level);
            void* destination = source ? texture->lock(1, 0, static_cast<u8>(level)) : nullptr;
            const bool converted =
                destination && convertPixels(imageFormat, source, 0, textureFormat, destination,
                                             texture->getLevelPitch(static_cast<u8>(level)), width, height, false, 0);
            // Unlocked before the failure return, so a failed conversion does not leave the
            // texture locked.
            if (destination) {
                texture->unlock();
            }
            if (!converted) {
                return nullptr;
            }
            // Clamped so that the short side stays at 1: 8x2 goes to 4x1, 2x1 and 1x1.
            width = std::max(width / 2, 1u);
            height = std::max(height / 2, 1u);
        }
    }
    if (getFlag(ETMO_BIND_ON_CREATE)) {
        // Sharing implies that keep is off, so a borrowed image binds with 3, an owned buffer with
        // 1, or with 0 when client data is kept.
        texture->bind((shared ? 2u : 0u) | (keep ? 0u : 1u), 0);
    }
    texture->markLoaded();
    return texture;
}

}  // namespace tessel::video
