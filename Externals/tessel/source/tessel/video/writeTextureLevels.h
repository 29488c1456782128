#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IWriteFile;
}

namespace tessel::video {

class CImage;
class IImageWriter;
class ITexture;

// The body of every writer's writeTexture: the texture's CPU copy, face by
// face and level by level, through the writer's writeData. False when the
// texture keeps no CPU copy.
bool writeTextureLevels(const IImageWriter& writer, io::IWriteFile* file, const boost::intrusive_ptr<ITexture>& texture,
                        u32 parameter);

// The body of a container writer's writeImage: the image as a 2D texture
// description with its levels, through the writer's writeData. False when
// the image or one of its levels has no data.
bool writeImageLevels(const IImageWriter& writer, io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                      u32 parameter);

}  // namespace tessel::video
