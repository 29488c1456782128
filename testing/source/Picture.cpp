/*
 * Reads, writes and compares RGBA pictures held as four bytes a pixel. Both ComparePictures
 * overloads check that the bytes fit the size, then hand Compare a callback giving the wanted
 * colour of a pixel, or null where the reference has an edge. Counts, the first wrong pixel and a
 * diff picture come back in a PictureComparison, and Problem turns those into a message that is
 * empty when the pictures match. PictureMismatch runs that chain and writes the pictures out for
 * inspection. SvgPicture makes a reference picture by running an outside converter and reading its
 * PNG.
 */
#include "zktest/Picture.h"

#include <png.h>

#include <cstdlib>
#include <fstream>

#include "zktest/RunProgram.h"

namespace zktest {

Picture::Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) : width(w), height(h)
{
    // The sides are widened to size_t before multiplying, so the byte count of a large picture
    // does not overflow int.
    rgba.reserve(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        rgba.insert(rgba.end(), {r, g, b, a});
    }
}

// The size and buffer of `out` are already changed by the time the pixel read can fail, so its
// contents count only when this answers true.
bool ReadPng(const std::string& path, Picture& out)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // Set after the header is read and before PNG_IMAGE_SIZE, which depends on it: libpng then
    // converts whatever the file holds to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, the layout that the size checks in
    // ComparePictures expect.
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

bool WritePng(const std::string& path, const Picture& picture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

Picture SvgPicture(const std::string& svg, const std::string& stem, std::string& error)
{
    const std::string svgPath = stem + ".svg";
    const std::string pngPath = stem + "_peer.png";
    // The stream is a temporary that dies with this condition, so the file is flushed and closed
    // before the converter opens it.
    if (!(std::ofstream(svgPath) << svg)) {
        error = "cannot write " + svgPath;
        return Picture();
    }
    const int status = RunProgram({"rsvg-convert", "-o", pngPath, svgPath}, ".");
    if (status != 0) {
        error = "rsvg-convert " + svgPath + " exited with " + std::to_string(status);
        return Picture();
    }
    Picture out;
    if (!ReadPng(pngPath, out)) {
        error = "cannot read " + pngPath;
        return Picture();
    }
    return out;
}

// Compares red, green and blue only; alpha is ignored. The limit itself still passes: with a limit
// of 2, 10 against 12 is equal and 10 against 13 differs.
bool ChannelsDiffer(const uint8_t* a, const uint8_t* b, int limit)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(int(a[c]) - int(b[c])) > limit) {
            return true;
        }
    }
    return false;
}

std::string PictureComparison::Problem() const
{
    if (!sizeMismatch.empty()) {
        return sizeMismatch;
    }
    // More than half of the pixels must have been compared, or a picture full of edges would pass
    // unexamined. Of 100 pixels, 50 compared is a problem and 51 is enough. A picture without
    // pixels also fails, as 0 <= 0.
    if (compared <= pixels / 2) {
        return "only " + std::to_string(compared) + " of " + std::to_string(pixels) +
               " pixels compared; the rest lie on edges";
    }
    // Up to one percent of the compared pixels may be wrong: of 1000, 10 pass (1000 > 1000 is
    // false) and 11 fail.
    if (wrong * 100 > compared) {
        return std::to_string(wrong) + " of " + std::to_string(compared) + " pixels differ; first " + firstWrong;
    }
    return std::string();
}

