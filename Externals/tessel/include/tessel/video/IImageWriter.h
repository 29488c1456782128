#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/ITextureFwd.h"

namespace tessel::io {
class IWriteFile;
}

namespace tessel::video {

class CImage;
struct STextureDesc;

// Writes one image file format. The texture manager keeps the writers; the
// caller that saves a file picks one by its name. `parameter` is the
// format's own setting (the quality of lossy formats); others ignore it.
class IImageWriter : public IReferenceCounted {
public:
    // True when the file name's extension is one this writer writes.
    virtual bool isAWriteableFileExtension(const char* fileName) const = 0;
    // By default the image as a 2D texture description with its levels,
    // through writeData; false when the image or one of its levels has no
    // data, or the calling thread's scratch heap cannot hold the level list.
    virtual bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 parameter) const;
    // `levels` holds `levelCount` pointers per face, face by face (six faces
    // for a cube map); false for a format that writes whole images only.
    virtual bool writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                           u32 parameter) const = 0;
    // The texture's client data, face by face and level by level, through
    // writeData; false when it keeps none or the calling thread's scratch
    // heap cannot hold the level list.
    virtual bool writeTexture(io::IWriteFile* file, const boost::intrusive_ptr<ITexture>& texture, u32 parameter) const;
};

}  // namespace tessel::video
