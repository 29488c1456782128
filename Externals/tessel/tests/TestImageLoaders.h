#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/IImageLoader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"

namespace tesseltest {

// The raw image format of the texture tests: a 4-byte signature ("TXA1" or
// "TXB1"), then width, height, pixel format and level count as 32-bit little
// endian words, then every level's bytes from level 0 down.
constexpr std::size_t TEST_IMAGE_HEADER_SIZE = 20;

// Level i is filled with the byte `fill + i`.
inline std::string makeTestImage(char kind, uint32_t width, uint32_t height, uint32_t format = 13, uint32_t levels = 1,
                                 uint8_t fill = 0x10)
{
    std::string bytes = std::string("TX") + kind + "1";
    putLittleEndian(bytes, width, 4);
    putLittleEndian(bytes, height, 4);
    putLittleEndian(bytes, format, 4);
    putLittleEndian(bytes, levels, 4);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t size =
            tessel::video::computeMipLevelSize(format, width, height, static_cast<tessel::u8>(level), false);
        bytes.append(size, static_cast<char>(fill + level));
    }
    return bytes;
}

// Reads one kind of test image, by signature or by its extension (".txa",
// ".txb"), and records the calls it gets. It fills textures straight from
// the file unless `prefersImages` is set, when textures are made from the
// images it decodes.
class TestImageLoader : public tessel::video::IImageLoader {
public:
    explicit TestImageLoader(char kind, bool prefersImages = false) : m_kind(kind), m_prefersImages(prefersImages) {}

    bool prefersLoadingIntoTextures() const override { return !m_prefersImages; }
    bool canLoadImages() const override { return true; }

    // Level 0 and the file's further levels in one block.
    boost::intrusive_ptr<tessel::video::CImage> loadImage(tessel::io::IReadFile* file) const override
    {
        tessel::video::STextureDesc desc;
        const bool headerRead = loadHeader(file, desc);
        // One record per call: this one is not a header load.
        calls.back() = "image";
        uint8_t levelWord[4] = {};
        if (!headerRead || !file->seek(16) || file->read(levelWord, 4) != 4) {
            return nullptr;
        }
        const uint32_t levels = levelWord[0] | levelWord[1] << 8;
        uint32_t bytes = 0;
        for (uint32_t level = 0; level < levels; ++level) {
            bytes += tessel::video::computeMipLevelSize(desc.pixelFormat, static_cast<uint32_t>(desc.width),
                                                        static_cast<uint32_t>(desc.height),
                                                        static_cast<tessel::u8>(level), false);
        }
        std::vector<uint8_t> block(bytes);
        if (levels == 0 || !file->seek(static_cast<tessel::s32>(TEST_IMAGE_HEADER_SIZE)) ||
            file->read(block.data(), bytes) != static_cast<tessel::s32>(bytes)) {
            return nullptr;
        }
        const tessel::core::dimension2du size(static_cast<uint32_t>(desc.width), static_cast<uint32_t>(desc.height));
        return new tessel::video::CImage(desc.pixelFormat, size, block.data(), bytes, levels - 1, false, true);
    }

    bool isALoadableFileExtension(const char* fileName) const override
    {
        const std::string name = fileName ? fileName : "";
        const std::string extension = std::string(".tx") + static_cast<char>(m_kind - 'A' + 'a');
        return name.size() >= 4 && name.compare(name.size() - 4, 4, extension) == 0;
    }

    bool isALoadableFileFormat(tessel::io::IReadFile* file) const override
    {
        char signature[4] = {};
        return file->read(signature, 4) == 4 && memcmp(signature, signatureText().c_str(), 4) == 0;
    }

    bool loadHeader(tessel::io::IReadFile* file, tessel::video::STextureDesc& desc) const override
    {
        calls.push_back("header");
        uint8_t header[TEST_IMAGE_HEADER_SIZE] = {};
        if (!file->seek(0) || file->read(header, TEST_IMAGE_HEADER_SIZE) != static_cast<tessel::s32>(sizeof header)) {
            return false;
        }
        const auto word = [&header](int at) {
            return static_cast<uint32_t>(header[at]) | static_cast<uint32_t>(header[at + 1]) << 8 |
                   static_cast<uint32_t>(header[at + 2]) << 16 | static_cast<uint32_t>(header[at + 3]) << 24;
        };
        desc.width = static_cast<tessel::s32>(word(4));
        desc.height = static_cast<tessel::s32>(word(8));
        desc.pixelFormat = word(12);
        desc.hasMipmaps = word(16) > 1;
        return desc.width > 0 && desc.height > 0;
    }

    // The texture may have fewer levels than the file (a proxy takes the
    // smallest ones) or more (the driver makes the rest).
    bool loadData(tessel::io::IReadFile* file, const tessel::video::STextureDesc& desc,
                  const boost::intrusive_ptr<tessel::video::ITexture>& texture) const override
    {
        calls.push_back("data");
        uint8_t levelWord[4] = {};
        if (!file->seek(16) || file->read(levelWord, 4) != 4) {
            return false;
        }
        const uint32_t fileLevels = levelWord[0] | levelWord[1] << 8;
        const uint32_t textureLevels = texture->getLevelCount();
        const uint32_t skip = fileLevels > textureLevels ? fileLevels - textureLevels : 0;
        tessel::s32 position = static_cast<tessel::s32>(TEST_IMAGE_HEADER_SIZE);
        for (uint32_t level = 0; level < fileLevels; ++level) {
            const uint32_t size = tessel::video::computeMipLevelSize(
                desc.pixelFormat, static_cast<uint32_t>(desc.width), static_cast<uint32_t>(desc.height),
                static_cast<tessel::u8>(level), false);
            if (level >= skip && level - skip < textureLevels) {
                const tessel::u8 target = static_cast<tessel::u8>(level - skip);
                void* texels = texture->lock(1, 0, target);
                const bool read = texels && texture->getLevelSize(target) == size && file->seek(position) &&
                                  file->read(texels, size) == static_cast<tessel::s32>(size);
                if (texels) {
                    texture->unlock();
                }
                if (!read) {
                    return false;
                }
            }
            position += static_cast<tessel::s32>(size);
        }
        return true;
    }

    std::string signatureText() const { return std::string("TX") + m_kind + "1"; }

    mutable std::vector<std::string> calls;

private:
    char m_kind;
    bool m_prefersImages;
};

}  // namespace tesseltest
