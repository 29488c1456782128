#pragma once

#include <cstdint>
#include <sstream>
#include <string>

namespace gameprogramtest {

// A binary PPM image as the game writes it ("-capture FILE"): RGB rows, top
// row first.
struct Capture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;

    bool Read(const std::string& bytes)
    {
        std::istringstream in(bytes);
        std::string magic;
        uint32_t maximum = 0;
        if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) {
            return false;
        }
        in.get();
        pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return pixels.size() == static_cast<size_t>(width) * height * 3;
    }
    const uint8_t* At(uint32_t x, uint32_t y) const
    {
        return reinterpret_cast<const uint8_t*>(pixels.data()) + (static_cast<size_t>(y) * width + x) * 3;
    }
};

}  // namespace gameprogramtest
