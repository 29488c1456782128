#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::collada {

// The relocatable "BRES" image of a binary Collada resource, loaded into one
// block. The block stays exactly as read: stored references remain 32-bit
// values in their own address space (base + file offset, or with bit 31 an
// offset into the dependency), and `resolve` turns one into a bounds-checked
// address when it is used. Relocation therefore writes nothing but the
// relocated flag; it checks every entry of the relocation table up front so
// that a file with a reference to nowhere fails its load.
struct SResFileImage {
    // Loads the dependency named by a file and returns its image (kept alive
    // by the caller), or null when it could not be loaded.
    using DependencyLoader = std::function<const SResFileImage*(const char* name)>;

    SResFileImage() = default;
    SResFileImage(const SResFileImage&) = delete;
    SResFileImage& operator=(const SResFileImage&) = delete;

    // True when the load failed (`error` then says why). Reads the header,
    // loads the dependency a main file names, then the relocation table and
    // the image, and relocates.
    bool load(io::IReadFile* reader, const DependencyLoader& loadDependency);

    // 0 on success, -1 when the image is not a "BRES" image or an entry of
    // `table` (count entries; none for an image usable as it is) does not
    // resolve. A relocated image is left as it is.
    s32 relocate(const u32* table, u32 count);

    // The address of `size` bytes at stored reference `stored`, in this image
    // or (bit 31, in a main file) in the dependency; null when they do not lie
    // inside the loaded bytes.
    u8* resolve(u32 stored, u32 size) const;
    // A zero-terminated string at `stored`, or null.
    const char* resolveString(u32 stored) const;
    // `size` bytes at an offset in the loaded block, or null.
    u8* at(u32 offset, u32 size) const;
    u32 readU32(u32 offset) const;

    u32 getHeaderSize() const;
    u32 getRelocationCount() const;
    u32 getBase() const;
    // Header size + 4 x relocation count: the file offset of the first data byte.
    u32 getDataStart() const { return getHeaderSize() + 4 * getRelocationCount(); }
    bool isRelocated() const;

    std::unique_ptr<u8[]> Image;
    bool Valid = false;
    u32 TotalSize = 0;
    u32 LoadedSize = 0;
    u32 TailSize = 0;
    const SResFileImage* Dependency = nullptr;
    std::string Error;

private:
    bool fail(std::string why);
};

}  // namespace tessel::collada
