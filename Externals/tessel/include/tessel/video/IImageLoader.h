#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/video/ITextureFwd.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::video {

class CImage;
struct STextureDesc;

// Reads one image file format. The texture manager asks its loaders by
// content first, then by file extension, and loads through the one that
// answers. A loader that prefers it (or cannot make images) fills textures
// straight from the file: the description from the header, then the levels.
class IImageLoader : public IReferenceCounted {
public:
    // True when the file name's extension is one this loader reads.
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // True when the file starts with this format's signature; may move the
    // file's position (the caller puts it back).
    virtual bool isALoadableFileFormat(io::IReadFile* file) const = 0;
    // The whole file decoded into a new image; null when the file is corrupt
    // or the loader cannot make images.
    virtual boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const = 0;
    // Whether textures are better filled by loadHeader and loadData.
    virtual bool prefersLoadingIntoTextures() const { return true; }
    // Whether the loader decodes into images of the images subsystem.
    virtual bool canLoadImages() const { return false; }
    // The texture description of the file's header; false for a corrupt one.
    virtual bool loadHeader(io::IReadFile* file, STextureDesc& desc) const = 0;
    // Fills the levels of `texture` (made for `desc`) from the file, locking
    // and unlocking each; false when the data is missing or short.
    virtual bool loadData(io::IReadFile* file, const STextureDesc& desc,
                          const boost::intrusive_ptr<ITexture>& texture) const = 0;
};

}  // namespace tessel::video
