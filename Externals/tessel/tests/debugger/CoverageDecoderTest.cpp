/*
 * Checks that a client can rebuild a capture's pixels from what the engine encodes. A mask goes
 * through buildFromMask, its two chunks are copied out, and DecodeTesselCoverage turns them back
 * into pixels of the coverage box. The first test compares those pixels with the mask over the
 * whole image; the second hands the decoder shortened or oversized input and expects false.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TesselDecoders.h"
#include "tessel/debugger/CGPUAnalyzer.h"

// The client's coverage decoder against the engine's encoder.
namespace coverage_decoder_test {
namespace {

using namespace tessel;
using debugger::CCaptureCoverage;

std::vector<u8> chunk(const CCaptureCoverage& coverage, s32 index)
{
    // A null pointer from getChunk becomes an empty vector, so callers can pass data() and size()
    // on without a check.
    s32 length = -1;
    const u8* bytes = coverage.getChunk(index, length);
    return bytes != nullptr ? std::vector<u8>(bytes, bytes + length) : std::vector<u8>();
}

TEST(CoverageDecoderTest, RandomMasksDecodeToTheirPixels)
{
    // The fixed seed repeats the same 60 masks on every run, so a reported round can be
    // reproduced.
    std::mt19937 random(173);
    CCaptureCoverage::SWorkspace workspace;
    for (int round = 0; round < 60; ++round) {
        const s32 width = 1 + s32(random() % 40);
        const s32 height = 1 + s32(random() % 40);
        const u32 density = random() % 5;
        std::vector<u8> mask(size_t(width) * height);
        for (u8& pixel : mask) {
            // Density 0 gives an empty mask and 4 a full one, since random() % 4 is at most 3; 1
            // to 3 set about that many quarters.
            pixel = density == 0 ? 0 : (random() % 4 < density ? 1 : 0);
        }
        CCaptureCoverage coverage;
        coverage.buildFromMask(width, height, workspace, mask.data(), width, 1);
        const core::dimension2di size = coverage.getSize();
        const std::vector<u8> types = chunk(coverage, 0);
        const std::vector<u8> codes = chunk(coverage, 1);
        std::vector<u8> pixels;
        std::string error;
        ASSERT_TRUE(dbgclient::DecodeTesselCoverage(size.Width, size.Height, coverage.getPixelCount(), types.data(),
                                                    s32(types.size()), codes.data(), s32(codes.size()), pixels, &error))
            << error;
        const core::vector2di origin = coverage.getOrigin();
        s32 counted = 0;
        for (s32 y = 0; y < height; ++y) {
            for (s32 x = 0; x < width; ++x) {
                const bool inBox =
                    x >= origin.X && y >= origin.Y && x < origin.X + size.Width && y < origin.Y + size.Height;
                // Pixels outside the box count as 0, so a box that cuts off a set pixel fails the
                // comparison.
                const u8 decoded = inBox ? pixels[size_t(y - origin.Y) * size.Width + (x - origin.X)] : 0;
                ASSERT_EQ(decoded, mask[size_t(y) * width + x]) << "round " << round << " at " << x << "," << y;
                counted += decoded;
            }
        }
        if (coverage.getPixelCount() >= 0) {
            EXPECT_EQ(counted, coverage.getPixelCount());
        }
    }
}

TEST(CoverageDecoderTest, TruncatedCoverageChunksAreRefused)
{
    // Every second of 64 pixels is set, which gives the count of 32 passed below.
    std::vector<u8> mask(64, 0);
    for (int i = 0; i < 64; i += 2) {
        mask[size_t(i)] = 1;
    }
    CCaptureCoverage::SWorkspace workspace;
    CCaptureCoverage coverage;
    coverage.buildFromMask(8, 8, workspace, mask.data(), 8, 1);
    const std::vector<u8> types = chunk(coverage, 0);
    const std::vector<u8> codes = chunk(coverage, 1);
    std::vector<u8> pixels;
    EXPECT_FALSE(dbgclient::DecodeTesselCoverage(8, 8, 32, types.data(), s32(types.size()), codes.data(), 7, pixels));
    EXPECT_FALSE(dbgclient::DecodeTesselCoverage(8, 8, 32, types.data(), 0, codes.data(), 8, pixels));
    // The code 63 | 128 = 191 meets a box of only 2 x 2 = 4 pixels.
    const u8 longRun[] = {63 | 128};
    const u8 runType[] = {3};
    EXPECT_FALSE(dbgclient::DecodeTesselCoverage(2, 2, 2, runType, 1, longRun, 1, pixels));
}

}  // namespace
}  // namespace coverage_decoder_test
