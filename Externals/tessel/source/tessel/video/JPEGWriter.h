#pragma once

#include "tessel/video/IImageWriter.h"

namespace tessel::video {

// Writes images as baseline JPEG files through libjpeg; the parameter is the
// quality (0 means 75).
class JPEGWriter : public IImageWriter {
public:
    // Only the text after the last '.' counts: ".jpg", ".jpeg", ".JPG", ".JPEG".
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 parameter) const override;
    // JPEG files hold whole images only.
    bool writeData(io::IWriteFile* /*file*/, const STextureDesc& /*desc*/, const void* const* /*levels*/,
                   u8 /*levelCount*/, u32 /*parameter*/) const override
    {
        return false;
    }
};

}  // namespace tessel::video
