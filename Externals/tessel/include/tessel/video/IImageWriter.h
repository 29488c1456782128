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
    virtual bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 parameter) const = 0;
    // `levels` holds `levelCount` pointers per face, face by face (six faces
    // for a cube map); false for a format that writes whole images only.
    virtual bool writeData(io::IWriteFile* file, const STextureDesc& desc, const void* const* levels, u8 levelCount,
                           u32 parameter) const = 0;
    // The texture's client data; false when it keeps none.
    virtual bool writeTexture(io::IWriteFile* file, const boost::intrusive_ptr<ITexture>& texture,
                              u32 parameter) const = 0;
};

}  // namespace tessel::video
