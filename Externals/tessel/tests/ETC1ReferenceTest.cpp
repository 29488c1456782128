// The engine's ETC1 decoder beside a plain Python decoder written from the
// published format definition, on many blocks of every mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using namespace tessel;
using namespace tessel::video;

// Blocks from a fixed pseudo-random sequence. A differential block whose
// second colour leaves 0..31 is not an ETC1 block (later formats give those
// bits other meanings): it is made an individual one.
std::string referenceBlocks(u32 count)
{
    std::string blocks;
    u32 seed = 0x2468ACE1u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<u8>(seed >> 24);
    };
    for (u32 b = 0; b < count; ++b) {
        u8 block[8];
        for (u8& byte : block) {
            byte = next();
        }
        if ((block[3] & 2) != 0) {
            for (int c = 0; c < 3; ++c) {
                const int base = block[c] >> 3;
                const int delta = (block[c] & 4) != 0 ? (block[c] & 7) - 8 : (block[c] & 7);
                if (base + delta < 0 || base + delta > 31) {
                    block[3] &= static_cast<u8>(~2u);
                }
            }
        }
        blocks.append(reinterpret_cast<const char*>(block), 8);
    }
    return blocks;
}

TEST(ETC1Reference, DecodesLikeThePublishedDefinition)
{
    zktest::TempFolder folder("etc1");
    if (zktest::RunProgram({"python3", "--version"}, folder.Path()) != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    constexpr u32 kBlocks = 512;
    const std::string blocks = referenceBlocks(kBlocks);
    folder.Write("blocks.bin", blocks);
    ASSERT_EQ(zktest::RunProgram(
                  {"python3", TESSEL_TESTS_DIR "/etc1_reference.py", folder / "blocks.bin", folder / "reference.rgb"},
                  folder.Path()),
              0);
    const std::string reference = folder.Read("reference.rgb");
    ASSERT_EQ(reference.size(), kBlocks * 48u);

    // One column of blocks: an image 4 pixels wide, 4 x kBlocks high.
    std::vector<u8> pixels(kBlocks * 48u);
    ASSERT_TRUE(decompressBlocks(EPF_COMPRESSED_RGB8_ETC, blocks.data(), 8, EPF_R8G8B8, pixels.data(), 12, 4,
                                 4 * kBlocks, false, 0));
    u32 mismatches = 0;
    for (u32 b = 0; b < kBlocks; ++b) {
        if (std::string(reinterpret_cast<const char*>(pixels.data()) + 48 * b, 48) != reference.substr(48 * b, 48)) {
            ADD_FAILURE() << "block " << b << " differs";
            if (++mismatches == 5) {
                break;
            }
        }
    }
}

}  // namespace
