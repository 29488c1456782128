#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

class IImageDataReader;
class ITexture;
struct STextureDesc;

// The file levels a texture wants: the file's level whose size equals the
// texture's, then the rest of the chain (or that level alone when the
// texture keeps one level). False when the texture is larger than the file
// or no file level has its size.
bool selectLevelRange(u32 fileWidth, u32 fileHeight, u32 fileDepth, const ITexture& texture, u8& first, u8& end);

// Write access to the storage of (face, level) of a texture, and its release.
void* mapTextureData(ITexture* texture, u8 face, u8 level);
void unmapTextureData(ITexture* texture);

// Fills `texture` from the levels `reader` delivers. `desc` describes the
// file (its pixel format is the file's). Picks the file levels that fit the
// texture, reads straight into the texture's storage when layouts match and
// converts through a staging buffer otherwise. Logs and answers false on
// failure; the texture keeps what was written before.
bool loadTextureData(IImageDataReader& reader, const STextureDesc& desc, ITexture* texture);

}  // namespace tessel::video
