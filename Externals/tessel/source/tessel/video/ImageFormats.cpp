#include "tessel/video/ImageFormats.h"

#include "BMPLoader.h"
#include "DDSLoader.h"
#include "DDSWriter.h"
#include "JPEGLoader.h"
#include "JPEGWriter.h"
#include "PNGLoader.h"
#include "PNGWriter.h"
#include "TGALoader.h"
#include "TGAWriter.h"

#include "tessel/video/CTextureManager.h"

namespace tessel::video {

IImageLoader* createBMPImageLoader()
{
    return new BMPLoader();
}

IImageLoader* createDDSImageLoader()
{
    return new DDSLoader();
}

IImageWriter* createDDSImageWriter()
{
    return new DDSWriter();
}

IImageLoader* createTGAImageLoader()
{
    return new TGALoader();
}

IImageLoader* createJPEGImageLoader()
{
    return new JPEGLoader();
}

IImageWriter* createJPEGImageWriter()
{
    return new JPEGWriter();
}

IImageLoader* createPNGImageLoader()
{
    return new PNGLoader();
}

IImageWriter* createPNGImageWriter()
{
    return new PNGWriter();
}

IImageWriter* createTGAImageWriter()
{
    return new TGAWriter();
}

void addImageFormats(CTextureManager& manager)
{
    manager.addImageLoader(createDDSImageLoader());
    manager.addImageLoader(createBMPImageLoader());
    manager.addImageLoader(createJPEGImageLoader());
    manager.addImageLoader(createTGAImageLoader());
    manager.addImageLoader(createPNGImageLoader());
    manager.addImageWriter(createJPEGImageWriter());
    manager.addImageWriter(createTGAImageWriter());
    manager.addImageWriter(createPNGImageWriter());
    manager.addImageWriter(createDDSImageWriter());
}

}  // namespace tessel::video
