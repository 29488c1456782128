#include "tessel/video/ImageFormats.h"

#include "TGALoader.h"
#include "TGAWriter.h"

#include "tessel/video/CTextureManager.h"

namespace tessel::video {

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
    manager.addImageLoader(createTGAImageLoader());
    manager.addImageWriter(createTGAImageWriter());
}

}  // namespace tessel::video
