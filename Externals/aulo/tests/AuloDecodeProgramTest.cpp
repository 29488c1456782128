/*
 * Runs the decoder program on small sound fixtures and compares the raw 16-bit samples it writes
 * with stored reference decodes. For each case the expected output is built from the reference,
 * repeated once per loop and cut at the seek position, then set against the program's file by
 * PeakDifference. The last two runs need a non-zero exit status.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// The largest difference between two decodes, sample by sample; -1 when
// their lengths differ.
int PeakDifference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return -1;
    }
    int peak = 0;
    // Only whole 16-bit samples are read, so an odd last byte is ignored. The subtraction is done
    // in int, where even 32767 - (-32768) fits.
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
        int16_t x;
        int16_t y;
        std::memcpy(&x, a.data() + i, 2);
        std::memcpy(&y, b.data() + i, 2);
        peak = std::abs(x - y) > peak ? std::abs(x - y) : peak;
    }
    return peak;
}

TEST(AuloDecodeProgramTest, ReproducesTheReferenceDecodes)
{
    const struct {
        const char* file;
        int loops;
        int seek;
        int frameBytes;
        // Largest difference from the reference decoder allowed per sample.
        int peak;
    } cases[] = {
        {"sweep22s.wav", 1, 0, 4, 0},     {"sweep22s.wav", 3, 0, 4, 0},       {"tone44m.ms.wav", 3, 0, 2, 0},
        {"sweep22s.ima.wav", 3, 0, 4, 0}, {"sweep22s.ms.wav", 1, 1000, 4, 0}, {"tone44m.ogg", 3, 0, 2, 4},
        {"sweep44s.mpc", 3, 0, 4, 1},     {"tone44m.mpc", 1, 2000, 2, 1},
    };
    const zktest::TempFolder folder("aulo-decode");
    for (const auto& c : cases) {
        const std::string trace =
            std::string(c.file) + " --loop " + std::to_string(c.loops) + " --seek " + std::to_string(c.seek);
        SCOPED_TRACE(trace);
        const std::string in = folder / c.file;
        folder.Write(c.file, aulotest::DecoderFixture(c.file));
        const std::string reference = aulotest::DecoderFixture(std::string(c.file) + ".ref.raw");
        std::string expected;
        for (int i = 0; i < c.loops; ++i) {
            expected += reference;
        }
        // The seek counts frames of the looped output: 1000 frames of 4 bytes drop the first 4000
        // bytes.
        expected = expected.substr(static_cast<size_t>(c.seek) * c.frameBytes);
        ASSERT_EQ(zktest::RunProgram({AULO_DECODE_PROGRAM, in, folder / "out.raw", "--loop", std::to_string(c.loops),
                                      "--seek", std::to_string(c.seek)},
                                     folder.Path()),
                  0);
        const int peak = PeakDifference(folder.Read("out.raw"), expected);
        // A length mismatch gives -1, which would pass the upper limit alone.
        EXPECT_GE(peak, 0) << "lengths differ";
        EXPECT_LE(peak, c.peak);
    }
    folder.Write("bad.wav", "RIFF");
    EXPECT_NE(zktest::RunProgram({AULO_DECODE_PROGRAM, folder / "bad.wav", folder / "out.raw"}, folder.Path()), 0);
    // x.flac is never written, so this run has no input file to open.
    EXPECT_NE(zktest::RunProgram({AULO_DECODE_PROGRAM, folder / "x.flac", folder / "out.raw"}, folder.Path()), 0);
}

}  // namespace
