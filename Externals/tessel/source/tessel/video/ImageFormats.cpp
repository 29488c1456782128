/*
 * Creates the image loaders and writers and registers them with a texture manager. The factories
 * return newly allocated objects as raw pointers and keep no reference to them, so what happens to
 * an object afterwards is up to whoever receives it.
 */
#include "tessel/video/ImageFormats.h"

#include "BMPLoader.h"
#include "DDSLoader.h"
#include "DDSWriter.h"
#include "JPEGLoader.h"
#include "JPEGWriter.h"
#include "KTXLoader.h"
#include "PNGLoader.h"
#include "PNGWriter.h"
#include "PVRLoader.h"
#include "PVRWriter.h"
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

IImageLoader* createKTXImageLoader()
{
    return new KTXLoader();
}

IImageLoader* createPVRImageLoader()
{
    return new PVRLoader();
}

IImageWriter* createPVRImageWriter()
{
    return new PVRWriter();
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

// Each call builds a new set of objects, so calling it twice on one manager hands over every
// format twice. KTX and BMP get a loader but no writer here. A new format needs both a factory
// above and a line in this list to reach the manager.
void addImageFormats(CTextureManager& manager)
{
    manager.addImageLoader(createPVRImageLoader());
    manager.addImageLoader(createDDSImageLoader());
    manager.addImageLoader(createKTXImageLoader());
    manager.addImageLoader(createBMPImageLoader());
    manager.addImageLoader(createJPEGImageLoader());
    manager.addImageLoader(createTGAImageLoader());
    manager.addImageLoader(createPNGImageLoader());
    manager.addImageWriter(createJPEGImageWriter());
    manager.addImageWriter(createTGAImageWriter());
    manager.addImageWriter(createPNGImageWriter());
    manager.addImageWriter(createDDSImageWriter());
    manager.addImageWriter(createPVRImageWriter());
}

}  // namespace tessel::video
