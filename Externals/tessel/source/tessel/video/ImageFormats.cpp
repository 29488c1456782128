#include "tessel/video/ImageFormats.h"

#include "BMPLoader.h"
#include "TGALoader.h"
#include "TGAWriter.h"

#include "tessel/video/CTextureManager.h"

namespace tessel::video {

IImageLoader* createBMPImageLoader()
{
    return new BMPLoader();
}

IImageLoader* createTGAImageLoader()
{
    return new TGALoader();
}

IImageWriter* createTGAImageWriter()
{
    return new TGAWriter();
}

void addImageFormats(CTextureManager& manager)
{
    manager.addImageLoader(createBMPImageLoader());
    manager.addImageLoader(createTGAImageLoader());
    manager.addImageWriter(createTGAImageWriter());
}

}  // namespace tessel::video
