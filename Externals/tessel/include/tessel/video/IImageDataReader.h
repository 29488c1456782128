#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::video {

class ITexture;
class CTextureLevelTarget;

// Walks the mipmap levels and cube faces of one image file in file order for
// loadTextureData. One reader serves one loadData call and lives on its
// stack.
class IImageDataReader {
public:
    IImageDataReader(io::IReadFile* file, u32 width, u32 height, u32 depth, bool flip, bool hostByteOrder)
        : File(file), Width(width), Height(height), Depth(depth), Flip(flip), HostByteOrder(hostByteOrder)
    {
    }
    virtual ~IImageDataReader() = default;
    IImageDataReader(const IImageDataReader&) = delete;
    IImageDataReader& operator=(const IImageDataReader&) = delete;

    // The file levels to deliver: first <= level < end.
    virtual bool setLevelRange(u8 first, u8 end)
    {
        FirstLevel = first;
        EndLevel = end;
        return true;
    }
    // Every level of every face in one read, straight into the storage.
    virtual bool readAllLevels(void* destination) = 0;
    // The next face's wanted levels into `mappedBase` at the texture's offset
    // of that face; false once every face is done.
    virtual bool readFace(ITexture* texture, u8* mappedBase) = 0;
    // The next wanted level into the target's read memory for it; `face` and
    // `level` (a texture level) say which. False once all are delivered.
    virtual bool readNextLevel(CTextureLevelTarget& target, u8& face, u8& level) = 0;

    io::IReadFile* File;
    u32 Width;
    u32 Height;
    u32 Depth;
    u8 FirstLevel = 0;
    u8 EndLevel = 255;
    // Rows are stored bottom-up.
    bool Flip;
    // 16- and 32-bit components are stored in this machine's byte order.
    bool HostByteOrder;
    // readAllLevels and readFace may be used.
    bool WholeLevels = false;
    // The delivered data is laid out exactly as the texture stores it.
    bool Contiguous = false;
};

}  // namespace tessel::video
