#pragma once

#include <cstdint>
#include <string>

namespace solidtga {

// An uncompressed 32-bit TGA of one colour, rows from the top: the flat
// images the tests hand the game where it expects a texture file.
inline std::string SolidTga(int width, int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = static_cast<char>(width & 0xff);
    data[13] = static_cast<char>(width >> 8);
    data[14] = static_cast<char>(height & 0xff);
    data[15] = static_cast<char>(height >> 8);
    data[16] = 32;
    data[17] = 0x28;
    for (int i = 0; i < width * height; ++i) {
        data.push_back(static_cast<char>(blue));
        data.push_back(static_cast<char>(green));
        data.push_back(static_cast<char>(red));
        data.push_back(static_cast<char>(alpha));
    }
    return data;
}

}  // namespace solidtga