namespace {

// Walks every pixel of `ours`, asking `expected` for the wanted colour (null
// for an edge), and fills in the counts and the diff picture.
PictureComparison Compare(const Picture& ours, int tolerance,
                          const std::function<const uint8_t*(int x, int y, uint8_t* scratch)>& expected)
{
    PictureComparison result;
    result.pixels = ours.width * ours.height;
    result.diff = Picture(ours.width, ours.height, 0, 0, 0);
    for (int y = 0; y < ours.height; ++y) {
        for (int x = 0; x < ours.width; ++x) {
            // Gives the callback somewhere to put a computed colour; the pointer it returns may
            // lead here or into a picture, and is used only within this turn of the loop.
            uint8_t scratch[3];
            const uint8_t* want = expected(x, y, scratch);
            uint8_t* d = result.diff.at(x, y);
            if (want == nullptr) {
                // Edge pixels turn dark grey in the diff and stay out of `compared`, so they count
                // neither for nor against the match.
                d[0] = d[1] = d[2] = 64;
                continue;
            }
            ++result.compared;
            const uint8_t* got = ours.at(x, y);
            const bool bad = ChannelsDiffer(got, want, tolerance);
            // Tested before `wrong` is raised, so only the first bad pixel in row order is
            // described.
            if (bad && result.wrong == 0) {
                result.firstWrong = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got[0]) + " " +
                                    std::to_string(got[1]) + " " + std::to_string(got[2]) + " expected " +
                                    std::to_string(want[0]) + " " + std::to_string(want[1]) + " " +
                                    std::to_string(want[2]);
            }
            result.wrong += bad ? 1 : 0;
            // Wrong pixels turn red in the diff and matching ones green.
            d[0] = bad ? 255 : 0;
            d[1] = bad ? 0 : 128;
            d[2] = 0;
        }
    }
    return result;
}

}  // namespace

PictureComparison ComparePictures(const Picture& ours, const Picture& peer, int tolerance)
{
    // Besides equal sizes, the byte counts must fit them, because the walk below reads both
    // pictures at every coordinate of `ours`.
    if (ours.width != peer.width || ours.height != peer.height || ours.rgba.size() != peer.rgba.size() ||
        ours.rgba.size() != size_t(ours.width) * size_t(ours.height) * 4) {
        PictureComparison result;
        result.sizeMismatch = "pictures of " + std::to_string(ours.width) + "x" + std::to_string(ours.height) +
                              " and " + std::to_string(peer.width) + "x" + std::to_string(peer.height) +
                              " (peer) cannot be compared";
        return result;
    }
    // A pixel is an edge when one of its up to eight neighbours in the peer differs from it by
    // more than twice the tolerance: with a tolerance of 8, a step of 16 is flat and 17 is an
    // edge. Only the peer decides, so a stray line in `ours` over a flat area of the peer still
    // counts as wrong.
    return Compare(ours, tolerance, [&](int x, int y, uint8_t*) -> const uint8_t* {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < peer.width && ny < peer.height &&
                    ChannelsDiffer(peer.at(x, y), peer.at(nx, ny), 2 * tolerance)) {
                    return nullptr;
                }
            }
        }
        return peer.at(x, y);
    });
}

PictureComparison ComparePictures(const Picture& ours, const ExpectedPicture& expected, int tolerance)
{
    if (ours.rgba.size() != size_t(ours.width) * size_t(ours.height) * 4) {
        PictureComparison result;
        result.sizeMismatch = "the picture's bytes do not fit its size";
        return result;
    }
    return Compare(ours, tolerance, [&](int x, int y, uint8_t* scratch) -> const uint8_t* {
        // The expectation is asked at the pixel's centre, so pixel (0, 0) is sampled at (0.5,
        // 0.5).
        const ExpectedPixel e = expected(float(x) + 0.5f, float(y) + 0.5f);
        if (e.edge) {
            return nullptr;
        }
        scratch[0] = e.rgb[0];
        scratch[1] = e.rgb[1];
        scratch[2] = e.rgb[2];
        return scratch;
    });
}

int CountPixels(const Picture& picture, const std::function<bool(const uint8_t* rgba)>& test)
{
    int count = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            count += test(picture.at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

std::string PictureMismatch(const std::string& prefix, const Picture& ours, const Picture& peer, int tolerance,
                            const char* keepVariable)
{
    const PictureComparison result = ComparePictures(ours, peer, tolerance);
    std::string problem = result.Problem();
    // Setting the variable to any value, even an empty one, keeps the pictures of a matching
    // comparison too; the answer is still empty then.
    if (problem.empty() && std::getenv(keepVariable) == nullptr) {
        return problem;
    }
    WritePng(prefix + "_ours.png", ours);
    WritePng(prefix + "_peer.png", peer);
    // On a size mismatch the comparison returned before making a diff, so there is none to write.
    if (result.sizeMismatch.empty()) {
        WritePng(prefix + "_diff.png", result.diff);
    }
    if (!problem.empty()) {
        problem += "; pictures written as " + prefix + "_*.png";
    }
    return problem;
}

}  // namespace zktest
