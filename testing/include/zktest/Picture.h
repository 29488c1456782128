#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zktest {

// What the window tests read back or render as a reference: RGBA rows, top
// row first, four bytes a pixel.
struct Picture {
    Picture() = default;
    // A picture of one colour.
    Picture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    uint8_t* at(int x, int y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// False when the file cannot be read as a PNG; any PNG is turned into RGBA.
bool ReadPng(const std::string& path, Picture& out);
bool WritePng(const std::string& path, const Picture& picture);

// rsvg-convert's picture of `svg`: the text is written to `stem` + ".svg",
// the picture to `stem` + "_peer.png". Empty, with `error` set, when the
// converter fails or its picture cannot be read.
Picture SvgPicture(const std::string& svg, const std::string& stem, std::string& error);

// True when any colour channel (alpha aside) of the two pixels differs by
// more than `limit`.
bool ChannelsDiffer(const uint8_t* a, const uint8_t* b, int limit);

// What one pixel should be, by its centre, and whether it lies on an edge
// of the geometry, where rasterisers may differ and nothing is compared.
struct ExpectedPixel {
    uint8_t rgb[3] = {0, 0, 0};
    bool edge = false;
};
using ExpectedPicture = std::function<ExpectedPixel(float x, float y)>;

struct PictureComparison {
    // Pixels compared (those off the edges) and those of them off by more
    // than the tolerance in some channel.
    int compared = 0;
    int wrong = 0;
    // Every pixel of the picture, compared or not.
    int pixels = 0;
    // The first wrong pixel in words: "x,y: r g b expected r g b".
    std::string firstWrong;
    // Green where right, red where wrong, dark grey on edges.
    Picture diff;
    // Set when the pictures' sizes differ; nothing is compared then.
    std::string sizeMismatch;

    // Empty when more than half the pixels were compared and at most 1% of
    // those are wrong; otherwise what failed, in words.
    std::string Problem() const;
};

// `ours` against a peer's picture of the same scene. Pixels where the peer
// itself changes by more than twice the tolerance within one pixel are the
// edges: a one-pixel band around every edge the peer draws.
PictureComparison ComparePictures(const Picture& ours, const Picture& peer, int tolerance);
// `ours` against the colours a function expects.
PictureComparison ComparePictures(const Picture& ours, const ExpectedPicture& expected, int tolerance);

// How many pixels satisfy `test`, given the pixel's RGBA bytes.
int CountPixels(const Picture& picture, const std::function<bool(const uint8_t* rgba)>& test);

// Compares `ours` with `peer` and answers Problem(). When it is not empty,
// or when the environment has `keepVariable` set, the pictures are written
// as `prefix` + "_ours.png", "_peer.png" and "_diff.png", and the answer
// names them.
std::string PictureMismatch(const std::string& prefix, const Picture& ours, const Picture& peer, int tolerance,
                            const char* keepVariable);

}  // namespace zktest
