#pragma once

#include "tessel/video/IImageLoader.h"
#include "tessel/video/IImageWriter.h"

namespace tessel::video {

class CTextureManager;

// The image formats this engine reads and writes. Each factory makes a new,
// stateless object (reference count 0).
IImageLoader* createDDSImageLoader();
IImageWriter* createDDSImageWriter();
IImageLoader* createKTXImageLoader();
IImageLoader* createPVRImageLoader();
IImageWriter* createPVRImageWriter();
IImageLoader* createBMPImageLoader();
IImageLoader* createTGAImageLoader();
IImageWriter* createTGAImageWriter();
IImageLoader* createPNGImageLoader();
IImageWriter* createPNGImageWriter();
IImageLoader* createJPEGImageLoader();
IImageWriter* createJPEGImageWriter();

// Registers the built-in loaders in their selection order (PVR, DDS, KTX,
// BMP, JPEG, TGA, PNG: content tests run in this order before the extension
// tests) and the writers (JPEG, TGA, PNG, DDS, PVR).
void addImageFormats(CTextureManager& manager);

}  // namespace tessel::video
